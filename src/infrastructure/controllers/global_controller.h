#pragma once

#include <QObject>

#include "core/utils/registry.h"

// Application-wide state that belongs to no single screen.
class GlobalController : public QObject, public Lifecycle {
  Q_OBJECT
  Q_PROPERTY(QString appVersion READ appVersion NOTIFY appVersionChanged)
 public:
  explicit GlobalController(QObject* parent = nullptr);
  static GlobalController& to();

  // Reads the package version once the first frame is drawn.
  void onReady() override;

  QString appVersion() const { return _appVersion; }

 signals:
  void appVersionChanged();

 private:
  QString _appVersion = QStringLiteral("1.0.0");
};
