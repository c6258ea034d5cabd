/*
 * Turns a flat list of sessions into a two-level table: one summary row per patient name, with
 * detail rows below the names that are expanded. The sessions are first grouped, then groups and
 * expanded names are flattened into a list of rows that hold only positions in the groups. Cell
 * reads go through that list, so it has to be rebuilt inside a model reset whenever the groups or
 * the expanded names change.
 */
#include "state/sessions/session_log_table_model.h"

#include <QHash>
#include <algorithm>

#include "core/utils/session_day.h"
#include "state/sessions/sessions_workbook.h"

namespace {
// Indexed by Column, so the texts must stay in the order of that enum.
const char* const kHeaders[SessionLogTableModel::kColumnCount] = {
    "Patient Name", "Patient ID", "Session Count", "Latest Status", "Duration (min)", "Current (mA) Range",
    "EEG Required"};

QString _yesNo(bool flag) { return flag ? QStringLiteral("Yes") : QStringLiteral("No"); }
}  // namespace

SessionLogTableModel::SessionLogTableModel(QObject* parent) : QAbstractTableModel(parent) {}

QList<SessionLogGroup> SessionLogTableModel::groupSessionsByPatient(const QList<DoctorAllSessions::Datum>& sessions) {
  QList<SessionLogGroup> groups;
  // Maps a name to its position in groups. A position stays right when the list grows, which a
  // pointer to an element might not. Names A, B, A give group A with two sessions, then B with
  // one.
  QHash<QString, qsizetype> positions;
  for (const auto& session : sessions) {
    const auto found = positions.constFind(session.patientName);
    if (found == positions.constEnd()) {
      positions.insert(session.patientName, groups.size());
      groups.append(SessionLogGroup{session.patientName, {session}});
    } else {
      groups[*found].sessions.append(session);
    }
  }
  // A session that does not say when it was held (one under way) goes by its creation.
  const auto when = [](const DoctorAllSessions::Datum& s) { return heldOn(s).value_or(s.createdAt); };
  for (auto& group : groups) {
    // Later code takes first() as the newest session, so the order must be descending. Sessions of
    // equal time keep the order in which they came.
    std::stable_sort(group.sessions.begin(), group.sessions.end(),
                     [&when](const auto& a, const auto& b) { return when(a) > when(b); });
  }
  return groups;
}

std::optional<WireTime> SessionLogTableModel::heldOn(const DoctorAllSessions::Datum& session) {
  return session.completedOnDate;
}

// The two empty arguments are the start and the scheduled time, which are not used here. The
// result is dereferenced unchecked, so held must yield a day from the completion or the creation.
QDate SessionLogTableModel::heldDay(const DoctorAllSessions::Datum& session) {
  return *SessionDay::held(std::nullopt, std::nullopt, session.completedOnDate, session.createdAt);
}

QString SessionLogTableModel::formatPatientName(const QString& name) {
  // Splitting keeps empty pieces, so double blanks survive the join. The result is for display
  // only: groups are keyed by the raw name, so "anna lee" and "Anna Lee" stay two groups that look
  // alike.
  QStringList pieces = name.split(QLatin1Char(' '));
  for (QString& piece : pieces) {
    if (!piece.isEmpty()) piece = piece.left(1).toUpper() + piece.mid(1).toLower();
  }
  return pieces.join(QLatin1Char(' '));
}

QList<double> SessionLogTableModel::columnWeights() {
  // Only the ratios matter: a 1.2 column is about 1.8 times as wide as a 0.67 one.
  constexpr double large = 1.2, medium = 1.0, small = 0.67;
  return {large, small, large, medium, small, medium, small};
}

void SessionLogTableModel::setSessions(const QList<DoctorAllSessions::Datum>& sessions) {
  beginResetModel();
  // The old rows point into the old groups, so both are replaced within one reset. The expanded
  // names are left alone, and a name that is delivered again opens as before.
  _groups = groupSessionsByPatient(sessions);
  _rebuildRows();
  endResetModel();
}

void SessionLogTableModel::toggleExpanded(const QString& key) {
  beginResetModel();
  // remove() tells whether the key was there, so a failed removal means the group was closed and
  // is now opened. The key is the raw name from GroupKeyRole, not the formatted one.
  if (!_expandedPatients.remove(key)) _expandedPatients.insert(key);
  _rebuildRows();
  endResetModel();
}

void SessionLogTableModel::clearExpanded() {
  beginResetModel();
  _expandedPatients.clear();
  _rebuildRows();
  endResetModel();
}

void SessionLogTableModel::_rebuildRows() {
  _rows.clear();
  for (int g = 0; g < _groups.size(); ++g) {
    // With an expanded group of three sessions and then a group of one, the rows are {0,-1},
    // {0,0}, {0,1}, {0,2}, {1,-1}.
    _rows.append(Row{g, -1});
    const auto& group = _groups.at(g);
    // A single session gets no detail row, since its summary row already shows its values.
    if (group.sessions.size() < 2 || !_expandedPatients.contains(group.key)) continue;
    for (int s = 0; s < group.sessions.size(); ++s) _rows.append(Row{g, s});
  }
}

int SessionLogTableModel::rowCount(const QModelIndex& parent) const {
  // The table is flat: a valid parent is a cell, and cells have no children.
  return parent.isValid() ? 0 : static_cast<int>(_rows.size());
}

int SessionLogTableModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : kColumnCount; }

QVariant SessionLogTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || section < 0 || section >= kColumnCount) return {};
  if (role == Qt::TextAlignmentRole) {
    return section == patientName ? QVariant(Qt::AlignLeft | Qt::AlignVCenter) : QVariant(Qt::AlignCenter);
  }
  return role == Qt::DisplayRole ? QVariant(QString::fromLatin1(kHeaders[section])) : QVariant();
}

QString SessionLogTableModel::_summaryText(const SessionLogGroup& group, int column) const {
  // A group is created with its first session, so the list is not empty here.
  const auto& newest = group.sessions.first();
  const bool single = group.sessions.size() == 1;
  switch (column) {
    case patientName: return formatPatientName(group.key);
    case patientId: return newest.patientId;
    case sessionCount: return QString::number(group.sessions.size());
    case latestStatus: return newest.status;
    // The summary shows the total over the group: sessions of 20 and 30 give 50.
    case duration: {
      qint64 sum = 0;
      for (const auto& s : group.sessions) sum += s.tdcsDuration;
      return QString::number(sum);
    }
    // Several sessions may differ in current and EEG need, so these cells stay empty and the
    // detail rows show the values.
    case currentRange: return single ? SessionsWorkbook::decimalText(newest.current) : QString();
    case eegRequired: return single ? _yesNo(newest.eegRequired) : QString();
    default: return {};
  }
}

QString SessionLogTableModel::_detailText(const DoctorAllSessions::Datum& session, int column) {
  switch (column) {
    // Under the name column a detail row shows its day instead of repeating the patient.
    case patientName: return QStringLiteral("Date: ") + heldDay(session).toString(QStringLiteral("dd-MM-yyyy"));
    case patientId: return {};
    case sessionCount: return QStringLiteral("1");
    case latestStatus: return session.status;
    case duration: return QString::number(session.tdcsDuration);
    case currentRange: return SessionsWorkbook::decimalText(session.current);
    case eegRequired: return _yesNo(session.eegRequired);
    default: return {};
  }
}

QVariant SessionLogTableModel::data(const QModelIndex& index, int role) const {
  // This check must come before the lookup, as at() needs a position within the list.
  if (!index.isValid() || index.row() >= _rows.size()) return {};
  const Row& row = _rows.at(index.row());
  const auto& group = _groups.at(row.group);
  const bool detail = row.session >= 0;
  switch (role) {
    case Qt::DisplayRole:
      return detail ? _detailText(group.sessions.at(row.session), index.column()) : _summaryText(group, index.column());
    case Qt::ToolTipRole:
      return index.column() == patientName && !detail ? formatPatientName(group.key) : QVariant();
    case IsDetailRole: return detail;
    case StatusRole: return detail ? group.sessions.at(row.session).status : group.sessions.first().status;
    case ChipRole:
      // Detail rows and single sessions have nothing to unfold, so their chip text is empty.
      if (detail || group.sessions.size() < 2) return QString();
      return _expandedPatients.contains(group.key) ? QStringLiteral("Hide") : QStringLiteral("View All");
    case GroupKeyRole: return group.key;
    case IsExpandedRole: return !detail && _expandedPatients.contains(group.key);
    case Qt::TextAlignmentRole:
      return index.column() == patientName ? QVariant(Qt::AlignLeft | Qt::AlignVCenter) : QVariant(Qt::AlignCenter);
    default: return {};
  }
}
