// Past protocols: which protocols and sessions show, their rows, and the report and review actions.
#include <QLabel>
#include <QTest>

#include "features/patients/screens/patient_right_panel/past_protocols_table_page.h"
#include "features/patients/screens/patient_right_panel/past_session_list.h"
#include "support/schedule_fixture.h"
#include "kit/widgets/new_app_button.h"
#include "state/clinical_report_controller.h"
#include "state/patients/past_protocols_filter.h"

using nlohmann::json;
// The duration test uses json values as a data column, which requires the type to be declared
// here.
Q_DECLARE_METATYPE(nlohmann::json)

namespace {
// Leaving out the instance stores a JSON null, as for a session that has no recorded run.
json _plan(const char* date, const char* status, json instance = nullptr) {
  return {{"date", date}, {"status", status}, {"session_instance", instance}};
}
// The report id is null at the top level and padded with blanks inside metadata, so the row can
// only show "r-9" by falling back to metadata and trimming. Of the two EEG flags only the second
// is set, which is enough for the row's `eeg`.
json _instance(const char* id, json current, json duration) {
  return {{"_id", id}, {"current", current}, {"protocol_duration", duration}, {"preEEG", false}, {"postEEG", true},
          {"observation", "Calm"}, {"session_report_id", nullptr}, {"metadata", {{"session_report_id", " r-9 "}}}};
}
// The session total is taken from the plan, so the two can't disagree. Both dates are 1 November
// 2024, earlier than the sessions planned in these tests, and that day is where the range text in
// rowsOfAProtocol starts.
PastSessionModel::Datum _protocol(const char* id, json plan) {
  return PastSessionModel::Datum::fromJson({{"_id", id}, {"total_sessions", plan.size()}, {"totalDays", 3},
                                            {"session_plan", plan}, {"sessionType", "OVRA"},
                                            {"setDate", "2024-11-01T10:00:00.000Z"},
                                            {"createdAt", "2024-11-01T10:00:00.000Z"}});
}
}  // namespace

// The formatting and row-building helpers are called directly, while lists and pages are checked
// through the object names of their child widgets. The fixture is rebuilt around each test, so a
// test may change the stored protocols or the selected patient freely.
class TestPastSessionList : public QObject {
  Q_OBJECT
  std::unique_ptr<ScheduleFixture> _f;

 private slots:
  void initTestCase() { ScheduleFixture::useZone(); }
  void init() { _f = std::make_unique<ScheduleFixture>(); }
  void cleanup() { _f.reset(); }

  // The page and the kebab menu offer only protocols with a session that can be opened.
  void onlyProtocolsWithAViewableSessionAreListed() {
    const QList<PastSessionModel::Datum> all = {
        _protocol("scheduled-only", json::array({_plan("2024-11-04T09:00:00Z", "SCHEDULED")})),
        _protocol("missed-only", json::array({_plan("2024-11-04T09:00:00Z", "MISSED")})),
        _protocol("empty", json::array()),
        _protocol("ran", json::array({_plan("2024-11-04T09:00:00Z", "missed"),
                                      _plan("2024-11-05T09:00:00Z", "partially_completed")})),
    };
    // Only "ran" passes, thanks to its partially completed session; a missed one alone doesn't
    // qualify. The lower-case statuses show that case is ignored.
    const auto kept = getFilteredPastProtocols(all);
    QCOMPARE(kept.size(), 1);
    QCOMPARE(kept.first().id, QStringLiteral("ran"));

    // Handed every protocol, the list numbers cards by position and keeps the missed-only one.
    PastSessionList list(all, 600);
    // A protocol without a card leaves a gap in the numbering: positions 1 (only scheduled) and 3
    // (empty plan) are missing, while 2 and 4 keep their numbers.
    QVERIFY(!list.findChild<QWidget*>(QStringLiteral("past_protocol_card_1")));
    QVERIFY(list.findChild<QWidget*>(QStringLiteral("past_protocol_card_2")));
    QVERIFY(!list.findChild<QWidget*>(QStringLiteral("past_protocol_card_3")));
    QVERIFY(list.findChild<QWidget*>(QStringLiteral("past_protocol_card_4")));
  }

  void rowsOfAProtocol() {
    // The plan is out of date order on purpose: 6, 4, 9 and 5 November. The rows come out as 4, 5
    // and 6 November, with the scheduled session of the 9th dropped.
    const auto protocol = _protocol(
        "p", json::array({_plan("2024-11-06T09:00:00Z", "COMPLETED", _instance("si-3", 2.0, 20)),
                          _plan("2024-11-04T09:00:00Z", "MISSED"),
                          _plan("2024-11-09T09:00:00Z", "SCHEDULED"),
                          _plan("2024-11-05T09:00:00Z", "PARTIALLY_COMPLETED", _instance("si-2", 1.5, "25 "))}));
    const QList<SessionTableRow> rows = PastSessionList::_buildPastProtocolTableRows(protocol);
    QCOMPARE(rows.size(), 3);
    QCOMPARE(rows[0].status, QStringLiteral("MISSED"));
    QCOMPARE(rows[0].current, QStringLiteral("-"));
    QCOMPARE(rows[0].duration, QStringLiteral("-"));
    QVERIFY(!rows[0].isViewable);
    // The number follows the date order, so the session of 5 November is 2 although it is the
    // fourth entry of the plan.
    QCOMPARE(rows[1].sessionNo, 2);
    QCOMPARE(rows[1].current, QStringLiteral("1.5mA"));
    // The duration was given as the text "25 ", so it is trimmed and read as a number before the
    // unit is added.
    QCOMPARE(rows[1].duration, QStringLiteral("25 min"));
    QVERIFY(rows[1].eeg);
    QVERIFY(rows[1].isViewable);
    QCOMPARE(rows[1].sessionReportId, std::optional<QString>(QStringLiteral("r-9")));
    QCOMPARE(rows[1].observation, std::optional<QString>(QStringLiteral("Calm")));
    // A whole value loses its decimals: 2.0 is shown as 2, whereas 1.5 above keeps its fraction.
    QCOMPARE(rows[2].current, QStringLiteral("2mA"));
    // The range ends at the latest entry, whatever its status.
    QCOMPARE(PastSessionList::_formatDateRange(protocol), QStringLiteral("01/11/24  -  09/11/24"));
  }

  // The JSON type matters: the number 0 means no duration and gives a dash, but the text "0" gives
  // "0 min". Only whole numbers get the unit; other text is just trimmed, and 12.5 stays bare.
  void durationTexts_data() {
    QTest::addColumn<json>("value");
    QTest::addColumn<QString>("text");
    QTest::newRow("null") << json(nullptr) << "-";
    QTest::newRow("number 0") << json(0) << "-";
    QTest::newRow("number 20") << json(20) << "20 min";
    QTest::newRow("text 0") << json("0") << "0 min";
    QTest::newRow("blank text") << json("  ") << "-";
    QTest::newRow("text not a number") << json(" 20 minutes ") << "20 minutes";
    QTest::newRow("fraction") << json(12.5) << "12.5";
  }
  void durationTexts() {
    QFETCH(json, value);
    QFETCH(QString, text);
    QCOMPARE(PastSessionList::_formatPastSessionDuration(value), text);
  }

  void reportNeedsFiveSessionsThatRan_data() {
    QTest::addColumn<QStringList>("statuses");
    QTest::addColumn<bool>("enabled");
    QTest::newRow("3 completed, 2 partial") << QStringList{"COMPLETED", "COMPLETED", "COMPLETED", "PARTIALLY_COMPLETED",
                                                           "partially_completed"}
                                            << true;
    // The plan has five entries, but the missed one doesn't count, so the total stops at four, one
    // short of the minimum.
    QTest::newRow("4 completed") << QStringList{"COMPLETED", "COMPLETED", "COMPLETED", "COMPLETED", "MISSED"} << false;
  }
  void reportNeedsFiveSessionsThatRan() {
    QFETCH(QStringList, statuses);
    QFETCH(bool, enabled);
    json plan = json::array();
    int day = 4;
    for (const QString& status : statuses) {
      const std::string at = "2024-11-" + std::to_string(day++) + "T09:00:00Z";
      plan.push_back({{"date", at}, {"status", status.toStdString()}, {"session_instance", nullptr}});
    }
    // The list holds one protocol, so its button carries the number 1.
    PastSessionList list({_protocol("proto-x", plan)}, 600);
    auto* button = list.findChild<NewAppButton*>(QStringLiteral("generate_report_1"));
    QVERIFY(button);
    QCOMPARE(button->isEnabled(), enabled);
    QCOMPARE(button->toolTip(), enabled ? QStringLiteral("Generate clinical report")
                                        : QStringLiteral("Minimum 5 completed or partially completed sessions required"));
  }

  // The valid case runs first, while a patient is open. The empty protocol id is then tried with
  // that patient still selected, and the patient is cleared only for the last case, so each error
  // has a single cause.
  void generateReportOpensTheReportPageForTheProtocol() {
    _f->open(QStringLiteral("p1"));
    finish(PastSessionList::_onGenerateReport(_protocol("proto-p1-1", json::array())));
    QCOMPARE(_f->controller().patientScreenPage(), 4);
    QCOMPARE(Registry::instance().get<ClinicalReportController>().protocolId(), QStringLiteral("proto-p1-1"));

    finish(PastSessionList::_onGenerateReport(_protocol("", json::array())));
    QCOMPARE(_f->snacks().lastText(), QStringLiteral("Error! Invalid protocol information"));
    _f->controller().setSelectedPatient(std::nullopt);
    finish(PastSessionList::_onGenerateReport(_protocol("proto-p1-1", json::array())));
    QCOMPARE(_f->snacks().lastText(), QStringLiteral("Error! Invalid patient information"));
    // The registry is shared by the whole process, so the controller is removed to keep its
    // protocol id from reaching later tests.
    Registry::instance().remove<ClinicalReportController>(true);
  }

  void aPastSessionOpensItsReview() {
    _f->open(QStringLiteral("p1"));
    PastProtocolsTablePage page(QStringLiteral("past-protocols-p1"), {});
    // The list appears only after the page has loaded, so the row's button can't be looked up
    // before this wait.
    QTRY_VERIFY(page.findChild<PastSessionList*>());
    auto* view = page.findChild<QAbstractButton*>(QStringLiteral("session_row_view_0"));
    QVERIFY(view);
    view->click();
    // The screen changes within the click itself, so no wait is needed here.
    QCOMPARE(_f->controller().patientScreenPage(), 3);
    QCOMPARE(_f->controller().pastSessionData().id, QStringLiteral("si-11"));
  }

  void withNothingThatRanThePageSaysSo() {
    // The stored past protocols are emptied before the patient is opened, so that the page finds
    // none.
    _f->hub->protocols.past[QStringLiteral("p1")] = json::array();
    _f->open(QStringLiteral("p1"));
    // The callback holds a reference to this flag, so it is declared before the page and outlives
    // it.
    bool back = false;
    PastProtocolsTablePage page(QStringLiteral("past-protocols-p1"), [&back] { back = true; });
    QTRY_VERIFY(page.findChild<QWidget*>(QStringLiteral("past_protocols_empty")));
    QVERIFY(page.findChild<QAbstractButton*>(QStringLiteral("past_protocols_back")));
    page.findChild<QAbstractButton*>(QStringLiteral("past_protocols_back"))->click();
    QVERIFY(back);
  }
};

QTEST_MAIN(TestPastSessionList)
#include "tst_past_session_list.moc"
