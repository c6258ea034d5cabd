/*
 * Lets the user move scheduled sessions to other days and hands the resulting plan to a callback.
 * A tap on a day of the main calendar opens a small choice of that day's editable sessions, which
 * leads to a second calendar for the new day. An accepted day changes the working copies through
 * handleDateSelection, and _redraw then builds the main calendar and the update button again from
 * them. Sessions travel between these steps as indexes into _workingSessions, so that list must
 * keep its order and length while the dialog lives. _updateProtocol sends the whole plan, waits,
 * and closes the dialog with its pop-ups.
 */
#include "features/patients/screens/patient_right_panel/adding_sessions/reschedule_sessions_dialog.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QTimeZone>
#include <QVBoxLayout>

#include "core/utils/design_scale.h"
#include "core/utils/formatters.h"
#include "core/utils/snackbar.h"
#include "features/patients/screens/patient_right_panel/adding_sessions/escape_card.h"
#include "features/patients/screens/patient_right_panel/adding_sessions/schedule_day_cell.h"
#include "features/patients/screens/patient_right_panel/adding_sessions/side_panel_place.h"
#include "features/patients/screens/patient_right_panel/session_month_view.h"
#include "kit/components/dismissible_overlay.h"
#include "kit/widgets/app_button.h"
#include "kit/widgets/close_cross_button.h"
#include "kit/widgets/field_style.h"
#include "kit/widgets/local_assets.h"
#include "kit/widgets/new_app_button.h"
#include "state/patients/schedule_change.h"
#include "state/patients/schedule_clock.h"

namespace {
constexpr QRgb kRescheduleDark = 0xFF18292E;
constexpr QRgb kRescheduleMuted = 0xFF565656;
// Marks a session whose day differs from the one it came with; it takes the place of the status
// colour in sessionColor.
constexpr QRgb kMoved = 0xFF6750A4;
constexpr QRgb kBlockedMarker = 0xFFA0A0A0;
constexpr double kCalendarHeader = 70;
// canEditSession and handleDateSelection compare a status with this text exactly, upper case
// included.
const QString kScheduled = QStringLiteral("SCHEDULED");

// Replaces the alpha of the colour rather than scaling it: an opacity of 0.2 gives qRound(51.0),
// an alpha of 51 out of 255.
QColor _withOpacity(QRgb rgb, double opacity) {
  QColor colour = QColor::fromRgba(rgb);
  colour.setAlpha(qRound(255 * opacity));
  return colour;
}

// The marker colour of a status; a scheduled session counted as past is grey.
QColor _statusColor(const QString& status, bool pastScheduled) {
  // Colours are matched without regard to case, whereas the checks that decide about editing
  // compare the status as it stands. A status not listed here falls through to the dark colour, as
  // does a scheduled session that isn't past.
  const QString upper = status.toUpper();
  if (upper == QLatin1String("PARTIALLY_COMPLETED")) return QColor::fromRgba(0xFFB3CDA0);
  if (upper == QLatin1String("COMPLETED")) return QColor::fromRgba(0xFF00BC35);
  if (upper == QLatin1String("MISSED")) return _withOpacity(0xFF9E9E9E, 0.9);
  if (upper == QLatin1String("INPROGRESS")) return _withOpacity(0xFF2196F3, 0.9);
  if (upper == kScheduled && pastScheduled) return _withOpacity(0xFF9E9E9E, 0.9);
  return QColor::fromRgba(kRescheduleDark);
}

// Completed counts here as well as in progress: both make a day's number grey in the two
// calendars, even if another session on that day could still move.
bool _isRunning(const PatientCalendarNewSession& s) {
  return s.status == QLatin1String("COMPLETED") || s.status == QLatin1String("INPROGRESS");
}

// A white card on a barrier that neither a press outside nor Escape closes.
class PlainCard final : public WhiteCard {
 protected:
  // An accepted key event isn't passed on to the parent widgets, so Escape ends here. Presses
  // outside are turned off separately, by setClosesOnOutsidePress in _openDateDialog.
  void keyPressEvent(QKeyEvent* event) override { event->accept(); }
};
}  // namespace

// Sets up the lasting frame, a column holding a white panel. The header, the calendar and the
// button are made in the resize callback below, since their sizes depend on the window's units.
RescheduleSessionsDialog::RescheduleSessionsDialog(Params params, QWidget* parent)
    : QWidget(parent), _params(std::move(params)) {
  setObjectName(QStringLiteral("reschedule_sessions_dialog"));
  setFocusPolicy(Qt::StrongFocus);
  // Two separate sets of copies: the one that moves and the one that remembers.
  _workingSessions = _params.sessions;
  // Stays untouched from here on, so that isMoved can compare a session with the day it started
  // on, however many times it has moved since.
  _initialSessions = _params.sessions;

  auto* column = new QVBoxLayout(this);
  auto* panel = new QWidget(this);
  panel->setObjectName(QStringLiteral("reschedule_panel"));
  panel->setAutoFillBackground(true);
  QPalette palette = panel->palette();
  palette.setColor(QPalette::Window, Qt::white);
  panel->setPalette(palette);
  _panel = new QVBoxLayout(panel);
  column->addWidget(panel, 1);
  // Made again at the window's new units when it is resized: the moves made so far are kept.
  design::follow(this, [this, column] {
    const int pad = qRound(design::w(24));
    column->setContentsMargins(pad, qRound(design::h(20)), pad, qRound(design::h(20)));
    column->setSpacing(qRound(design::h(12)));
    // deleteLater leaves the old header alive until control returns to the event loop, so it is
    // hidden first; otherwise both headers would take room in the column for a moment.
    if (_header) {
      _header->hide();
      _header->deleteLater();
    }
    _header = _buildHeader();
    // Index 0 keeps the new header above the panel, which is already in the column.
    column->insertWidget(0, _header);
    _panel->setContentsMargins(qRound(design::w(16)), qRound(design::h(8)), qRound(design::w(16)),
                               qRound(design::h(16)));
    _redraw();
  });
}

// Its sizes are fixed at the units in force when it runs, which is why the constructor's callback
// makes a new header instead of adjusting the old one. The caller puts it in the layout.
QWidget* RescheduleSessionsDialog::_buildHeader() {
  auto* header = new QWidget(this);
  auto* row = new QHBoxLayout(header);
  row->setContentsMargins(0, 0, 0, 0);
  auto* texts = new QVBoxLayout;
  texts->setSpacing(qRound(design::h(4)));
  auto* title = makeScaledLabel(QStringLiteral("Reschedule Sessions"), 20, QFont::Bold, kRescheduleDark, header);
  title->setObjectName(QStringLiteral("reschedule_title"));
  texts->addWidget(title);
  texts->addWidget(makeScaledLabel(QStringLiteral("Click on a scheduled date to make changes.\nPick a new date and update "
                                                  "any session before updating protocol."),
                                   13, QFont::Normal, kRescheduleMuted, header));
  row->addLayout(texts, 1);
  auto* close = new CloseCrossButton(design::r(14), QColor::fromRgba(kRescheduleDark), design::r(6), header);
  close->setObjectName(QStringLiteral("reschedule_close"));
  connect(close, &QAbstractButton::clicked, this, &RescheduleSessionsDialog::_close);
  row->addWidget(close, 0, Qt::AlignTop);
  return header;
}

// Asks for 60 % of the window's width and 85 % of its height: a window of 1500 by 1000 gives 900
// by 850, which sidePanelPlace turns into the final rectangle.
RescheduleSessionsDialog* RescheduleSessionsDialog::showOver(QWidget* window, Params params) {
  auto* dialog = new RescheduleSessionsDialog(std::move(params));
  auto* overlay = new DismissibleOverlay(window, dialog, AppColors::kModalBarrier, [](const QSize& size) {
    return sidePanelPlace(size, qRound(size.width() * 0.60), qRound(size.height() * 0.85));
  });
  // A stray press beside the dialog would otherwise throw away moves not yet sent.
  overlay->setClosesOnOutsidePress(false);
  dialog->setFocus();
  return dialog;
}

// Today itself is still a valid day; yesterday is the first that isn't.
bool RescheduleSessionsDialog::isDateValidForRescheduling(const QDate& day) { return day >= ScheduleClock::today(); }

// Both the status and the day count: a session still marked scheduled but dated yesterday can't be
// moved.
bool RescheduleSessionsDialog::canEditSession(const PatientCalendarNewSession& session) {
  return session.status == kScheduled && isDateValidForRescheduling(session.scheduledDate());
}

// Compares days with the sessions as given, matched by id, and remembers a yes in _changed. That
// answer sticks: a session moved away and back still leaves the dialog with changes to send,
// though isMoved is false for it again.
bool RescheduleSessionsDialog::hasChanges() {
  if (_changed) return true;
  for (const PatientCalendarNewSession& working : _workingSessions) {
    // Starting from the session itself makes one whose id isn't found compare equal, so it counts
    // as unchanged.
    const PatientCalendarNewSession* given = &working;
    for (const auto& original : _params.sessions) {
      if (original.id == working.id) {
        given = &original;
        break;
      }
    }
    if (given->scheduledDate() != working.scheduledDate()) {
      _changed = true;
      return true;
    }
  }
  return false;
}

// Looks at the day alone, so a different time on the same day is no move. Unlike hasChanges it
// keeps no memory, and it turns false once the session is back on its first day.
bool RescheduleSessionsDialog::isMoved(const PatientCalendarNewSession& working) const {
  for (const auto& initial : _initialSessions) {
    if (initial.id == working.id) return initial.scheduledDate() != working.scheduledDate();
  }
  return false;
}

// Returns an entry for every working session in list order, moved or not, because the callback
// receives the whole plan rather than the differences.
QList<CreateSessionPlanDTO> RescheduleSessionsDialog::getUpdatedSessions() const {
  QList<CreateSessionPlanDTO> plan;
  for (const PatientCalendarNewSession& working : _workingSessions) {
    CreateSessionPlanDTO entry = ScheduleChange::planEntryFromSession(working);
    if (isMoved(working)) {
      // A moved session goes as the UTC midnight of its new day.
      const QDateTime midnight(working.scheduledDate(), QTime(0, 0), QTimeZone::utc());
      entry.date = WireTime::fromDateTime(midnight);
      // The text is made from the new date so that the two fields of the entry agree.
      entry.dateText = entry.date.toIso();
    }
    plan << entry;
  }
  return plan;
}

// Gives positions instead of copies, so that callers can change the sessions themselves. Sessions
// of any status are included; callers filter where the status matters.
QList<int> RescheduleSessionsDialog::_indexesOn(const QDate& day) const {
  QList<int> out;
  for (int i = 0; i < _workingSessions.size(); ++i) {
    if (_workingSessions[i].scheduledDate() == day) out << i;
  }
  return out;
}

// The one place where a session's day changes. It repeats the checks on status, day and room
// whatever the caller has tested, and a refusal shows a message and leaves the session as it was.
void RescheduleSessionsDialog::handleDateSelection(int workingIndex, const QDateTime& date) {
  if (workingIndex < 0 || workingIndex >= _workingSessions.size()) return;
  PatientCalendarNewSession& session = _workingSessions[workingIndex];
  if (session.status != kScheduled) {
    if (session.status == QLatin1String("COMPLETED")) {
      showError(QStringLiteral("Cannot edit completed sessions."));
    } else if (session.status == QLatin1String("INPROGRESS")) {
      showError(QStringLiteral("Cannot edit in-progress sessions."));
    } else {
      showError(QStringLiteral("Cannot edit this session. Only scheduled sessions can be edited."));
    }
    return;
  }
  if (!isDateValidForRescheduling(date.date())) {
    showError(QStringLiteral("Cannot schedule sessions for past dates."));
    return;
  }
  const QDate newDay = date.date();
  // Picking the session's own day is neither an error nor a change: no message, no redraw, and
  // _changed stays as it is.
  if (newDay == session.scheduledDate()) return;
  // Counts the scheduled sessions already on the new day, leaving out the one being moved. With
  // one there the move makes two and passes; with two it would make three and is refused.
  // Completed or missed sessions don't use up room here.
  int others = 0;
  for (const auto& other : _workingSessions) {
    if (other.status == kScheduled && other.scheduledDate() == newDay && other.id != session.id) ++others;
  }
  if (others >= 2) {
    showError(QStringLiteral("Cannot add more than 2 scheduled sessions per day."));
    return;
  }
  // The received text stays with the copy: a session moved back goes as it came.
  session.scheduledAt = WireTime::fromDateTime(date);
  _changed = true;
  // Needed after each move: it recolours the markers and enables the update button.
  _redraw();
}

// A tap without a day, or on a day without sessions, does nothing and shows no message.
void RescheduleSessionsDialog::_onMainTap(const std::optional<QDate>& day) {
  if (!day) return;
  const QList<int> onDay = _indexesOn(*day);
  if (onDay.isEmpty()) return;
  showSessionSelectionDialog(onDay, *day);
}

// Narrows the day's sessions to those that can move and offers a button for each, in a card beside
// the day. The buttons hold indexes into the working list, not sessions.
void RescheduleSessionsDialog::showSessionSelectionDialog(const QList<int>& onDay, const QDate& tapped) {
  QList<int> editable;
  for (int i : onDay) {
    if (canEditSession(_workingSessions[i])) editable << i;
  }
  if (editable.isEmpty()) {
    showError(QStringLiteral("No editable sessions on this date. Only scheduled sessions can be edited."));
    return;
  }
  // Set before the redraw, which is what paints the day as selected. The overlay's closed signal
  // clears it again below.
  _selectedDate = tapped;
  _redraw();

  QPointer<RescheduleSessionsDialog> self(this);
  auto closeSelection = [self] {
    if (self && self->_selection) self->_selection->close();
  };
  auto* card = new EscapeCard(closeSelection);
  card->setObjectName(QStringLiteral("session_selection_dialog"));
  auto* column = new QVBoxLayout(card);
  const int pad = qRound(design::w(20));
  column->setContentsMargins(pad, pad, pad, pad);
  column->setSpacing(qRound(design::h(10)));
  const QDateTime at(tapped, QTime(0, 0));
  auto* title = makeScaledLabel(formatDateTimeToMMDDYYYY(at), 18, QFont::Bold, kRescheduleDark, card);
  title->setObjectName(QStringLiteral("session_selection_date"));
  column->addWidget(title);
  column->addWidget(makeScaledLabel(formatDateTimeToEEE(at), 14, QFont::Medium, kRescheduleMuted, card));
  const auto button = [&](const QString& label, const QString& key, std::function<void()> onTap) {
    NewAppButton::Params params;
    params.label = label;
    params.isFilled = false;
    params.color = QColor::fromRgba(kRescheduleDark);
    params.textColor = QColor::fromRgba(kRescheduleDark);
    params.fontSize = 14;
    params.fontWeight = QFont::DemiBold;
    params.radius = 22;
    params.height = design::h(44);
    params.onTap = std::move(onTap);
    auto* made = new NewAppButton(std::move(params), card);
    made->setObjectName(key);
    column->addWidget(made);
  };
  // Moving together is offered for exactly two editable sessions; with one, or more than two,
  // there are just the single buttons.
  if (editable.size() == 2) {
    button(QStringLiteral("Reschedule Both Sessions"), QStringLiteral("reschedule_both"), [self, editable] {
      if (!self) return;
      if (self->_selection) self->_selection->close();
      self->showRescheduleBothDialog(editable);
    });
    auto* orText = makeScaledLabel(QStringLiteral("OR"), 13, QFont::DemiBold, kRescheduleMuted, card);
    orText->setAlignment(Qt::AlignCenter);
    column->addWidget(orText);
  }
  for (int i : editable) {
    // Numbered by the session's place in the working list.
    const QString n = QString::number(i + 1);
    // The number isn't the place within the day: a day holding the sessions at indexes 3 and 4
    // offers Session 4 and Session 5.
    button(QStringLiteral("Reschedule Session ") + n, QStringLiteral("reschedule_session_") + n, [self, i] {
      if (!self) return;
      if (self->_selection) self->_selection->close();
      self->showRescheduleDialog(i);
    });
  }
  if (_selection) _selection->close();
  // Beside the day tapped, level with it.
  const QPointer<QWidget> cell = _month ? _month->cellFor(tapped) : nullptr;
  _selection = new DismissibleOverlay(window(), card, 0x00000000, [card, cell](const QSize& size) {
    // Sets a least width of 340 design units and leaves the height to the card's own hint.
    const QSize hint = card->sizeHint().expandedTo(QSize(qRound(design::w(340)), 0));
    const QRect day = dayInWindow(cell);
    return QRect(besideDay(size.width(), day, hint.width()), levelWithDay(size.height(), day, hint.height()),
                 hint.width(), hint.height());
  });
  // Runs however the card was closed, so the day never stays highlighted without its card.
  connect(_selection, &DismissibleOverlay::closed, this, [self] {
    if (!self) return;
    self->_selectedDate.reset();
    self->_redraw();
  });
  card->setFocus();
}

// Checks the session before opening the calendar, then tests the picked day in the callback. A
// refused day leaves the calendar open for another try.
void RescheduleSessionsDialog::showRescheduleDialog(int workingIndex) {
  if (workingIndex < 0 || workingIndex >= _workingSessions.size()) return;
  if (!canEditSession(_workingSessions[workingIndex])) {
    showError(QStringLiteral("Cannot reschedule this session. Only scheduled sessions can be edited."));
    return;
  }
  QPointer<RescheduleSessionsDialog> self(this);
  _openDateDialog({workingIndex}, [self, workingIndex](const QDate& day) {
    if (!self) return;
    if (day < ScheduleClock::today()) {
      showError(QStringLiteral("Cannot schedule sessions for past dates"));
      return;
    }
    // Stricter than handleDateSelection: sessions of every status count. A day with one completed
    // and one scheduled session is refused here, though just one of them is scheduled.
    if (self->_indexesOn(day).size() >= 2) {
      showError(QStringLiteral("Cannot add more than 2 sessions per day"));
      return;
    }
    self->handleDateSelection(workingIndex, QDateTime(day, QTime(0, 0)));
    if (self) self->_closeDateDialog();
  });
}

// Every index is checked before anything opens, so the pair is either offered as a whole or
// refused as a whole.
void RescheduleSessionsDialog::showRescheduleBothDialog(const QList<int>& workingIndexes) {
  for (int i : workingIndexes) {
    if (i < 0 || i >= _workingSessions.size() || !canEditSession(_workingSessions[i])) {
      showError(QStringLiteral("Cannot reschedule both sessions. Only scheduled sessions can be edited."));
      return;
    }
  }
  QPointer<RescheduleSessionsDialog> self(this);
  _openDateDialog(workingIndexes, [self, workingIndexes](const QDate& day) {
    if (!self) return;
    if (day < ScheduleClock::today()) {
      showError(QStringLiteral("Cannot schedule sessions for past dates."));
      return;
    }
    // Two sessions arrive at once, so a single scheduled session staying on the day would make
    // three. The moving sessions themselves don't count, nor do those with another status.
    for (int i : self->_indexesOn(day)) {
      if (!workingIndexes.contains(i) && self->_workingSessions[i].status == kScheduled) {
        showError(QStringLiteral(
            "Cannot add both sessions to this date. Please choose another date or reschedule individually."));
        return;
      }
    }
    const QDateTime target(day, QTime(0, 0));
    // The moves run one after the other, and the limit still holds: going to an empty day, the
    // first finds no others there and the second finds one, below the two that would refuse it.
    for (int i : workingIndexes) {
      if (!self) return;
      self->handleDateSelection(i, target);
    }
    if (self) self->_closeDateDialog();
  });
}

// Shared by the single and the double move. It shows the calendar and passes a tapped day to
// onDay, which decides whether to accept it and closes the dialog itself.
void RescheduleSessionsDialog::_openDateDialog(const QList<int>& moving, std::function<void(const QDate&)> onDay) {
  // A copy for the cell builder, which outlives this call and asks for each day whether its
  // sessions are among those moving.
  const QSet<int> movingSet(moving.begin(), moving.end());
  QPointer<RescheduleSessionsDialog> self(this);
  auto* card = new PlainCard;
  card->setObjectName(QStringLiteral("select_new_date_dialog"));
  auto* column = new QVBoxLayout(card);
  const int pad = qRound(design::w(20));
  column->setContentsMargins(pad, pad, pad, pad);
  auto* header = new QHBoxLayout;
  header->addWidget(makeScaledLabel(QStringLiteral("Select New Date"), 18, QFont::Bold, kRescheduleDark, card));
  header->addStretch(1);
  auto* close = new CloseCrossButton(design::r(14), QColor::fromRgba(kRescheduleDark), design::r(6), card);
  close->setObjectName(QStringLiteral("select_new_date_close"));
  connect(close, &QAbstractButton::clicked, this, [self] {
    if (self) self->_closeDateDialog();
  });
  header->addWidget(close, 0, Qt::AlignTop);
  column->addLayout(header);
  SessionMonthView::Params params;
  _boundCalendar(params);
  params.headerHeight = kCalendarHeader;
  // The builder has to return a widget in any case, so an empty one is given once the dialog is
  // gone.
  params.cellBuilder = [self, movingSet](const QDate& day, QWidget* parent) -> QWidget* {
    return self ? self->_rescheduleCell(day, movingSet, parent) : new QWidget(parent);
  };
  params.onTap = [onDay](bool, std::optional<QDate> day) {
    if (day) onDay(*day);
  };
  auto* month = new SessionMonthView(std::move(params), card);
  month->setObjectName(QStringLiteral("select_new_date_calendar"));
  column->addWidget(month, 1);
  if (_dateDialog) _dateDialog->close();
  _dateDialog = new DismissibleOverlay(window(), card, AppColors::kModalBarrier, [](const QSize& size) {
    // Centred at 60 % both ways: a window of 1000 by 800 gives 600 by 480 at (200, 160).
    const int width = qRound(size.width() * 0.60);
    const int height = qRound(size.height() * 0.60);
    return QRect((size.width() - width) / 2, (size.height() - height) / 2, width, height);
  });
  _dateDialog->setClosesOnOutsidePress(false);
  card->setFocus();
}

// Reaches kDaysAround days ahead, or further if an editable session lies later, as a session
// beyond the last date couldn't be tapped to move it. It reads the working copies, so the limit
// follows the moves.
QDate RescheduleSessionsDialog::_lastDate() const {
  QDate last = ScheduleClock::today().addDays(kDaysAround);
  for (const PatientCalendarNewSession& session : _workingSessions) {
    if (canEditSession(session)) last = qMax(last, session.scheduledDate());
  }
  return last;
}

void RescheduleSessionsDialog::_boundCalendar(SessionMonthView::Params& params) const {
  const QDate today = ScheduleClock::today();
  params.minDate = today.addDays(-kDaysAround);
  params.maxDate = _lastDate();
  // Past months hold nothing that can move, nor a day to move to.
  params.firstMonth = today;
  // Both calendars open at the month last seen in the main one, so a rebuild doesn't throw the
  // user back to today.
  params.displayDate = _shownMonth.isValid() ? _shownMonth : today;
}

void RescheduleSessionsDialog::_closeDateDialog() {
  if (_dateDialog) _dateDialog->close();
  // The card that held the keyboard is closing, so the dialog takes it back.
  setFocus();
}

QCoro::Task<> RescheduleSessionsDialog::_updateProtocol() {
  // _updating stops a second press from sending the plan again while the first is awaited; _closed
  // and hasChanges cover a finished dialog and an untouched one.
  if (_updating || _closed || !hasChanges()) co_return;
  _updating = true;
  QPointer<RescheduleSessionsDialog> self(this);
  // Taken before the wait, so what is sent can't change while the callback runs.
  const QList<CreateSessionPlanDTO> plan = getUpdatedSessions();
  if (_params.onUpdate) co_await _params.onUpdate(plan);
  // The dialog may have been deleted during the wait; no member may be touched before this check.
  if (!self) co_return;
  _updating = false;
  _close();
}

// Reached from the cross and after an update. The flag makes a second call do nothing, so closed
// is emitted once.
void RescheduleSessionsDialog::_close() {
  if (_closed) return;
  _closed = true;
  // These overlays are placed on the window, not inside this dialog, so they have to be closed
  // separately.
  if (_selection) _selection->close();
  if (_dateDialog) _dateDialog->close();
  emit closed();
  DismissibleOverlay::closeHostOf(this);
}

// Builds the calendar and the button again from the working sessions instead of updating them, so
// whatever changes a session or the selected day must call it afterwards.
void RescheduleSessionsDialog::_redraw() {
  // The month may be the very widget whose tap led here, through _onMainTap, so it mustn't be
  // deleted at once. It is hidden now and deleted when the event loop runs again.
  if (_month) {
    _month->hide();
    _month->deleteLater();
  }
  if (_update) {
    _update->hide();
    _update->deleteLater();
  }
  QWidget* panel = _panel->parentWidget();
  QPointer<RescheduleSessionsDialog> self(this);
  SessionMonthView::Params params;
  _boundCalendar(params);
  params.onViewChanged = [self](const QList<QDate>& dates) {
    // With six weeks shown the eleventh date always lies in the shown month.
    if (self && dates.size() > 10) self->_shownMonth = dates.at(10);
  };
  params.headerHeight = kCalendarHeader;
  params.cellBuilder = [self](const QDate& day, QWidget* parent) -> QWidget* {
    return self ? self->_mainCell(day, parent) : new QWidget(parent);
  };
  params.onTap = [self](bool, std::optional<QDate> day) {
    if (self) self->_onMainTap(day);
  };
  _month = new SessionMonthView(std::move(params), panel);
  _month->setObjectName(QStringLiteral("reschedule_calendar"));
  _panel->insertWidget(0, _month, 1);

  const bool enabled = hasChanges();
  const QColor colour = enabled ? QColor::fromRgba(kRescheduleDark) : _withOpacity(kRescheduleMuted, 0.5);
  AppButton::Params button;
  button.text = QStringLiteral("Update Protocol");
  button.isFilled = false;
  button.showBorder = true;
  button.borderColor = colour;
  button.textColor = colour;
  button.fontSize = design::sp(15);
  button.fontWeight = QFont::DemiBold;
  button.radius = design::r(22);
  button.height = design::h(44);
  button.width = design::w(200);
  button.padding = QMarginsF(design::w(16), 0, design::w(12), 0);
  button.trailingIcon =
      showLocalSvg(QStringLiteral("assets/images/ic_chevron_right.svg"), design::r(18), design::r(18), colour);
  // Without changes the button gets no action at all, besides being faded and disabled.
  if (enabled) {
    button.onTap = [self] {
      if (self) self->_updateProtocol();
    };
  }
  _update = new AppButton(std::move(button), panel);
  _update->setObjectName(QStringLiteral("update_protocol_button"));
  _update->setEnabled(enabled);
  _panel->addWidget(_update, 0, Qt::AlignRight);
  // On screen now, not when the layout gets round to it: the next tap may be on them.
  _month->show();
  _update->show();
}

// A move outranks the status, so a moved session keeps its own colour wherever it lands.
QColor RescheduleSessionsDialog::sessionColor(const PatientCalendarNewSession& working) const {
  if (isMoved(working)) return QColor::fromRgba(kMoved);
  return _statusColor(working.status, working.scheduledDate() < ScheduleClock::today());
}

// On a blocked day every marker is the same grey, whatever the session's status.
QColor RescheduleSessionsDialog::sessionColorForReschedule(const PatientCalendarNewSession& session, bool blocked) {
  if (blocked) return QColor::fromRgba(kBlockedMarker);
  // Here a scheduled session of today already counts as past.
  return _statusColor(session.status, QDateTime(session.scheduledDate(), QTime(0, 0)) < ScheduleClock::now());
}

// The first match sets the fill: a past day, then the selected one, then one with sessions. A free
// day from today on has just an outline.
QWidget* RescheduleSessionsDialog::_mainCell(const QDate& day, QWidget* parent) const {
  const QList<int> onDay = _indexesOn(day);
  const bool valid = isDateValidForRescheduling(day);
  const bool selected = _selectedDate && *_selectedDate == day;
  bool editable = false;
  bool running = false;
  for (int i : onDay) {
    editable = editable || canEditSession(_workingSessions[i]);
    running = running || _isRunning(_workingSessions[i]);
  }
  ScheduleDayLook look;
  if (!valid) {
    look.fill = _withOpacity(kRescheduleMuted, 0.3);
  } else if (selected) {
    look.fill = _withOpacity(kRescheduleDark, 0.2);
  } else if (!onDay.isEmpty()) {
    look.fill = QColor::fromRgba(kRescheduleDark);
  }
  if (selected) {
    look.outline = QColor::fromRgba(kRescheduleDark);
    look.outlineWidth = 2;
  } else if (valid && onDay.isEmpty()) {
    look.outline = QColor::fromRgba(kRescheduleDark);
  }
  for (int i : onDay) {
    // There is room for two markers; further sessions on the day are not drawn.
    if (look.markers.size() < 2) look.markers << sessionColor(_workingSessions[i]);
  }
  if (onDay.isEmpty()) {
    look.text = QColor::fromRgba(valid ? kRescheduleDark : kRescheduleMuted);
  } else {
    // White needs a day from today on with a session that can move and none completed or in
    // progress; a single such session turns the number grey.
    look.text = valid && editable && !running ? QColor(Qt::white) : QColor::fromRgba(kRescheduleMuted);
  }
  return new ScheduleDayCell(day, std::move(look), parent);
}

// Colours a day for the calendar of new dates, with the moving sessions set apart from those that
// stay. It affects the look alone: the callback given to _openDateDialog decides whether a day is
// accepted.
QWidget* RescheduleSessionsDialog::_rescheduleCell(const QDate& day, const QSet<int>& moving, QWidget* parent) const {
  const QList<int> onDay = _indexesOn(day);
  const bool valid = isDateValidForRescheduling(day);
  int staying = 0;
  bool current = false;
  bool running = false;
  for (int i : onDay) {
    if (moving.contains(i)) {
      current = true;
    } else {
      ++staying;
    }
    running = running || _isRunning(_workingSessions[i]);
  }
  // Two staying sessions fill a day. When one of a day's two sessions moves, one stays, so its own
  // day is pale rather than blocked.
  const bool blocked = !valid || staying > 1;
  ScheduleDayLook look;
  if (blocked) {
    look.fill = _withOpacity(kRescheduleMuted, 0.3);
  } else if (current) {
    look.fill = _withOpacity(kRescheduleDark, 0.2);
  } else if (!onDay.isEmpty()) {
    look.fill = QColor::fromRgba(kRescheduleDark);
  }
  if (valid && onDay.isEmpty()) look.outline = QColor::fromRgba(kRescheduleDark);
  for (int i : onDay) {
    if (look.markers.size() < 2) look.markers << sessionColorForReschedule(_workingSessions[i], blocked);
  }
  if (onDay.isEmpty()) {
    look.text = QColor::fromRgba(valid ? kRescheduleDark : kRescheduleMuted);
  } else {
    look.text = !blocked && !running ? QColor(Qt::white) : QColor::fromRgba(kRescheduleMuted);
  }
  return new ScheduleDayCell(day, std::move(look), parent);
}

// The grey shows around the header and in the margins; the white panel covers the rest.
void RescheduleSessionsDialog::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(Qt::NoPen);
  painter.setBrush(QColor(0xF6, 0xF8, 0xFA));
  painter.drawRoundedRect(QRectF(rect()), design::r(16), design::r(16));
}
