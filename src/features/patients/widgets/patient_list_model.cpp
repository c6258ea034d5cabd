/*
 * Holds a copy of the hub's filtered rows and serves it to the view by role. A new list or filter
 * replaces the copy inside a model reset, while a change of selection or live status only
 * announces the rows it touches. The hub is kept by reference and must outlive the model.
 */
#include "features/patients/widgets/patient_list_model.h"

#include "core/utils/driver_keys.h"
#include "features/patients/widgets/patient_list_delegate.h"
#include "state/patients/patient_controller.h"

PatientListModel::PatientListModel(PatientController& hub, QObject* parent) : QAbstractListModel(parent), _hub(hub) {
  connect(&_hub, &PatientController::listPatientDataChanged, this, &PatientListModel::_reload);
  connect(&_hub, &PatientController::courseStatusFilterChanged, this, &PatientListModel::_reload);
  connect(&_hub, &PatientController::selectedPatientChanged, this, &PatientListModel::_onSelectionChanged);
  // Seeds the remembered selection, so the first change knows which row to unmark.
  _selectedId = _selectedRecordId();
  _reload();
}

// A flat list: a valid parent is a row, and rows have no children.
int PatientListModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : _rows.size(); }

QVariant PatientListModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() < 0 || index.row() >= _rows.size()) return {};
  const ShortPatientData& row = _rows.at(index.row());
  switch (role) {
    case Qt::DisplayRole:
      return PatientListDelegate::formattedName(row.firstName, row.lastName);
    case RecordIdRole:
      return row.id;
    case PatientIdRole:
      return row.patientId;
    case FirstNameRole:
      return row.firstName;
    case LastNameRole:
      return row.lastName;
    case LiveStatusRole:
      return static_cast<int>(row.patientStatus.value());
    case IsNewRole:
      // Exactly "new": "New" or "NEW" is some other reason.
      return row.courseStatusReason.value_or(QString()) == QLatin1String("new");
    case IsSelectedRole:
      // An empty id means no selection; the check keeps a row with an empty id from matching it.
      return !_selectedId.isEmpty() && row.id == _selectedId;
    case TourTargetRole:
      return DriverKeys::patientTile(row.patientId);
    default:
      return {};
  }
}

QHash<int, QByteArray> PatientListModel::roleNames() const {
  return {{Qt::DisplayRole, "formattedName"}, {RecordIdRole, "id"},         {PatientIdRole, "patientId"},
          {FirstNameRole, "firstName"},      {LastNameRole, "lastName"},    {LiveStatusRole, "patientStatus"},
          {IsNewRole, "isNew"},              {IsSelectedRole, "isSelected"}, {TourTargetRole, "tourTarget"}};
}

// Searches by the public id, whereas selection is compared by record id.
int PatientListModel::rowOfPatient(const QString& patientId) const {
  for (int i = 0; i < _rows.size(); ++i) {
    if (_rows.at(i).patientId == patientId) return i;
  }
  return -1;
}

void PatientListModel::_reload() {
  beginResetModel();
  // Deleting the old context object drops its connections. Their lambdas hold row numbers of the
  // old list and would otherwise announce the wrong rows.
  delete _liveWatch;
  _liveWatch = new QObject(this);
  _rows = _hub.filteredPatientData();
  for (int i = 0; i < _rows.size(); ++i) {
    // The telemetry link changes the status in place; a re-order, when one is
    // due, arrives afterwards as a new list.
    connect(_rows.at(i).patientStatus.notifier(), &RxNotifier::changed, _liveWatch, [this, i] {
      const QModelIndex at = index(i);
      emit dataChanged(at, at, {LiveStatusRole});
    });
  }
  endResetModel();
}

QString PatientListModel::_selectedRecordId() const {
  const auto& selected = _hub.selectedPatient();
  return selected ? selected->data.id : QString();
}

void PatientListModel::_onSelectionChanged() {
  const QString now = _selectedRecordId();
  if (now == _selectedId) return;
  const QString before = _selectedId;
  // Stored before the signals, because data() compares against it when the view asks again. Going
  // from "a" to "b" announces both rows; one that is filtered out is simply not found.
  _selectedId = now;
  for (int i = 0; i < _rows.size(); ++i) {
    const QString& id = _rows.at(i).id;
    if ((!before.isEmpty() && id == before) || (!now.isEmpty() && id == now)) {
      const QModelIndex at = index(i);
      emit dataChanged(at, at, {IsSelectedRole});
    }
  }
}
