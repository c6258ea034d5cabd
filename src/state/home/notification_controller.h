#pragma once

#include <QDateTime>
#include <QList>
#include <QObject>
#include <functional>

#include "core/utils/registry.h"
#include "data/models/notification_model.h"

// The notices of the home page's notifications view: a fixed sample made at
// creation, neither received from the backend nor stored.
class NotificationController final : public QObject, public Lifecycle {
  Q_OBJECT
 public:
  // now: the moment of creation the sample is dated from.
  explicit NotificationController(QDateTime now = QDateTime::currentDateTime(), QObject* parent = nullptr);
  static NotificationController& to();

  const QList<NotificationModel>& notifications() const { return _notifications; }

 signals:
  void updated();

 private:
  QList<NotificationModel> _notifications;
};
