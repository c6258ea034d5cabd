/*
 * Lets the doctor type the session and day totals, confirm them, adjust the resulting plan on a
 * calendar and save it. The plan and its settings live in the shared protocol controller; the page
 * itself keeps only whether the totals are confirmed, the typed texts and the discard guard.
 * Typing writes to the controller, and changes to the controller's plan come back through
 * notifiers that redraw the calendar and update the guard. Dialog callbacks and coroutines hold
 * the page through a QPointer, because it can be destroyed while they wait.
 */
#include "features/protocols/screens/create_protocols/patient_details_set_entire_protocol.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

#include "core/constants/theme.h"
#include "core/utils/design_scale.h"
#include "core/utils/snackbar.h"
#include "core/utils/text_controller.h"
#include "features/patients/screens/patient_right_panel/session_month_view.h"
#include "features/patients/widgets/discard_guard.h"
#include "features/protocols/screens/create_protocols/entire_protocol_plan.h"
#include "features/protocols/screens/create_protocols/wizard_page_support.h"
#include "features/protocols/widgets/default_tdcs_settings_dialog.h"
#include "features/protocols/widgets/plan_day_cell.h"
#include "features/protocols/widgets/protocol_option_tile.h"
#include "features/protocols/widgets/session_picker_dialog.h"
#include "kit/widgets/app_button.h"
#include "kit/widgets/app_text_field.h"
#include "kit/widgets/field_style.h"
#include "state/patients/patient_panel_values.h"
#include "state/patients/schedule_clock.h"
#include "state/protocols/protocol_controller.h"

namespace Plan = EntireProtocolPlan;

namespace {
AppTextField* _numberField(TextController* controller, std::function<void(const QString&)> onChanged, QWidget* parent) {
  AppTextFieldParams p;
  p.controller = controller;
  p.maxLines = 1;
  p.borderColor = QColor::fromRgba(AppColors::kScheduleDark);
  p.numeric = true;
  p.fontSize = 16;
  p.onChanged = std::move(onChanged);
  auto* field = new AppTextField(p, parent);
  // The width is set through follow so that it keeps to the design scale.
  design::follow(field, [field] { field->setFixedWidth(qRound(design::w(90))); });
  return field;
}

}  // namespace

PatientDetailsSetEntireProtocolScreen::PatientDetailsSetEntireProtocolScreen(QWidget* parent)
    : QWidget(parent), _pc(protocolController()) {
  setObjectName(QStringLiteral("patient_details_set_entire_protocol_screen"));
  _discard = new DiscardGuard(this, &PatientPanelValues::setProtocolPlanLeaveGuard);
  _totalSessionsController = new TextController(this);
  _totalDaysController = new TextController(this);

  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->addLayout(WizardPage::header(QStringLiteral("Set Entire Treatment Protocol "),
                                       QStringLiteral("entire_protocol_back"),
                                       [this] { goBack(); }, this));

  auto* totals = new QHBoxLayout;
  totals->addWidget(makeScaledLabel(QStringLiteral("Total Sessions"), 16, QFont::DemiBold, AppColors::kScheduleDark, this));
  _sessionsField = _numberField(_totalSessionsController, [this](const QString& text) {
    // Clearing the field leaves the last number in the controller, which is why confirmTotals
    // passes the raw texts to the check along with the numbers.
    if (const auto value = Plan::parseTotal(text)) _pc.totalSessions.set(*value);
  }, this);
  _sessionsField->setObjectName(QStringLiteral("total_sessions_field"));
  totals->addWidget(_sessionsField);
  totals->addSpacing(0);
  // addSpacing returns nothing, so the spacer is fetched back as the layout's last item. Its real
  // width is set in the scale callback below.
  QSpacerItem* afterSessions = totals->itemAt(totals->count() - 1)->spacerItem();
  totals->addWidget(makeScaledLabel(QStringLiteral("Spread Over"), 16, QFont::DemiBold, AppColors::kScheduleDark, this));
  _daysField = _numberField(_totalDaysController, [this](const QString& text) {
    if (const auto value = Plan::parseTotal(text)) _pc.totalDays.set(*value);
  }, this);
  _daysField->setObjectName(QStringLiteral("total_days_field"));
  totals->addWidget(_daysField);
  totals->addWidget(makeScaledLabel(QStringLiteral("days"), 16, QFont::Normal, AppColors::kScheduleDark, this));
  totals->addSpacing(0);
  QSpacerItem* beforeSave = totals->itemAt(totals->count() - 1)->spacerItem();
  _saveButton = WizardPage::darkButton(QStringLiteral("Save"), QStringLiteral("entire_protocol_save_totals"), 120,
                                       [this] { confirmTotals(); }, this);
  totals->addWidget(_saveButton);
  totals->addStretch(1);
  column->addLayout(totals);

  const QDate today = ScheduleClock::today();
  // The calendar starts on the first of the month, so days already past are visible, but greyed,
  // and a tap on them opens no picker.
  const QDate first(today.year(), today.month(), 1);
  SessionMonthView::Params calendar;
  calendar.minDate = first;
  // As far as the longest plan can run when it starts tomorrow.
  calendar.maxDate = today.addDays(Plan::kMaxPlanDays);
  calendar.displayDate = today;
  // A cell takes its session count from the plan when it is built, so a later change to the plan
  // shows only after the calendar is redrawn.
  calendar.cellBuilder = [this](const QDate& date, QWidget* parent) { return _cellFor(date, parent); };
  calendar.onTap = [this](bool, std::optional<QDate> day) {
    if (day) onDateTap(*day);
  };
  _calendar = new SessionMonthView(calendar, this);
  _calendar->setObjectName(QStringLiteral("entire_protocol_calendar"));
  column->addWidget(_calendar);

  auto* bottom = new QHBoxLayout;
  // The callback uses the calendar, both gaps and the bottom row, so all of them are created
  // before it is registered.
  design::follow(this, [this, column, totals, afterSessions, beforeSave, bottom] {
    column->setSpacing(qRound(design::h(18)));
    totals->setSpacing(qRound(design::w(14)));
    for (QSpacerItem* gap : {afterSessions, beforeSave}) {
      gap->changeSize(qRound(design::w(12)), 0, QSizePolicy::Fixed, QSizePolicy::Minimum);
    }
    // Resizing a spacer does not tell its layout, so without this call the old gap widths could
    // stay in use.
    totals->invalidate();
    _calendar->setFixedHeight(qRound(design::h(550)));
    bottom->setSpacing(qRound(design::w(8)));
  });
  bottom->addWidget(makeDarkBadge(QStringLiteral("assets/images/ic_session_mark.svg"), 30, this));
  bottom->addWidget(makeScaledLabel(QStringLiteral(" =  One Stimulation session of tDCS + CET"), 15, QFont::Medium,
                                  AppColors::kScheduleDark, this));
  bottom->addStretch(1);
  _addProtocol = WizardPage::darkButton(QStringLiteral("Add Protocol"), QStringLiteral("entire_protocol_add"), 200,
                                        [this] { addProtocol(); }, this);
  bottom->addWidget(_addProtocol);
  column->addLayout(bottom);

  // The plan drives two things: the cells on the calendar and whether leaving must ask first. The
  // session total drives _refresh because the days field is enabled by it.
  connect(_pc.sessionPlan.notifier(), &RxNotifier::changed, this, &PatientDetailsSetEntireProtocolScreen::_redrawCalendar);
  connect(_pc.totalSessions.notifier(), &RxNotifier::changed, this, &PatientDetailsSetEntireProtocolScreen::_refresh);
  connect(_pc.sessionPlan.notifier(), &RxNotifier::changed, this, &PatientDetailsSetEntireProtocolScreen::_followWork);
  for (TextController* typed : {_totalSessionsController, _totalDaysController}) {
    // The typed texts are watched directly because holdsWork reads them, and text that is not a
    // number still counts as work.
    connect(typed, &TextController::textChanged, this, &PatientDetailsSetEntireProtocolScreen::_followWork);
  }
  _refresh();
  // The opening reset waits for the first frame, as every wizard page's opening work does.
  QTimer::singleShot(0, this, [this] {
    // The timer is bound to the page, so the reset does not run if the page is destroyed before
    // the event loop gets to it.
    Plan::openingReset(_pc);
    _refresh();
  });
}

// Any one of the three is enough: a plan entry, a typed session total or a typed day total.
bool PatientDetailsSetEntireProtocolScreen::holdsWork() const {
  return !_pc.sessionPlan.value().isEmpty() || !_totalSessionsController->text().isEmpty() ||
         !_totalDaysController->text().isEmpty();
}

void PatientDetailsSetEntireProtocolScreen::_followWork() { _discard->hold(holdsWork()); }

QCoro::Task<bool> PatientDetailsSetEntireProtocolScreen::confirmDiscard() { return _discard->confirmDiscard(); }

QCoro::Task<> PatientDetailsSetEntireProtocolScreen::goBack() {
  QPointer<PatientDetailsSetEntireProtocolScreen> self(this);
  const bool mayLeave = co_await confirmDiscard();
  // The page may have been deleted while the question was open, so the pointer is tested before
  // any member is used.
  if (!self || !mayLeave) co_return;
  _pc.changeProtocolStepPatientDetails(0, 4);
}

QWidget* PatientDetailsSetEntireProtocolScreen::_cellFor(const QDate& date, QWidget* parent) const {
  PlanDayCellSpec spec;
  spec.sessionCount = Plan::countOn(_pc.sessionPlan.value(), date);
  // Only dates strictly before today are greyed, which matches the dates that dateTap ignores.
  spec.greyed = date < ScheduleClock::today();
  auto* cell = new PlanDayCell(date, spec, parent);
  cell->setObjectName(QStringLiteral("plan_day_") + date.toString(Qt::ISODate));
  return cell;
}

// The doctor stays on the month being edited.
void PatientDetailsSetEntireProtocolScreen::_redrawCalendar() { _calendar->showMonthOf(_calendar->shownMonth()); }

void PatientDetailsSetEntireProtocolScreen::_refresh() {
  _sessionsField->setEnabled(!_totalsSaved);
  // The days field opens only once the session total is something other than zero, and both fields
  // are locked while the totals are confirmed.
  _daysField->setEnabled(!_totalsSaved && _pc.totalSessions.value() != 0);
  // The current parameters are read, changed in one place and written back, so the button keeps
  // its size, colours and tap handler.
  AppButton::Params p = _saveButton->params();
  p.text = _totalsSaved ? QStringLiteral("Edit") : QStringLiteral("Save");
  _saveButton->setParams(p);
}

// The one button has two roles. As "Edit" it only unlocks the fields and leaves the plan as it is;
// as "Save" it checks the totals and opens the settings dialog.
void PatientDetailsSetEntireProtocolScreen::confirmTotals() {
  if (_totalsSaved) {
    _totalsSaved = false;
    _refresh();
    return;
  }
  if (const auto refusal = Plan::totalsRefusal(_totalSessionsController->text(), _totalDaysController->text(),
                                               _pc.totalSessions.value(), _pc.totalDays.value())) {
    showError(*refusal);
    return;
  }
  // The defaults go into the controller before the dialog opens, because the dialog is handed that
  // same controller.
  _pc.prePostEeg.set(false);
  _pc.current.set(2.0);
  _pc.sessionDuration.set(20);
  QPointer<PatientDetailsSetEntireProtocolScreen> self(this);
  DefaultTdcsSettingsDialog::showOver(window(), _pc, [self] {
    if (!self) return;
    // The totals count as confirmed only when the dialog calls back. Until then the fields stay
    // editable, and date taps and "Add Protocol" are refused.
    self->_totalsSaved = true;
    self->_refresh();
    self->_redrawCalendar();
  });
}

void PatientDetailsSetEntireProtocolScreen::onDateTap(const QDate& date) {
  // For the other outcomes there is nothing left to do: a refusal has already shown its message,
  // and a past day is ignored. For openPicker, dateTap has prepared the controller values that the
  // picker works on.
  if (Plan::dateTap(_pc, date, _totalsSaved) != Plan::TapOutcome::openPicker) return;
  QPointer<PatientDetailsSetEntireProtocolScreen> self(this);
  SessionPickerDialog::showOver(window(), _pc, date, [self] {
    if (self) self->_redrawCalendar();
  });
}

QCoro::Task<> PatientDetailsSetEntireProtocolScreen::addProtocol() {
  // The result is kept in a local for the whole coroutine, across both waits. A press that gets
  // nothing from begin ends here, before any check or message.
  const auto running = _saving.begin();
  if (!running) co_return;
  if (const auto refusal = Plan::addProtocolRefusal(_pc, _totalsSaved)) {
    showError(*refusal);
    co_return;
  }
  QPointer<PatientDetailsSetEntireProtocolScreen> self(this);
  const bool saved = co_await _pc.createUpdateProtocol();
  // The failure path touches no member, so it needs no test of whether the page still exists.
  if (!saved) {
    showError(Plan::kSaveFailed);
    co_return;
  }
  // Saved: nothing is left to lose by leaving.
  if (self) _discard->hold(false);
  // The reload is a free function and runs even if the page was destroyed during the save.
  co_await WizardPage::reloadSelectedPatient();
}
