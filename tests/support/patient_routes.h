#pragma once

#include <QByteArray>
#include <QMap>
#include <QString>
#include <functional>
#include <nlohmann/json.hpp>

class StandInBackend;

// Patients the stand-in backend serves; tests change them freely.
struct PatientDemoData {
  // The sign-in the routes accept, the same as DemoData's.
  QString token = QStringLiteral("demo-token-1");
  // Rows of the patient list: one offline, one online, one in a session.
  nlohmann::json patients = nlohmann::json::array();
  // Full records by record id, with their diagnoses.
  QMap<QString, nlohmann::json> records;
  // The diagnosis catalogue, most used first.
  nlohmann::json diagnoses = nlohmann::json::array();
  // Session instance records by id.
  QMap<QString, nlohmann::json> sessionInstances;
  nlohmann::json resources = nlohmann::json::array();
  // The session file the storage host serves, and the paths it serves it under.
  QByteArray csv;
  QString csvPath = QStringLiteral("/storage/eeg/si-301-pre.csv");
  QString movedCsvPath = QStringLiteral("/storage/eeg/moved.csv");
  int nextId = 1;
  // Told when a session instance record changes, so that copies of it elsewhere can follow.
  std::function<void(const QString& id, const nlohmann::json& instance)> sessionInstanceChanged;

  static PatientDemoData standard();
};

// Adds the patient, diagnosis, session instance and resource routes, and a
// storage host: a presigned address (any query) that serves csv, refusing
// requests that carry an authorization header as real storage does, and one
// that redirects to it.
void installPatientRoutes(StandInBackend& backend, PatientDemoData& data);

// The full address of a storage path on the backend, with a signature query.
QString presignedAddress(const StandInBackend& backend, const QString& path);
