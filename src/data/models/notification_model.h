#pragma once

#include <QDateTime>
#include <QString>

// One row of the notifications page: either a new patient's sign-up or an
// offered software update. Made by the notification controller, never read
// from the backend, so it holds a plain QDateTime.
struct NotificationModel {
  QDateTime time;
  QString patientName;
  QString patientAge;
  QString patientSex;
  QString version;
  bool isSoftwareUpdate = false;
};
