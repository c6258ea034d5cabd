/*
 * Flattens one run into header-first rows of cells. Each table builds its own header and value
 * rows, then passes both through the same join with the same metadataLast, which keeps every value
 * under its heading. Nested JSON ends up as JSON text in a single cell. No state is kept between
 * calls.
 */
#include "data/models/game_run_table.h"

#include <QRegularExpression>

namespace {
// Cells meet their headings by position alone, so this order must match the values in
// _metadataValues.
const QStringList kMetadataColumns = {
    QStringLiteral("run_id"),  QStringLiteral("patient_id"),   QStringLiteral("session_instance_id"),
    QStringLiteral("game_id"), QStringLiteral("game_version"), QStringLiteral("schema_version"),
    QStringLiteral("status"),
};

CsvRow _texts(const QStringList& texts) {
  CsvRow row;
  row.reserve(texts.size());
  for (const QString& text : texts) row << text;
  return row;
}

// Metadata on the side the caller asked for.
CsvRow _joined(const CsvRow& own, const CsvRow& metadata, bool metadataLast) {
  return metadataLast ? own + metadata : metadata + own;
}
}  // namespace

QString GameRunTable::snakeCase(const QString& text) {
  // A break falls where a lower-case letter or digit meets a capital: reactionTimeMs becomes
  // reaction_Time_Ms, while RTMean has no such spot.
  static const QRegularExpression wordBreak(QStringLiteral("([a-z0-9])([A-Z])"));
  static const QRegularExpression separators(QStringLiteral("[\\s-]+"));
  QString out = text;
  out.replace(wordBreak, QStringLiteral("\\1_\\2"));
  out.replace(separators, QStringLiteral("_"));
  // Lowering comes last because wordBreak finds the words by their capitals.
  return out.toLower();
}

CsvRow GameRunTable::_metadataValues(const GameRunModel& run) {
  return {run.runId,      run.patientId,        run.sessionInstanceId.value_or(QString()),
          run.gameId,     run.gameVersion,      run.schemaVersion,
          run.status};
}

CsvCell GameRunTable::_cell(const ordered_json& value) {
  // Null gives the same empty text that trialsTable uses for a missing key.
  if (value.is_null()) return QString();
  if (value.is_object() || value.is_array()) return QString::fromStdString(value.dump());
  if (value.is_string()) return QString::fromStdString(value.get<std::string>());
  if (value.is_boolean()) return value.get<bool>();
  if (value.is_number_integer()) return static_cast<qint64>(value.get<std::int64_t>());
  if (value.is_number_unsigned()) {
    const auto number = value.get<std::uint64_t>();
    // Past qint64 only a real holds it.
    if (number > static_cast<std::uint64_t>(std::numeric_limits<qint64>::max())) return static_cast<double>(number);
    return static_cast<qint64>(number);
  }
  return value.get<double>();
}

CsvRows GameRunTable::summaryTable(const GameRunModel& run, bool metadataLast) {
  QStringList keys;
  CsvRow values;
  // A summary that is not an object leaves the metadata columns alone in both rows.
  if (run.summary.is_object()) {
    for (auto it = run.summary.cbegin(); it != run.summary.cend(); ++it) {
      keys << snakeCase(QString::fromStdString(it.key()));
      values << _cell(it.value());
    }
  }
  return {_joined(_texts(keys), _texts(kMetadataColumns), metadataLast),
          _joined(values, _metadataValues(run), metadataLast)};
}

CsvRows GameRunTable::trialsTable(const GameRunModel& run, bool metadataLast) {
  // Keys are collected as sent; two spellings that snake-case alike stay two columns.
  std::vector<std::string> keys;
  for (const ordered_json& trial : run.trials) {
    if (!trial.is_object()) continue;
    for (auto it = trial.cbegin(); it != trial.cend(); ++it) {
      // The linear search keeps first-seen order: trials with keys a, b and then b, c give the
      // columns a, b, c.
      if (std::find(keys.cbegin(), keys.cend(), it.key()) == keys.cend()) keys.push_back(it.key());
    }
  }
  QStringList header;
  for (const std::string& key : keys) header << snakeCase(QString::fromStdString(key));

  const CsvRow metadata = _metadataValues(run);
  CsvRows table{_joined(_texts(header), _texts(kMetadataColumns), metadataLast)};
  // A trial that is not an object added no keys above but still gets a row, with empty cells
  // beside its metadata. Without trials the table is just the header.
  for (const ordered_json& trial : run.trials) {
    CsvRow row;
    for (const std::string& key : keys) {
      // The lookup needs the key as sent, not its snake-case heading.
      const bool has = trial.is_object() && trial.contains(key);
      row << (has ? _cell(trial.at(key)) : CsvCell(QString()));
    }
    table << _joined(row, metadata, metadataLast);
  }
  return table;
}
