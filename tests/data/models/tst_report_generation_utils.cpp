/*
 * Pins the rule for when a report may be made. A session counts when its status is COMPLETED or
 * PARTIALLY_COMPLETED, whatever the letter case, and a protocol qualifies once five of its
 * sessions count. Small builders turn lists of status texts into the two protocol forms, current
 * and past, so that one table of cases drives both functions.
 */
#include <QTest>

#include "data/models/report_generation_utils.h"

namespace {
// Sets nothing but the status, so a case can turn on no other field of the session.
QList<PatientCalendarNewSession> sessions(const QStringList& statuses) {
  QList<PatientCalendarNewSession> out;
  for (const QString& status : statuses) {
    PatientCalendarNewSession s;
    s.status = status;
    out << s;
  }
  return out;
}

// An empty list gives a protocol with an empty sessionPlan, which is how the first protocol row
// reaches the past form.
PastSessionModel::Datum pastProtocol(const QStringList& statuses) {
  PastSessionModel::Datum protocol;
  for (const QString& status : statuses) {
    AllSessionPlan plan;
    plan.status = status;
    protocol.sessionPlan << plan;
  }
  return protocol;
}
}  // namespace

class TestReportGenerationUtils : public QObject {
  Q_OBJECT
 private slots:
  void oneSession_data() {
    QTest::addColumn<QString>("status");
    QTest::addColumn<bool>("eligible");
    QTest::newRow("completed") << "COMPLETED" << true;
    QTest::newRow("partially completed") << "PARTIALLY_COMPLETED" << true;
    QTest::newRow("lower case") << "completed" << true;
    QTest::newRow("mixed case") << "Partially_Completed" << true;
    QTest::newRow("blanks around are not trimmed") << " COMPLETED " << false;
    QTest::newRow("in progress") << "INPROGRESS" << false;
    QTest::newRow("scheduled") << "SCHEDULED" << false;
    QTest::newRow("missed") << "MISSED" << false;
    QTest::newRow("empty") << "" << false;
  }
  void oneSession() {
    QFETCH(QString, status);
    QFETCH(bool, eligible);
    QCOMPARE(ReportGenerationUtils::isSessionEligibleForReport(status), eligible);
  }

  // The same lists go through both protocol forms: the rule must not differ between them.
  void protocols_data() {
    QTest::addColumn<QStringList>("statuses");
    QTest::addColumn<bool>("eligible");
    QTest::newRow("empty") << QStringList() << false;
    QTest::newRow("four completed") << QStringList{"COMPLETED", "COMPLETED", "COMPLETED", "COMPLETED"} << false;
    // Five is the threshold: four completed and one partial make 5 and pass, while the row above
    // stops at 4 and the row below has its fifth still in progress.
    QTest::newRow("four completed and one partial")
        << QStringList{"COMPLETED", "COMPLETED", "COMPLETED", "COMPLETED", "PARTIALLY_COMPLETED"} << true;
    QTest::newRow("five with one in progress")
        << QStringList{"COMPLETED", "COMPLETED", "COMPLETED", "COMPLETED", "INPROGRESS"} << false;
    // Five of these seven count, so sessions with other statuses neither add to the total nor
    // spoil it.
    QTest::newRow("five in lower case among others")
        << QStringList{"completed", "MISSED", "completed", "SCHEDULED", "completed", "completed", "Completed"}
        << true;
    QTest::newRow("six completed") << QStringList(6, QStringLiteral("COMPLETED")) << true;
    QTest::newRow("five padded with blanks") << QStringList(5, QStringLiteral("COMPLETED ")) << false;
  }
  void protocols() {
    QFETCH(QStringList, statuses);
    QFETCH(bool, eligible);
    QCOMPARE(ReportGenerationUtils::hasMinimumCompletedSessionsForCurrentProtocol(sessions(statuses)), eligible);
    QCOMPARE(ReportGenerationUtils::hasMinimumCompletedSessionsForPastProtocol(pastProtocol(statuses)), eligible);
  }
};

QTEST_GUILESS_MAIN(TestReportGenerationUtils)
#include "tst_report_generation_utils.moc"
