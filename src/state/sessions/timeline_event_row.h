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
  // A signal-quality channel: its name, its quality as received and its impedance ("4.2 kΩ"), if known.
  struct Channel {
    QString name;
    QString quality;
    QString impedance;
  };
  struct Detail {
    QString text;
    QColor color;
    bool mono = false;
    // Drawn as a chip in the channel's quality colour rather than as text.
    std::optional<Channel> channel;
  };
  // One line of an unfolded score progression.
  struct ScoreLine {
    QString time;  // HH:mm:ss, local
    QString score;  // "Score 3"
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
  // The unfolded part, under the row: the task's scores in time order, or the failure's whole message.
  QList<ScoreLine> scoreLines;
  QString errorDetail;
  bool closesRail = false;

  static TimelineEventRow build(const SessionTimelineState& state, const SessionTimelineState::Row& row, bool isLast);
  static QColor eventColor(const QString& eventType);
  static QColor qualityColor(const QString& quality);
  static QString labelOfNamespace(const QString& ns);
  static QString disconnectReasonLabel(const SessionTimelineEvent& event);
};
