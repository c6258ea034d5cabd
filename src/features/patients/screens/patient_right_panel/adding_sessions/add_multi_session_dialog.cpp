/*
 * Draws a three-step panel that plans several sessions at once and hands the finished plan to its
 * owner's action. Control runs from a typed count, through the tDCS settings, to a month calendar
 * whose taps open a small picker for the day. Each change alters the dialog's state and then
 * rebuilds the content widget from it, so no choice lives in the widgets. The placed sessions and
 * the per-day counts must change together, because the counts hold existing and placed sessions in
 * one number. On submission the steps lock until the action answers: a refusal unlocks them,
 * anything else closes the dialog.
 */
#include "features/patients/screens/patient_right_panel/adding_sessions/add_multi_session_dialog.h"

#include <QAbstractButton>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>
#include <QtMath>
#include <algorithm>

#include "core/utils/design_scale.h"
#include "core/utils/formatters.h"
#include "core/utils/snackbar.h"
#include "features/patients/screens/patient_right_panel/adding_sessions/escape_card.h"
#include "features/patients/screens/patient_right_panel/adding_sessions/schedule_day_cell.h"
#include "features/patients/screens/patient_right_panel/adding_sessions/schedule_option_tile.h"
#include "features/patients/screens/patient_right_panel/adding_sessions/side_panel_place.h"
#include "features/patients/screens/patient_right_panel/session_month_view.h"
#include "kit/components/dismissible_overlay.h"
#include "kit/widgets/close_cross_button.h"
#include "kit/widgets/field_style.h"
#include "kit/widgets/local_assets.h"
#include "kit/widgets/new_app_button.h"
#include "state/patients/schedule_change.h"
#include "state/patients/schedule_clock.h"

namespace {
constexpr QRgb kDark = 0xFF18292E;
constexpr QRgb kMuted = 0xFF565656;
constexpr QRgb kGrey = 0xFFA0A0A0;
constexpr QRgb kGreen = 0xFF08A045;
// The calendar offers this many days either side of today.
constexpr int kCalendarDaysAround = 45;
constexpr QRgb kCounterGreen = 0xFF00BC35;
constexpr QRgb kUnselectedOutline = 0xFFF3F3F3;
// The settings step compares these with the current setting by ==. That works because halves are
// exact in binary; a value such as 0.1 would only match if it came from the very same literal or
// parse.
const QList<double> kCurrents = {0.5, 1.0, 1.5, 2.0};
const QList<int> kMinutes = {10, 15, 20, 25, 30};
// The index in this list is the step number used throughout the dialog. A further label would add
// a circle and a line by itself, but canEditStep would refuse it and _rebuild would show the dates
// step for it.
const QStringList kStepLabels = {QStringLiteral("Total Sessions"), QStringLiteral("tDCS Settings"),
                                 QStringLiteral("Select Dates & Add")};

// Counts are written and read through this one format, so a day finds its entry whatever time its
// sessions carry.
QString _key(const QDate& day) { return day.toString(QStringLiteral("yyyy-MM-dd")); }

// Replaces the alpha of the given colour instead of scaling it, so whatever alpha the constant had
// is lost.
QColor _multiWithOpacity(QRgb rgb, double opacity) {
  QColor colour = QColor::fromRgba(rgb);
  colour.setAlpha(qRound(255 * opacity));
  return colour;
}

// One numbered step: done (green with a tick), current (dark) or ahead (grey).
class StepCircle final : public QAbstractButton {
 public:
  // The current step is fixed at construction. A circle never changes state: the dialog's rebuild
  // makes new ones when the step moves.
  StepCircle(int index, int currentStep, const QString& label, QWidget* parent)
      : QAbstractButton(parent), _index(index), _currentStep(currentStep) {
    setText(label);
    setCursor(Qt::PointingHandCursor);
    // As wide as its label where the readable minimum of the text outgrows the window's units.
    setFixedSize(qMax(qRound(design::w(150)), qCeil(QFontMetricsF(_labelFont()).horizontalAdvance(label)) + 2),
                 qRound(design::h(64)));
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Exactly one of done, current and ahead holds. With the current step at 1, circle 0 is done,
    // circle 1 is current and circle 2 is ahead.
    const bool done = _index < _currentStep;
    const bool current = _index == _currentStep;
    const QColor outline = QColor::fromRgba(done || current ? kDark : kMuted);
    const QColor fill = QColor::fromRgba(done ? kGreen : current ? kDark : kGrey);
    const double size = design::r(30);
    const QRectF circle(width() / 2.0 - size / 2, design::h(4), size, size);
    painter.setPen(QPen(outline, qMax(1.0, design::r(1.5))));
    painter.setBrush(fill);
    painter.drawEllipse(circle);
    if (done) {
      QPainterPath tick;
      // The tick's points are fractions of the circle's size, so it scales along. At a size of 30
      // it runs from (8.4, 15.6) down to (13.5, 20.4) and up to (22.2, 10.2), measured from the
      // circle's top left.
      tick.moveTo(circle.left() + size * 0.28, circle.top() + size * 0.52);
      tick.lineTo(circle.left() + size * 0.45, circle.top() + size * 0.68);
      tick.lineTo(circle.left() + size * 0.74, circle.top() + size * 0.34);
      painter.setPen(QPen(Qt::white, qMax(1.5, design::r(2)), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
      painter.setBrush(Qt::NoBrush);
      painter.drawPath(tick);
    } else {
      QFont font = this->font();
      font.setPixelSize(qMax(8, qRound(design::sp(14))));
      font.setWeight(QFont::Bold);
      painter.setFont(font);
      painter.setPen(current ? QColor(Qt::white) : QColor::fromRgba(kMuted));
      painter.drawText(circle, Qt::AlignCenter, QString::number(_index + 1));
    }
    painter.setFont(_labelFont());
    painter.setPen(outline);
    painter.drawText(QRectF(0, circle.bottom() + design::h(4), width(), height() - circle.bottom() - design::h(4)),
                     Qt::AlignHCenter | Qt::AlignTop, text());
  }

 private:
  // Used both to measure the label in the constructor and to paint it. If the two fonts differed,
  // the fixed width could cut the text off.
  QFont _labelFont() const {
    QFont font = this->font();
    font.setPixelSize(qMax(8, qRound(design::sp(13))));
    font.setWeight(QFont::DemiBold);
    return font;
  }

  int _index;
  int _currentStep;
};

// The line between two step circles.
class StepLine final : public QWidget {
 public:
  StepLine(bool passed, QWidget* parent) : QWidget(parent), _passed(passed) {
    // The same height as a step circle, so that both measure their vertical positions from the
    // same top edge.
    setFixedHeight(qRound(design::h(64)));
    setMinimumWidth(qRound(design::w(40)));
    setObjectName(passed ? QStringLiteral("step_line_passed") : QStringLiteral("step_line_ahead"));
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setPen(QPen(QColor::fromRgba(_passed ? kGreen : kMuted), qMax(1.0, design::r(2))));
    // The centre of the circles: they start 4 units down and are 30 across, hence 4 plus half of
    // 30. A change to either number in StepCircle has to be repeated here.
    const double y = design::h(4) + design::r(15);
    painter.drawLine(QPointF(0, y), QPointF(width(), y));
  }

 private:
  bool _passed;
};

// Filled buttons get white text on the dark colour, the others dark text with the same dark colour
// for the button. The sizes are read from the window's units at creation, so a button must be
// rebuilt to follow a resize.
NewAppButton* _pillButton(const QString& label, bool filled, std::function<void()> onTap, QWidget* parent) {
  NewAppButton::Params params;
  params.label = label;
  params.isFilled = filled;
  params.color = QColor::fromRgba(kDark);
  params.textColor = filled ? QColor(Qt::white) : QColor::fromRgba(kDark);
  params.fontSize = 15;
  params.fontWeight = QFont::DemiBold;
  params.radius = 22;
  params.height = design::h(44);
  params.width = design::w(140);
  params.onTap = std::move(onTap);
  return new NewAppButton(std::move(params), parent);
}
}  // namespace

AddMultiSessionDialog::AddMultiSessionDialog(Params params, QWidget* parent)
    : QWidget(parent), _params(std::move(params)) {
  setObjectName(QStringLiteral("add_multi_session_dialog"));
  // The counts come first, since every later rule about free days reads them.
  _rebuildCounts();
  // The settings of the last planned session are the likeliest for the next ones.
  if (!_params.existingSessions.isEmpty()) {
    // This is the last entry in the order the caller passed, with no sorting by date. Only its
    // preEEG feeds the joint EEG flag, and a fractional duration is cut to whole minutes. A value
    // that no tile offers leaves that row unselected but stays in force until a tile is pressed.
    const PatientCalendarNewSession& last = _params.existingSessions.last();
    _current = last.tdcsCurrent;
    _tdcsDuration = int(last.duration);
    _prePostEeg = last.preEEG;
  }
  _updateScheduledSessionsCount();
  _column = new QVBoxLayout(this);
  // Made again at the window's new units when it is resized: the step and the choices are kept.
  design::follow(this, [this] {
    // The outer layout survives a rebuild, so its margins have to be refreshed here; everything
    // inside is made again by _rebuild.
    const int pad = qRound(design::w(24));
    _column->setContentsMargins(pad, qRound(design::h(20)), pad, qRound(design::h(20)));
    _rebuild();
  });
}

// The dialog starts without a parent and is given to the overlay as its card, so the returned
// pointer is for connecting and reading, and may dangle once the overlay has closed. The panel
// asks for 58% of the width and 90% of the height: 928 by 900 in a window of 1600 by 1000.
AddMultiSessionDialog* AddMultiSessionDialog::showOver(QWidget* window, Params params) {
  auto* dialog = new AddMultiSessionDialog(std::move(params));
  QPointer<AddMultiSessionDialog> guard(dialog);
  auto* overlay = new DismissibleOverlay(window, dialog, AppColors::kModalBarrier, [](const QSize& size) {
    return sidePanelPlace(size, qRound(size.width() * 0.58), qRound(size.height() * 0.90));
  });
  // Handles a close that began at the overlay, such as a press outside. When _close began it,
  // _closed is already set and nothing happens here, so closed() is emitted once whichever way the
  // dialog ends. The day picker is a separate overlay on the window and must be closed as well.
  connect(overlay, &DismissibleOverlay::closed, dialog, [guard] {
    if (guard && !guard->_closed) {
      guard->_closed = true;
      if (guard->_picker) guard->_picker->close();
      emit guard->closed();
    }
  });
  return dialog;
}

// Text that is empty or too large for an int gives 0, which the callers treat as no usable count.
int AddMultiSessionDialog::_count() const {
  bool ok = false;
  const int n = _countText.toInt(&ok);
  return ok ? n : 0;
}

// Counts existing and newly placed sessions together. A day without an entry gives 0, and the
// lookup adds none.
int AddMultiSessionDialog::_countOn(const QDate& day) const { return _sessionCountByDay.value(_key(day), 0); }

// Counts the existing sessions only. Placed sessions drop out of the map, so a caller must also
// empty _new, as resetToStep does, or the two disagree.
void AddMultiSessionDialog::_rebuildCounts() {
  _sessionCountByDay.clear();
  for (const PatientCalendarNewSession& session : _params.existingSessions) _sessionCountByDay[_key(session.scheduledDate())] += 1;
}

// Refreshes the number behind the "Sessions Added" counter. Call it after each change to _new and
// before the rebuild, which reads the stored number.
void AddMultiSessionDialog::_updateScheduledSessionsCount() { _scheduledSessionsCount = getNewSessionsCount(); }

// Adds up the free places per day over the window, starting with today. With a limit of 2 per day,
// a day holding one session adds 1 and a full day adds 0.
int AddMultiSessionDialog::getMaxAvailableSessions() const {
  // Calendar days, as every other day rule counts: a 23-hour day is still a day.
  const QDate today = ScheduleClock::today();
  int sum = 0;
  for (int k = 0; k < kWindowDays; ++k) sum += kMaxSessionsPerDay - _countOn(today.addDays(k));
  return sum;
}

// Decides which steps can be entered by a step circle or a Back button. Step 1 needs a typed
// count, and step 2 needs the settings to have been confirmed once; that confirmation survives a
// return to step 1 and is dropped only by a reset to step 0. During submission all steps are
// locked.
bool AddMultiSessionDialog::canEditStep(int step) const {
  if (_isSubmitted) return false;
  switch (step) {
    case 0:
      return true;
    case 1:
      return !_countText.isEmpty();
    case 2:
      return _settingsConfirmed;
    default:
      return false;
  }
}

// Going to step 0 starts over: count, placed sessions and settings are dropped. Going to step 1 or
// 2 keeps them all, so Back from the calendar loses nothing.
void AddMultiSessionDialog::resetToStep(int step) {
  if (!canEditStep(step)) return;
  if (step == 0) {
    _countText.clear();
    _new.clear();
    // These are the fixed defaults, not the values the constructor took from the last existing
    // session.
    _current = 2.0;
    _tdcsDuration = 20;
    _prePostEeg = false;
    _settingsConfirmed = false;
    _shownMonth = QDate();
    _rebuildCounts();
    _updateScheduledSessionsCount();
  }
  // Must come last, because it rebuilds the content from the state reset above.
  _enterStep(step);
}

// Moves without asking canEditStep; the callers have done their own checks. Entering the step
// already shown keeps its message but still rebuilds the content.
void AddMultiSessionDialog::_enterStep(int step) {
  // A message about the step being left is no longer true on the next one.
  if (step != _currentStep) {
    if (SnackPresenter* snacks = snackPresenter()) snacks->hideCurrentSnack();
  }
  _currentStep = step;
  _rebuild();
}

// Compares dates only, so today stays open at any hour. There is no upper limit here: the
// calendar's maxDate and _monthCell set that one.
bool AddMultiSessionDialog::isDateValidForNewSessions(const QDateTime& date) const {
  return date.date() >= ScheduleClock::today();
}

// The checks run from the most specific message to the capacity check. Empty text is tested before
// the number because _count gives 0 for both empty and overflowing text, and each needs its own
// wording.
void AddMultiSessionDialog::_nextFromTotal() {
  if (_countText.isEmpty()) {
    showError(QStringLiteral("Please enter total number of sessions."));
    return;
  }
  const int n = _count();
  if (n <= 0) {
    showError(QStringLiteral("Please enter a positive number of sessions."));
    return;
  }
  if (n == 1) {
    showError(QStringLiteral("For single session, please use the \"Add Single Session\" method instead."));
    return;
  }
  const int max = getMaxAvailableSessions();
  if (n > max) {
    showError(QStringLiteral("Only ") + QString::number(max) +
              QStringLiteral(" sessions can be scheduled in the next 45 days based on current availability."));
    return;
  }
  _enterStep(1);
}

// Nothing needs checking, since current, minutes and EEG hold a value from the start. The flag is
// what lets canEditStep open step 2 later.
void AddMultiSessionDialog::_nextFromSettings() {
  _settingsConfirmed = true;
  _enterStep(2);
}

// Offers 0, 1 or 2 new sessions for the tapped day, leaving out what the day or the requested
// total can't take. The choice then goes to _choose.
void AddMultiSessionDialog::showSimpleSessionPicker(const QDateTime& tapped) {
  // The calendar stays on screen while the plan is being sent, so a tap can still arrive after
  // submission and has to be dropped here.
  if (_currentStep != 2 || _isSubmitted) return;
  const int n = _count();
  if (n <= 0) {
    showError(QStringLiteral("Please enter total number of sessions in step 1."));
    return;
  }
  const QDate day = tapped.date();
  // Counted from the existing list, since the map mixes in placed sessions. _choose needs this
  // number alone to set the day's count afresh.
  int existingOnDay = 0;
  for (const auto& session : _params.existingSessions) existingOnDay += session.scheduledDate() == day ? 1 : 0;
  if (!isDateValidForNewSessions(tapped)) {
    showError(QStringLiteral("Cannot schedule sessions for past dates."));
    return;
  }
  int newOnDay = 0;
  for (const auto& session : _new) newOnDay += session.scheduledDate() == day ? 1 : 0;
  const int newElsewhere = _new.size() - newOnDay;
  // Sessions placed here are added back because a new choice replaces them. Take a limit of 2, one
  // existing and one placed session on this day, 5 requested and 3 placed elsewhere: the day
  // allows 2 - 2 + 1 = 1 and the total 5 - 3 = 2, so one may be placed here.
  const int maxHere = qMin(kMaxSessionsPerDay - _countOn(day) + newOnDay, n - newElsewhere);
  if (maxHere <= 0 && newOnDay == 0) {
    showError(QStringLiteral("Cannot add more sessions on this date."));
    return;
  }
  QList<int> choices;
  // "No Sessions" is offered only when there is something to remove. Together with the check
  // above, this means the list is never empty.
  if (newOnDay > 0) choices << 0;
  if (maxHere >= 1) choices << 1;
  if (maxHere >= 2) choices << 2;

  QPointer<AddMultiSessionDialog> self(this);
  auto* card = new EscapeCard([self] {
    if (self && self->_picker) self->_picker->close();
  });
  card->setObjectName(QStringLiteral("session_picker"));
  auto* column = new QVBoxLayout(card);
  const int pad = qRound(design::w(20));
  column->setContentsMargins(pad, pad, pad, pad);
  column->setSpacing(qRound(design::h(10)));
  const QDateTime at(day, QTime(0, 0));
  auto* title = makeScaledLabel(formatDateTimeToMMDDYYYY(at), 18, QFont::Bold, kDark, card);
  title->setObjectName(QStringLiteral("session_picker_date"));
  column->addWidget(title);
  column->addWidget(makeScaledLabel(formatDateTimeToEEE(at), 14, QFont::Medium, kMuted, card));
  if (newOnDay > 0) {
    auto* already = makeScaledLabel(QStringLiteral("Currently scheduled: ") + QString::number(newOnDay) +
                                        QStringLiteral(" session") + (newOnDay >= 2 ? QStringLiteral("s") : QString()),
                                    14, QFont::Medium, kDark, card);
    already->setObjectName(QStringLiteral("session_picker_current"));
    column->addWidget(already);
  }
  const QStringList labels = {QStringLiteral("No Sessions"), QStringLiteral("Schedule One Session"),
                              QStringLiteral("Schedule Two Sessions")};
  for (int k : choices) {
    // The present number is marked and gets no tap action, so pressing it changes nothing. When
    // nothing is placed yet, no button is marked, as 0 is not among the choices.
    const bool selected = k == newOnDay;
    NewAppButton::Params params;
    params.label = labels[k];
    params.isFilled = false;
    params.color = QColor::fromRgba(selected ? kDark : kUnselectedOutline);
    params.textColor = QColor::fromRgba(kDark);
    params.fontSize = 14;
    params.fontWeight = QFont::DemiBold;
    params.radius = 22;
    params.height = design::h(44);
    if (!selected) {
      params.onTap = [self, day, k, existingOnDay] {
        if (self) self->_choose(day, k, existingOnDay);
      };
    }
    auto* button = new NewAppButton(std::move(params), card);
    button->setObjectName(QStringLiteral("session_choice_") + QString::number(k));
    button->setProperty("selectedChoice", selected);
    column->addWidget(button);
  }
  QWidget* window = this->window();
  // Only one picker is kept at a time; the old one must close before _picker is overwritten, or
  // nothing here could reach it any more.
  if (_picker) _picker->close();
  // At the window's right edge, level with the day tapped.
  const QPointer<QWidget> cell = _month ? _month->cellFor(day) : nullptr;
  // The placement function gets the window's size each time it is called. The cell is held by a
  // QPointer because a rebuild deletes the calendar's cells, and the pointer then reads as null
  // instead of dangling. The card is at least 320 units wide.
  _picker = new DismissibleOverlay(window, card, 0x00000000, [card, cell](const QSize& size) {
    const QSize hint = card->sizeHint().expandedTo(QSize(qRound(design::w(320)), 0));
    const int margin = qRound(design::r(24));
    return QRect(size.width() - hint.width() - margin, levelWithDay(size.height(), dayInWindow(cell), hint.height()),
                 hint.width(), hint.height());
  });
  // Gives the card the keyboard, so that key presses reach it and not the dialog beneath.
  card->setFocus();
}

// Sets the day to exactly this many placed sessions; 0 just removes them. The time of day is local
// midnight, which is also how the erase below and _monthCell recognise placed sessions.
void AddMultiSessionDialog::_choose(const QDate& day, int sessions, int existingOnDay) {
  const QDateTime at(day, QTime(0, 0));
  // Choosing again on a day replaces what was placed there.
  _new.erase(std::remove_if(_new.begin(), _new.end(),
                            [&](const PatientCalendarNewSession& s) {
                              return !s.scheduledAt.isUtc() && s.scheduledAt.toDateTime() == at;
                            }),
             _new.end());
  for (int i = 0; i < sessions; ++i) {
    PatientCalendarNewSession session{};  // {}: gcc -O1 otherwise warns falsely on its optional strings
    session.scheduledAt = WireTime::fromDateTime(at);
    session.status = QStringLiteral("SCHEDULED");
    // The settings are copied into the session at the moment it is placed, and the one EEG flag
    // fills both the pre and the post field.
    session.tdcsCurrent = _current;
    session.duration = _tdcsDuration;
    session.preEEG = _prePostEeg;
    session.postEEG = _prePostEeg;
    _new << session;
  }
  // Assigned, not added to: moving from two placed sessions to one on a day with one existing
  // session gives 1 + 1 = 2, whatever the entry held before.
  _sessionCountByDay[_key(day)] = existingOnDay + sessions;
  _updateScheduledSessionsCount();
  if (_picker) _picker->close();
  _rebuild();
}

// Hands over the existing sessions only, so the text for a new session does not take the other
// placed ones into account.
QString AddMultiSessionDialog::_dateOverrideForNewSession(const QDateTime& date) const {
  PatientCalendarNewData existing;
  existing.sessions = _params.existingSessions;
  return ScheduleChange::newSessionDateText(existing, date.date());
}

// Returns only the newly placed sessions, in date order; the existing ones are not part of the
// plan. _new itself stays in the order of tapping, as a copy is sorted. The stable sort keeps two
// sessions of one day in the order they were placed.
QList<CreateSessionPlanDTO> AddMultiSessionDialog::getMergedSessions() const {
  QList<PatientCalendarNewSession> ordered = _new;
  std::stable_sort(ordered.begin(), ordered.end(),
                   [](const auto& a, const auto& b) { return a.scheduledAt < b.scheduledAt; });
  QList<CreateSessionPlanDTO> plan;
  for (const PatientCalendarNewSession& session : ordered) {
    CreateSessionPlanDTO entry;
    entry.isAssessment = false;
    entry.date = session.scheduledAt;
    entry.status = CPSessionStatus::SCHEDULED;
    entry.current = session.tdcsCurrent;
    entry.preEEG = session.preEEG;
    entry.postEEG = session.postEEG;
    entry.protocolDuration = session.duration;
    entry.dateText = _dateOverrideForNewSession(session.scheduledAt.toDateTime());
    plan << entry;
  }
  return plan;
}

// Sends the plan once. The checks come before the lock, so a failed check leaves the dialog
// editable.
QCoro::Task<> AddMultiSessionDialog::_add() {
  if (getNewSessionsCount() == 0) {
    showError(QStringLiteral("Please select at least one session date."));
    co_return;
  }
  if (!areAllSessionsScheduled()) {
    showError(QStringLiteral("Please schedule all the remaining sessions"));
    co_return;
  }
  if (_isSubmitted) co_return;
  // Set before the wait, so a second press or a tap on a step finds the dialog locked. The rebuild
  // then takes the Back and Add buttons away.
  _isSubmitted = true;
  _rebuild();
  QPointer<AddMultiSessionDialog> self(this);
  const QList<CreateSessionPlanDTO> plan = getMergedSessions();
  // Without an action the plan counts as sent and the dialog closes. The dialog may be destroyed
  // during the wait, so no member may be touched before self has been checked.
  const bool sent = _params.onAddSessions ? co_await _params.onAddSessions(plan) : true;
  if (!self) co_return;
  if (!sent) {
    // Nothing went out: the doctor keeps the placed sessions and may try again.
    _isSubmitted = false;
    _rebuild();
    co_return;
  }
  _close();
}

// The flag is set before the signal and before the overlay closes. A handler of closed() that
// calls back, or the overlay's own closed signal, then finds it set and does nothing.
void AddMultiSessionDialog::_close() {
  if (_closed) return;
  _closed = true;
  if (_picker) _picker->close();
  emit closed();
  DismissibleOverlay::closeHostOf(this);
}

void AddMultiSessionDialog::_rebuild() {
  // Deletion is put off because a rebuild often starts inside the click handler of a button in
  // this very content; deleting at once would destroy the sender during its signal. Hiding it
  // takes it off the screen and out of the layout's space right away.
  if (_content) {
    _content->hide();
    _content->deleteLater();
  }
  _content = new QWidget(this);
  auto* column = new QVBoxLayout(_content);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(qRound(design::h(14)));
  column->addWidget(_buildHeader(_content));
  column->addWidget(_buildStepIndicators(_content));
  // Any step other than 0 and 1 falls through to the calendar.
  QWidget* step = _currentStep == 0   ? _buildTotalSessionsStep(_content)
                  : _currentStep == 1 ? _buildTDCSettingsStep(_content)
                                      : _buildSelectDatesStep(_content);
  column->addWidget(step, 1);
  _column->addWidget(_content);
  _content->show();
}

QWidget* AddMultiSessionDialog::_buildHeader(QWidget* parent) {
  auto* header = new QWidget(parent);
  auto* row = new QHBoxLayout(header);
  row->setContentsMargins(0, 0, 0, 0);
  auto* texts = new QVBoxLayout;
  texts->setSpacing(qRound(design::h(4)));
  auto* title = makeScaledLabel(QStringLiteral("Add Multiple Sessions"), 20, QFont::Bold, kDark, header);
  title->setObjectName(QStringLiteral("add_multi_session_title"));
  texts->addWidget(title);
  texts->addWidget(makeScaledLabel(QStringLiteral("Add multiple sessions at once by choosing the number of sessions, "
                                                  "setting the parameters, and selecting the dates.\nOnce you're done, "
                                                  "just hit save!"),
                                   13, QFont::Normal, kMuted, header));
  row->addLayout(texts, 1);
  auto* close = new CloseCrossButton(design::r(14), QColor::fromRgba(kDark), design::r(6), header);
  close->setObjectName(QStringLiteral("add_multi_session_close"));
  connect(close, &QAbstractButton::clicked, this, &AddMultiSessionDialog::_close);
  row->addWidget(close, 0, Qt::AlignTop);
  return header;
}

QWidget* AddMultiSessionDialog::_buildStepIndicators(QWidget* parent) {
  auto* band = new QWidget(parent);
  band->setObjectName(QStringLiteral("step_indicators"));
  band->setAutoFillBackground(true);
  QPalette palette = band->palette();
  palette.setColor(QPalette::Window, Qt::white);
  band->setPalette(palette);
  auto* row = new QHBoxLayout(band);
  row->setContentsMargins(qRound(design::w(16)), qRound(design::h(8)), qRound(design::w(16)), qRound(design::h(4)));
  row->setSpacing(0);
  QPointer<AddMultiSessionDialog> self(this);
  for (int i = 0; i < kStepLabels.size(); ++i) {
    auto* circle = new StepCircle(i, _currentStep, kStepLabels[i], band);
    circle->setObjectName(QStringLiteral("step_indicator_") + QString::number(i));
    // Pressing the first circle starts the whole plan over, even when step 0 is the one shown. A
    // circle whose step is not open yet does nothing.
    connect(circle, &QAbstractButton::clicked, this, [self, i] {
      if (self && self->canEditStep(i)) self->resetToStep(i);
    });
    row->addWidget(circle);
    if (i + 1 < kStepLabels.size()) row->addWidget(new StepLine(_currentStep > i, band), 1, Qt::AlignTop);
  }
  return band;
}

QWidget* AddMultiSessionDialog::_buildTotalSessionsStep(QWidget* parent) {
  auto* box = new QWidget(parent);
  auto* column = new QVBoxLayout(box);
  column->addStretch(1);
  auto* row = new QHBoxLayout;
  row->addStretch(1);
  auto* fieldColumn = new QVBoxLayout;
  fieldColumn->addWidget(makeScaledLabel(QStringLiteral("Sessions Count"), 14, QFont::DemiBold, kDark, box));
  auto* field = new QLineEdit(_countText, box);
  field->setObjectName(QStringLiteral("sessions_count_field"));
  field->setInputMethodHints(Qt::ImhDigitsOnly);
  field->setFont(fieldFont(design::sp(16), 500));
  field->setFixedSize(qRound(design::w(240)), qRound(design::h(44)));
  QPointer<AddMultiSessionDialog> self(this);
  // Stores the count as it is typed, without a rebuild, so the field keeps its focus and cursor.
  // Range checks wait until Next is pressed.
  connect(field, &QLineEdit::textChanged, this, [self, field](const QString& text) {
    if (!self) return;
    QString digits;
    for (QChar c : text) {
      // isDigit also accepts digits of other scripts, so the second test limits the text to 0 to
      // 9.
      if (c.isDigit() && c.unicode() < 128) digits += c;
    }
    // setText emits this signal again with the cleaned text, and that inner call stores it; hence
    // the return. Typing "1a2" comes back as "12", which passes unchanged and ends the recursion.
    // The cursor moves to the end.
    if (digits != text) {
      field->setText(digits);
      field->setCursorPosition(digits.size());
      return;
    }
    self->_countText = digits;
  });
  fieldColumn->addWidget(field);
  row->addLayout(fieldColumn);
  row->addSpacing(qRound(design::w(16)));
  if (!_isSubmitted) {
    auto* next = _pillButton(QStringLiteral("Next"), true, [self] {
      if (self) self->_nextFromTotal();
    }, box);
    next->setObjectName(QStringLiteral("total_sessions_next"));
    row->addWidget(next, 0, Qt::AlignBottom);
  }
  row->addStretch(1);
  column->addLayout(row);
  column->addStretch(2);
  return box;
}

QWidget* AddMultiSessionDialog::_buildTDCSettingsStep(QWidget* parent) {
  auto* box = new QWidget(parent);
  auto* column = new QVBoxLayout(box);
  column->setSpacing(qRound(design::h(12)));
  QPointer<AddMultiSessionDialog> self(this);
  // Captures by reference, which is fine as long as it is used only inside this method; the click
  // handlers below capture by value because they outlive it.
  const auto section = [&](const QString& title) {
    column->addWidget(makeScaledLabel(title, 16, QFont::DemiBold, kDark, box));
    auto* row = new QHBoxLayout;
    row->setSpacing(qRound(design::w(12)));
    column->addLayout(row);
    return row;
  };
  QHBoxLayout* currents = section(QStringLiteral("Current"));
  // The selection is drawn at construction, so a press stores the value and rebuilds the whole
  // step to move the mark.
  for (double value : kCurrents) {
    auto* tile = new ScheduleOptionTile(QString::number(value, 'f', 1), value == _current, value == 2.0, 110, box);
    tile->setObjectName(QStringLiteral("current_") + QString::number(value, 'f', 1));
    connect(tile, &QAbstractButton::clicked, this, [self, value] {
      if (!self) return;
      self->_current = value;
      self->_rebuild();
    });
    currents->addWidget(tile, 0, Qt::AlignTop);
  }
  currents->addStretch(1);
  QHBoxLayout* times = section(QStringLiteral("Time"));
  for (int minutes : kMinutes) {
    auto* tile = new ScheduleOptionTile(QString::number(minutes) + QStringLiteral(" mins"), minutes == _tdcsDuration,
                                        minutes == 20, 110, box);
    tile->setObjectName(QStringLiteral("time_") + QString::number(minutes));
    connect(tile, &QAbstractButton::clicked, this, [self, minutes] {
      if (!self) return;
      self->_tdcsDuration = minutes;
      self->_rebuild();
    });
    times->addWidget(tile, 0, Qt::AlignTop);
  }
  times->addStretch(1);
  QHBoxLayout* eeg = section(QStringLiteral("EEG"));
  auto* tile = new ScheduleOptionTile(QStringLiteral("Pre/Post EEG"), _prePostEeg, false, 170, box);
  tile->setObjectName(QStringLiteral("pre_post_eeg"));
  connect(tile, &QAbstractButton::clicked, this, [self] {
    if (!self) return;
    self->_prePostEeg = !self->_prePostEeg;
    self->_rebuild();
  });
  eeg->addWidget(tile);
  eeg->addWidget(makeScaledLabel(QStringLiteral("Each tDCS session is preceded and succeeded by 2.5 mins of EEG,\nin order "
                                                "to aid a measurement-based care program."),
                                 13, QFont::Normal, kMuted, box));
  eeg->addStretch(1);
  column->addStretch(1);
  auto* footer = new QHBoxLayout;
  footer->addStretch(1);
  auto* back = _pillButton(QStringLiteral("Back"), false, [self] {
    if (self) self->resetToStep(0);
  }, box);
  back->setObjectName(QStringLiteral("settings_back"));
  footer->addWidget(back);
  auto* next = _pillButton(QStringLiteral("Next"), true, [self] {
    if (self) self->_nextFromSettings();
  }, box);
  next->setObjectName(QStringLiteral("settings_next"));
  footer->addWidget(next);
  column->addLayout(footer);
  return box;
}

QWidget* AddMultiSessionDialog::_buildSelectDatesStep(QWidget* parent) {
  auto* box = new QWidget(parent);
  auto* column = new QVBoxLayout(box);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(qRound(design::h(8)));
  // A count that can't be read gives 0; the counter is then left out, and a tap on a day reports
  // the missing total.
  const int n = _count();
  if (n >= 1) {
    auto* counter = makeScaledLabel(QStringLiteral("Sessions Added: ") + QString::number(_scheduledSessionsCount) +
                                        QStringLiteral(" / ") + QString::number(n),
                                    16, QFont::DemiBold, kCounterGreen, box);
    counter->setObjectName(QStringLiteral("sessions_added_counter"));
    counter->setAlignment(Qt::AlignCenter);
    column->addWidget(counter);
  }
  const QDate today = ScheduleClock::today();
  QPointer<AddMultiSessionDialog> self(this);
  SessionMonthView::Params params;
  params.minDate = today.addDays(-kCalendarDaysAround);
  params.maxDate = today.addDays(kCalendarDaysAround);
  // Past months hold no day to place a session on.
  params.firstMonth = today;
  // The month last viewed is kept across rebuilds. Without it, each choice on a day would throw
  // the calendar back to the present month.
  params.displayDate = _shownMonth.isValid() ? _shownMonth : today;
  // The first of the month falls on one of the indexes 0 to 6 of the grid, so index 10 is a day
  // from the 5th to the 11th. The first date would often belong to the month before.
  params.onViewChanged = [self](const QList<QDate>& dates) {
    // With six weeks shown the eleventh date always lies in the shown month.
    if (self && dates.size() > 10) self->_shownMonth = dates.at(10);
  };
  // Guarded like the other callbacks; should the dialog be gone, the view still gets a plain
  // widget and not a null pointer.
  params.cellBuilder = [self](const QDate& day, QWidget* cellParent) -> QWidget* {
    return self ? self->_monthCell(day, cellParent) : new QWidget(cellParent);
  };
  params.onTap = [self](bool, std::optional<QDate> day) {
    if (self && day) self->showSimpleSessionPicker(QDateTime(*day, QTime(0, 0)));
  };
  _month = new SessionMonthView(std::move(params), box);
  column->addWidget(_month, 1);
  if (!_isSubmitted) {
    auto* footer = new QHBoxLayout;
    footer->addStretch(1);
    auto* back = _pillButton(QStringLiteral("Back"), false, [self] {
      if (self) self->resetToStep(1);
    }, box);
    back->setObjectName(QStringLiteral("select_dates_back"));
    footer->addWidget(back);
    // The task is not awaited here; _add runs on by itself and checks through its own guarded
    // pointer whether the dialog still exists.
    auto* add = _pillButton(QStringLiteral("Add"), true, [self] {
      if (self) self->_add();
    }, box);
    add->setObjectName(QStringLiteral("select_dates_add"));
    footer->addWidget(add);
    column->addLayout(footer);
  }
  return box;
}

// Works out the look of one day from the state at build time. A cell does not update itself, so
// _choose has to rebuild after placing sessions.
QWidget* AddMultiSessionDialog::_monthCell(const QDate& day, QWidget* parent) const {
  const QDateTime midnight(day, QTime(0, 0));
  int placed = 0;
  for (const auto& session : _new) placed += session.scheduledAt.toDateTime() == midnight ? 1 : 0;
  bool hasExisting = false;
  for (const auto& session : _params.existingSessions) {
    // Only existing sessions at exactly local midnight and not in UTC get a mark. The others still
    // count towards a full day through _countOn, and through hasExisting they still fade the cell.
    if (!session.scheduledAt.isUtc() && session.scheduledAt.toDateTime() == midnight) ++placed;
    hasExisting = hasExisting || session.scheduledDate() == day;
  }
  // A day past the calendar's last date takes no tap, so it looks as closed as a past one.
  const bool open = isDateValidForNewSessions(midnight) && day <= ScheduleClock::today().addDays(kCalendarDaysAround);
  // The outline shows that the day can take one more session. With a limit of 2, a day holding one
  // existing and one placed session loses it.
  const bool free = open && _countOn(day) < kMaxSessionsPerDay;
  const double opacity = hasExisting ? 0.7 : 1.0;
  ScheduleDayLook look;
  // Being closed outranks the rest: a past day stays grey even when it holds sessions, and those
  // show as muted marks.
  if (!open) {
    look.fill = QColor::fromRgba(kGrey);
  } else if (placed > 0) {
    look.fill = _multiWithOpacity(kDark, opacity);
  }
  if (free) look.outline = _multiWithOpacity(kDark, opacity);
  look.text = placed > 0 ? QColor(Qt::white) : QColor::fromRgba(open ? kDark : kMuted);
  look.bareMarks = true;
  look.markTint = open ? QColor(Qt::white) : QColor::fromRgba(kMuted);
  // One mark for each counted session, up to two; a higher number draws none.
  if (placed == 1 || placed == 2) {
    for (int i = 0; i < placed; ++i) look.markers << look.markTint;
  }
  return new ScheduleDayCell(day, std::move(look), parent);
}

// The corner radius is read on each paint, so the background follows the window's units without a
// rebuild.
void AddMultiSessionDialog::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(Qt::NoPen);
  painter.setBrush(QColor(0xF6, 0xF8, 0xFA));
  painter.drawRoundedRect(QRectF(rect()), design::r(16), design::r(16));
}
