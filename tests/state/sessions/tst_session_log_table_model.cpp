// Grouping of the session-logs table: keys, order, summary and detail rows.
#include <QTest>

#include "state/sessions/session_log_table_model.h"
#include "state/sessions/sessions_workbook.h"
#include "support/clinic_zones.h"
#include "support/session_log_rows.h"

using Model = SessionLogTableModel;
// Feeds hand-made session rows to the session-logs model and compares what a view would read from
// it. Rows go in through setSessions, which leaves one summary row for each exact patient name;
// toggleExpanded, called with that same raw name, adds or removes the detail rows under it. The
// checks then read whole columns of display text, so they pin row order as well as content. The
// dating test repeats its cases in several time zones and holds the workbook to the same day. The
// declaration here lets an optional string be a test table column.
Q_DECLARE_METATYPE(std::optional<QString>)

class TestSessionLogTableModel : public QObject {
  Q_OBJECT
 private:
  // Reads the display text of one column over the rows the model holds at that moment. Detail rows
  // count as rows, so the list grows after a group is expanded: two summaries become four entries
  // once a group of two sessions is opened.
  static QStringList column(const Model& model, int column) {
    QStringList out;
    for (int row = 0; row < model.rowCount(); ++row) out << model.index(row, column).data().toString();
    return out;
  }

 private slots:
  // Names that differ in case or in the number of spaces stay apart, so the five rows make four
  // groups. Only the second and fourth rows share a key; their group keeps the place of the
  // earlier row.
  void groupsByTheExactNameInOrderOfFirstAppearance() {
    const auto groups = Model::groupSessionsByPatient({
        sessionLogDatum(QStringLiteral("Ben Ortiz"), QStringLiteral("B1"), QStringLiteral("2024-03-02T09:00:00Z")),
        sessionLogDatum(QStringLiteral("Ava Stone"), QStringLiteral("A-old"), QStringLiteral("2024-03-01T09:00:00Z")),
        sessionLogDatum(QStringLiteral("ava stone"), QStringLiteral("A3"), QStringLiteral("2024-03-09T09:00:00Z")),
        sessionLogDatum(QStringLiteral("Ava Stone"), QStringLiteral("A-new"), QStringLiteral("2024-03-05T09:00:00Z")),
        sessionLogDatum(QStringLiteral("Ava  Stone"), QStringLiteral("A4"), QStringLiteral("2024-03-06T09:00:00Z")),
    });
    QStringList keys;
    for (const auto& g : groups) keys << g.key;
    QCOMPARE(keys, (QStringList{"Ben Ortiz", "Ava Stone", "ava stone", "Ava  Stone"}));
    QCOMPARE(groups.at(1).sessions.size(), 2);
    // Within a group the newest session goes first: A-new of 5 March comes before A-old of 1
    // March, though it was passed in later.
    QCOMPARE(groups.at(1).sessions.first().patientId, QStringLiteral("A-new"));
  }

  void summaryAndDetailRows() {
    Model model;
    model.setSessions({
        sessionLogDatum(QStringLiteral("ava STONE"), QStringLiteral("A-old"), QStringLiteral("2024-02-27T10:00:00Z"),
                        QStringLiteral("COMPLETED"), 1.5, 20, true, QStringLiteral("2024-03-01T23:30:00")),
        sessionLogDatum(QStringLiteral("Ben Ortiz"), QStringLiteral("B1"), QStringLiteral("2024-03-02T09:00:00Z"),
                        QStringLiteral("INPROGRESS"), 2.0, 15, false),
        sessionLogDatum(QStringLiteral("ava STONE"), QStringLiteral("A-new"), QStringLiteral("2024-03-05T00:15:00"),
                        QStringLiteral("INPROGRESS"), 2.0, 25, false),
    });
    QCOMPARE(model.rowCount(), 2);
    QCOMPARE(column(model, Model::patientName), (QStringList{"Ava Stone", "Ben Ortiz"}));
    // The summary takes its id and status from the latest session, so the group shows A-new and
    // INPROGRESS, not the completed A-old.
    QCOMPARE(column(model, Model::patientId), (QStringList{"A-new", "B1"}));
    QCOMPARE(column(model, Model::sessionCount), (QStringList{"2", "1"}));
    QCOMPARE(column(model, Model::latestStatus), (QStringList{"INPROGRESS", "INPROGRESS"}));
    // Durations add up over the group: 20 + 25 = 45.
    QCOMPARE(column(model, Model::duration), (QStringList{"45", "15"}));
    // A group of several sessions leaves current and EEG empty.
    QCOMPARE(column(model, Model::currentRange), (QStringList{"", "2.0"}));
    QCOMPARE(column(model, Model::eegRequired), (QStringList{"", "No"}));
    QCOMPARE(model.index(0, Model::sessionCount).data(Model::ChipRole).toString(), QStringLiteral("View All"));
    QCOMPARE(model.index(1, Model::sessionCount).data(Model::ChipRole).toString(), QString());

    // The key is the name as received, not the "Ava Stone" that the table shows.
    model.toggleExpanded(QStringLiteral("ava STONE"));
    // Two summaries plus the two sessions of the opened group.
    QCOMPARE(model.rowCount(), 4);
    QCOMPARE(model.index(0, Model::sessionCount).data(Model::ChipRole).toString(), QStringLiteral("Hide"));
    QVERIFY(model.index(0, 0).data(Model::IsExpandedRole).toBool());
    // Detail rows, newest first, dated by the day held; one under way by its record, made as it starts.
    QCOMPARE(column(model, Model::patientName),
             (QStringList{"Ava Stone", "Date: 05-03-2024", "Date: 01-03-2024", "Ben Ortiz"}));
    QCOMPARE(column(model, Model::patientId), (QStringList{"A-new", "", "", "B1"}));
    QCOMPARE(column(model, Model::sessionCount), (QStringList{"2", "1", "1", "1"}));
    QCOMPARE(column(model, Model::currentRange), (QStringList{"", "2.0", "1.5", "2.0"}));
    QCOMPARE(column(model, Model::eegRequired), (QStringList{"", "No", "Yes", "No"}));
    QVERIFY(model.index(1, 0).data(Model::IsDetailRole).toBool());

    // The expanded name stays expanded across a reload.
    model.setSessions({sessionLogDatum(QStringLiteral("ava STONE"), QStringLiteral("A1"), QStringLiteral("2024-04-01T09:00:00Z")),
                       sessionLogDatum(QStringLiteral("ava STONE"), QStringLiteral("A2"), QStringLiteral("2024-04-02T09:00:00Z"))});
    // One summary and two detail rows. Had the reload dropped the expanded state, this would be 1.
    QCOMPARE(model.rowCount(), 3);
    model.toggleExpanded(QStringLiteral("ava STONE"));
    QCOMPARE(model.rowCount(), 1);
  }

  // A row is dated by the day its session was held, as the workbook's
  // "Completed On Date" says, not by its record's creation days before; one
  // under way, which has no completion, by its record. The last held goes first.
  void rowsAreDatedByTheDayHeld_data() {
    QTest::addColumn<QByteArray>("zone");
    QTest::addColumn<QString>("createdAt");
    QTest::addColumn<std::optional<QString>>("completedOn");
    QTest::addColumn<QStringList>("dateLines");
    // The expected days are the same in every zone, which holds only while the UTC times below
    // stay on their date: 08:00Z needs an offset of at least -8:00, and 10:40Z one below +13:20.
    // Check both bounds before adding a zone or moving a time.
    for (const QByteArray& zone : ClinicZones::names()) {
      const auto row = [&zone](const char* name) -> QTestData& { return QTest::addRow("%s: %s", zone.constData(), name); };
      row("made days before") << zone << "2026-12-11T08:00:00Z" << std::optional<QString>("2026-12-14T10:40:00Z")
                              << QStringList{"Date: 14-12-2026", "Date: 13-12-2026"};
      // Without a Z the time is local, so 23:40 stays on the 15th whatever the zone.
      row("held late in local time") << zone << "2026-12-12T08:00:00" << std::optional<QString>("2026-12-15T23:40:00")
                                     << QStringList{"Date: 15-12-2026", "Date: 13-12-2026"};
      // With no completion the row takes its creation day, the 11th, and so drops below the
      // session held on the 13th.
      row("under way") << zone << "2026-12-11T08:00:00Z" << std::optional<QString>()
                       << QStringList{"Date: 13-12-2026", "Date: 11-12-2026"};
    }
  }
  void rowsAreDatedByTheDayHeld() {
    QFETCH(QByteArray, zone);
    // Must be a named object built before the sessions: it lives until the test ends, whereas an
    // unnamed temporary would be gone by the next line.
    const ClinicZones::Scope inZone(zone);
    QFETCH(QString, createdAt);
    QFETCH(std::optional<QString>, completedOn);
    QFETCH(QStringList, dateLines);
    const auto other = sessionLogDatum(QStringLiteral("Ava"), QStringLiteral("A0"), QStringLiteral("2026-12-13T08:00:00Z"),
                                       QStringLiteral("COMPLETED"), 2.0, 20, true,
                                       QStringLiteral("2026-12-13T09:00:00Z"));
    const auto session = sessionLogDatum(QStringLiteral("Ava"), QStringLiteral("A1"), createdAt,
                                         QStringLiteral("COMPLETED"), 2.0, 20, true, completedOn);
    Model model;
    model.setSessions({other, session});
    model.toggleExpanded(QStringLiteral("Ava"));
    // The first entry is the patient's summary row, so only the date lines are compared.
    QCOMPARE(column(model, Model::patientName).mid(1), dateLines);
    // The workbook says the same day.
    if (completedOn) {
      // The first ten characters of the cell are year, month and day. They are put back in the
      // table's order: 2026-12-14 becomes 14-12-2026. The first date line is this session's, since
      // its completion on the 14th or 15th is later than the other's on the 13th.
      const QString day = SessionsWorkbook::rowOf(session).at(3).left(10);
      QCOMPARE(dateLines.first(),
               QStringLiteral("Date: ") + day.mid(8, 2) + QLatin1Char('-') + day.mid(5, 2) + QLatin1Char('-') + day.left(4));
    }
  }

  // Each word gets a capital first letter and small letters after it, while spaces are kept as
  // they are, even doubled or leading.
  void formatPatientName_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("shown");
    QTest::newRow("mixed case") << "aNNa lEE" << "Anna Lee";
    QTest::newRow("two spaces stay") << "anna  lee" << "Anna  Lee";
    QTest::newRow("leading space") << " bob" << " Bob";
    QTest::newRow("empty") << "" << "";
  }
  void formatPatientName() {
    QFETCH(QString, name);
    QTEST(Model::formatPatientName(name), "shown");
  }
};

QTEST_MAIN(TestSessionLogTableModel)
#include "tst_session_log_table_model.moc"
