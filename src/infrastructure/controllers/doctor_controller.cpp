#include "infrastructure/controllers/doctor_controller.h"

DoctorController::DoctorController(QObject* parent) : QObject(parent) {}

DoctorController& DoctorController::to() { return Registry::instance().ensure<DoctorController>(); }

void DoctorController::setToken(const QString& token) {
  if (_token == token) return;
  _token = token;
  emit tokenChanged();
}

void DoctorController::setDoctor(const DoctorModel& doctor) {
  _doctor = doctor;
  emit doctorChanged();
}

QString DoctorController::doctorId() const { return _doctor.data ? _doctor.data->id : QString(); }
