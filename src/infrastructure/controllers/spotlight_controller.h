#pragma once

#include <QObject>
#include <QString>
#include <optional>

#include "core/utils/registry.h"

// The guided tour's one controller. For now it holds only what screens read
// of a running tour: the target id of the step on screen.
class SpotlightController : public QObject, public Lifecycle {
  Q_OBJECT
 public:
  explicit SpotlightController(QObject* parent = nullptr);
  // The registered one, made and registered on first use.
  static SpotlightController& to();

  // None while no tour step shows.
  const std::optional<QString>& currentTargetId() const { return _currentTargetId; }
  void setCurrentTargetId(std::optional<QString> id);

 signals:
  void currentTargetIdChanged();

 private:
  std::optional<QString> _currentTargetId;
};
