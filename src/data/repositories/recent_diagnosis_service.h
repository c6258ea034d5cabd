#pragma once

#include <QList>
#include <QString>
#include <QCoro/QCoroTask>

#include "data/models/diagnosis_models.h"

class Box;
class KeyValueStore;

// The doctor's recently picked diagnoses, per backend type ("icd_10",
// "icd_11"), kept in the key-value box "recent_diagnosis": most recent first,
// at most 20, one per code. Shared by everyone using the installation.
class RecentDiagnosisService final {
 public:
  static constexpr char kBoxName[] = "recent_diagnosis";
  static constexpr int kMaxRecent = 20;
  static constexpr int kEnoughRecent = 10;

  explicit RecentDiagnosisService(KeyValueStore& store);

  // The one instance of the process, made on first use on the application's store.
  static RecentDiagnosisService& instance();

  // Stored picks of the type in stored order; elements that are not
  // well-formed objects are skipped.
  QList<DiagnosisSearchItem> getRecent(const QString& apiType) const;
  // Moves (or puts) the pick to the front, drops older picks of the same code
  // and anything past the 20th; completes once the box has been written.
  QCoro::Task<> saveRecent(QString apiType, DiagnosisSearchItem item);
  // At least 10 picks of the type are stored.
  bool hasEnough(const QString& apiType) const;

 private:
  Box* storage() const;

  KeyValueStore& _store;
};
