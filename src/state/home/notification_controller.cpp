/*
 * Fills the notice list once, in the constructor: a software update dated at the given moment,
 * then one sign-up per sample row, each dated an hour before the last, so the list runs from
 * newest to oldest.
 */
#include "state/home/notification_controller.h"

NotificationController::NotificationController(QDateTime now, QObject* parent) : QObject(parent) {
  NotificationModel update;
  update.time = now;
  update.version = QStringLiteral("2.4.0");
  update.isSoftwareUpdate = true;
  _notifications << update;
  struct Sample {
    const char* name;
    const char* age;
    const char* sex;
  };
  const Sample samples[] = {{"Maya Fischer", "34", "Female"},
                            {"Jonas Berg", "52", "Male"},
                            {"Elena Costa", "27", "Female"},
                            {"Tom Okafor", "45", "Male"}};
  int hours = 2;
  for (const Sample& s : samples) {
    NotificationModel signUp;
    // The counter steps up after use, so the four rows fall 2, 3, 4 and 5 hours before now.
    signUp.time = now.addSecs(-3600LL * hours++);
    signUp.patientName = QString::fromLatin1(s.name);
    signUp.patientAge = QString::fromLatin1(s.age);
    signUp.patientSex = QString::fromLatin1(s.sex);
    _notifications << signUp;
  }
}

NotificationController& NotificationController::to() { return Registry::instance().get<NotificationController>(); }
