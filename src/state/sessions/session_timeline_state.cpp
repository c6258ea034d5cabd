/*
 * Prepares the data of the session timeline from a list of events and a few known times. The
 * constructor keeps the events as received, makes a copy sorted by time and collects the score
 * events by task, and no method changes these lists afterwards. Header texts and the summary line
 * are computed from them on each call, regardless of the filters. Tapping chips changes only the
 * filter flags, which the row list reads, so rows have to be fetched again after a tap.
 */
#include "state/sessions/session_timeline_state.h"

#include <QLocale>
#include <QStringList>
#include <algorithm>
#include <cmath>

namespace {

// Shared by the constructor, which collects these events by task, and visibleRows, which leaves
// them out of the rows.
const QString kScore = QStringLiteral("task.score");

QString clock(const QDateTime& time) {
  return QLocale(QLocale::English, QLocale::UnitedStates).toString(time.toLocalTime(), QStringLiteral("hh:mm AP"));
}

// The order of the events decides, not the order of the types: the first event of any listed type
// wins.
std::optional<QDateTime> firstOf(const QList<SessionTimelineEvent>& events, const QStringList& types) {
  for (const SessionTimelineEvent& event : events) {
    if (types.contains(event.eventType)) return event.timestamp.toDateTime();
  }
  return std::nullopt;
}

qint64 integerEntry(const ordered_json& data, const char* key) {
  const auto found = data.find(key);
  // A missing entry or one that is not a number counts as 0, so it adds nothing to a total. A
  // fraction is cut: 65.9 gives 65.
  if (found == data.end()) return 0;
  if (found->is_number_integer()) return found->get<qint64>();
  if (found->is_number_float()) return SessionTimelineState::wholeNumber(found->get<double>()).value_or(0);
  return 0;
}

}  // namespace

std::optional<qint64> SessionTimelineState::wholeNumber(double value) {
  // Cuts toward zero, so -2.7 becomes -2. Infinity and NaN pass through trunc unchanged and are
  // caught by the isfinite test below. The lower bound itself, -2^63, still fits and is let
  // through.
  const double whole = std::trunc(value);
  // 2^63 itself is already out of range; every double below it fits.
  if (!std::isfinite(whole) || whole >= 9223372036854775808.0 || whole < -9223372036854775808.0) return std::nullopt;
  return static_cast<qint64>(whole);
}

SessionTimelineState::SessionTimelineState(QList<SessionTimelineEvent> events, std::optional<QDate> sessionDate,
                                           std::optional<QDateTime> startedAt, std::optional<QDateTime> endedAt,
                                           std::optional<QDateTime> updatedAt)
    : _events(std::move(events)),
      _sessionDate(std::move(sessionDate)),
      _startedAt(std::move(startedAt)),
      _endedAt(std::move(endedAt)),
      _updatedAt(std::move(updatedAt)) {
  // Sorting works on a copy because the lookups for a start and an end event go through the events
  // in the order received.
  _sorted = _events;
  std::stable_sort(_sorted.begin(), _sorted.end(),
                   [](const SessionTimelineEvent& a, const SessionTimelineEvent& b) { return a.timestamp < b.timestamp; });
  // Walking the sorted list puts the scores of each task in time order without another sort.
  for (const SessionTimelineEvent& event : _sorted) {
    if (event.eventType != kScore) continue;
    const auto id = event.data.find("taskId");
    // A taskId that is missing or not a string becomes an empty text, and the event is then
    // skipped.
    const QString taskId = id != event.data.end() && id->is_string() ? QString::fromStdString(id->get<std::string>()) : QString();
    if (!taskId.isEmpty()) _scoreMap[taskId].append(event);
  }
}

QString SessionTimelineState::formatDuration(qint64 seconds) {
  // Negative values also leave here, so the division below only sees 60 or more. There is no unit
  // above minutes: 3725 gives "62 min 5 s".
  if (seconds < 60) return QString::number(seconds) + QStringLiteral(" s");
  const qint64 minutes = seconds / 60;
  const qint64 rest = seconds % 60;
  return rest == 0 ? QStringLiteral("%1 min").arg(minutes) : QStringLiteral("%1 min %2 s").arg(minutes).arg(rest);
}

int SessionTimelineState::count(const QList<SessionTimelineEvent>& events, const QString& eventType) {
  return static_cast<int>(std::count_if(events.cbegin(), events.cend(),
                                        [&](const SessionTimelineEvent& e) { return e.eventType == eventType; }));
}

qint64 SessionTimelineState::totalOfflineSeconds(const QList<SessionTimelineEvent>& events) {
  qint64 total = 0;
  for (const SessionTimelineEvent& event : events) {
    // Only connection drops carry time into this total, not "device.disconnected" events. Drops of
    // 40 and 25.9 seconds add up to 65.
    if (event.eventType == QLatin1String("error.connection_drop")) total += integerEntry(event.data, "durationSeconds");
  }
  return total;
}

std::optional<QDateTime> SessionTimelineState::resolvedStartedAt() const {
  // A time handed to the constructor takes precedence, and the events are only searched without
  // one.
  if (_startedAt) return _startedAt;
  return firstOf(_events, {QStringLiteral("session.started")});
}

std::optional<QDateTime> SessionTimelineState::resolvedEndedAt() const {
  if (_endedAt) return _endedAt;
  // Either type marks the end, whichever was received first.
  return firstOf(_events, {QStringLiteral("session.completed"), QStringLiteral("session.auto_completed")});
}

std::optional<QString> SessionTimelineState::sessionTimeRangeLabel() const {
  const auto start = resolvedStartedAt();
  // Without a start there is no label at all, even when an end is known.
  if (!start) return std::nullopt;
  if (const auto end = resolvedEndedAt()) return QStringLiteral("StartedAt: ") + clock(*start) + QStringLiteral(" - EndedAt: ") + clock(*end);
  // With no end the label shows the last update instead, or "In progress" when that is missing
  // too.
  return QStringLiteral("StartedAt: ") + clock(*start) + QStringLiteral(" - Last Updated At: ") +
         (_updatedAt ? clock(*_updatedAt) : QStringLiteral("In progress"));
}

QString SessionTimelineState::subtitle(const QDate& today) const {
  // today is used only when the session has no day of its own.
  const QDate day = _sessionDate.value_or(today);
  QString text = QLocale(QLocale::English, QLocale::UnitedStates).toString(day, QStringLiteral("dd MMM yyyy"));
  if (const auto range = sessionTimeRangeLabel()) text += QStringLiteral("  •  ") + *range;
  return text;
}

QString SessionTimelineState::summaryLine() const {
  // The counts run over all sorted events, so hiding a namespace does not change the summary.
  const int started = count(_sorted, QStringLiteral("task.started"));
  const int completed = count(_sorted, QStringLiteral("task.completed"));
  const int skipped = count(_sorted, QStringLiteral("task.skipped"));
  const int disconnects = count(_sorted, QStringLiteral("device.disconnected"));
  const int uploadFailures = count(_sorted, QStringLiteral("error.data_upload_failed"));
  const qint64 offline = totalOfflineSeconds(_sorted);
  const bool lowBattery = count(_sorted, QStringLiteral("device.battery_low")) > 0;

  QStringList items{QStringLiteral("%1/%2 tasks done").arg(completed).arg(started)};
  if (skipped > 0) items << QStringLiteral("%1 skipped").arg(skipped);
  if (disconnects > 0) {
    QString item = QStringLiteral("%1 disconnect").arg(disconnects) + (disconnects == 1 ? QString() : QStringLiteral("s"));
    // The number comes from "device.disconnected" events but the time from connection drops, so
    // the bracket needs both. Two disconnects with 65 offline seconds give "2 disconnects (1 min 5
    // s)".
    if (offline > 0) item += QStringLiteral(" (") + formatDuration(offline) + QLatin1Char(')');
    items << item;
  }
  // Unlike the other optional items this one is shown even at zero, so the reader sees that
  // uploads were checked.
  items << (uploadFailures == 0 ? QStringLiteral("no upload failures")
                                : QStringLiteral("%1 upload fail").arg(uploadFailures) + (uploadFailures == 1 ? QString() : QStringLiteral("s")));
  if (lowBattery) items << QStringLiteral("low battery");
  return items.join(QStringLiteral("  ·  "));
}

bool SessionTimelineState::isAllMode() const {
  // A filter that was never set counts as on, so a new object starts in all mode. The same list of
  // six stands in tapAll and tapChip, and a new Filter value has to be added to all three.
  for (Filter f : {Filter::device, Filter::tasks, Filter::tdcs, Filter::eeg, Filter::errors, Filter::session}) {
    if (!filter(f)) return false;
  }
  return true;
}

void SessionTimelineState::tapAll() {
  // In all mode this switches everything off, and in any other state everything on.
  const bool on = !isAllMode();
  for (Filter f : {Filter::device, Filter::tasks, Filter::tdcs, Filter::eeg, Filter::errors, Filter::session}) _filters[f] = on;
}

void SessionTimelineState::tapChip(Filter which) {
  // From all mode a tap picks out one namespace: the others go off and the tapped one stays on.
  if (isAllMode()) {
    for (Filter f : {Filter::device, Filter::tasks, Filter::tdcs, Filter::eeg, Filter::errors, Filter::session}) _filters[f] = false;
    _filters[which] = true;
    return;
  }
  // Outside all mode a tap flips just this chip. With five filters on, tapping the sixth brings
  // back all mode, and the next tap on a chip again leaves only that one.
  _filters[which] = !filter(which);
}

bool SessionTimelineState::namespaceVisible(const QString& ns) const {
  if (ns == QLatin1String("device")) return filter(Filter::device);
  if (ns == QLatin1String("task")) return filter(Filter::tasks);
  if (ns == QLatin1String("tdcs")) return filter(Filter::tdcs);
  if (ns == QLatin1String("error")) return filter(Filter::errors);
  if (ns == QLatin1String("session")) return filter(Filter::session);
  if (ns == QLatin1String("eeg")) return filter(Filter::eeg);
  // An event of an unknown namespace has no chip to bring it back, so it stays visible whatever
  // the filters are.
  return true;
}

QList<SessionTimelineState::Row> SessionTimelineState::visibleRows() const {
  QList<Row> rows;
  for (qsizetype i = 0; i < _sorted.size(); ++i) {
    const SessionTimelineEvent& event = _sorted.at(i);
    if (event.eventType == kScore || !namespaceVisible(event.namespace_())) continue;
    // The index is the position in the sorted list, not among the visible rows, so it stays the
    // same when filters change. With a device, a score and a task event and devices hidden, the
    // one row left has index 2.
    rows.append({event, static_cast<int>(i)});
  }
  return rows;
}
