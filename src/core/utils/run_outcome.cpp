/*
 * Turns the status and end reason of a run into one display text. A known reason wins over the
 * status, being the more specific; a status found in neither table is shown nearly as it came.
 */
#include "core/utils/run_outcome.h"

#include <QHash>

namespace {

// Keys must be lower case, since the lookup lowers its input before searching.
const QHash<QString, QString>& endReasonTexts() {
  static const QHash<QString, QString> texts{
      {QStringLiteral("completed"), QStringLiteral("Completed")},
      {QStringLiteral("user_quit"), QStringLiteral("Stopped by patient")},
      {QStringLiteral("lives_exhausted"), QStringLiteral("Game over")},
      {QStringLiteral("timeout"), QStringLiteral("Timed out")},
      {QStringLiteral("crash"), QStringLiteral("Device error")},
      {QStringLiteral("app_killed"), QStringLiteral("App closed")},
      {QStringLiteral("session_expired"), QStringLiteral("Session ended")},
      {QStringLiteral("doctor_terminated"), QStringLiteral("Ended by clinician")},
      {QStringLiteral("battery_critical"), QStringLiteral("Low battery")},
      {QStringLiteral("tutorial_quit"), QStringLiteral("Exited tutorial")},
      {QStringLiteral("device_lost"), QStringLiteral("Device disconnected")},
  };
  return texts;
}

const QHash<QString, QString>& statusTexts() {
  static const QHash<QString, QString> texts{
      {QStringLiteral("completed"), QStringLiteral("Completed")},
      {QStringLiteral("aborted"), QStringLiteral("Interrupted")},
      {QStringLiteral("crashed"), QStringLiteral("Device error")},
      {QStringLiteral("partial"), QStringLiteral("Partial")},
      {QString(), QStringLiteral("Unknown")},
  };
  return texts;
}

}  // namespace

QString describeRunOutcome(const QString& status, const QString& endReason) {
  // For example, " Timeout " is found as "timeout" and gives "Timed out", whatever the status
  // says. An unknown or empty reason falls through to the status.
  const auto byReason = endReasonTexts().constFind(endReason.trimmed().toLower());
  if (byReason != endReasonTexts().cend()) return byReason.value();
  const QString trimmed = status.trimmed();
  // A blank status trims to nothing and meets the empty key, giving "Unknown".
  const auto byStatus = statusTexts().constFind(trimmed.toLower());
  if (byStatus != statusTexts().cend()) return byStatus.value();
  // Only the first letter changes: "on_hold" becomes "On_hold".
  return trimmed.left(1).toUpper() + trimmed.mid(1);
}
