#pragma once

#include <QCoro/QCoroTask>
#include <QPointF>
#include <QString>
#include <functional>

enum class SpotlightShape { rect };
enum class SpotlightPlacement { automatic, top, bottom, left, right };
enum class TooltipAlignment { center };

// One step of a guided tour: where it points and what its card says and offers.
struct SpotlightStep {
  QString targetId;
  QString title;
  QString body;
  SpotlightShape shape = SpotlightShape::rect;
  double padding = 8;
  double radius = 16;
  // Runs when the step is advanced, before the tour moves on.
  std::function<QCoro::Task<>()> onNext;
  bool showSkip = true;
  bool showNext = true;
  QString nextLabel = QStringLiteral("Next");
  bool waitForTarget = false;
  SpotlightPlacement placement = SpotlightPlacement::automatic;
  TooltipAlignment alignment = TooltipAlignment::center;
  QPointF offset;
  bool allowTargetInteraction = false;

  // A plain step: the tours' tables list most of theirs this way.
  static SpotlightStep plain(const char* target, const char* title, const char* body) {
    SpotlightStep s;
    s.targetId = QString::fromUtf8(target);
    s.title = QString::fromUtf8(title);
    s.body = QString::fromUtf8(body);
    return s;
  }
};
