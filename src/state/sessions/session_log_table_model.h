#pragma once

#include <QAbstractTableModel>
#include <QList>
#include <QSet>
#include <QString>
#include <utility>

#include "data/models/doctor_all_sessions_model.h"

// Sessions of one patient name, the last held first.
struct SessionLogGroup {
  QString key;  // patientName exactly as delivered
  QList<DoctorAllSessions::Datum> sessions;
};

// The session-logs table: one summary row per patient name, and, for an
// expanded name with two or more sessions, one detail row per session.
class SessionLogTableModel final : public QAbstractTableModel {
  Q_OBJECT
 public:
  enum Column { patientName = 0, patientId, sessionCount, latestStatus, duration, currentRange, eegRequired };
  static constexpr int kColumnCount = 7;
  enum Role {
    IsDetailRole = Qt::UserRole + 1,
    StatusRole,      // status text of the row's badge
    ChipRole,        // "View All" / "Hide" on a summary row of two or more sessions, else empty
    GroupKeyRole,
    IsExpandedRole,  // a summary row whose detail rows show
  };

  explicit SessionLogTableModel(QObject* parent = nullptr);

  // Groups by the exact name in order of first appearance; each group newest first.
  static QList<SessionLogGroup> groupSessionsByPatient(const QList<DoctorAllSessions::Datum>& sessions);
  // When a session was held as far as its row tells it: its completion, the workbook's
  // "Completed On Date"; none for a session under way.
  static std::optional<WireTime> heldOn(const DoctorAllSessions::Datum& session);
  // The day a session was held (SessionDay::held): the local day of its completion, else
  // (a session under way) of its record, which is made when it starts.
  static QDate heldDay(const DoctorAllSessions::Datum& session);
  // Every piece between single spaces capitalised ("aNNa  lee" -> "Anna  Lee").
  static QString formatPatientName(const QString& name);
  // Relative widths of the seven columns.
  static QList<double> columnWeights();

  void setSessions(const QList<DoctorAllSessions::Datum>& sessions);
  // View All / Hide of a group; the set outlives every reload.
  void toggleExpanded(const QString& key);
  const QSet<QString>& expandedPatients() const { return _expandedPatients; }
  void clearExpanded();

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

 private:
  struct Row {
    int group = 0;
    int session = -1;  // -1: the group's summary row
  };
  void _rebuildRows();
  QString _summaryText(const SessionLogGroup& group, int column) const;
  static QString _detailText(const DoctorAllSessions::Datum& session, int column);

  QList<SessionLogGroup> _groups;
  QList<Row> _rows;
  QSet<QString> _expandedPatients;
};
