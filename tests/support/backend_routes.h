#pragma once

#include <QString>
#include <nlohmann/json.hpp>

class StandInBackend;

// In-memory data the stand-in backend serves; tests change it freely.
struct DemoData {
  QString doctorEmail = QStringLiteral("doctor@clinic.test");
  QString doctorPassword = QStringLiteral("Correct-Horse-1");
  QString token = QStringLiteral("demo-token-1");
  QString otp = QStringLiteral("123456");
  nlohmann::json doctor;
  nlohmann::json config;
  nlohmann::json stats;
  nlohmann::json schedule;
  nlohmann::json sessions;

  static DemoData standard();
};

// Adds the doctor, configuration, device and support routes.
void installDoctorRoutes(StandInBackend& backend, DemoData& data);
