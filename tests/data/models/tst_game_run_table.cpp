/*
 * Checks how one game run is flattened into CSV rows: the spelling of column names, the table of a
 * run's summary and the table of its trials. Two helpers build a fixed run and the metadata cells
 * that belong to it, and the table tests add a summary or trials and compare the result, header
 * row first. Passing true puts the metadata columns after the key columns; without the argument
 * they come first.
 */
#include <QTest>

#include "data/models/game_run_table.h"

using nlohmann::json;

namespace {
GameRunModel run() {
  GameRunModel r;
  r.runId = QStringLiteral("run-2");
  r.gameId = QStringLiteral("go-no-go");
  r.gameVersion = QStringLiteral("1.4.2");
  r.schemaVersion = 3;
  r.status = QStringLiteral("completed");
  r.patientId = QStringLiteral("p2");
  return r;
}

// Cells stand in the order of kMetadataHeader, so a change to one needs the same change in the
// other. A null instance matches a run whose sessionInstanceId was left unset, as run() leaves it.
CsvRow metadata(const QString& instance) {
  return {QStringLiteral("run-2"), QStringLiteral("p2"), instance, QStringLiteral("go-no-go"), QStringLiteral("1.4.2"),
          qint64(3), QStringLiteral("completed")};
}

const CsvRow kMetadataHeader = {QStringLiteral("run_id"),  QStringLiteral("patient_id"),   QStringLiteral("session_instance_id"),
                                QStringLiteral("game_id"), QStringLiteral("game_version"), QStringLiteral("schema_version"),
                                QStringLiteral("status")};
}  // namespace

class TestGameRunTable : public QObject {
  Q_OBJECT
 private slots:
  void snakeCase_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");
    QTest::newRow("camel") << "reactionTimeMs" << "reaction_time_ms";
    QTest::newRow("trailing capitals") << "avgRT" << "avg_rt";
    // An underscore is expected where a capital follows a lower-case letter or a digit, so avgRT
    // splits before the R, while RTMean has no such place and comes out as one word.
    QTest::newRow("leading capitals") << "RTMean" << "rtmean";
    QTest::newRow("blank") << "Hit Rate" << "hit_rate";
    QTest::newRow("blanks and hyphen") << "go - no go" << "go_no_go";
    QTest::newRow("digit before capital") << "trial2Score" << "trial2_score";
    QTest::newRow("already snake") << "mean_rt" << "mean_rt";
  }
  void snakeCase() {
    QFETCH(QString, text);
    QFETCH(QString, expected);
    QCOMPARE(GameRunTable::snakeCase(text), expected);
  }

  void summaryPutsMetadataOnTheAskedSide() {
    GameRunModel r = run();
    r.sessionInstanceId = QStringLiteral("si-7");
    r.summary = {{"hitRate", 0.75}, {"errors", {{"commission", 1}}}, {"note", nullptr}, {"passed", true}, {"trials", 12}};
    // Columns in the summary's own order; cells keep their kind: numbers,
    // booleans, JSON text for maps, "" for null.
    const CsvRow keys = {QStringLiteral("hit_rate"), QStringLiteral("errors"), QStringLiteral("note"),
                         QStringLiteral("passed"), QStringLiteral("trials")};
    const CsvRow values = {0.75, QStringLiteral("{\"commission\":1}"), QString(), true, qint64(12)};

    QCOMPARE(GameRunTable::summaryTable(r, true), CsvRows({keys + kMetadataHeader, values + metadata("si-7")}));
    QCOMPARE(GameRunTable::summaryTable(r), CsvRows({kMetadataHeader + keys, metadata("si-7") + values}));
  }

  void emptySummaryIsTheMetadataAlone() {
    QCOMPARE(GameRunTable::summaryTable(run(), true), CsvRows({kMetadataHeader, metadata(QString())}));
  }

  void trialsTableUnitesTheKeysInFirstSeenOrder() {
    GameRunModel r = run();
    // The second trial repeats trialIndex and brings missed, so missed becomes the third column,
    // after rt, and trialIndex is not added twice.
    r.trials = {ordered_json{{"trialIndex", 1}, {"rt", 420}}, ordered_json{{"trialIndex", 2}, {"missed", true}}};
    const CsvRows table = GameRunTable::trialsTable(r, true);
    // A trial without a key gives "" in its column.
    QCOMPARE(table,
             CsvRows({CsvRow({QStringLiteral("trial_index"), QStringLiteral("rt"), QStringLiteral("missed")}) + kMetadataHeader,
                      CsvRow({qint64(1), qint64(420), QString()}) + metadata(QString()),
                      CsvRow({qint64(2), QString(), true}) + metadata(QString())}));
    QCOMPARE(GameRunTable::trialsTable(r).first().first(), QVariant(QStringLiteral("run_id")));
  }

  // Unlike an empty summary, which still gives a row of metadata, a run without trials gives no
  // data row.
  void noTrialsIsTheHeaderAlone() { QCOMPARE(GameRunTable::trialsTable(run()), CsvRows({kMetadataHeader})); }
};

QTEST_MAIN(TestGameRunTable)
#include "tst_game_run_table.moc"
