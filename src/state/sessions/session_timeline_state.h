#pragma once

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <optional>

#include "data/models/session_timeline_model.h"

// What the session timeline drawer shows, apart from drawing it: the events
// in time order, the task scores by task, the header's time range, the
// summary line, the namespace filters and the rows they leave visible.
class SessionTimelineState final {
 public:
  struct Row {
    SessionTimelineEvent event;
    int index = 0;  // position in the sorted list
  };
  enum class Filter { device, tasks, tdcs, eeg, errors, session };

  // sessionDate: the session's day (SessionDay::held), shown in the header.
  SessionTimelineState(QList<SessionTimelineEvent> events, std::optional<QDate> sessionDate,
                       std::optional<QDateTime> startedAt, std::optional<QDateTime> endedAt,
                       std::optional<QDateTime> updatedAt);

  // Earliest first; equal times keep the order received.
  const QList<SessionTimelineEvent>& sorted() const { return _sorted; }
  // "task.score" events by their "taskId", in time order; events without one are dropped.
  const QHash<QString, QList<SessionTimelineEvent>>& scoreMap() const { return _scoreMap; }

  // "45 s", "1 min", "1 min 5 s"; negative values stay seconds.
  static QString formatDuration(qint64 seconds);
  // A number from an event cut toward zero; none when it is not finite or no
  // whole number of 64 bits holds it (casting such a value is undefined).
  static std::optional<qint64> wholeNumber(double value);
  static int count(const QList<SessionTimelineEvent>& events, const QString& eventType);
  static qint64 totalOfflineSeconds(const QList<SessionTimelineEvent>& events);

  std::optional<QDateTime> resolvedStartedAt() const;
  std::optional<QDateTime> resolvedEndedAt() const;
  // "StartedAt: 09:05 AM - EndedAt: 09:40 AM" (local time), or none without a start.
  std::optional<QString> sessionTimeRangeLabel() const;
  // The session's day (else today) as "07 Mar 2025", then "  •  " and the time range when there is one.
  QString subtitle(const QDate& today) const;
  // "3/4 tasks done  ·  1 skipped  ·  2 disconnects (1 min 5 s)  ·  no upload failures  ·  low battery"
  QString summaryLine() const;
  bool hasUploadFailure() const { return count(_sorted, QStringLiteral("error.data_upload_failed")) > 0; }

  // Filters: all six on at first ("all mode").
  bool isAllMode() const;
  bool filter(Filter which) const { return _filters.value(which, true); }
  // What a chip shows as selected: in all mode only "All".
  bool chipSelected(Filter which) const { return !isAllMode() && filter(which); }
  void tapAll();
  void tapChip(Filter which);
  bool namespaceVisible(const QString& ns) const;
  QList<Row> visibleRows() const;

  // Unfolded task scores and upload-failure details, for the rows.
  QSet<QString> expandedTaskIds;
  QSet<int> expandedErrorIndexes;

 private:
  QList<SessionTimelineEvent> _events;
  QList<SessionTimelineEvent> _sorted;
  QHash<QString, QList<SessionTimelineEvent>> _scoreMap;
  std::optional<QDate> _sessionDate;
  std::optional<QDateTime> _startedAt, _endedAt, _updatedAt;
  QHash<Filter, bool> _filters;
};

inline size_t qHash(SessionTimelineState::Filter key, size_t seed = 0) { return ::qHash(static_cast<int>(key), seed); }
