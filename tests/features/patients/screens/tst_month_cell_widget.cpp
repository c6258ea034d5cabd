// Which cell a calendar day gets, and its status colours, with days as calendar dates.
#include <QTest>

#include "features/patients/screens/patient_right_panel/month_cell_widget.h"

using Kind = MonthCellSpec::Kind;
Q_DECLARE_METATYPE(MonthCellSpec::Kind)

namespace {
// Only the time, its original text and the status are filled in; the other fields keep their
// defaults.
PatientCalendarNewSession _at(const QString& at, const QString& status) {
  PatientCalendarNewSession s;
  s.scheduledAt = WireTime::parse(at);
  s.scheduledAtText = at;
  s.status = status;
  return s;
}
}  // namespace

// The tests call monthCellSpecFor and sessionStatusColor directly and hand them today's date, so
// neither a widget nor the clock is involved. The process time zone is the only outside state, and
// it is set before the first test.
class TestMonthCellWidget : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() {
    // In this POSIX form, -1 in the name part means one hour ahead of UTC, and M3.5.0 is the last
    // Sunday of March, 30 March in 2025. That day has only 23 hours, so dividing elapsed seconds
    // by 86400 would count 0 days between it and the 31st instead of 1.
    qputenv("TZ", "CET-1CEST,M3.5.0,M10.5.0/3");
    tzset();
  }

  // Today is 31 March 2025, the first day of summer time here; the night
  // before was an hour short.
  void cellsAroundTheDaylightSavingChange_data() {
    QTest::addColumn<QDate>("day");
    QTest::addColumn<Kind>("kind");
    QTest::addColumn<bool>("today");
    QTest::addColumn<QRgb>("first");
    QTest::newRow("yesterday scheduled, late evening: grey marker") << QDate(2025, 3, 30) << Kind::session << false
                                                                   << 0xE69E9E9Eu;
    QTest::newRow("today scheduled just after midnight") << QDate(2025, 3, 31) << Kind::session << true
                                                         << 0xFF18292Eu;
    QTest::newRow("two days before, empty: greyed") << QDate(2025, 3, 29) << Kind::greyed << false << 0u;
    QTest::newRow("tomorrow, empty") << QDate(2025, 4, 1) << Kind::empty << false << 0u;
  }
  void cellsAroundTheDaylightSavingChange() {
    QFETCH(QDate, day);
    QFETCH(Kind, kind);
    QFETCH(bool, today);
    QFETCH(QRgb, first);
    const QList<PatientCalendarNewSession> sessions = {_at(QStringLiteral("2025-03-30T23:30:00"), "SCHEDULED"),
                                                       _at(QStringLiteral("2025-03-31T00:15:00"), "SCHEDULED")};
    // The day's own month is passed as the shown month, so 1 April isn't treated as a neighbouring
    // day.
    const MonthCellSpec spec = monthCellSpecFor(day, sessions, day.month(), QDate(2025, 3, 31));
    QCOMPARE(spec.kind, kind);
    QCOMPARE(spec.isToday, today);
    if (kind == Kind::session) QCOMPARE(spec.firstColor.rgba(), first);
  }

  // Only SCHEDULED depends on the date: grey before today, dark from today on. MISSED is grey even
  // two days ahead, and an empty status keeps the dark colour even for yesterday.
  void statusColours_data() {
    QTest::addColumn<QString>("status");
    QTest::addColumn<int>("dayOffset");
    QTest::addColumn<QRgb>("colour");
    QTest::newRow("completed") << "COMPLETED" << -3 << 0xFF00BC35u;
    QTest::newRow("partial") << "PARTIALLY_COMPLETED" << 0 << 0xFFB3CDA0u;
    QTest::newRow("missed") << "MISSED" << 2 << 0xE69E9E9Eu;
    QTest::newRow("in progress, lower case") << "inprogress" << 0 << 0xE62196F3u;
    QTest::newRow("scheduled before today") << "SCHEDULED" << -1 << 0xE69E9E9Eu;
    QTest::newRow("scheduled today") << "SCHEDULED" << 0 << 0xFF18292Eu;
    QTest::newRow("empty text") << "" << -1 << 0xFF18292Eu;
  }
  void statusColours() {
    QFETCH(QString, status);
    QFETCH(int, dayOffset);
    QFETCH(QRgb, colour);
    const QDate today(2025, 3, 31);
    QCOMPARE(sessionStatusColor(status, today.addDays(dayOffset), today).rgba(), colour);
  }

  // The third session still counts in sessionCount, but only the first two in list order give
  // colours. With a single session the second colour is absent.
  void aThirdSessionGetsNoMarker() {
    const QList<PatientCalendarNewSession> sessions = {_at("2025-03-10T09:00:00Z", "COMPLETED"),
                                                       _at("2025-03-10T10:00:00Z", "MISSED"),
                                                       _at("2025-03-10T11:00:00Z", "INPROGRESS")};
    const MonthCellSpec spec = monthCellSpecFor(QDate(2025, 3, 10), sessions, 3, QDate(2025, 3, 31));
    QCOMPARE(spec.sessionCount, 3);
    QCOMPARE(spec.firstColor.rgba(), 0xFF00BC35u);
    QCOMPARE(spec.secondColor->rgba(), 0xE69E9E9Eu);
    const MonthCellSpec one = monthCellSpecFor(QDate(2025, 3, 10), {sessions[0]}, 3, QDate(2025, 3, 31));
    QVERIFY(!one.secondColor);
  }
};

QTEST_GUILESS_MAIN(TestMonthCellWidget)
#include "tst_month_cell_widget.moc"
