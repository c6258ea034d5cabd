/*
 * Turns session rows into what the schedule displays: filtered and ordered lists, counts per
 * filter, status looks and short texts. Statuses are compared in lower case. normalised() settles
 * unknown ones by the past flag, and statusRank() and statusLook() build on it, while filterOf()
 * does the grouping for both rowsFor() and counts(), so the lists and their numbers agree.
 */
#include "features/home/widgets/schedule_rows.h"

#include <QRegularExpression>
#include <QStringList>
#include <algorithm>

namespace ScheduleRows {

namespace {
const QString kCompleted = QStringLiteral("completed");
const QString kPartial = QStringLiteral("partially completed");
const QString kInProgress = QStringLiteral("inprogress");
const QString kMissed = QStringLiteral("missed");

// One of the three known statuses, or "missed"/"scheduled". A session the
// backend calls missed is missed today too, not scheduled.
QString normalised(const QString& status, bool past) {
  const QString s = status.toLower();
  if (s == kCompleted || s == kPartial || s == kInProgress || s == kMissed) return s;
  return past ? kMissed : QStringLiteral("scheduled");
}

// Anything neither in progress nor completed falls into the scheduled group, missed and unknown
// statuses included. It never returns the "all" filter.
int filterOf(const QString& status) {
  const QString s = status.toLower();
  if (s == kInProgress) return inProgress;
  if (s == kCompleted || s == kPartial) return completed;
  return scheduled;
}
}  // namespace

QString filterLabel(int filter, bool past) {
  switch (filter) {
    case all: return QStringLiteral("All");
    case inProgress: return QStringLiteral("In Progress");
    case scheduled: return past ? QStringLiteral("Missed") : QStringLiteral("Scheduled");
    default: return QStringLiteral("Completed");
  }
}

QList<Row> rowsFor(const QList<Row>& rows, int filter, bool past) {
  QList<Row> picked;
  for (const Row& row : rows) {
    if (filter == all || filterOf(row.status) == filter) picked << row;
  }
  // The other two groups keep the order they came in. In the completed group, partial sessions
  // follow completed ones on a past day but precede them otherwise, and the stable sort keeps
  // equals in their incoming order.
  if (filter == all || filter == completed) {
    std::stable_sort(picked.begin(), picked.end(), [past](const Row& a, const Row& b) {
      return statusRank(a.status, past) < statusRank(b.status, past);
    });
  }
  return picked;
}

// The first entry is the total and each row adds to exactly one other: one in progress, two
// completed, one partial and one missed give 5 in all, with 1 in progress, 3 completed and 1
// scheduled.
std::array<int, 4> counts(const QList<Row>& rows) {
  std::array<int, 4> sizes{static_cast<int>(rows.size()), 0, 0, 0};
  for (const Row& row : rows) ++sizes[static_cast<std::size_t>(filterOf(row.status))];
  return sizes;
}

// Each list holds every value normalised() can return for its flag, so indexOf() always finds one.
int statusRank(const QString& status, bool past) {
  static const QStringList pastOrder{kCompleted, kPartial, kInProgress, kMissed};
  static const QStringList comingOrder{QStringLiteral("scheduled"), kInProgress, kPartial, kCompleted, kMissed};
  return static_cast<int>((past ? pastOrder : comingOrder).indexOf(normalised(status, past)));
}

StatusLook statusLook(const QString& status, bool past) {
  const QString s = normalised(status, past);
  if (s == kCompleted) return {0xFF16A34A, 0xFFDCFCE7, QStringLiteral("Completed")};
  if (s == kPartial) return {0xFFEBF3DF, 0xFF8BA77E, QStringLiteral("Partial Completed")};
  if (s == kInProgress) return {0xFF2563EB, 0xFFDBEAFE, QStringLiteral("In Progress")};
  if (s == kMissed) return {0xFF9CA3AF, 0xFFF3F4F6, QStringLiteral("Missed")};
  return {0xFF17292E, 0xFFF3F4F6, QStringLiteral("Scheduled")};
}

// Decides by the display label, so rewording a label in statusLook() must be matched here.
bool offersReport(const QString& status, bool past) {
  const QString label = statusLook(status, past).label;
  return label == QStringLiteral("Completed") || label == QStringLiteral("Partial Completed");
}

// Uses the first two words, not the last: "anna maria lee" gives "AM". A single word gives up to
// two letters, and a blank name gives an empty string.
QString initials(const QString& name) {
  static const QRegularExpression blanks(QStringLiteral("\\s+"));
  const QStringList words = name.trimmed().split(blanks, Qt::SkipEmptyParts);
  if (words.isEmpty()) return {};
  if (words.size() >= 2) return (words[0].left(1) + words[1].left(1)).toUpper();
  return words[0].left(words[0].size() < 2 ? 1 : 2).toUpper();
}

// Empty pieces are kept, so doubled spaces survive the join. "ANNA o'neil" becomes "Anna O'neil".
QString toTitleCase(const QString& name) {
  QStringList pieces = name.split(QLatin1Char(' '));
  for (QString& piece : pieces) {
    if (!piece.isEmpty()) piece = piece.left(1).toUpper() + piece.mid(1).toLower();
  }
  return pieces.join(QLatin1Char(' '));
}

// An assessment is named as such even when EEG is included.
QString sessionType(const Row& row) {
  if (row.isAssessment) return QStringLiteral("Assessment");
  return row.eegIncluded ? QStringLiteral("tDCS + EEG") : QStringLiteral("tDCS");
}

// EEG adds five minutes, so a duration of 20 is shown as 25, for assessments as well.
qint64 minutes(const Row& row) { return row.duration + (row.eegIncluded ? 5 : 0); }

QString detailLine(const Row& row) {
  return QStringLiteral("ID: %1 \u00B7 %2 \u00B7 %3 min").arg(row.patientId, sessionType(row)).arg(minutes(row));
}

}  // namespace ScheduleRows
