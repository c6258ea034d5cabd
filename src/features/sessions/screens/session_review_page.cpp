/*
 * Draws its content anew as a whole when something shown has changed, instead of updating single
 * widgets. The subclass supplies the chips, cards and task rows through virtual methods, and
 * rebuild() sets them into the scroll area that the constructor made. Value changes can be
 * gathered by scheduleRebuild(), while the timeline flag redraws at once. Across a redraw the page
 * carries over the scroll position and the name of the focused control. Retiring is one-way: it
 * cancels the debounced openers and stops scheduled redraws, and running requests find out through
 * isShownPage().
 */
#include "features/sessions/screens/session_review_page.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

#include "core/constants/theme.h"
#include "core/utils/app_logger.h"
#include "core/utils/design_scale.h"
#include "core/utils/keyed_debounce.h"
#include "core/utils/snackbar.h"
#include "data/repositories/session_instance_repository.h"
#include "features/patients/widgets/patient_data_refresh_binding.h"
#include "features/sessions/screens/session_review_openers.h"
#include "features/sessions/widgets/session_review_parts.h"
#include "kit/widgets/local_assets.h"
#include "kit/widgets/patient_data_refresh_button.h"
#include "kit/widgets/rounded_fill.h"
#include "state/api_client_controller.h"
#include "state/controllers.h"
#include "state/doctor_controller.h"
#include "state/patients/patient_controller.h"
#include "state/patients/patient_panel_values.h"

namespace {
// The back link: an arrow and the page's title.
class BackLink final : public InkButton {
 public:
  BackLink(std::function<void()> onTap, QWidget* parent) : InkButton(parent) {
    setObjectName(QStringLiteral("session_details_back"));
    auto* row = new QHBoxLayout(this);
    // Qt layouts take whole pixels, so scaled design lengths are rounded here and throughout the
    // page.
    row->setContentsMargins(0, 0, qRound(design::w(8)), 0);
    row->setSpacing(qRound(design::w(8)));
    auto* arrow = new LocalSvgView(QStringLiteral("assets/images/ic_back.svg"), design::r(22), design::r(22),
                                   QColor::fromRgba(AppColors::kBlack), this);
    passPointerThrough(arrow);
    row->addWidget(arrow);
    QLabel* title = ReviewParts::text(QStringLiteral("Session Details"), 22, QFont::DemiBold, AppColors::kBlack, this);
    passPointerThrough(title);
    row->addWidget(title);
    setOnTap(std::move(onTap));
  }
};
}  // namespace

// Makes only the lasting frame, a white panel around a scroll area. The content comes from pure
// virtual methods, which cannot reach the subclass while its base is being constructed, so the
// first rebuild() has to be asked for later. The doctor's token is handed over as a function and
// not as a value, so the repository can read the current one.
SessionReviewPage::SessionReviewPage(QStringList debounceKeys, double patientShare, double sessionShare,
                                     QWidget* parent)
    : QWidget(parent),
      _debounceKeys(std::move(debounceKeys)),
      _patientShare(patientShare),
      _sessionShare(sessionShare),
      _repository(std::make_shared<SessionInstanceRepository>(
          apiClientController().client(), [] { return doctorController().token(); }, Loading::blocking)) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  auto* panel = new RoundedFill(AppColors::kWhite, RoundedFill::designRadius(16), this);
  column->addWidget(panel);
  auto* inner = new QVBoxLayout(panel);
  inner->setContentsMargins(0, 0, 0, 0);
  _scroll = new QScrollArea(panel);
  _scroll->setObjectName(QStringLiteral("session_review_scroll"));
  // The content follows the viewport's width, which lets the cards stretch without a redraw on
  // each resize.
  _scroll->setWidgetResizable(true);
  _scroll->setFrameShape(QFrame::NoFrame);
  _scroll->viewport()->setAutoFillBackground(false);
  inner->addWidget(_scroll);
}

// Covers a page that is deleted without having been retired; a debounced opener should not fire
// for it.
SessionReviewPage::~SessionReviewPage() {
  for (const QString& key : _debounceKeys) KeyedDebounce::instance().cancel(key);
}

// Nothing sets the flag back, so a retired page stays retired. Its widgets remain until the page
// is deleted.
void SessionReviewPage::retire() {
  _retired = true;
  for (const QString& key : _debounceKeys) KeyedDebounce::instance().cancel(key);
}

// An unchanged value returns early, because a redraw replaces all the content. The redraw does not
// look at the retired flag, so callers test isShownPage() first, as openSessionTimeline does.
void SessionReviewPage::setTimelineLoading(bool loading) {
  if (_isTimelineLoading == loading) return;
  _isTimelineLoading = loading;
  rebuild();
}

// If three values change within one event, the first call starts the timer, the other two return
// here, and one redraw follows.
void SessionReviewPage::scheduleRebuild() {
  if (_rebuildPending) return;
  _rebuildPending = true;
  // A zero timer fires once control is back in the event loop. With the page as its context it is
  // dropped if the page is deleted first.
  QTimer::singleShot(0, this, [this] {
    // Cleared before the redraw, so a change made while redrawing can schedule another.
    _rebuildPending = false;
    if (!_retired) rebuild();
  });
}

// The tier comes from the window's size and not from the page's own.
Responsive SessionReviewPage::responsive() const { return Responsive::fromSize(DesignScale::windowSize()); }

// The order matters: scroll value and focus are read while the old content is in place, then the
// content is replaced, then both are put back.
void SessionReviewPage::rebuild() {
  const int scrolled = _scroll->verticalScrollBar()->value();
  // The keyboard on a control of the content stays with the page while the
  // content is replaced, and goes on to that control's new self: left to Qt it
  // moved on to the next control in the window, the side menu's Home.
  // A control disabled in one drawing (while the timeline loads) gets it back
  // in the next one, as long as the page still holds the keyboard.
  QWidget* focused = QApplication::focusWidget();
  // The object name is kept, not the pointer, because the control is about to be deleted. A
  // control that should get the keyboard back therefore needs the same unique name in each
  // drawing; with an empty name the keyboard stays on the page.
  if (focused != nullptr && _scroll->widget() != nullptr && _scroll->widget()->isAncestorOf(focused)) {
    _keptFocus = focused->objectName();
    setFocus(Qt::OtherFocusReason);
  } else if (focused != this) {
    // The keyboard is elsewhere in the application or nowhere, so a later redraw must not pull it
    // back here.
    _keptFocus.clear();
  }
  // takeWidget() gives up ownership, so the old content has to be deleted here. Left in place, it
  // would be deleted at once by setWidget().
  if (QWidget* old = _scroll->takeWidget()) {
    // The tap that asked for this redraw may still be running inside the old content.
    old->hide();
    old->deleteLater();
  }
  auto* content = new QWidget;
  content->setObjectName(QStringLiteral("session_review_content"));
  // The page is one white panel under its cards.
  content->setAutoFillBackground(true);
  QPalette ground = content->palette();
  ground.setColor(QPalette::Window, QColor::fromRgba(AppColors::kWhite));
  content->setPalette(ground);
  const Responsive r = responsive();
  // Remembered so that resizeEvent() can tell whether this drawing still suits the window.
  _builtTier = r.tier;
  auto* column = new QVBoxLayout(content);
  const QMarginsF padding = r.pagePadding();
  column->setContentsMargins(qRound(padding.left()), qRound(padding.top()), qRound(padding.right()),
                             qRound(padding.bottom()));
  column->setSpacing(qRound(r.gap()));
  column->addWidget(_buildHeader(content));
  column->addWidget(_buildContent(content));
  column->addStretch(1);
  _scroll->setWidget(content);
  // The scroll bar clamps the value to its range, so shorter content ends up at its bottom.
  _scroll->verticalScrollBar()->setValue(scrolled);
  if (hasFocus() && !_keptFocus.isEmpty()) {
    QWidget* again = content->findChild<QWidget*>(_keptFocus);
    // A control that cannot take the keyboard yet leaves the name stored, and the next redraw
    // tries again.
    if (again != nullptr && again->isEnabled() && again->focusPolicy() != Qt::NoFocus) {
      again->setFocus(Qt::OtherFocusReason);
      _keptFocus.clear();
    }
  }
}

QWidget* SessionReviewPage::_buildHeader(QWidget* parent) {
  auto* header = new QWidget(parent);
  auto* column = new QVBoxLayout(header);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(qRound(design::h(14)));

  auto* topBar = new QHBoxLayout;
  topBar->addWidget(new BackLink([this] { onBackPressed(); }, header));
  topBar->addStretch(1);
  auto* refresh = makePatientDataRefreshButton(sessionInstanceId(), design::r(20), header);
  refresh->setObjectName(QStringLiteral("session_review_refresh"));
  topBar->addWidget(refresh);
  topBar->addSpacing(qRound(design::w(12)));
  // A blank session id counts as none, in line with the opener, which trims the id and gives up on
  // an empty one.
  topBar->addWidget(new TimelineButton([this] { openSessionTimeline(); }, !sessionInstanceId().trimmed().isEmpty(),
                                       _isTimelineLoading, header));
  column->addLayout(topBar);

  auto* panels = new QHBoxLayout;
  panels->setSpacing(qRound(design::w(16)));
  // Stretch factors are whole numbers, so the shares are multiplied by ten first: 1.5 and 1 become
  // 15 and 10, where plain rounding would give 2 and 1. Differences finer than a tenth are lost.
  panels->addWidget(_headerPanel(patientChips(), header), qRound(_patientShare * 10));
  panels->addWidget(_headerPanel(sessionChips(), header), qRound(_sessionShare * 10));
  column->addLayout(panels);
  return header;
}

// Each inner list becomes one row of chips, in the order given.
QWidget* SessionReviewPage::_headerPanel(const QList<QList<Chip>>& rows, QWidget* parent) {
  auto* panel = new RoundedFill(ReviewColors::kHeaderPanel, RoundedFill::designRadius(10), parent);
  auto* column = new QVBoxLayout(panel);
  column->setContentsMargins(qRound(design::w(16)), qRound(design::h(12)), qRound(design::w(16)),
                             qRound(design::h(12)));
  column->setSpacing(qRound(design::h(10)));
  for (const QList<Chip>& row : rows) {
    QList<QWidget*> chips;
    for (const Chip& chip : row) chips << ReviewParts::headerChip(chip.label, chip.value, chip.color, chip.key, panel);
    column->addWidget(ReviewParts::headerRow(chips, panel));
  }
  return panel;
}

// The cards are built before the tier is looked at, since both arrangements use the same ones.
// Only the feedback card may be null: the two-column branch adds the other three untested.
QWidget* SessionReviewPage::_buildContent(QWidget* parent) {
  auto* area = new QWidget(parent);
  const Responsive r = responsive();
  const int gap = qRound(r.gap());
  QWidget* insights = buildInsightsCard();
  QWidget* observation = buildObservationCard();
  QWidget* cet = buildCetDataCard();
  QWidget* feedback = buildFeedbackCard();
  if (r.tier == DesktopTier::small) {
    auto* column = new QVBoxLayout(area);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(gap);
    for (QWidget* card : {insights, observation, cet, feedback}) {
      if (card != nullptr) column->addWidget(card);
    }
    return area;
  }
  auto* row = new QHBoxLayout(area);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(gap);
  auto* left = new QVBoxLayout;
  auto* right = new QVBoxLayout;
  for (QVBoxLayout* column : {left, right}) column->setSpacing(gap);
  left->addWidget(insights);
  left->addWidget(observation);
  // The stretch takes up the spare height, so the cards of the shorter column stay at the top.
  left->addStretch(1);
  right->addWidget(cet);
  if (feedback != nullptr) right->addWidget(feedback);
  right->addStretch(1);
  // Equal stretch factors give the two columns the same share of the width.
  row->addLayout(left, 1);
  row->addLayout(right, 1);
  return area;
}

// The id is trimmed before the lookup, and an id without an entry counts as not run.
bool SessionReviewPage::taskHasRun(const QString& sessionTaskId) const {
  return patientController().taskRunFlags().value(sessionTaskId.trimmed(), false);
}

QWidget* SessionReviewPage::buildCetDataCard() {
  const QList<TaskRow> tasks = taskRows();
  QWidget* content = nullptr;
  if (tasks.isEmpty()) {
    content = ReviewParts::borderedText(QStringLiteral("No task performed"), ReviewColors::kGrey, design::h(120),
                                        QStringLiteral("cet_data_empty"), nullptr);
  } else {
    auto* table = new ReviewTable({2, 1, 1});
    table->setObjectName(QStringLiteral("cet_data_table"));
    // The table keeps at least about a quarter of the height: 255 pixels out of 1000.
    table->setMinimumHeight(qRound(0.255 * responsive().height));
    const QList<Qt::Alignment> aligns = {Qt::AlignLeft | Qt::AlignVCenter, Qt::AlignCenter, Qt::AlignCenter};
    table->addRow({ReviewParts::text(QStringLiteral("Cognitive Emotional Tasks"), 14, QFont::DemiBold,
                                     AppColors::kBlack, table),
                   ReviewParts::text(QStringLiteral("Raw Output"), 14, QFont::DemiBold, AppColors::kBlack, table),
                   ReviewParts::text(QStringLiteral("Final Output"), 14, QFont::DemiBold, AppColors::kBlack, table)},
                  aligns, ReviewColors::kTableHeader);
    // The handlers test this pointer before they use the page, since a plain this could dangle.
    const QPointer<SessionReviewPage> self(this);
    for (const TaskRow& task : tasks) {
      const bool run = taskHasRun(task.sessionTaskId);
      // The whole "or" is the condition of the choice. A recorded run gives black even without an
      // address, an address gives black even without a run, and with neither the eye gets the
      // no-data colour. Both eyes have a handler in any case, and openGameTaskData answers a press
      // that finds nothing.
      const auto colourOf = [run](const std::optional<QString>& url) {
        return run || !url.value_or(QString()).isEmpty() ? AppColors::kBlack : ReviewColors::kNoData;
      };
      // The task is copied into the handler, because the list it comes from ends with this method.
      // The raw flag picks the address and is passed on with it.
      const auto openerOf = [self, task](bool raw) {
        return [self, task, raw] {
          if (!self) return;
          SessionReviewOpeners::openGameTaskData(raw ? task.rawCsvUrl : task.csvUrl, raw, self->sessionInstanceId(),
                                                 task.sessionTaskId, task.title);
        };
      };
      ReviewIconAction* rawEye = reviewEyeAction(openerOf(true), true, colourOf(task.rawCsvUrl), table);
      // The task id in the name lets rebuild() find the same task's eye again and give it the
      // keyboard.
      rawEye->setObjectName(QStringLiteral("task_eye_raw_") + task.sessionTaskId);
      ReviewIconAction* finalEye = reviewEyeAction(openerOf(false), true, colourOf(task.csvUrl), table);
      finalEye->setObjectName(QStringLiteral("task_eye_final_") + task.sessionTaskId);
      QLabel* title = ReviewParts::text(task.title, 14, QFont::Normal, AppColors::kBlack, table);
      title->setObjectName(QStringLiteral("task_title_") + task.sessionTaskId);
      table->addRow({title, rawEye, finalEye}, aligns);
    }
    // Three blank rows follow the tasks however many there are.
    for (int i = 0; i < 3; ++i) table->addRow({nullptr, nullptr, nullptr}, aligns, 0, design::h(40));
    content = table;
  }
  return ReviewParts::card(QStringLiteral("CET Data"), content, QStringLiteral("cet_data_card"), this);
}

// Expects a box that has no layout yet, with the rating already made as its child.
QWidget* SessionReviewPage::_feedbackCardAround(QWidget* rating, QWidget* box) {
  auto* column = new QVBoxLayout(box);
  column->setContentsMargins(qRound(design::w(16)), qRound(design::h(14)), qRound(design::w(16)),
                             qRound(design::h(14)));
  column->setSpacing(qRound(design::h(10)));
  column->addWidget(ReviewParts::text(QStringLiteral("Patient's Session Experience"), 15, QFont::Medium,
                                      AppColors::kBlack, box));
  column->addWidget(rating, 0, Qt::AlignHCenter);
  return ReviewParts::card(QStringLiteral("Post Session Feedback"), box, QStringLiteral("post_session_feedback_card"),
                           this);
}

QWidget* SessionReviewPage::feedbackCard(int stars) {
  auto* box = new RoundedFill(AppColors::kWhite, RoundedFill::designRadius(8), nullptr);
  box->setOutline(ReviewColors::kTableBorder);
  auto* starRow = new ReviewStars(stars, design::r(34), box);
  starRow->setObjectName(QStringLiteral("feedback_stars"));
  return _feedbackCardAround(starRow, box);
}

QWidget* SessionReviewPage::unratedFeedbackCard(const QString& text) {
  auto* box = new RoundedFill(AppColors::kWhite, RoundedFill::designRadius(8), nullptr);
  box->setOutline(ReviewColors::kTableBorder);
  QLabel* label = ReviewParts::text(text, 15, QFont::Normal, AppColors::kMutedText, box);
  label->setObjectName(QStringLiteral("feedback_rating_text"));
  return _feedbackCardAround(label, box);
}

QWidget* SessionReviewPage::ratingCard(const SessionReviewValues::FeedbackRating& rating, const QString& sessionId) {
  // The order of the tests sorts the cases: a star count first, then no answer at all, and what is
  // left is an answer that is no star count.
  if (rating.stars) return feedbackCard(*rating.stars);
  if (!rating.answered) return unratedFeedbackCard(QStringLiteral("No rating"));
  // Redraws of one session log nothing more. Only the last id is remembered, so sessions A, B and
  // A again would give three lines.
  if (_loggedRatingOf != sessionId) {
    _loggedRatingOf = sessionId;
    // The answer itself stays out of the log: it is the patient's text.
    AppLogger::warn(QStringLiteral("REVIEW"),
                    QStringLiteral("feedback rating of session %1 is not a number from 1 to 5").arg(sessionId));
  }
  return unratedFeedbackCard(QStringLiteral("\u2014"));
}

void SessionReviewPage::backToSchedule(bool showPastProtocols) {
  try {
    auto& hub = patientController();
    const auto& patient = hub.selectedPatient();
    // Tested before any panel value is changed, so a missing patient leaves the panel as it was.
    if (!patient || patient->data.id.isEmpty()) {
      showError(QStringLiteral("Invalid patient information"));
      return;
    }
    // The panel the section builds for page 0 reads these, so they come first.
    patientPanelValues().setSelectedScheduleView(PatientPanelValues::sessionsTab);
    // The flag is only raised here; a false argument leaves its present value alone.
    if (showPastProtocols) patientPanelValues().setShowPastProtocolsTableFromSchedule(true);
    hub.setPatientScreenPage(0);
  } catch (const std::exception& error) {
    // This runs from a button press, and an exception must not travel on through Qt's event
    // handling.
    showError(QStringLiteral("Failed to navigate back: ") + QString::fromUtf8(error.what()));
  }
}

void SessionReviewPage::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // Only a change of tier needs a new arrangement; within a tier the layouts stretch by
  // themselves. Before the first drawing there is no tier to compare. The redraw is scheduled, so
  // the content is not replaced in the middle of its own resize.
  if (_builtTier && *_builtTier != responsive().tier) scheduleRebuild();
}
