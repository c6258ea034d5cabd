/*
 * Keeps one position of the live patient list on screen in step with HomeController. Signals from
 * the controller, the clock and the card's session data lead to rebuild() or _refreshControls(),
 * which ask _deferred() first and then recompute from the controller's current lists. A hidden
 * lazy page only sets _stale, and _catchUp(), called from showEvent() and from getters such as
 * card() and errorPage(), builds the widgets and runs the postponed work. _errors holds the list
 * last put into the pager; comparing it with the new list decides whether pages are added or
 * removed and which one stays in front.
 */
#include "features/home/screens/ongoing_session/build_patient_item.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <utility>

#include "core/constants/theme.h"
#include "core/utils/design_scale.h"
#include "core/utils/registry.h"
#include "data/models/error_calculator.h"
#include "features/home/screens/ongoing_session/blank_session_card.h"
#include "features/home/screens/ongoing_session/error_dialog_component.h"
#include "features/home/screens/ongoing_session/ongoing_session_card.h"
#include "features/home/widgets/home_text.h"
#include "features/home/widgets/pager_dots.h"
#include "features/home/widgets/session_nav_button.h"
#include "kit/widgets/loading_overlay_widget.h"
#include "kit/widgets/rounded_fill.h"
#include "state/alarm/error_sound_service.h"
#include "state/global_controller.h"
#include "state/home/home_controller.h"

namespace {
// The shared "now" of every screen that shows elapsed or remaining time.
QDateTime screenNow() {
  // The system clock is used only when no GlobalController is registered.
  if (auto* global = Registry::instance().find<GlobalController>()) return global->clock();
  return QDateTime::currentDateTime();
}

// Order matters as well as content: [A, B] against [B, A] differs at i = 0, so a new sort order
// also counts as a change. Just the five fields below are compared.
bool sameErrors(const QList<SessionErrorModel>& a, const QList<SessionErrorModel>& b) {
  if (a.size() != b.size()) return false;
  for (qsizetype i = 0; i < a.size(); ++i) {
    if (a[i].patientKey != b[i].patientKey || a[i].protocol != b[i].protocol || a[i].title != b[i].title ||
        a[i].message != b[i].message || a[i].stage != b[i].stage) {
      return false;
    }
  }
  return true;
}

// The speaker of the alarm (crossed out while muted) and the close cross.
class ItemGlyphButton final : public QAbstractButton {
 public:
  enum class Glyph { speaker, close };
  // Only the speaker is checkable, and its checked state means muted; the cross is a plain push
  // button.
  ItemGlyphButton(Glyph glyph, QWidget* parent) : QAbstractButton(parent), _glyph(glyph) {
    setCursor(Qt::PointingHandCursor);
    setCheckable(glyph == Glyph::speaker);
    design::follow(this, [this] {
      const int side = qRound(design::r(30));
      setFixedSize(side, side);
    });
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor ink = QColor::fromRgba(AppColors::kBodyDarkGrey);
    painter.setPen(QPen(ink, 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    // The glyph keeps a margin of 20 % on each side: a 30 px button draws in an 18 px box from 6
    // to 24.
    const QRectF b = QRectF(rect()).adjusted(width() * 0.2, height() * 0.2, -width() * 0.2, -height() * 0.2);
    if (_glyph == Glyph::close) {
      painter.drawLine(b.topLeft(), b.bottomRight());
      painter.drawLine(b.topRight(), b.bottomLeft());
      return;
    }
    painter.setBrush(ink);
    // The button has a fixed square size, so one side length serves for both horizontal and
    // vertical offsets.
    const double w = b.width();
    // The outline runs from the small box on the left quarter to a cone that opens to the full
    // height at 55 % of the width. The rest of the width is left for the cross or the sound waves.
    painter.drawPolygon(QPolygonF({QPointF(b.left(), b.top() + w * 0.35), QPointF(b.left() + w * 0.25, b.top() + w * 0.35),
                                   QPointF(b.left() + w * 0.55, b.top()), QPointF(b.left() + w * 0.55, b.bottom()),
                                   QPointF(b.left() + w * 0.25, b.top() + w * 0.65),
                                   QPointF(b.left(), b.top() + w * 0.65)}));
    painter.setBrush(Qt::NoBrush);
    if (isChecked()) {
      painter.drawLine(QPointF(b.left() + w * 0.7, b.top() + w * 0.3), QPointF(b.right(), b.top() + w * 0.7));
      painter.drawLine(QPointF(b.right(), b.top() + w * 0.3), QPointF(b.left() + w * 0.7, b.top() + w * 0.7));
    } else {
      // Qt counts arc angles in sixteenths of a degree: a start of -60 and a span of 120 give a
      // wave that opens to the right, evenly above and below the middle.
      painter.drawArc(QRectF(b.left() + w * 0.4, b.top() + w * 0.2, w * 0.45, w * 0.6), -60 * 16, 120 * 16);
      painter.drawArc(QRectF(b.left() + w * 0.35, b.top() + w * 0.02, w * 0.65, w * 0.96), -60 * 16, 120 * 16);
    }
  }

 private:
  Glyph _glyph;
};

}  // namespace

BuildPatientItem::BuildPatientItem(int index, QWidget* parent, Build build)
    : QWidget(parent), _index(index), _lazy(build == Build::whenShown) {
  setObjectName(QStringLiteral("build_patient_item"));
  // A lazy page stops here with null widget pointers; _catchUp() calls _build() later.
  if (!_lazy) _build();
}

void BuildPatientItem::_build() {
  // The widgets and connections are made once. A second run would connect each signal twice.
  if (_card != nullptr) return;
  // isBuilt() tests this pointer, so from here on the page counts as built, although the other
  // widgets follow below.
  _card = new OngoingSessionCard(this);
  _blank = new BlankSessionCard(this);
  // Black at 30 % over the whole card.
  _cover = new RoundedFill(AppColors::kCardDim, RoundedFill::designRadius(20), this);
  _cover->setObjectName(QStringLiteral("error_overlay"));
  _panel = new RoundedFill(AppColors::kWhite, RoundedFill::designRadius(16), _cover);
  // Terminate, Resume and the error pages answer whatever is loading. The empty
  // card holds no patient: a layer over the window has nothing to keep clear there.
  LoadingOverlayWidget::keepAbove(_card);
  LoadingOverlayWidget::keepAbove(_cover);
  auto* panelColumn = new QVBoxLayout(_panel);

  // The notice and the error area share one column. _rebuildNow() shows at most one of them, so
  // neither needs to reserve room for the other.
  _completion = new QWidget(_panel);
  _completion->setObjectName(QStringLiteral("session_completed_notice"));
  auto* doneColumn = new QVBoxLayout(_completion);
  doneColumn->addStretch(1);
  doneColumn->addWidget(centredHomeText("session_completed_check", 40, QFont::Bold, AppColors::kSessionGreen,
                                        _completion, QStringLiteral("\u2714")));
  doneColumn->addWidget(centredHomeText("session_completed_title", 20, QFont::Bold, AppColors::kValueText,
                                        _completion, QStringLiteral("Session Tasks Completed")));
  doneColumn->addWidget(centredHomeText("session_completed_text", 14, QFont::Normal, AppColors::kBodyDarkGrey,
                                        _completion,
                                        QStringLiteral("All session tasks have been completed.\nThe session will be "
                                                       "ended from the patient app.")));
  doneColumn->addStretch(1);
  panelColumn->addWidget(_completion);

  _errorArea = new QWidget(_panel);
  auto* errorColumn = new QVBoxLayout(_errorArea);
  errorColumn->setContentsMargins(0, 0, 0, 0);
  auto* topRow = new QHBoxLayout();
  topRow->addStretch(1);
  _mute = new ItemGlyphButton(ItemGlyphButton::Glyph::speaker, _errorArea);
  _mute->setObjectName(QStringLiteral("error_overlay_mute"));
  // The click has already flipped the check mark of the button. _refreshControls(), reached
  // through mutedChanged, sets it to what the sound service says.
  connect(_mute, &QAbstractButton::clicked, this, [] { HomeController::to().toggleErrorSoundMute(); });
  topRow->addWidget(_mute);
  _close = new ItemGlyphButton(ItemGlyphButton::Glyph::close, _errorArea);
  _close->setObjectName(QStringLiteral("error_overlay_close"));
  connect(_close, &QAbstractButton::clicked, this, &BuildPatientItem::_closeCurrentError);
  topRow->addWidget(_close);
  errorColumn->addLayout(topRow);
  auto* pagerRow = new QHBoxLayout();
  _back = new SessionNavButton(SessionNavButton::Direction::left, 30, _errorArea);
  _back->setObjectName(QStringLiteral("error_overlay_back"));
  // No range check is needed here: on the first page this asks for -1, which _turnErrorPage()
  // refuses.
  connect(_back, &QAbstractButton::clicked, this, [this] { _turnErrorPage(errorPage() - 1); });
  pagerRow->addWidget(_back, 0, Qt::AlignVCenter);
  _errorPager = new QStackedWidget(_errorArea);
  _errorPager->setObjectName(QStringLiteral("error_overlay_pager"));
  pagerRow->addWidget(_errorPager, 1);
  _forward = new SessionNavButton(SessionNavButton::Direction::right, 30, _errorArea);
  _forward->setObjectName(QStringLiteral("error_overlay_forward"));
  connect(_forward, &QAbstractButton::clicked, this, [this] { _turnErrorPage(errorPage() + 1); });
  pagerRow->addWidget(_forward, 0, Qt::AlignVCenter);
  errorColumn->addLayout(pagerRow, 1);
  QColor faded = QColor::fromRgba(AppColors::kSessionRed);
  faded.setAlphaF(0.3);
  _dots = new PagerDots({.activeWidth = 8, .idleWidth = 8, .height = 8, .gap = 6,
                         .active = QColor::fromRgba(AppColors::kSessionRed), .idle = faded},
                        _errorArea);
  _dots->setObjectName(QStringLiteral("error_overlay_dots"));
  errorColumn->addWidget(_dots, 0, Qt::AlignHCenter);
  panelColumn->addWidget(_errorArea);
  // Hidden explicitly, because Qt shows a child that was never hidden together with its parent.
  // _rebuildNow() also relies on the hidden state to notice when the cover has to appear.
  _cover->hide();
  // The layouts are captured by value: they are locals of _build(), but the callback outlives it.
  design::follow(this, [=, this] {
    panelColumn->setContentsMargins(qRound(design::w(12)), qRound(design::h(10)), qRound(design::w(12)),
                                    qRound(design::h(12)));
    panelColumn->setSpacing(qRound(design::h(6)));
    doneColumn->setSpacing(qRound(design::h(10)));
    errorColumn->setSpacing(qRound(design::h(6)));
    // The layout keeps cached size hints, so these widgets must tell it that theirs have to be
    // read again.
    for (QWidget* sized : {static_cast<QWidget*>(_back), static_cast<QWidget*>(_forward), static_cast<QWidget*>(_dots)}) {
      sized->updateGeometry();
    }
    _layoutCover();
  });

  auto& home = HomeController::to();
  connect(&home, &HomeController::activePatientsChanged, this, &BuildPatientItem::rebuild);
  connect(&home, &HomeController::sessionErrorsChanged, this, &BuildPatientItem::rebuild);
  // A page away from view catches up only when shown: errors that cleared and
  // came back meanwhile must still start on the first page, as in view.
  connect(&home, &HomeController::errorCountsChanged, this, [this] {
    // _errors still holds what the page last displayed, because a hidden page does not rebuild.
    // Errors that go and return unchanged would look the same as before, so the flag is the only
    // trace of the gap.
    if (_lazy && isHidden() && !_errors.isEmpty() && !HomeController::to().hasErrorsAtIndex(_index)) {
      _errorsWentAway = true;
    }
  });
  connect(&home, &HomeController::updated, this, &BuildPatientItem::_refreshControls);
  connect(&home, &HomeController::terminateFailedPatientIdsChanged, this, &BuildPatientItem::rebuild);
  connect(&home, &HomeController::liveListAnsweredChanged, this, &BuildPatientItem::rebuild);
  connect(&home.soundService(), &ErrorSoundService::mutedChanged, this, &BuildPatientItem::_refreshControls);
  if (auto* global = Registry::instance().find<GlobalController>()) {
    // Errors are computed against the current time, so a clock change alone can alter the list.
    connect(global, &GlobalController::clockChanged, this, &BuildPatientItem::rebuild);
  }
  // Fills the new widgets at once, or only sets _stale when the page is lazy and still hidden.
  rebuild();
}

void BuildPatientItem::setIndex(int index) {
  if (index == _index) return;
  _index = index;
  rebuild();
}

void BuildPatientItem::_catchUp() const {
  // The getters are const for their callers, yet the first of them to be called may have to create
  // the widgets.
  auto* self = const_cast<BuildPatientItem*>(this);
  if (!isBuilt()) self->_build();
  // Tested after the build on purpose: _build() ends in rebuild(), which on a hidden lazy page
  // does nothing but set _stale. Without this line a getter would read empty widgets.
  if (_stale) self->_rebuildNow();
}

OngoingSessionCard* BuildPatientItem::card() const {
  _catchUp();
  return _card;
}

// The reference is to the member itself, so its content changes with the next rebuild. Copy the
// list to keep it.
const QList<SessionErrorModel>& BuildPatientItem::shownErrors() const {
  _catchUp();
  return _errors;
}

bool BuildPatientItem::showsCompletion() const {
  _catchUp();
  // isHidden() reports the state set on the widget itself, so the answer is right even while the
  // page or its window is not on screen. isVisible() would be false there.
  return !_cover->isHidden() && !_completion->isHidden();
}

bool BuildPatientItem::showsErrors() const {
  _catchUp();
  return !_cover->isHidden() && !_errorArea->isHidden();
}

int BuildPatientItem::errorPage() const {
  _catchUp();
  return _errorPager->currentIndex();
}

// Answers from the widgets as they stand, without _catchUp(): a rebuild could close the very
// question being asked about.
bool BuildPatientItem::asksToConfirm() const {
  // Not built: nothing was ever asked.
  if (!isBuilt()) return false;
  if (_card->isConfirmShown()) return true;
  for (int i = 0; i < _errorPager->count(); ++i) {
    const auto* page = qobject_cast<const ErrorDialogComponent*>(_errorPager->widget(i));
    if (page != nullptr && page->isConfirmShown()) return true;
  }
  return false;
}

ErrorDialogComponent* BuildPatientItem::errorPageWidget(int page) const {
  _catchUp();
  return qobject_cast<ErrorDialogComponent*>(_errorPager->widget(page));
}

void BuildPatientItem::showEvent(QShowEvent* event) {
  // Before the first paint: a page turned to shows its card as it is now.
  _catchUp();
  QWidget::showEvent(event);
}

void BuildPatientItem::_watchCard() {
  // Dropped first so that at most one session is watched. An index out of range then leaves no
  // watch at all.
  disconnect(_cardWatch);
  const auto& cards = HomeController::to().activePatients();
  if (_index < 0 || _index >= cards.size()) return;
  // The completion notice and the live-state errors follow the card's session.
  _cardWatch = connect(cards[_index].sessionData.notifier(), &RxNotifier::changed, this, &BuildPatientItem::rebuild);
}

bool BuildPatientItem::_deferred() {
  // A page off screen catches up when it shows, or when asked about.
  if (!isBuilt()) return true;
  // isHidden() looks at the page alone: one whose window is hidden, but which was not hidden
  // itself, still rebuilds at once. Pages built with Build::now are never postponed.
  if (_lazy && isHidden()) {
    _stale = true;
    return true;
  }
  return false;
}

void BuildPatientItem::rebuild() {
  if (!_deferred()) _rebuildNow();
}

void BuildPatientItem::_rebuildNow() {
  // Must come before the work below: errorPageWidget() calls _catchUp(), which would start this
  // method again, without end, while _stale is still set.
  _stale = false;
  auto& home = HomeController::to();
  const auto& cards = home.activePatients();
  // No patient at this position: the watch on the old session ends and the blank card takes over.
  // It shows as loading until the live list has been answered once.
  if (_index < 0 || _index >= cards.size()) {
    disconnect(_cardWatch);
    _card->hide();
    _blank->setLoading(!home.liveListAnswered());
    _blank->show();
    _cover->hide();
    // With the list empty, a patient who later takes this place starts on the first error page.
    _errors.clear();
    return;
  }
  const PatientInformationData& patient = cards[_index];
  // The watch is tied to one shared session data object, so it moves only when the card's old
  // patient and the new one do not share it. The comparison has to run before setPatient()
  // replaces the old one.
  if (!_card->patient().sessionData.sharesWith(patient.sessionData)) {
    _card->setPatient(patient);
    _watchCard();
  } else {
    _card->setPatient(patient);
    // The blank branch above ends the watch, so it can be missing even though the session data is
    // the same as before.
    if (!_cardWatch) _watchCard();
  }
  bool deviceErrors = false;
  // Looks in the controller's own session errors. The list for the pager comes from cardErrors()
  // below and is a separate result.
  for (const SessionErrorModel& error : home.sessionErrors()) deviceErrors = deviceErrors || error.patientKey == patient.patientKey;
  _card->setHasErrors(deviceErrors);
  _blank->hide();
  _card->show();

  // Emptying the old list makes _pageAfterChange() return 0, so errors that cleared while the page
  // was hidden begin on the first page again. exchange() uses the flag up in the same step.
  if (std::exchange(_errorsWentAway, false)) _errors.clear();
  QList<SessionErrorModel> errors =
      sortErrorsForDisplay(home.cardErrors(_index, screenNow()));
  const SessionData& s = patient.sessionData.value();
  // Which upload ends the session depends on whether an EEG is required. With eegRequired true and
  // only tdcsUploaded set, the session is not complete yet.
  const bool complete = s.eegRequired ? s.postEegUploaded : s.tdcsUploaded;

  if (!sameErrors(errors, _errors)) {
    // Asked before _errors and the pager change, because the answer depends on the old list and
    // the old page.
    const int shown = _pageAfterChange(errors);
    _errors = std::move(errors);
    while (_errorPager->count() > _errors.size()) {
      // Pages are reused, so surplus ones go from the end. removeWidget() does not delete the
      // page, and deleteLater() waits because a rebuild can run inside a click on one of that
      // page's own buttons.
      QWidget* page = _errorPager->widget(_errorPager->count() - 1);
      _errorPager->removeWidget(page);
      page->deleteLater();
    }
    while (_errorPager->count() < _errors.size()) _errorPager->addWidget(new ErrorDialogComponent(_errorPager));
    // Each page gets the whole list with its own position, which it needs for its "Error 1 of 3"
    // header.
    for (int i = 0; i < _errorPager->count(); ++i) errorPageWidget(i)->setError(_errors, _index, i);
    // Not true for an empty pager, where shown is 0 and so is the count.
    if (shown < _errorPager->count()) _errorPager->setCurrentIndex(shown);
  } else {
    // The ids behind the buttons may have arrived without the errors changing.
    for (int i = 0; i < _errorPager->count(); ++i) errorPageWidget(i)->setError(_errors, _index, i);
  }

  _completion->setVisible(complete);
  // Completion wins over errors: once the tasks are done, the notice takes the panel even if
  // errors remain.
  _errorArea->setVisible(!complete && !_errors.isEmpty());
  const bool covered = complete || !_errors.isEmpty();
  // Geometry and stacking are set only when the cover goes from hidden to shown. While it stays
  // up, resizeEvent() keeps its size right.
  if (covered && _cover->isHidden()) {
    _layoutCover();
    _cover->show();
    _cover->raise();
  } else if (!covered) {
    _cover->hide();
  }
  _refreshControlsNow();
}

void BuildPatientItem::_refreshControls() {
  if (!_deferred()) _refreshControlsNow();
}

// Example: page index 2 of three errors is in front and the next list has two for the same
// patient, so the index is bounded to 0..1 and becomes 1.
int BuildPatientItem::_pageAfterChange(const QList<SessionErrorModel>& next) const {
  // Errors that come back, or another patient's, start on the first (most urgent) page.
  if (_errors.isEmpty() || next.isEmpty() || _errors.constFirst().patientKey != next.constFirst().patientKey) return 0;
  // Otherwise the page survives, on the list as it now is.
  return qBound(0, _errorPager->currentIndex(), static_cast<int>(next.size()) - 1);
}

void BuildPatientItem::_refreshControlsNow() {
  auto& home = HomeController::to();
  const int count = static_cast<int>(_errors.size());
  // The page shown, not the index another card's pager shares: the controls
  // must work on what the doctor reads.
  const int shown = qBound(0, _errorPager->currentIndex(), qMax(0, count - 1));
  // With three errors the first page shows only forward, the middle page both arrows and the last
  // page only back. A single error shows neither arrows nor dots.
  _back->setVisible(count >= 2 && shown >= 1);
  _back->setState(true, false);
  _forward->setVisible(count >= 2 && shown < count - 1);
  _forward->setState(true, false);
  _dots->setVisible(count >= 2);
  _dots->setPages(count, shown);
  // Repaints itself when it changes: every burst of live messages comes by here, and a
  // repaint of the button repaints the dimmed layer and the card under it.
  _mute->setChecked(home.soundService().isMuted());
  // The count is tested first because _errors[shown] does not exist for an empty list.
  const bool closable = count > 0 && isErrorClosable(_errors[shown].protocol);
  _close->setVisible(closable);
}

void BuildPatientItem::_turnErrorPage(int page) {
  // Refuses to step past either end, so the pages do not wrap around.
  if (page < 0 || page >= _errorPager->count()) return;
  _errorPager->setCurrentIndex(page);
  _refreshControlsNow();
  // The controller is told last. The controls take their page from this card's own pager, not from
  // that index.
  HomeController::to().setCurrentErrorIndex(page);
}

void BuildPatientItem::_closeCurrentError() {
  const int count = static_cast<int>(_errors.size());
  if (count == 0) return;
  auto& home = HomeController::to();
  // The page in front decides which error is closed, with the same bounds as in
  // _refreshControlsNow().
  const SessionErrorModel& error = _errors[qBound(0, _errorPager->currentIndex(), count - 1)];
  // The cross is hidden for such errors; the check here holds whatever state the button is in.
  if (!isErrorClosable(error.protocol)) return;
  // Locally only: the error comes back when the patient side sends it again.
  home.removeSessionErrors(error.patientKey, error.protocol);
  emit home.updated();
}

void BuildPatientItem::_layoutCover() {
  // A lazy page can be resized before its widgets exist.
  if (!isBuilt()) return;
  // The cards and the cover lie on top of each other, so they are placed by hand and not by a
  // layout.
  _card->setGeometry(rect());
  _blank->setGeometry(rect());
  _cover->setGeometry(rect());
  const int panelWidth = width() / 2;
  // Half the width, and at most 360 design units high with 24 kept free. At a scale of 1, a 300 px
  // page gives a panel of 276 px at y = 12, and a 600 px page gives 360 px at y = 120.
  const int panelHeight = qMin(height() - qRound(design::h(24)), qRound(design::h(360)));
  _panel->setGeometry((width() - panelWidth) / 2, (height() - panelHeight) / 2, panelWidth, panelHeight);
}

void BuildPatientItem::resizeEvent(QResizeEvent* event) {
  _layoutCover();
  QWidget::resizeEvent(event);
}
