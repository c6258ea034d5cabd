/*
 * Pins down the label that describes how a run ended, worked out from a status and an end reason.
 * The table pairs both inputs with the expected label, and one slot runs the function over each
 * row. A known reason decides alone; otherwise the status does, and with neither the label is
 * Unknown.
 */
#include <QTest>

#include "core/utils/run_outcome.h"

class TestRunOutcome : public QObject {
  Q_OBJECT

 private slots:
  void describeRunOutcome_data() {
    QTest::addColumn<QString>("status");
    QTest::addColumn<QString>("endReason");
    QTest::addColumn<QString>("expected");
    QTest::newRow("end reason wins, trimmed and lower-cased") << "completed" << "  USER_QUIT " << "Stopped by patient";
    QTest::newRow("every end reason: lives") << "" << "lives_exhausted" << "Game over";
    QTest::newRow("timeout") << "" << "timeout" << "Timed out";
    QTest::newRow("crash") << "" << "crash" << "Device error";
    QTest::newRow("app killed") << "" << "app_killed" << "App closed";
    QTest::newRow("session expired") << "" << "session_expired" << "Session ended";
    QTest::newRow("doctor terminated") << "" << "doctor_terminated" << "Ended by clinician";
    QTest::newRow("battery") << "" << "battery_critical" << "Low battery";
    QTest::newRow("tutorial") << "" << "tutorial_quit" << "Exited tutorial";
    QTest::newRow("device lost") << "" << "device_lost" << "Device disconnected";
    QTest::newRow("completed reason") << "aborted" << "completed" << "Completed";
    // The unknown reason is dropped rather than shown, and " Aborted " matches once trimmed and
    // lower-cased.
    QTest::newRow("unknown reason falls to the status") << " Aborted " << "meteor" << "Interrupted";
    QTest::newRow("empty reason, aborted") << "aborted" << "" << "Interrupted";
    QTest::newRow("crashed") << "crashed" << "" << "Device error";
    QTest::newRow("partial") << "partial" << "" << "Partial";
    QTest::newRow("completed status") << "COMPLETED" << "" << "Completed";
    QTest::newRow("both empty") << "" << "" << "Unknown";
    QTest::newRow("blank status") << "   " << "" << "Unknown";
    QTest::newRow("other status capitalised") << "superseded" << "" << "Superseded";
    // A status without a label of its own is trimmed and given a capital; the underscore stays.
    QTest::newRow("only the first letter changes") << " in_progress " << "" << "In_progress";
  }
  void describeRunOutcome() {
    // The leading :: reaches the free function, which the slot of the same name hides inside the
    // class.
    QFETCH(QString, status);
    QFETCH(QString, endReason);
    QTEST(::describeRunOutcome(status, endReason), "expected");
  }
};

QTEST_GUILESS_MAIN(TestRunOutcome)

#include "tst_run_outcome.moc"
