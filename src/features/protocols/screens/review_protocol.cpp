/*
 * Shows the planned sessions on a month calendar and lets an OVRA protocol's days be skipped or
 * taken back by a tap. The plan itself lives in the protocol controller: cellSpec reads it for
 * each day, and onDateTap edits a copy, writes it back and calls createSessionPlan, which works
 * out the date range and swaps in a new calendar. Changes to the plan, session type or assessments
 * made elsewhere reach _refresh, which keeps the current calendar and its range. saveProtocol
 * sends what the controller holds, so nothing has to be collected from the widgets first.
 */
#include "features/protocols/screens/review_protocol.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>

#include "core/constants/theme.h"
#include "core/utils/design_scale.h"
#include "core/utils/snackbar.h"
#include "features/patients/screens/patient_right_panel/session_month_view.h"
#include "features/protocols/screens/create_protocols/entire_protocol_plan.h"
#include "features/protocols/screens/create_protocols/wizard_page_support.h"
#include "features/protocols/widgets/plan_day_cell.h"
#include "features/protocols/widgets/protocol_option_tile.h"
#include "kit/widgets/app_button.h"
#include "kit/widgets/field_style.h"
#include "kit/widgets/local_assets.h"
#include "state/patients/patient_controller.h"
#include "state/patients/schedule_clock.h"
#include "state/protocols/protocol_controller.h"

namespace {
const QString kReviewSaveFailed = QStringLiteral("Failed to save protocol. Try again.");

// An empty entry gives an invalid QDate, which equals no valid day. A caller that compares against
// a valid date may therefore use the entry after a match without checking it again.
QDate _reviewDateOf(const std::optional<PatientCalendarNewSession>& entry) {
  return entry ? entry->scheduledDate() : QDate();
}

// The last entry in list order, if any and present.
const PatientCalendarNewSession* _last(const ProtocolController::Plan& plan) {
  // The pointer reaches into the list's own storage, so it must not be kept past a change to that
  // list. A list whose final entry is empty gives null even when earlier entries are filled.
  return plan.isEmpty() || !plan.last() ? nullptr : &*plan.last();
}
}  // namespace

ReviewProtocolScreen::ReviewProtocolScreen(QWidget* parent) : QWidget(parent), _pc(protocolController()) {
  setObjectName(QStringLiteral("review_protocol_screen"));
  _minDate = ScheduleClock::today();
  // A first range until createSessionPlan sets the planned one: opened on 1 March it runs to 31
  // March.
  _maxDate = _minDate.addDays(30);
  _column = new QVBoxLayout(this);
  _column->setContentsMargins(0, 0, 0, 0);
  auto* header = WizardPage::header(QString(), QStringLiteral("review_protocol_back"),
                                    [this] { _pc.changeProtocolStepPatientDetails(_pc.protocolSubStep.value(), 2); }, this);
  _hint = new QWidget(this);
  _hint->setObjectName(QStringLiteral("review_skip_hint"));
  auto* hintRow = new QHBoxLayout(_hint);
  hintRow->setContentsMargins(0, 0, 0, 0);
  auto* hintIcon = new LocalSvgView(QStringLiteral("assets/images/ic_info.svg"), design::h(18), design::h(18),
                                    std::nullopt, _hint);
  hintRow->addWidget(hintIcon);
  hintRow->addWidget(makeScaledLabel(QStringLiteral("To Skip Session: Tap the Date on the calendar"), 15, QFont::Medium,
                                   AppColors::kScheduleDark, _hint));
  header->addWidget(_hint);
  _column->addLayout(header);

  // Must come before the scaling callback below, which uses _calendar without a null check. The
  // first build also appends to the column, so its place here puts the calendar between the header
  // and the legend row.
  _buildCalendar();

  auto* bottom = new QHBoxLayout;
  // The callback reads _calendar when it runs, so after a rebuild it sizes the new calendar and
  // not the replaced one.
  design::follow(this, [this, hintIcon, bottom] {
    _column->setSpacing(qRound(design::h(16)));
    hintIcon->setFixedSize(qRound(design::h(18)), qRound(design::h(18)));
    bottom->setSpacing(qRound(design::w(8)));
    _calendar->setFixedHeight(qRound(design::h(560)));
  });
  bottom->addWidget(makeDarkBadge(QStringLiteral("assets/images/ic_brand_mark.svg"), 30, this));
  bottom->addWidget(makeScaledLabel(QStringLiteral(" =  One Stimulation session of tDCS + CET"), 15, QFont::Medium,
                                  AppColors::kScheduleDark, this));
  bottom->addStretch(1);
  _save = WizardPage::darkButton(QStringLiteral("Save Protocol"), QStringLiteral("review_save_protocol"), 220,
                                 [this] { saveProtocol(); }, this);
  bottom->addWidget(_save);
  _column->addLayout(bottom);

  for (RxNotifier* n : {_pc.sessionPlan.notifier(), _pc.sessionType.notifier(), _pc.baselineAssessment.notifier(),
                        _pc.midlineAssessment.notifier(), _pc.endlineAssessment.notifier()}) {
    connect(n, &RxNotifier::changed, this, &ReviewProtocolScreen::_refresh);
  }
  // _refresh runs only on a change, so the hint's first state is set by hand.
  _hint->setVisible(_pc.sessionType.value() == EnumSessionType::OVRA);
  // Runs from the event loop once the constructor is done, and not at all if the screen is
  // destroyed before that.
  QTimer::singleShot(0, this, &ReviewProtocolScreen::createSessionPlan);
}

// The range enters the calendar through its construction parameters, so a new _minDate or _maxDate
// shows only after this method has built another one and put it in the old one's place.
void ReviewProtocolScreen::_buildCalendar() {
  SessionMonthView::Params params;
  params.minDate = _minDate;
  params.maxDate = _maxDate;
  // A skip redraws the calendar: the doctor stays on the month being edited.
  params.displayDate = _calendar != nullptr ? _calendar->shownMonth() : ScheduleClock::today();
  // cellSpec is asked when a cell is built, so each cell shows the plan as it stands at that
  // moment.
  params.cellBuilder = [this](const QDate& date, QWidget* parent) -> QWidget* {
    auto* cell = new PlanDayCell(date, cellSpec(date), parent);
    cell->setObjectName(QStringLiteral("review_day_") + date.toString(Qt::ISODate));
    design::follow(cell, [cell] { cell->setMinimumHeight(qRound(design::h(72))); });
    return cell;
  };
  params.onTap = [this](bool, std::optional<QDate> day) {
    if (day) onDateTap(*day);
  };
  auto* calendar = new SessionMonthView(params, this);
  calendar->setObjectName(QStringLiteral("review_calendar"));
  calendar->setFixedHeight(qRound(design::h(560)));
  if (_calendar != nullptr) {
    // The layout hands back the old calendar's item, which is ours to free.
    delete _column->replaceWidget(_calendar, calendar);
    // A tap on the old calendar can lead here through onDateTap and createSessionPlan, with that
    // calendar's own handler still on the call stack. Deleting it at once would pull it away under
    // that call.
    _calendar->deleteLater();
  } else {
    _column->addWidget(calendar);
  }
  _calendar = calendar;
}

PlanDayCellSpec ReviewProtocolScreen::cellSpec(const QDate& date) const {
  PlanDayCellSpec spec;
  const ProtocolController::Plan& plan = _pc.sessionPlan.value();
  if (plan.isEmpty()) {
    // With no plan the cell paints nothing, not even the day number.
    spec.shape = PlanDayCellSpec::Shape::none;
    return spec;
  }
  const auto first = std::find_if(plan.cbegin(), plan.cend(), [&](const auto& e) { return _reviewDateOf(e) == date; });
  spec.sessionCount = EntireProtocolPlan::countOn(plan, date);
  const PatientCalendarNewSession* last = _last(plan);
  // The first entry on the date speaks for the whole day, also when there are two sessions. A date
  // without sessions gets -1, which matches none of the day numbers tested below.
  const int firstDay = first != plan.cend() ? (*first)->day : -1;
  if (_pc.baselineAssessment.value() && firstDay == 1) spec.label = QStringLiteral("  Baseline");
  if (_pc.midlineAssessment.value() && firstDay == 6) spec.label = QStringLiteral("Midline");
  // The day after the last treatment day, by the calendar.
  if (_pc.endlineAssessment.value() && last && date == last->scheduledDate().addDays(1)) {
    spec.label = QStringLiteral("Endline");
  }
  // Days outside the span from today to the last planned date are greyed; without a last entry
  // only past days are.
  spec.greyed = date < ScheduleClock::today() || (last && date > last->scheduledDate());
  spec.shape = spec.sessionCount > 0 ? PlanDayCellSpec::Shape::pill : PlanDayCellSpec::Shape::circle;
  spec.markerBefore = firstDay == 1 && _pc.baselineAssessment.value();
  // The midline point lies between two treatment days: day 5 carries the line on its right side
  // and day 6 carries the label. The baseline has both on day 1, with the line on the left.
  spec.markerAfter = (firstDay == 5 && _pc.midlineAssessment.value()) || (firstDay == 10 && _pc.endlineAssessment.value());
  spec.bottomMargin = spec.markerBefore || spec.markerAfter;
  return spec;
}

// Moves whole days and keeps the number of sessions. With sessions on 3, 4 and 5 March, a tap on
// the 4th sends its sessions to the 6th. With sessions on 3, 5 and 6 March, a tap on the 4th
// brings those of the 6th to it. A tap on the last day itself pushes that day one further.
void ReviewProtocolScreen::onDateTap(const QDate& date) {
  if (_pc.sessionType.value() != EnumSessionType::OVRA) return;
  ProtocolController::Plan plan = _pc.sessionPlan.value();
  const PatientCalendarNewSession* lastEntry = _last(plan);
  if (lastEntry == nullptr) return;
  // Both values are copied out before the loops, which rewrite entries, possibly the last one too.
  // Every comparison must use the last day as it was at the tap.
  const QDateTime last = lastEntry->scheduledAt.toDateTime();
  const QDate lastDate = lastEntry->scheduledDate();
  if (EntireProtocolPlan::countOn(plan, date) == 0) {
    // A skipped day taken back: the last day's sessions come to it.
    for (auto& entry : plan) {
      if (_reviewDateOf(entry) == lastDate) entry->scheduledAt = WireTime::fromDateTime(QDateTime(date, QTime(0, 0)));
    }
  } else {
    // A skip: the day's sessions go to the day after the last one, at its time of day.
    const QDateTime after = last.toLocalTime().addDays(1);
    for (auto& entry : plan) {
      if (_reviewDateOf(entry) == date) entry->scheduledAt = WireTime::fromDateTime(after);
    }
  }
  // Done on the copy before set, so listeners receive the finished plan in one change. cellSpec
  // picks labels and markers by the entries' day numbers, so these have to fit the new dates.
  EntireProtocolPlan::renumber(plan);
  _pc.sessionPlan.set(std::move(plan));
  createSessionPlan();
}

// Today is read again, so a screen left open past midnight moves its lower bound. Without a last
// entry the upper bound keeps its former value.
void ReviewProtocolScreen::createSessionPlan() {
  _minDate = ScheduleClock::today();
  const PatientCalendarNewSession* last = _last(_pc.sessionPlan.value());
  if (last) _maxDate = last->scheduledDate();
  _buildCalendar();
}

void ReviewProtocolScreen::_refresh() {
  _hint->setVisible(_pc.sessionType.value() == EnumSessionType::OVRA);
  // Asks for the month already in view, so the doctor is not moved to another one; the range is
  // left to createSessionPlan.
  _calendar->showMonthOf(_calendar->shownMonth());
}

QCoro::Task<> ReviewProtocolScreen::saveProtocol() {
  // Held as a local for the whole coroutine, the reload included. A call made while another save
  // is running gets a false value here and ends before anything is sent.
  const auto running = _saving.begin();
  if (!running) co_return;
  const bool saved = co_await _pc.createUpdateProtocol();
  if (!saved) {
    showError(kReviewSaveFailed);
    co_return;
  }
  // The patient controller may be gone by the time the reload finishes, so it is watched across
  // the wait and signalled only if it still exists.
  QPointer<PatientController> hub(&patientController());
  co_await WizardPage::reloadSelectedPatient();
  if (hub) emit hub->updated();
}
