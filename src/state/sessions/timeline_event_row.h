#pragma once

#include <QColor>
#include <QList>
#include <QString>
#include <optional>

#include "state/sessions/session_timeline_state.h"

// What one row of the timeline shows, worked out from its event: the rail's
// colour, the namespace label, the label, a badge, the detail lines and the
// link that unfolds a task's scores or an upload failure's message.
struct TimelineEventRow {
  enum class Kind { standard, sessionLifecycle, signalQuality };
  enum class Link { none, scores, errorDetail };
  struct Detail {
    QString text;
    QColor color;
    bool mono = false;
  };

  Kind kind = Kind::standard;
  QColor color;
  QString time;  // HH:mm:ss, local
  QString namespaceLabel;
  QString label;
  bool labelBold = false;
  QString tag;
  QColor tagColor;
  QList<Detail> details;
  Link link = Link::none;
  QString linkText;
  QString taskId;
  int index = 0;
  bool unfolded = false;
  // The unfolded part: "Score progression" lines, or the failure's message.
  QStringList unfoldedLines;
  bool closesRail = false;

  static TimelineEventRow build(const SessionTimelineState& state, const SessionTimelineState::Row& row, bool isLast);
  static QColor eventColor(const QString& eventType);
  static QColor qualityColor(const QString& quality);
  static QString labelOfNamespace(const QString& ns);
  static QString disconnectReasonLabel(const SessionTimelineEvent& event);
};
