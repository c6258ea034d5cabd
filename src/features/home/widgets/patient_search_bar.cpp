/*
 * Takes a search from keystroke to opened record. A text change goes through _onChanged, which
 * restarts one timer; its timeout runs _performSearch, whose answer lands in _results, and
 * _updateOverlay then builds the floating card anew from the current state. _searchRequest numbers
 * the searches, so that an answer with an older number is dropped. The card is a child of the
 * window rather than of the bar, so the bar has to remove it when it is hidden, folded or
 * destroyed. Look and visibility are derived in _refreshLook, which must run after a change to the
 * text, _isExpanded or _alwaysExpanded.
 */
#include "features/home/widgets/patient_search_bar.h"

#include <QAbstractButton>
#include <QFontMetrics>
#include <QFrame>
#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPointer>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QVBoxLayout>

#include "core/constants/theme.h"
#include "core/utils/design_scale.h"
#include "core/utils/formatters.h"
#include "data/repositories/patient_repository.h"
#include "kit/widgets/busy_spinner.h"
#include "kit/widgets/rounded_fill.h"
#include "state/api_client_controller.h"
#include "state/controllers.h"
#include "state/doctor_controller.h"
#include "state/home/dashboard_controller.h"
#include "state/home/home_actions.h"
#include "state/patients/patient_controller.h"
#include "state/patients/patient_panel_values.h"

namespace {
// One value for all search bars, starting at kDebounce. It is read each time a wait starts, so a
// change leaves a running wait as it is.
std::chrono::milliseconds& debounceInterval() {
  static std::chrono::milliseconds debounce = PatientSearchBar::kDebounce;
  return debounce;
}

enum class Glyph { search, close };

// The strokes keep to the middle 40% of the box: in a box 50 wide they run from 15 to 35.
void drawGlyph(QPainter& painter, Glyph glyph, const QRectF& box, const QColor& ink) {
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(QPen(ink, 2, Qt::SolidLine, Qt::RoundCap));
  painter.setBrush(Qt::NoBrush);
  const QRectF b = box.adjusted(box.width() * 0.3, box.height() * 0.3, -box.width() * 0.3, -box.height() * 0.3);
  if (glyph == Glyph::close) {
    painter.drawLine(b.topLeft(), b.bottomRight());
    painter.drawLine(b.topRight(), b.bottomLeft());
    return;
  }
  // The lens fills 70% of that inner area from its top left. The handle starts 0.36 of the lens
  // size right and down of the centre: for a lens 10 wide that is about 5.09 away, just past the
  // radius of 5, so it meets the ring without entering it.
  const QRectF lens(b.left(), b.top(), b.width() * 0.7, b.height() * 0.7);
  painter.drawEllipse(lens);
  painter.drawLine(lens.center() + QPointF(lens.width() * 0.36, lens.height() * 0.36), b.bottomRight());
}

class GlyphButton final : public QAbstractButton {
 public:
  GlyphButton(Glyph glyph, double side, bool round, QWidget* parent)
      : QAbstractButton(parent), _glyph(glyph), _round(round) {
    setCursor(Qt::PointingHandCursor);
    // Reached with Tab; a click leaves the keyboard in the search.
    setFocusPolicy(Qt::TabFocus);
    design::follow(this, [this, side] {
      const int s = qRound(design::r(side));
      setFixedSize(s, s);
    });
  }

 protected:
  // QAbstractButton paints nothing itself, so the disc and the glyph are all there is to see.
  // Without round, whatever lies behind shows around the glyph.
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (_round) {
      painter.setPen(Qt::NoPen);
      painter.setBrush(QColor::fromRgba(AppColors::kWhite));
      painter.drawEllipse(QRectF(rect()));
    }
    drawGlyph(painter, _glyph, QRectF(rect()), QColor::fromRgba(AppColors::kBodyDarkGrey));
  }

 private:
  Glyph _glyph;
  bool _round;
};

// The lens sits in the left end, from 0.15 to 0.85 of the height. The row inside starts its text
// one full height in, so at height 52 the glyph box ends at 44.2 and the text begins at 52.
class Pill final : public RoundedFill {
 public:
  explicit Pill(QWidget* parent) : RoundedFill(AppColors::kWhite, RoundedFill::halfHeight(), parent) {}

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    paintFill(painter);
    drawGlyph(painter, Glyph::search, QRectF(height() * 0.15, 0, height() * 0.7, height()),
              QColor::fromRgba(AppColors::kMutedText));
  }
};

// The letters take two fifths of the side but never less than 8 pixels: side 36 gives 14, side 18
// would give 7 and is raised to 8. The pixmap must be filled first, as a new one holds undefined
// pixels.
QIcon initialsIcon(const QString& initials, int side) {
  QPixmap pixmap(side, side);
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(Qt::NoPen);
  painter.setBrush(QColor::fromRgba(AppColors::kNewBadgeFill));
  painter.drawEllipse(QRectF(0, 0, side, side));
  QFont font;
  font.setPixelSize(qMax(8, side * 2 / 5));
  font.setWeight(QFont::DemiBold);
  painter.setFont(font);
  painter.setPen(QColor::fromRgba(AppColors::kAvatarText));
  painter.drawText(QRectF(0, 0, side, side), Qt::AlignCenter, initials);
  return QIcon(pixmap);
}

// A thin line under every row but the last, as the help options are divided.
class SeparatedRowDelegate final : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;

  // The row is painted first, so its background cannot cover the line. The line uses the last
  // pixel row inside the item's own rectangle; with three rows it appears under the first two.
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    QStyledItemDelegate::paint(painter, option, index);
    if (index.row() + 1 >= index.model()->rowCount(index.parent())) return;
    const QRect& row = option.rect;
    painter->fillRect(QRect(row.left(), row.bottom(), row.width(), 1), QColor::fromRgba(AppColors::kDivider));
  }
};
}  // namespace

void PatientSearchBar::setDebounce(std::chrono::milliseconds debounce) { debounceInterval() = debounce; }

// The timer has to exist before textChanged is connected, because _onChanged uses it at once.
// _refreshLook comes last, as it touches both buttons, the box and the field.
PatientSearchBar::PatientSearchBar(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("spotlight_patient_search_bar"));
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  _round = new GlyphButton(Glyph::search, 52, true, this);
  _round->setObjectName(QStringLiteral("home_search_expand"));
  connect(_round, &QAbstractButton::clicked, this, &PatientSearchBar::expand);
  row->addWidget(_round);
  _box = new Pill(this);
  _box->setObjectName(QStringLiteral("home_search_box"));
  auto* boxRow = new QHBoxLayout(_box);
  _field = new QLineEdit(_box);
  _field->setObjectName(QStringLiteral("home_search_field"));
  _field->setPlaceholderText(QStringLiteral("Search patients, IDs..."));
  _field->setFrame(false);
  design::follow(this, [this, boxRow] {
    const int boxHeight = qRound(design::h(52));
    _box->setFixedHeight(boxHeight);
    boxRow->setContentsMargins(boxHeight, 0, qRound(design::w(10)), 0);
    QFont font = _field->font();
    font.setPixelSize(qRound(design::sp(16)));
    _field->setFont(font);
  });
  boxRow->addWidget(_field, 1);
  _clear = new GlyphButton(Glyph::close, 32, false, _box);
  _clear->setObjectName(QStringLiteral("home_search_clear"));
  // The button has two steps: with text it empties the field, without text it folds the bar. An
  // always open bar has no second step, and _refreshLook hides the button there once the field is
  // empty.
  connect(_clear, &QAbstractButton::clicked, this, [this] {
    if (!_field->text().isEmpty()) {
      _field->clear();  // textChanged runs _onChanged with the empty text
      // The next keys go into the search, also after the × was reached with Tab.
      _field->setFocus(Qt::OtherFocusReason);
    } else if (!_alwaysExpanded) {
      _collapse();
    }
  });
  boxRow->addWidget(_clear);
  row->addWidget(_box);

  _debounce = new QTimer(this);
  _debounce->setSingleShot(true);
  connect(_field, &QLineEdit::textChanged, this, &PatientSearchBar::_onChanged);
  _field->installEventFilter(this);
  _refreshLook();
}

// The card would otherwise stay on the window after the bar is gone. If the window has already
// deleted it, the QPointer is null and nothing is touched.
PatientSearchBar::~PatientSearchBar() { _removeOverlay(); }

void PatientSearchBar::configure(bool alwaysExpanded, double expandedWidth) {
  const bool wasAlways = _alwaysExpanded;
  _alwaysExpanded = alwaysExpanded;
  _expandedWidth = expandedWidth;
  // Turning "always" on opens a folded bar, turning it off folds an open one even with text in it;
  // in other cases only the width is taken over. An answer arriving after the fold is stored, but
  // _updateOverlay draws no card for a folded bar.
  if (alwaysExpanded && !_isExpanded) {
    _isExpanded = true;  // without taking the focus
  } else if (wasAlways && !alwaysExpanded && _isExpanded) {
    // The text and the results stay; only the field and its card go.
    _isExpanded = false;
    _removeOverlay();
  }
  _refreshLook();
}

void PatientSearchBar::_refreshLook() {
  _round->setVisible(!_isExpanded);
  _box->setVisible(_isExpanded);
  _box->setFixedWidth(qMax(0, qRound(_expandedWidth)));
  _clear->setVisible(!_field->text().isEmpty() || !_alwaysExpanded);
}

// The focus is requested in the next turn of the event loop, after the click that opened the bar
// has been handled. The field is the timer's context, so nothing runs if it is deleted meanwhile.
void PatientSearchBar::expand() {
  _isExpanded = true;
  _refreshLook();
  QTimer::singleShot(0, _field, [field = QPointer<QLineEdit>(_field)] {
    if (field) field->setFocus(Qt::OtherFocusReason);
  });
}

void PatientSearchBar::_onChanged(const QString& text) {
  _debounce->stop();
  // The old connection holds the previous query. If it stayed, typing "a", "an", "ann" would leave
  // three of them, and one timeout would start three searches.
  disconnect(_debounce, &QTimer::timeout, nullptr, nullptr);
  _refreshLook();
  // Spaces alone count as an empty query. During the wait for a real one, a card already shown
  // stays up until _performSearch replaces it with the spinner.
  const QString query = text.trimmed();
  if (!query.isEmpty()) {
    connect(_debounce, &QTimer::timeout, this, [this, query] { _performSearch(query); });
    _debounce->start(debounceInterval());
    return;
  }
  // A newer (empty) query: any answer still on its way is stale.
  ++_searchRequest;
  _results.clear();
  _isSearching = false;
  _updateOverlay();
}

// A bar that was hidden during the wait sends nothing. The request number is taken before sending
// and captured with the answer's handler, which compares it later.
void PatientSearchBar::_performSearch(QString query) {
  if (!isVisible()) return;
  const quint64 request = ++_searchRequest;
  _isSearching = true;
  _updateOverlay();
  // Sent while the doctor types, with its own spinner: the overlay would take the keys.
  PatientRepository repository(apiClientController().clientFor(this), [] { return doctorController().token(); }, {},
                               Loading::background);
  QPointer<PatientSearchBar> self(this);
  // The repository and the query are parameters, not captures: a coroutine keeps its parameters in
  // its own frame, while captures would vanish with this lambda when the function returns. An
  // exception becomes an empty answer, so the handler below still runs and ends the spinner.
  auto search = [](PatientRepository repo, QString q) -> QCoro::Task<std::optional<ShortPatientModel>> {
    try {
      co_return co_await repo.searchPatientRepo(std::move(q));
    } catch (...) {
      co_return std::nullopt;
    }
  };
  // The bar is the context object, so the handler is not called once the bar is destroyed.
  // Example: search 4 is still out when search 5 starts; the answer to 4 finds _searchRequest at 5
  // and returns.
  QCoro::connect(search(std::move(repository), std::move(query)), this,
                 [this, request](std::optional<ShortPatientModel> answer) {
                   // An older query's late answer never replaces what a newer one asked for.
                   if (request != _searchRequest) return;
                   _results = answer ? answer->data : QList<ShortPatientData>{};
                   _isSearching = false;
                   _updateOverlay();
                 });
}

// May be called with no card. Deletion is deferred because _selectResult gets here from the list's
// own itemClicked signal, and deleting the sender there would pull it away under its caller. _list
// is a plain pointer into the card, so it is cleared together with it.
void PatientSearchBar::_removeOverlay() {
  if (_card) {
    _card->hide();
    _card->deleteLater();
  }
  _card = nullptr;
  _list = nullptr;
}

// The card is never updated in place; each call drops it and builds one of three contents: the
// spinner, the rows, or the "No patients found" line.
void PatientSearchBar::_updateOverlay() {
  _removeOverlay();
  if (!_isExpanded || _field->text().trimmed().isEmpty()) return;
  QWidget* host = window();
  if (host == nullptr) return;
  // A child is clipped to its parent's rectangle, so a card inside the bar could not hang below
  // it. As a child of the window it needs window coordinates, which mapTo gives further down.
  _card = new QFrame(host);
  _card->setObjectName(QStringLiteral("home_search_results"));
  _card->setAutoFillBackground(true);
  QPalette palette = _card->palette();
  palette.setColor(QPalette::Window, QColor::fromRgba(AppColors::kWhite));
  _card->setPalette(palette);
  auto* shadow = new QGraphicsDropShadowEffect(_card);
  shadow->setBlurRadius(24);
  shadow->setOffset(0, 6);
  shadow->setColor(QColor::fromRgba(AppColors::kCardShadow));
  _card->setGraphicsEffect(shadow);
  auto* column = new QVBoxLayout(_card);
  const int pad = qRound(design::r(8));
  column->setContentsMargins(pad, pad, pad, pad);
  int contentHeight = qRound(design::h(60));
  // Found patients read at the size of what was typed.
  QFont resultFont = _field->font();
  resultFont.setPixelSize(qRound(design::sp(16)));
  if (_isSearching) {
    auto* spinner = new BusySpinner(QSizeF(design::r(20), design::r(20)), 2, QColor::fromRgba(AppColors::kPrimaryButton), _card);
    spinner->setObjectName(QStringLiteral("home_search_progress"));
    column->addWidget(spinner, 0, Qt::AlignCenter);
  } else if (!_results.isEmpty()) {
    _list = new QListWidget(_card);
    _list->setObjectName(QStringLiteral("home_search_result_list"));
    _list->setFrameShape(QFrame::NoFrame);
    _list->setFont(resultFont);
    const int avatar = qRound(design::r(36));
    _list->setIconSize(QSize(avatar, avatar));
    _list->setTextElideMode(Qt::ElideRight);
    _list->setItemDelegate(new SeparatedRowDelegate(_list));
    for (const ShortPatientData& patient : std::as_const(_results)) {
      QString name = (patient.firstName + QLatin1Char(' ') + patient.lastName).trimmed();
      if (name.isEmpty()) name = QStringLiteral("-");
      auto* item = new QListWidgetItem(initialsIcon(initialsFrom(patient.firstName, patient.lastName), avatar),
                                       name + QStringLiteral("\nID: ") + patient.patientId, _list);
      // Room for the name and the id line at their size, and never less than the circle needs.
      item->setSizeHint(QSize(0, qMax(avatar, 2 * QFontMetrics(resultFont).lineSpacing()) + qRound(design::h(16))));
    }
    connect(_list, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) {
      // Rows are added in the order of _results, so the row number is the index into it.
      const int row = _list->row(item);
      if (row >= 0 && row < _results.size()) _selectResult(_results[row]);
    });
    column->addWidget(_list);
    // The row height must be the same expression as in the size hint above, or the card no longer
    // fits its rows. At scale 1 with a line spacing of 20, a row is max(36, 40) + 16 = 56: three
    // rows give 168 + 16 = 184, while six give 352 and are cut to the limit of 320 below, leaving
    // the list to scroll.
    contentHeight = static_cast<int>(_results.size()) *
                        (qMax(avatar, 2 * QFontMetrics(resultFont).lineSpacing()) + qRound(design::h(16))) +
                    2 * pad;
  } else {
    auto* none = new QLabel(QStringLiteral("No patients found"), _card);
    none->setObjectName(QStringLiteral("home_search_no_results"));
    none->setFont(resultFont);
    none->setAlignment(Qt::AlignCenter);
    column->addWidget(none);
  }
  const int height = qMin(qRound(design::h(320)), contentHeight);
  // A bar that has no size yet falls back to 340 by 48 design units.
  const QSize size = this->size().isEmpty() ? QSize(qRound(design::w(340)), qRound(design::h(48))) : this->size();
  const QPoint anchor = mapTo(host, QPoint(0, size.height() + qRound(design::h(8))));
  _card->setGeometry(QRect(anchor, QSize(size.width(), height)));
  _card->show();
  _card->raise();
}

void PatientSearchBar::_selectResult(ShortPatientData patient) {
  _removeOverlay();
  // With signals blocked, clearing does not run _onChanged, so its work is done by hand here: the
  // timer is stopped, the request number raised so that a late answer is dropped, and the results
  // cleared.
  _field->blockSignals(true);
  _field->clear();
  _field->blockSignals(false);
  _debounce->stop();
  ++_searchRequest;
  _field->clearFocus();
  _results.clear();
  if (!_alwaysExpanded) _isExpanded = false;
  _refreshLook();

  auto& panel = patientPanelValues();
  // These are set before changePage, so the patients page is entered with them in place. The
  // record is requested last and is not waited for.
  panel.setSelectedScheduleView(0);
  panel.setShowPastProtocolsTableFromSchedule(false);
  panel.setShowResetPopUpCalendar(false);
  DashboardController::to().changePage(DashboardController::patients);
  auto& patients = PatientController::to();
  patients.followPatientStatusFilter(patient.id);
  HomeActions::runDetached(patients.reloadPatientRecord(patient.id));
}

// The timer and the card go in either case, but a bar that is not visible keeps its expanded state
// and its results.
void PatientSearchBar::_collapse() {
  _debounce->stop();
  _removeOverlay();
  if (!isVisible()) return;
  _isExpanded = false;
  _results.clear();
  _refreshLook();
}

// Leaving an empty field folds the bar; typed text keeps it open. The event is only observed and
// still reaches the field.
bool PatientSearchBar::eventFilter(QObject* watched, QEvent* event) {
  if (watched == _field && event->type() == QEvent::FocusOut && !_alwaysExpanded && _field->text().isEmpty()) {
    _collapse();
  }
  return QWidget::eventFilter(watched, event);
}

// The card does not move along with the bar, so it is rebuilt at the new place from _results,
// without a new search.
void PatientSearchBar::moveEvent(QMoveEvent* event) {
  QWidget::moveEvent(event);
  if (_card) _updateOverlay();
}

// The text and the results stay. Showing the bar again does not bring the card back; that waits
// for the next call of _updateOverlay.
void PatientSearchBar::hideEvent(QHideEvent* event) {
  // The card belongs to the bar: hidden with it.
  _removeOverlay();
  QWidget::hideEvent(event);
}
