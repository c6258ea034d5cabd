/*
 * Turns one event of a session's timeline into what its row shows: clock time, label, color, tag,
 * detail lines and an optional link that unfolds more. build fills the common parts first, then
 * one branch, chosen by the event's namespace or full type, replaces or adds to them. The event's
 * data is loose JSON, so the small readers at the top turn absent, null or mistyped entries into
 * empty values. Whether a row is unfolded is read from SessionTimelineState, which build does not
 * change.
 */
#include "state/sessions/timeline_event_row.h"

#include <QLocale>

namespace {

constexpr QRgb kGreen = 0xFF16A34A;
constexpr QRgb kTeal = 0xFF0D9488;
constexpr QRgb kRowAmber = 0xFFD97706;
constexpr QRgb kBlue = 0xFF2563EB;
constexpr QRgb kGrey = 0xFF6B7280;
constexpr QRgb kCyan = 0xFF0891B2;
constexpr QRgb kOrange = 0xFFEA580C;
constexpr QRgb kRed = 0xFFDC2626;
constexpr QRgb kViolet = 0xFF7C3AED;
constexpr QRgb kSlate = 0xFF374151;
constexpr QRgb kRowMuted = 0xFFA0A0A0;
constexpr qint64 kQuickSkipSeconds = 30;
constexpr qint64 kDelayedUploadSeconds = 60;

// Absent and null both give an empty text, so callers need a single check. Strings are taken out
// on their own because dump would keep their JSON quotes; a number 5 becomes 5, and an object its
// JSON text.
QString textEntry(const ordered_json& data, const char* key) {
  const auto found = data.find(key);
  if (found == data.end() || found->is_null()) return {};
  if (found->is_string()) return QString::fromStdString(found->get<std::string>());
  return QString::fromStdString(found->dump());
}

// Only a JSON number counts: a number sent as a string gives none, so the detail that depends on
// it is left out.
std::optional<double> numberEntry(const ordered_json& data, const char* key) {
  const auto found = data.find(key);
  if (found == data.end() || !found->is_number()) return std::nullopt;
  return found->get<double>();
}

// None comes back both for a missing number and for one that wholeNumber turns down.
std::optional<qint64> wholeEntry(const ordered_json& data, const char* key) {
  const auto number = numberEntry(data, key);
  return number ? SessionTimelineState::wholeNumber(*number) : std::nullopt;
}

QString valueText(const ordered_json& data, const char* key) {
  const auto found = data.find(key);
  if (found == data.end() || found->is_null()) return {};
  if (found->is_string()) return QString::fromStdString(found->get<std::string>());
  return QString::fromStdString(found->dump());
}

QString rowClock(const WireTime& time) { return time.toDateTime().toLocalTime().toString(QStringLiteral("HH:mm:ss")); }

// Works on its own copy, because QString::replace edits in place: post_eeg becomes "post eeg".
QString readable(QString text) { return text.replace(QLatin1Char('_'), QLatin1Char(' ')); }

}  // namespace

// Matches some types by full name and three families by prefix; the rest, task.skipped among them,
// are grey. For the session, tdcs and eeg namespaces and for device.signal_quality, build sets the
// color again, so this choice shows mainly on device, task and error rows.
QColor TimelineEventRow::eventColor(const QString& type) {
  if (type == QLatin1String("device.connected") || type == QLatin1String("task.completed")) return QColor::fromRgba(kGreen);
  if (type == QLatin1String("device.reconnected")) return QColor::fromRgba(kTeal);
  if (type == QLatin1String("device.disconnected") || type == QLatin1String("device.battery_low")) return QColor::fromRgba(kRowAmber);
  if (type == QLatin1String("task.started") || type == QLatin1String("task.score")) return QColor::fromRgba(kBlue);
  if (type == QLatin1String("device.signal_quality")) return QColor::fromRgba(kCyan);
  if (type == QLatin1String("error.connection_drop")) return QColor::fromRgba(kOrange);
  if (type == QLatin1String("error.data_upload_failed")) return QColor::fromRgba(kRed);
  if (type.startsWith(QLatin1String("tdcs."))) return QColor::fromRgba(kViolet);
  if (type.startsWith(QLatin1String("eeg."))) return QColor::fromRgba(kCyan);
  if (type.startsWith(QLatin1String("session."))) return QColor::fromRgba(kSlate);
  return QColor::fromRgba(kGrey);
}

// Ignores case, and gives grey for a word it does not know. build compares the returned colors to
// find the worst channel, so a changed color here must stay one of the constants used there.
QColor TimelineEventRow::qualityColor(const QString& quality) {
  const QString q = quality.toLower();
  if (q == QLatin1String("good")) return QColor::fromRgba(kGreen);
  if (q == QLatin1String("marginal")) return QColor::fromRgba(kRowAmber);
  if (q == QLatin1String("poor")) return QColor::fromRgba(kOrange);
  if (q == QLatin1String("critical")) return QColor::fromRgba(kRed);
  return QColor::fromRgba(kGrey);
}

QString TimelineEventRow::labelOfNamespace(const QString& ns) {
  static const QHash<QString, QString> labels{{QStringLiteral("device"), QStringLiteral("Device")},
                                              {QStringLiteral("task"), QStringLiteral("Task")},
                                              {QStringLiteral("tdcs"), QStringLiteral("tDCS")},
                                              {QStringLiteral("error"), QStringLiteral("Error")},
                                              {QStringLiteral("session"), QStringLiteral("Session")},
                                              {QStringLiteral("eeg"), QStringLiteral("EEG")}};
  // A namespace without an entry is shown under its own name.
  return labels.value(ns, ns);
}

// A reason that is absent or not listed reads as the headband being switched off. The phase counts
// only for device_error.
QString TimelineEventRow::disconnectReasonLabel(const SessionTimelineEvent& event) {
  const QString reason = textEntry(event.data, "reason");
  if (reason == QLatin1String("device_error")) {
    const auto phase = event.data.find("phase");
    if (phase == event.data.end() || phase->is_null()) return QStringLiteral("Device error");
    const QString p = textEntry(event.data, "phase");
    // Phases other than these two read as Pre-EEG, so a newly added phase needs its own case here;
    // an absent or null phase has already returned without a stage.
    const QString stage = p == QLatin1String("post_eeg") ? QStringLiteral("Post-EEG")
                          : p == QLatin1String("tdcs")   ? QStringLiteral("tDCS")
                                                         : QStringLiteral("Pre-EEG");
    return QStringLiteral("Device error during ") + stage;
  }
  if (reason == QLatin1String("clinician_terminated")) return QStringLiteral("Clinician switched the device off");
  if (reason == QLatin1String("session_ended")) return QStringLiteral("Session ended");
  return QStringLiteral("Headband switched off");
}

// isLast matters only for closing the rail. The label starts as the event's message, or its type
// when there is none, and the branches below may replace it. The order of the branches counts, as
// the first match wins.
TimelineEventRow TimelineEventRow::build(const SessionTimelineState& state, const SessionTimelineState::Row& row, bool isLast) {
  const SessionTimelineEvent& e = row.event;
  const ordered_json& data = e.data;
  const QString ns = e.namespace_();
  TimelineEventRow r;
  r.index = row.index;
  r.time = rowClock(e.timestamp);
  r.namespaceLabel = labelOfNamespace(ns);
  r.color = eventColor(e.eventType);
  r.label = e.message.value_or(e.eventType);
  // Adds a plain line, one with no channel attached; the channel chips of signal quality are
  // appended directly instead.
  const auto detail = [&r](const QString& text, QRgb color, bool mono = false) {
    r.details.append({text, QColor::fromRgba(color), mono, std::nullopt});
  };

  if (ns == QLatin1String("session")) {
    r.kind = Kind::sessionLifecycle;
    r.color = QColor::fromRgba(kSlate);
    r.label = e.message.value_or(readable(e.subType()));
  } else if (e.eventType == QLatin1String("device.signal_quality")) {
    // The full type is tested ahead of the device namespace, so this event gets channel chips
    // instead of the device id and battery lines.
    r.kind = Kind::signalQuality;
    r.label = e.message.value_or(QStringLiteral("EEG signal quality"));
    const QString phase = textEntry(data, "phase");
    if (!phase.isEmpty()) {
      r.tag = readable(phase);
      r.tagColor = QColor::fromRgba(kCyan);
    }
    const auto channels = data.find("channels");
    QRgb color = kGreen;
    // Stays false when there is no channel object to read; the row is then cyan rather than the
    // green that color starts from.
    bool any = false;
    if (channels != data.end() && channels->is_object()) {
      for (auto it = channels->begin(); it != channels->end(); ++it) {
        if (!it->is_object()) continue;
        any = true;
        // A quality sent as null is one not known, as an absent one is.
        const auto given = it->find("quality");
        const QString quality =
            given == it->end() || given->is_null() ? QStringLiteral("unknown") : textEntry(*it, "quality");
        const QRgb q = qualityColor(quality).rgba();
        // Keeps the worst quality seen, red over orange over amber, whatever order the channels
        // come in. With good, poor, marginal the color goes from green to orange and stays there,
        // because amber may not replace orange.
        if (q == kRed) color = kRed;
        else if (q == kOrange && color != kRed) color = kOrange;
        else if (q == kRowAmber && color != kRed && color != kOrange) color = kRowAmber;
        Channel channel{QString::fromStdString(it.key()), quality, {}};
        if (const auto kohm = numberEntry(*it, "kohm")) channel.impedance = QString::number(*kohm, 'f', 1) + QStringLiteral(" kΩ");
        // A channel Fp1 of good quality at 12 kohm reads "Fp1 good  12.0 kΩ"; without a numeric
        // kohm the chip ends after the quality. The parts also travel separately as the channel.
        QString chip = channel.name + QLatin1Char(' ') + quality;
        if (!channel.impedance.isEmpty()) chip += QStringLiteral("  ") + channel.impedance;
        r.details.append({chip, QColor::fromRgba(q), false, channel});
      }
    }
    r.color = QColor::fromRgba(any ? color : kCyan);
  } else if (ns == QLatin1String("device")) {
    const QString deviceId = textEntry(data, "deviceId");
    if (!deviceId.isEmpty()) detail(deviceId, kRowMuted, true);
    if (const auto battery = wholeEntry(data, "batteryPercent")) {
      // 20 percent is still green, 19 is red.
      detail(QString::number(*battery) + QStringLiteral("% battery"), *battery >= 20 ? kGreen : kRed);
    }
    if (e.eventType == QLatin1String("device.reconnected")) {
      // Looks for the latest disconnect at or before this event. The early break relies on
      // sorted() being in time order. With disconnects at 10:00:00 and 10:05:00 and a reconnect at
      // 10:05:30, the second one overwrites the first and the row says 30 seconds. Without an
      // earlier disconnect the line is left out.
      std::optional<WireTime> disconnect;
      for (const SessionTimelineEvent& other : state.sorted()) {
        if (other.timestamp > e.timestamp) break;
        if (other.eventType == QLatin1String("device.disconnected")) disconnect = other.timestamp;
      }
      if (disconnect) {
        // Whole seconds, with the fraction cut off: 30.9 seconds counts as 30.
        const qint64 seconds = (e.timestamp.microsSinceEpoch() - disconnect->microsSinceEpoch()) / 1000000;
        detail(QStringLiteral("Reconnected after ") + SessionTimelineState::formatDuration(seconds), kTeal);
      }
    }
    if (e.eventType == QLatin1String("device.disconnected")) {
      detail(disconnectReasonLabel(e), kRowAmber);
      r.labelBold = true;
    }
  } else if (ns == QLatin1String("task")) {
    r.taskId = textEntry(data, "taskId");
    // A task without scores gives an empty list here, which later means no link.
    const QList<SessionTimelineEvent> scores = state.scoreMap().value(r.taskId);
    // The label falls back from the message to the task's name, then to a fixed text.
    r.label = e.message ? *e.message : !textEntry(data, "taskName").isEmpty() ? textEntry(data, "taskName") : QStringLiteral("Unknown Task");
    const QString taskType = textEntry(data, "taskType");
    if (!taskType.isEmpty()) {
      r.tag = taskType;
      r.tagColor = QColor::fromRgba(kBlue);
    }
    if (data.contains("score")) detail(QStringLiteral("Score ") + valueText(data, "score"), kGreen);
    if (const auto duration = wholeEntry(data, "durationSeconds")) {
      detail(SessionTimelineState::formatDuration(*duration), kRowMuted);
    }
    if (e.eventType == QLatin1String("task.skipped")) {
      // Measures from the first start of the same task in the sorted list; the break keeps later
      // starts out of it. A skip after 29 seconds gets the line, one after 30 does not.
      for (const SessionTimelineEvent& other : state.sorted()) {
        if (other.eventType != QLatin1String("task.started") || textEntry(other.data, "taskId") != r.taskId) continue;
        const qint64 seconds = (e.timestamp.microsSinceEpoch() - other.timestamp.microsSinceEpoch()) / 1000000;
        if (seconds < kQuickSkipSeconds) detail(QStringLiteral("Skipped after ") + SessionTimelineState::formatDuration(seconds), kRowMuted);
        break;
      }
    }
    // Score events themselves carry no link; the scores unfold under the task's start and
    // completion rows.
    const bool scoreLink = !scores.isEmpty() && (e.eventType == QLatin1String("task.started") || e.eventType == QLatin1String("task.completed"));
    if (scoreLink) {
      r.link = Link::scores;
      // Unfolding is kept per task id, not per row, so the start and completion rows of one task
      // open and close together.
      r.unfolded = state.expandedTaskIds.contains(r.taskId);
      r.linkText = r.unfolded ? QStringLiteral("Hide scores") : QStringLiteral("Show scores (%1)").arg(scores.size());
      if (r.unfolded) {
        // The lines are built only while unfolded; a folded row carries just the count in its link
        // text.
        for (const SessionTimelineEvent& score : scores) {
          r.scoreLines.append({rowClock(score.timestamp), QStringLiteral("Score ") + valueText(score.data, "score")});
        }
      }
    }
  } else if (ns == QLatin1String("tdcs")) {
    r.color = QColor::fromRgba(kViolet);
    r.label = e.message.value_or(readable(e.subType()));
    // A progressPercent of 40 reads "40%"; other tdcs events get no detail line.
    if (e.eventType == QLatin1String("tdcs.progress") && data.contains("progressPercent")) detail(valueText(data, "progressPercent") + QLatin1Char('%'), kViolet);
  } else if (ns == QLatin1String("eeg")) {
    r.color = QColor::fromRgba(kCyan);
    r.label = e.message.value_or(readable(e.subType()));
    if (e.eventType == QLatin1String("eeg.signal_quality")) {
      QStringList values, parts;
      const auto channels = data.find("channels");
      if (channels != data.end() && channels->is_object()) {
        for (auto it = channels->begin(); it != channels->end(); ++it) {
          // Here a channel's value is the quality itself, not an object holding one as in
          // device.signal_quality.
          const QString value = it->is_string() ? QString::fromStdString(it->get<std::string>()) : QString::fromStdString(it->dump());
          values << value;
          parts << QString::fromStdString(it.key()) + QStringLiteral(": ") + value;
        }
      }
      QRgb color = kCyan;
      // The worst word wins whatever the channel order. Green needs good on all channels: good
      // beside an unlisted word leaves the row cyan, and so does an event without channels.
      if (values.contains(QStringLiteral("critical"))) color = kRed;
      else if (values.contains(QStringLiteral("poor"))) color = kOrange;
      else if (values.contains(QStringLiteral("marginal"))) color = kRowAmber;
      else if (!values.isEmpty() && values.count(QStringLiteral("good")) == values.size()) color = kGreen;
      r.color = QColor::fromRgba(color);
      const QString overall = textEntry(data, "overallQuality");
      if (!overall.isEmpty()) detail(QStringLiteral("Overall: ") + overall, color);
      if (!parts.isEmpty()) detail(parts.join(QStringLiteral("  ")), kRowMuted);
    }
  } else if (e.eventType == QLatin1String("error.connection_drop")) {
    r.label = QStringLiteral("Network outage");
    // A missing duration counts as 0, so the row still shows a length. The note on delayed uploads
    // needs more than a minute: 60 seconds does not bring it, 61 does.
    const qint64 seconds = wholeEntry(data, "durationSeconds").value_or(0);
    detail(SessionTimelineState::formatDuration(seconds), kOrange);
    if (seconds > kDelayedUploadSeconds) detail(QStringLiteral("Data uploads may have been delayed"), kOrange);
  } else if (e.eventType == QLatin1String("error.data_upload_failed")) {
    r.label = QStringLiteral("Data upload failed");
    r.labelBold = true;
    const QString stream = textEntry(data, "stream");
    if (!stream.isEmpty()) {
      r.tag = stream.toUpper();
      r.tagColor = QColor::fromRgba(kRed);
    }
    const QString message = textEntry(data, "errorMessage");
    // Without an error message there is nothing to unfold, so the row gets no link.
    if (!message.isEmpty()) {
      r.link = Link::errorDetail;
      // Keyed by the row's index, unlike the scores, so each failed upload unfolds on its own.
      r.unfolded = state.expandedErrorIndexes.contains(row.index);
      r.linkText = r.unfolded ? QStringLiteral("Hide detail") : QStringLiteral("Show detail");
      if (r.unfolded) r.errorDetail = message;
    }
  } else {
    r.color = QColor::fromRgba(kGrey);
  }
  // Comes after the branches because they decide unfolded: a last row that is unfolded leaves the
  // rail open.
  r.closesRail = isLast && !r.unfolded;
  return r;
}
