#pragma once

#include <QAbstractListModel>
#include <QList>

#include "data/models/simple_patient_model.h"

class PatientController;

// The rows the patient list shows: the hub's rows that pass the course-status
// filter, in display order. A row's live status redraws that row alone; a new
// list or filter resets the model at once.
class PatientListModel final : public QAbstractListModel {
  Q_OBJECT
 public:
  enum Role {
    RecordIdRole = Qt::UserRole + 1,
    PatientIdRole,
    FirstNameRole,
    LastNameRole,
    LiveStatusRole,  // EnumPatientStatus as int
    IsNewRole,
    IsSelectedRole,
    TourTargetRole,
  };

  explicit PatientListModel(PatientController& hub, QObject* parent = nullptr);

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  QHash<int, QByteArray> roleNames() const override;

  const ShortPatientData& rowAt(int row) const { return _rows.at(row); }
  // Position of the row with this public id; -1 when it is not shown.
  int rowOfPatient(const QString& patientId) const;

 private:
  void _reload();
  void _onSelectionChanged();
  QString _selectedRecordId() const;

  PatientController& _hub;
  QList<ShortPatientData> _rows;
  // Parent of this list's live-status connections; replaced with the rows.
  QObject* _liveWatch = nullptr;
  QString _selectedId;
};
