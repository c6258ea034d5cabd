#pragma once

#include <QObject>

#include "core/utils/registry.h"
#include "data/models/doctor_model.h"

// The doctor who is signed in: the authorisation value and the doctor's record.
class DoctorController : public QObject, public Lifecycle {
  Q_OBJECT
  Q_PROPERTY(QString token READ token WRITE setToken NOTIFY tokenChanged)
 public:
  explicit DoctorController(QObject* parent = nullptr);
  static DoctorController& to();

  QString token() const { return _token; }
  void setToken(const QString& token);

  const DoctorModel& doctor() const { return _doctor; }
  void setDoctor(const DoctorModel& doctor);
  // The record's "id", or empty text when there is no record or no id.
  QString doctorId() const;

 signals:
  void tokenChanged();
  void doctorChanged();

 private:
  QString _token;
  DoctorModel _doctor;
};
