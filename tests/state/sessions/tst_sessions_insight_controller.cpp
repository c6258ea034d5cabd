// The session-logs filters: date ranges, the requests each change sends, the
// newest answer winning, resets and the search.
#include <QCoro/QCoroTask>
#include <QSignalSpy>
#include <QTest>

#include "core/utils/registry.h"
#include "state/controllers.h"
#include "state/doctor_controller.h"
#include "state/sessions/sessions_insight_controller.h"
#include "support/api_fixture.h"
#include "support/session_log_rows.h"

using json = nlohmann::json;

namespace {
const QString kPath = QStringLiteral("/api/v3/doctor/sessions");

QDateTime local(int y, int m, int d, int hh = 0, int mm = 0) { return QDateTime(QDate(y, m, d), QTime(hh, mm)); }
// The end a custom period must have: its last day up to the final millisecond.
QDateTime lastMomentOf(int y, int m, int d) { return QDateTime(QDate(y, m, d), QTime(23, 59, 59, 999)); }
}  // namespace

class TestSessionsInsightController : public QObject {
  Q_OBJECT
 private:
  std::unique_ptr<ApiFixture> _f;
  // Borrowed: the registry owns the controller, so this pointer must be dropped when the
  // controller is removed.
  SessionsInsightController* _c = nullptr;
  // The 31st makes month arithmetic visible: one month back would be 31 February, which runs over
  // the 29 days of 2024 by two and becomes 2 March.
  const QDateTime _now = local(2024, 3, 31, 14, 5);

  QList<StandInBackend::Request> sent() const { return _f->backend().requestsTo("GET", kPath); }
  // Waits until the controller has nothing running.
  void settle() { QTRY_VERIFY(!_c->isLoading()); }
  // Gives an empty list both when no sessions are loaded and when the loaded list is empty. Tests
  // that need to tell these apart ask allSessions() as well.
  QStringList listedNames() const {
    QStringList names;
    if (const auto& all = doctorController().allSessions()) {
      for (const auto& s : all->data) names << s.patientName;
    }
    return names;
  }

 private slots:
  void init() {
    _f = std::make_unique<ApiFixture>();
    _f->useToken();
    // Each status answers its own list, so a test sees whose answer was applied.
    _f->backend().route("GET", kPath, [](const StandInBackend::Request& r) {
      const QString status = r.query.queryItemValue(QStringLiteral("status"));
      return StandInBackend::ok(json::array({sessionLogRow(QStringLiteral("Ann ") + status, QStringLiteral("P1"),
                                                           QStringLiteral("2024-03-20T10:00:00.000Z"), status)}));
    });
    _c = Registry::instance().put(std::make_unique<SessionsInsightController>());
    // Fixes the end of the relative periods, so the dates in the requests can be compared exactly.
    _c->setClock([this] { return _now; });
    settle();
    // Drops whatever was requested while the controller was set up, so a test counts its own
    // requests from zero.
    _f->backend().clearRequests();
  }
  void cleanup() {
    _c = nullptr;
    _f.reset();
  }

  void dateRanges_data() {
    QTest::addColumn<QDateTime>("now");
    QTest::addColumn<QString>("timeline");
    QTest::addColumn<QDateTime>("customStart");  // invalid: not set
    QTest::addColumn<QDateTime>("customEnd");
    QTest::addColumn<QDateTime>("start");
    QTest::addColumn<QDateTime>("end");
    const QDateTime none;
    const QDateTime m31 = local(2024, 3, 31, 14, 5);
    QTest::newRow("one month, 31 March of a leap year") << m31 << "ONE MONTH" << none << none << local(2024, 3, 2) << m31;
    // February 2023 has 28 days, so 31 February runs over by three and becomes 3 March. The start
    // falls back to midnight while the end keeps the time of now.
    QTest::newRow("one month, 31 March of a common year")
        << local(2023, 3, 31, 9) << "ONE MONTH" << none << none << local(2023, 3, 3) << local(2023, 3, 31, 9);
    QTest::newRow("three months") << m31 << "3 MONTHS" << none << none << local(2023, 12, 31) << m31;
    // September has 30 days, so 31 September becomes 1 October.
    QTest::newRow("six months") << m31 << "6 MONTHS" << none << none << local(2023, 10, 1) << m31;
    QTest::newRow("one year") << m31 << "1 YEAR" << none << none << local(2023, 3, 31) << m31;
    // 2023 has no 29 February; the day runs over to 1 March.
    QTest::newRow("one year from 29 February")
        << local(2024, 2, 29, 8) << "1 YEAR" << none << none << local(2023, 3, 1) << local(2024, 2, 29, 8);
    // Going back from January must also lower the year: month 0 of 2024 is December 2023.
    QTest::newRow("one month in January")
        << local(2024, 1, 15, 8) << "ONE MONTH" << none << none << local(2023, 12, 15) << local(2024, 1, 15, 8);
    QTest::newRow("all time") << m31 << "ALL TIME" << none << none << local(2020, 1, 1) << m31;
    // Both dates are used as given: they are not swapped, and the end still moves to the last
    // millisecond of its day.
    QTest::newRow("custom, both dates, end before start")
        << m31 << "CUSTOM DATE" << local(2024, 2, 10) << local(2024, 1, 5) << local(2024, 2, 10) << lastMomentOf(2024, 1, 5);
    // The end day is a whole day: a session on it belongs to the period.
    QTest::newRow("custom, one day") << m31 << "CUSTOM DATE" << local(2024, 3, 31) << local(2024, 3, 31)
                                     << local(2024, 3, 31) << lastMomentOf(2024, 3, 31);
    // With one of the two dates missing, the range is that of one month and the date that was
    // given is ignored. An unknown choice gets the same range.
    QTest::newRow("custom, start only") << m31 << "CUSTOM DATE" << local(2024, 2, 10) << none << local(2024, 3, 2) << m31;
    QTest::newRow("custom, end only") << m31 << "CUSTOM DATE" << none << local(2024, 2, 10) << local(2024, 3, 2) << m31;
    QTest::newRow("unknown choice") << m31 << "2 WEEKS" << none << none << local(2024, 3, 2) << m31;
  }
  void dateRanges() {
    QFETCH(QDateTime, now);
    QFETCH(QString, timeline);
    QFETCH(QDateTime, customStart);
    QFETCH(QDateTime, customEnd);
    // Table cells cannot leave a date out, so an invalid QDateTime stands for "not set" and is
    // turned into an empty optional here.
    const auto given = [](const QDateTime& t) { return t.isValid() ? std::optional<QDateTime>(t) : std::nullopt; };
    const DateRange range = SessionsInsightController::dateRangeFor(timeline, now, given(customStart), given(customEnd));
    QTEST(range.startDate, "start");
    QTEST(range.endDate, "end");
  }

  void requestsCarryLocalTimesWithoutZone() {
    _c->updateStatusFilter(QStringLiteral("INPROGRESS"));
    settle();
    QCOMPARE(sent().size(), 1);
    const QUrlQuery query = sent().first().query;
    QCOMPARE(query.queryItemValue(QStringLiteral("status")), QStringLiteral("INPROGRESS"));
    // Fully decoded, so the comparison does not depend on whether the colons were percent-encoded.
    // The text has milliseconds but neither "Z" nor an offset.
    QCOMPARE(query.queryItemValue(QStringLiteral("startDate"), QUrl::FullyDecoded), QStringLiteral("2024-03-02T00:00:00.000"));
    QCOMPARE(query.queryItemValue(QStringLiteral("endDate"), QUrl::FullyDecoded), QStringLiteral("2024-03-31T14:05:00.000"));
  }

  // What each change sends; a custom period asks only once both dates are known.
  void requestsPerChange() {
    // Runs one change and compares the number of requests it caused. The backend's record is
    // cleared first, so sent() afterwards holds this step's requests alone, while the fixture's
    // own log is measured by its growth. A failed check returns from the lambda and not from the
    // test, so the later steps still run.
    const auto step = [this](const std::function<void()>& change, int requests, const char* what) {
      _f->backend().clearRequests();
      const qsizetype before = _f->sent().filter(kPath).size();
      change();
      settle();
      QTRY_VERIFY(_f->settled());
      QVERIFY2(_f->sent().filter(kPath).size() - before == requests, what);
    };
    step([this] { _c->updateSearchQuery(QStringLiteral("ann")); }, 0, "search");
    step([this] { _c->updateStatusFilter(QStringLiteral("INPROGRESS")); }, 1, "status");
    step([this] { _c->updateTimelineFilter(QStringLiteral("6 MONTHS")); }, 1, "period");
    step([this] { _c->updateTimelineFilter(QStringLiteral("CUSTOM DATE")); }, 0, "custom without dates");
    // Choosing a custom period without dates empties the list at once, so sessions of the old
    // period are not shown under the new choice.
    QVERIFY(!doctorController().allSessions());
    step([this] { _c->updateCustomDateRange(local(2024, 1, 5), std::nullopt); }, 0, "start date only");
    // The status still loads the one-month range while a custom date is missing.
    step([this] { _c->updateStatusFilter(QStringLiteral("COMPLETED")); }, 1, "status in an open custom period");
    QCOMPARE(sent().first().query.queryItemValue(QStringLiteral("startDate"), QUrl::FullyDecoded),
             QStringLiteral("2024-03-02T00:00:00.000"));
    // The start date is passed in again because the call sets both dates; the 5 January asked for
    // below comes from the earlier start-only step.
    step([this] { _c->updateCustomDateRange(_c->customStartDate(), local(2024, 2, 1)); }, 1, "both dates");
    QCOMPARE(sent().first().query.queryItemValue(QStringLiteral("startDate"), QUrl::FullyDecoded),
             QStringLiteral("2024-01-05T00:00:00.000"));
    QCOMPARE(sent().first().query.queryItemValue(QStringLiteral("endDate"), QUrl::FullyDecoded),
             QStringLiteral("2024-02-01T23:59:59.999"));
    step([this] { _c->updateTimelineFilter(QStringLiteral("1 YEAR")); }, 1, "leaving the custom period");
    // Back to a custom period whose dates are still set: that range, at once.
    step([this] { _c->updateTimelineFilter(QStringLiteral("CUSTOM DATE")); }, 1, "custom with both dates kept");
    QCOMPARE(sent().first().query.queryItemValue(QStringLiteral("endDate"), QUrl::FullyDecoded),
             QStringLiteral("2024-02-01T23:59:59.999"));
    // The name carries the status that was asked for, so this shows that the status chosen several
    // steps ago survived the changes of period.
    QCOMPARE(listedNames(), QStringList{"Ann COMPLETED"});
    step([this] { _c->clearCustomDates(); }, 0, "clearing the dates");
    QVERIFY(!doctorController().allSessions());
  }

  // The first answer is held back: it arrives last and must not replace the newer list.
  void newestAnswerWins() {
    auto slow = StandInBackend::ok(json::array({sessionLogRow(QStringLiteral("Old Answer"), QStringLiteral("P9"),
                                                              QStringLiteral("2024-03-01T10:00:00.000Z"))}));
    slow.held = true;
    // Scripted for one request; later ones get the route's answer from init() again.
    _f->backend().script("GET", kPath, slow, 1);
    _c->updateStatusFilter(QStringLiteral("COMPLETED"));
    // The first request must have reached the backend before the second is sent, or the second
    // could take the held answer and the test would mix up old and new.
    QTRY_COMPARE(_f->backend().heldCount(), 1);
    _c->updateStatusFilter(QStringLiteral("INPROGRESS"));
    QTRY_COMPARE(listedNames(), QStringList{"Ann INPROGRESS"});
    QVERIFY(!_c->isLoading());
    // The held answer ends now: nothing changes.
    QCOMPARE(_f->backend().release("GET", kPath), 1);
    // Without this wait the checks below could pass before the late answer has been handled, and
    // would prove nothing.
    QTRY_VERIFY(_f->settled());
    QCOMPARE(listedNames(), QStringList{"Ann INPROGRESS"});
    QVERIFY(!_c->isLoading());
    QVERIFY(!doctorController().isAllSessionsLoading());
  }

  // An older request ending first says nothing about the newer one still running.
  void loadingFollowsTheNewestRequest() {
    // Completed answers at once; in progress, empty, once the test releases it.
    _f->backend().route("GET", kPath, [](const StandInBackend::Request& r) {
      const QString status = r.query.queryItemValue(QStringLiteral("status"));
      const bool inProgress = status == QLatin1String("INPROGRESS");
      auto answer = StandInBackend::ok(
          inProgress ? json::array()
                     : json::array({sessionLogRow(QStringLiteral("Ann ") + status, QStringLiteral("P1"),
                                                  QStringLiteral("2024-03-20T10:00:00.000Z"), status)}));
      answer.held = inProgress;
      return answer;
    });
    // Starts with no list, so an outdated answer that was wrongly applied would show up in the
    // check further down.
    doctorController().setAllSessions(std::nullopt);
    // Setting up the controller may already have added to this log, so the test looks for growth
    // by one and not for a fixed number.
    const qsizetype handled = _f->handled().filter(kPath).size();
    // There is no settle() between the two changes: both requests have to be under way together.
    _c->updateStatusFilter(QStringLiteral("COMPLETED"));
    _c->updateStatusFilter(QStringLiteral("INPROGRESS"));
    // The older request has ended; its answer is outdated and the newer one still runs.
    QTRY_COMPARE(_f->handled().filter(kPath).size(), handled + 1);
    QTRY_COMPARE(_f->backend().heldCount(), 1);
    QVERIFY(_c->isLoading());
    QVERIFY(doctorController().isAllSessionsLoading());
    QVERIFY(!doctorController().allSessions());
    QCOMPARE(_f->backend().release("GET", kPath), 1);
    QTRY_VERIFY(!_c->isLoading());
    // The newest answer is an empty array. The list must now exist and be empty, which differs
    // from the missing list before the release, and listedNames() alone could not show that.
    QVERIFY(doctorController().allSessions());
    QCOMPARE(listedNames(), QStringList());
  }

  void aFailedRequestKeepsTheListAndEndsLoading() {
    _c->updateStatusFilter(QStringLiteral("COMPLETED"));
    settle();
    // Fails the next request alone. The list loaded before it has to stay, and settle() returning
    // shows that loading ends on a failure too.
    _f->backend().script("GET", kPath, StandInBackend::failure(500, "Server down"), 1);
    _c->updateStatusFilter(QStringLiteral("INPROGRESS"));
    settle();
    QCOMPARE(listedNames(), QStringList{"Ann COMPLETED"});
    QVERIFY(_f->snacks.lastText().contains(QStringLiteral("Server down")));
  }

  void resetRestoresTheDefaultsAndEmptiesAtOnce() {
    _c->updateStatusFilter(QStringLiteral("INPROGRESS"));
    _c->updateTimelineFilter(QStringLiteral("CUSTOM DATE"));
    _c->updateCustomDateRange(local(2024, 1, 1), local(2024, 2, 1));
    _c->updateSearchQuery(QStringLiteral("ann"));
    settle();
    QVERIFY(doctorController().allSessions());
    _f->backend().clearRequests();
    _c->resetToDefaultState();
    // Checked before any waiting: the list must go at once and not when the new answer arrives.
    // The reload that follows is the single request counted below.
    QVERIFY(!doctorController().allSessions());
    QCOMPARE(_c->statusFilter(), QStringLiteral("COMPLETED"));
    QCOMPARE(_c->timelineFilter(), QStringLiteral("ONE MONTH"));
    QVERIFY(!_c->customStartDate() && !_c->customEndDate());
    QCOMPARE(_c->searchQuery(), QString());
    QVERIFY(!_c->isSearching());
    settle();
    QCOMPARE(sent().size(), 1);
    QCOMPARE(listedNames(), QStringList{"Ann COMPLETED"});
  }

  void closingClearsDatesAndSearch() {
    _c->updateCustomDateRange(local(2024, 1, 1), local(2024, 2, 1));
    _c->updateSearchQuery(QStringLiteral("x"));
    settle();
    // Removing the controller has to empty the shared list, which lives in the doctor controller
    // and would otherwise outlast it. The pointer is cleared right after, as it no longer refers
    // to a registered controller.
    QVERIFY(Registry::instance().remove<SessionsInsightController>(true));
    _c = nullptr;
    QVERIFY(!doctorController().allSessions());
    _c = Registry::instance().put(std::make_unique<SessionsInsightController>());
    settle();
  }

  void search_data() {
    QTest::addColumn<QString>("query");
    QTest::addColumn<QStringList>("found");
    QTest::addColumn<bool>("hasResults");
    QTest::newRow("empty") << "" << QStringList{"Ann Lee", "BOB STONE", "Cy Park"} << true;
    QTest::newRow("name, any case") << "bob" << QStringList{"BOB STONE"} << true;
    QTest::newRow("id") << "p-3" << QStringList{"Cy Park"} << true;
    QTest::newRow("trimmed") << "  ann " << QStringList{"Ann Lee"} << true;
    // Trimming leaves nothing to look for, so all sessions match. The test still expects
    // isSearching() to be true, since that depends on the text as typed.
    QTest::newRow("spaces only") << "   " << QStringList{"Ann Lee", "BOB STONE", "Cy Park"} << true;
    QTest::newRow("no match") << "zed" << QStringList() << false;
  }
  void search() {
    QFETCH(QString, query);
    DoctorAllSessions list;
    list.data = {sessionLogDatum(QStringLiteral("Ann Lee"), QStringLiteral("P-1"), QStringLiteral("2024-03-01T10:00:00Z")),
                 sessionLogDatum(QStringLiteral("BOB STONE"), QStringLiteral("P-2"), QStringLiteral("2024-03-01T10:00:00Z")),
                 sessionLogDatum(QStringLiteral("Cy Park"), QStringLiteral("P-3"), QStringLiteral("2024-03-01T10:00:00Z"))};
    // Puts the list in place directly, without a request, so the names to search are known
    // exactly.
    doctorController().setAllSessions(list);
    _f->backend().clearRequests();
    _c->updateSearchQuery(query);
    QCOMPARE(_c->isSearching(), !query.isEmpty());
    QStringList names;
    for (const auto& s : _c->getFilteredSessions()) names << s.patientName;
    QTEST(names, "found");
    QTEST(_c->hasSearchResults(), "hasResults");
    // Searching filters the loaded list and must not ask the backend.
    QVERIFY(sent().isEmpty());
  }
};

QTEST_MAIN(TestSessionsInsightController)
#include "tst_sessions_insight_controller.moc"
