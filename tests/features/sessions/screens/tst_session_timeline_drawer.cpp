#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QListView>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include "core/utils/json_reader.h"
#include "features/sessions/screens/session_timeline_drawer.h"
#include "state/sessions/timeline_event_row.h"
#include "support/display_keys.h"

namespace {

const QDateTime kStart = QDateTime(QDate(2025, 3, 7), QTime(9, 5), Qt::LocalTime);

SessionTimelineEvent timelineEvent(const QString& type, int atSecond, ordered_json data = ordered_json::object()) {
  SessionTimelineEvent e;
  e.eventType = type;
  e.timestamp = WireTime::fromDateTime(kStart.addSecs(atSecond));
  e.data = std::move(data);
  return e;
}

// The row of the last event of the list, as the drawer would draw it.
TimelineEventRow rowOf(const QList<SessionTimelineEvent>& events) {
  const SessionTimelineState state(events, std::nullopt, std::nullopt, std::nullopt, std::nullopt);
  const auto rows = state.visibleRows();
  return TimelineEventRow::build(state, rows.last(), true);
}

QStringList detailTexts(const TimelineEventRow& row) {
  QStringList out;
  for (const auto& d : row.details) out << d.text;
  return out;
}

// An upload that failed with a message too long for one line of the drawer.
const QString kLongFailure = QStringLiteral(
    "Upload of eeg chunk 14 failed: request timed out after 30000 ms; retries exhausted (3 of 3); the device "
    "keeps the chunk and sends it again once the network is back");

SessionTimelineEvent failedUpload(int atSecond) {
  return timelineEvent("error.data_upload_failed", atSecond, {{"stream", "eeg"}, {"errorMessage", kLongFailure.toStdString()}});
}

}  // namespace

Q_DECLARE_METATYPE(SessionTimelineEvent)

class TestSessionTimelineDrawer : public QObject {
  Q_OBJECT

 private slots:
  void widthFollowsTheWindow_data() {
    QTest::addColumn<double>("window");
    QTest::addColumn<double>("expected");
    QTest::newRow("1000") << 1000.0 << 380.0;
    QTest::newRow("1366") << 1366.0 << 450.78;
    QTest::newRow("1920") << 1920.0 << 500.0;
  }
  void widthFollowsTheWindow() {
    QFETCH(double, window);
    QFETCH(double, expected);
    QVERIFY(qFuzzyCompare(SessionTimelineDrawer::drawerWidth(window), expected));
  }

  // A click on the dimmed backdrop leaves the drawer open; "Close" closes it.
  void onlyCloseCloses() {
    QWidget window;
    window.resize(1366, 768);
    window.show();
    QPointer<SessionTimelineDrawer> drawer =
        SessionTimelineDrawer::show(&window, {timelineEvent("task.started", 1)}, std::nullopt, std::nullopt, std::nullopt, std::nullopt);
    QSignalSpy closed(drawer.data(), &SessionTimelineDrawer::closed);
    QTest::mouseClick(drawer, Qt::LeftButton, {}, QPoint(100, 300));
    QTest::mouseClick(drawer->panel(), Qt::LeftButton, {}, QPoint(50, 300));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(!drawer.isNull());
    QVERIFY(drawer->isVisible());
    QCOMPARE(closed.size(), 0);
    drawer->findChild<QAbstractButton*>(QStringLiteral("timelineClose"))->click();
    QCOMPARE(closed.size(), 1);
    QTRY_VERIFY(drawer.isNull());

    drawer = SessionTimelineDrawer::show(&window, {}, std::nullopt, std::nullopt, std::nullopt, std::nullopt);
    QCOMPARE(drawer->findChild<QLabel*>(QStringLiteral("timelineEmpty"))->text(),
             QStringLiteral("No timeline events recorded for this session."));
    drawer->closeDrawer();
  }

  // A selected chip is dark with white text, an unselected one white with a
  // grey outline and grey text; the change fades in rather than jumping.
  void chipsShowTheirSelection() {
    QWidget window;
    window.resize(1920, 1080);
    window.show();
    SessionTimelineDrawer* drawer =
        SessionTimelineDrawer::show(&window, {timelineEvent("task.started", 1)}, std::nullopt, std::nullopt, std::nullopt, std::nullopt);
    auto* all = drawer->findChild<QAbstractButton*>(QStringLiteral("timelineChipAll"));
    auto* tasks = drawer->findChild<QAbstractButton*>(QStringLiteral("timelineChipTasks"));
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // Inside the rounded end, clear of the label; and the outline's top edge.
    const auto fill = [](QWidget* chip) { return chip->grab().toImage().pixel(5, chip->height() / 2); };
    const auto outline = [](QWidget* chip) { return chip->grab().toImage().pixel(chip->width() / 2, 0); };
    const auto inks = [](QWidget* chip) {
      QSet<QRgb> colours;
      const QImage image = chip->grab().toImage();
      // Between the rounded ends, where only fill and label are.
      for (int x = image.height() / 2; x < image.width() - image.height() / 2; ++x) {
        colours.insert(image.pixel(x, image.height() / 2));
      }
      return colours;
    };
    QCOMPARE(fill(all), QRgb(0xFF18292E));
    QVERIFY(inks(all).contains(QRgb(0xFFFFFFFF)));
    QCOMPARE(fill(tasks), QRgb(0xFFFFFFFF));
    QCOMPARE(outline(tasks), QRgb(0xFFE5E7EB));
    QVERIFY(inks(tasks).contains(QRgb(0xFFA0A0A0)));

    QTest::mouseClick(tasks, Qt::LeftButton);
    QVERIFY(tasks->isChecked());
    QVERIFY2(fill(tasks) != QRgb(0xFF18292E), "the chip's look jumped instead of fading");
    QTRY_COMPARE(fill(tasks), QRgb(0xFF18292E));
    QTRY_COMPARE(fill(all), QRgb(0xFFFFFFFF));
    QCOMPARE(outline(all), QRgb(0xFFE5E7EB));
    drawer->closeDrawer();
  }

  void chipsFilterTheList() {
    QWidget window;
    window.resize(1920, 1080);
    window.show();
    SessionTimelineDrawer* drawer = SessionTimelineDrawer::show(
        &window, {timelineEvent("task.started", 1), timelineEvent("device.connected", 2), timelineEvent("error.data_upload_failed", 3)},
        std::nullopt, std::nullopt, std::nullopt, std::nullopt);
    QCOMPARE(drawer->list()->model()->rowCount(), 3);
    QVERIFY(drawer->findChild<QLabel*>(QStringLiteral("timelineUploadBanner")));
    drawer->findChild<QAbstractButton*>(QStringLiteral("timelineChipTasks"))->click();
    QCOMPARE(drawer->list()->model()->rowCount(), 1);
    QVERIFY(drawer->findChild<QAbstractButton*>(QStringLiteral("timelineChipTasks"))->isChecked());
    QVERIFY(!drawer->findChild<QAbstractButton*>(QStringLiteral("timelineChipAll"))->isChecked());
    drawer->closeDrawer();
  }

  // A second timeline answer while one drawer is open: one drawer stands
  // over the window, and it is the newer one.
  void oneDrawerAtATime() {
    QWidget window;
    window.resize(1366, 768);
    window.show();
    QPointer<SessionTimelineDrawer> first =
        SessionTimelineDrawer::show(&window, {timelineEvent("task.started", 1)}, std::nullopt, std::nullopt, std::nullopt, std::nullopt);
    QSignalSpy closed(first.data(), &SessionTimelineDrawer::closed);
    QPointer<SessionTimelineDrawer> second = SessionTimelineDrawer::show(
        &window, {timelineEvent("device.connected", 1), timelineEvent("device.connected", 2)}, std::nullopt, std::nullopt,
        std::nullopt, std::nullopt);
    QCOMPARE(closed.size(), 1);
    QTRY_VERIFY(first.isNull());
    QCOMPARE(window.findChildren<SessionTimelineDrawer*>().size(), 1);
    QVERIFY(second && second->isVisible());
    QCOMPARE(second->list()->model()->rowCount(), 2);
    second->closeDrawer();
  }

  // The page under the drawer keeps none of the keyboard: Tab and Shift+Tab
  // go round the drawer's controls, and the Space and Enter that follow act
  // on the drawer, never on the page's buttons.
  void theKeyboardStaysInTheDrawer_data() {
    QTest::addColumn<int>("tabs");
    QTest::addColumn<bool>("backward");
    QTest::newRow("14 Tabs") << 14 << false;
    QTest::newRow("10 Shift+Tabs") << 10 << true;
  }
  void theKeyboardStaysInTheDrawer() {
    QFETCH(int, tabs);
    QFETCH(bool, backward);
    QWidget window;
    window.resize(1366, 768);
    auto* back = new QPushButton(QStringLiteral("Back"), &window);
    auto* chart = new QPushButton(QStringLiteral("Pre-EEG"), &window);
    chart->move(0, 40);
    QSignalSpy backs(back, &QPushButton::clicked);
    QSignalSpy charts(chart, &QPushButton::clicked);
    window.show();
    window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    back->setFocus();
    SessionTimelineDrawer* drawer = SessionTimelineDrawer::show(
        &window, {timelineEvent("task.started", 1), failedUpload(2)}, std::nullopt, std::nullopt, std::nullopt, std::nullopt);
    QTRY_VERIFY(drawer->isAncestorOf(QApplication::focusWidget()) || drawer == QApplication::focusWidget());
    for (int i = 0; i < tabs; ++i) {
      QVERIFY(tapKey(window.windowHandle(), backward ? Qt::Key_Backtab : Qt::Key_Tab, backward ? Qt::ShiftModifier : Qt::NoModifier));
      QVERIFY2(drawer->isAncestorOf(QApplication::focusWidget()),
               qPrintable(QApplication::focusWidget() ? QApplication::focusWidget()->objectName() : QStringLiteral("nothing")));
      // Not on Close: the drawer stays for the next press.
      if (QApplication::focusWidget()->objectName() == QLatin1String("timelineClose")) continue;
      QVERIFY(tapKey(window.windowHandle(), Qt::Key_Space));
      QVERIFY(tapKey(window.windowHandle(), Qt::Key_Return));
    }
    QCOMPARE(backs.size(), 0);
    QCOMPARE(charts.size(), 0);
    drawer->closeDrawer();
  }

  // Channels as the device sent them, "F7, Fp1, Fp2, F8", read from the answer's text.
  void signalQualityChannelsKeepTheirOrder() {
    const auto events = SessionTimelineResponse::fromJson(JsonRead::parseOrderedObject(
                                                              R"({"data":{"timeline":[{"eventType":"device.signal_quality",)"
                                                              R"("timestamp":"2025-03-07T09:05:00Z","data":{"channels":{)"
                                                              R"("F7":{"quality":"good"},"Fp1":{"quality":"good","kohm":4.2},)"
                                                              R"("Fp2":{"quality":"poor"},"F8":{"quality":"good"}}}}]}})"))
                            .timeline;
    QCOMPARE(detailTexts(rowOf(events)), (QStringList{"F7 good", "Fp1 good  4.2 kΩ", "Fp2 poor", "F8 good"}));
  }

  void rowDetails_data() {
    QTest::addColumn<QList<SessionTimelineEvent>>("events");
    QTest::addColumn<QString>("label");
    QTest::addColumn<QStringList>("details");
    QTest::addColumn<QRgb>("color");
    using Events = QList<SessionTimelineEvent>;
    QTest::newRow("type without a dot") << Events{timelineEvent("heartbeat", 1)} << "heartbeat" << QStringList{} << QRgb(0xFF6B7280);
    QTest::newRow("battery 20 is green") << Events{timelineEvent("device.battery_low", 1, {{"batteryPercent", 20}})}
                                         << "device.battery_low" << QStringList{"20% battery"} << QRgb(0xFFD97706);
    QTest::newRow("reconnect after the later disconnect")
        << Events{timelineEvent("device.disconnected", 0), timelineEvent("device.disconnected", 10), timelineEvent("device.reconnected", 105)}
        << "device.reconnected" << QStringList{"Reconnected after 1 min 35 s"} << QRgb(0xFF0D9488);
    QTest::newRow("device error during pre-EEG")
        << Events{timelineEvent("device.disconnected", 0, {{"reason", "device_error"}, {"phase", "pre_eeg"}})} << "device.disconnected"
        << QStringList{"Device error during Pre-EEG"} << QRgb(0xFFD97706);
    QTest::newRow("no reason") << Events{timelineEvent("device.disconnected", 0)} << "device.disconnected"
                               << QStringList{"Headband switched off"} << QRgb(0xFFD97706);
    QTest::newRow("quick skip")
        << Events{timelineEvent("task.started", 0, {{"taskId", "t"}}), timelineEvent("task.skipped", 12, {{"taskId", "t"}, {"taskName", "Stroop"}})}
        << "Stroop" << QStringList{"Skipped after 12 s"} << QRgb(0xFF6B7280);
    QTest::newRow("late skip")
        << Events{timelineEvent("task.started", 0, {{"taskId", "t"}}), timelineEvent("task.skipped", 30, {{"taskId", "t"}})} << "Unknown Task"
        << QStringList{} << QRgb(0xFF6B7280);
    QTest::newRow("drop of 61 s") << Events{timelineEvent("error.connection_drop", 0, {{"durationSeconds", 61}})} << "Network outage"
                                  << QStringList{"1 min 1 s", "Data uploads may have been delayed"} << QRgb(0xFFEA580C);
    QTest::newRow("drop of 60 s") << Events{timelineEvent("error.connection_drop", 0, {{"durationSeconds", 60}})} << "Network outage"
                                  << QStringList{"1 min"} << QRgb(0xFFEA580C);
    QTest::newRow("signal quality, one poor")
        << Events{timelineEvent("device.signal_quality", 0, {{"channels", {{"F7", {{"quality", "good"}, {"kohm", 4.2}}}, {"F8", {{"quality", "poor"}}}}}})}
        << "EEG signal quality" << QStringList{"F7 good  4.2 kΩ", "F8 poor"} << QRgb(0xFFEA580C);
    QTest::newRow("signal quality, a critical channel before a good one")
        << Events{timelineEvent("device.signal_quality", 0, {{"channels", {{"F7", {{"quality", "critical"}}}, {"F8", {{"quality", "good"}}}}}})}
        << "EEG signal quality" << QStringList{"F7 critical", "F8 good"} << QRgb(0xFFDC2626);
    QTest::newRow("signal quality, all unknown")
        << Events{timelineEvent("device.signal_quality", 0, {{"channels", {{"F7", json::object()}}}})} << "EEG signal quality"
        << QStringList{"F7 unknown"} << QRgb(0xFF16A34A);
    QTest::newRow("signal quality, no channels") << Events{timelineEvent("device.signal_quality", 0)} << "EEG signal quality"
                                                 << QStringList{} << QRgb(0xFF0891B2);
    QTest::newRow("eeg quality capitalised stays cyan")
        << Events{timelineEvent("eeg.signal_quality", 0, {{"channels", {{"F7", "Good"}}}})} << "signal quality" << QStringList{"F7: Good"}
        << QRgb(0xFF0891B2);
    QTest::newRow("tdcs progress") << Events{timelineEvent("tdcs.progress", 0, {{"progressPercent", 40}})} << "progress"
                                   << QStringList{"40%"} << QRgb(0xFF7C3AED);
  }
  void rowDetails() {
    QFETCH(QList<SessionTimelineEvent>, events);
    const TimelineEventRow row = rowOf(events);
    QTEST(row.label, "label");
    QTEST(detailTexts(row), "details");
    QTEST(row.color.rgba(), "color");
  }

  void uploadFailureBadgeAndDetailLink() {
    TimelineEventRow row = rowOf({timelineEvent("error.data_upload_failed", 0, {{"stream", "tdcs"}})});
    QCOMPARE(row.tag, QStringLiteral("TDCS"));
    QCOMPARE(row.link, TimelineEventRow::Link::none);
    row = rowOf({timelineEvent("error.data_upload_failed", 0, {{"stream", "eeg"}, {"errorMessage", "timeout"}})});
    QCOMPARE(row.linkText, QStringLiteral("Show detail"));
    QVERIFY(row.labelBold);
  }

  void scoresUnfoldOnBothRowsOfTheTask() {
    SessionTimelineState state({timelineEvent("task.started", 0, {{"taskId", "t"}}), timelineEvent("task.score", 1, {{"taskId", "t"}, {"score", 1}}),
                                timelineEvent("task.score", 2, {{"taskId", "t"}, {"score", 2}}), timelineEvent("task.score", 3, {{"taskId", "t"}, {"score", 3}}),
                                timelineEvent("task.completed", 4, {{"taskId", "t"}}), timelineEvent("task.skipped", 5, {{"taskId", "t"}})},
                               std::nullopt, std::nullopt, std::nullopt, std::nullopt);
    const auto rows = state.visibleRows();
    QCOMPARE(rows.size(), 3);
    QCOMPARE(TimelineEventRow::build(state, rows.at(0), false).linkText, QStringLiteral("Show scores (3)"));
    QCOMPARE(TimelineEventRow::build(state, rows.at(2), true).link, TimelineEventRow::Link::none);
    state.expandedTaskIds.insert(QStringLiteral("t"));
    const TimelineEventRow completed = TimelineEventRow::build(state, rows.at(1), true);
    QCOMPARE(completed.linkText, QStringLiteral("Hide scores"));
    QCOMPARE(completed.unfoldedLines.size(), 4);
    QVERIFY(!completed.closesRail);
  }
};

QTEST_MAIN(TestSessionTimelineDrawer)

#include "tst_session_timeline_drawer.moc"
