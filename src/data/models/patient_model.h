#pragma once

#include <QList>
#include <QString>

#include "core/utils/json_reader.h"
#include "data/models/impedance_data_model.h"

// A task of a selected session; the console never makes one, so it carries nothing.
struct PatientSessionTask {
  ordered_json toJson() const { return ordered_json::object(); }
};

// A question of a selected session; the console never makes one, so it carries nothing.
struct PatientSessionQuestion {
  ordered_json toJson() const { return ordered_json::object(); }
};

// Rating-scale scores.
struct PatientDetailsTestScores {
  QString madrs;
  QString cgi;
  QString ymrs;

  ordered_json toJson() const;
};

// The session the patient screens keep as their selection. Never read from
// JSON: it starts with these values.
struct PatientSession {
  QString id;
  qint64 day = 0;
  qint64 sessionNumber = 0;
  QString startedAt;
  QString endedAt;
  QString scheduledAt;
  double current = 0;
  qint64 protocolDuration = 0;
  bool preEEG = true;
  bool postEEG = true;
  QString preEEGFilterUrl;
  QString postEEGFilterUrl;
  QList<PatientSessionTask> tasks;
  QString status;
  QString preEEGUrl;
  QString postEEGUrl;
  QString tdcsUrl;
  QList<PatientSessionQuestion> questions;
  PatientDetailsTestScores testScores;
  QString observation;

  ordered_json toJson() const;
  QString toString() const;
};

// One medication row of the patient update body.
struct CurrentMedication {
  QString medicineName;
  double dosageInMG = 0;  // milligrams
  QString duration;  // "<number> <unit>", or empty

  ordered_json toJson() const;
};

// A fresh live impedance: every electrode at 15000, every quality unknown.
ImpedanceData initImpedanceModel();
