/*
 * Drives the session timeline drawer as a user would and checks what it then holds, where it lies
 * and which pixels it draws; the last tests skip the widgets and check the rows built from events.
 * Events are placed in seconds after one fixed start and go either into
 * SessionTimelineDrawer::show or into a SessionTimelineState from which TimelineEventRow::build
 * makes a row. Layout, slide, fade and deletion finish only as the event loop runs, so such
 * results are awaited with the QTRY macros before anything is measured from them. A slot ending in
 * _data fills the table from which the slot of the same name fetches its values, one run per row.
 */
#include <QAbstractButton>
#include <QApplication>
#include <QFontDatabase>
#include <QLabel>
#include <QListView>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>

#include "core/utils/json_reader.h"
#include "core/utils/responsive.h"
#include "features/sessions/screens/session_timeline_drawer.h"
#include "state/sessions/timeline_event_row.h"
#include "support/display_keys.h"

namespace {

// A fixed moment keeps results free of the clock at run time. The rows' texts are checked for the
// gaps between events, so the machine's time zone does not matter to them.
const QDateTime kStart = QDateTime(QDate(2025, 3, 7), QTime(9, 5), Qt::LocalTime);

// Builds one event atSecond seconds after kStart: 105 gives 09:06:45. Without a payload, data is
// an empty object rather than null, so an event that lacks a key still carries an object.
SessionTimelineEvent timelineEvent(const QString& type, int atSecond, ordered_json data = ordered_json::object()) {
  SessionTimelineEvent e;
  e.eventType = type;
  e.timestamp = WireTime::fromDateTime(kStart.addSecs(atSecond));
  e.data = std::move(data);
  return e;
}

// The row of the last event of the list, as the drawer would draw it.
TimelineEventRow rowOf(const QList<SessionTimelineEvent>& events) {
  // The four optional arguments stay empty, so the row follows from the events alone. There must
  // be at least one visible row for rows.last() to be valid, and a task.score of a started task
  // gets no row of its own, so such an event must not come last when its own row is wanted.
  const SessionTimelineState state(events, std::nullopt, std::nullopt, std::nullopt, std::nullopt);
  const auto rows = state.visibleRows();
  return TimelineEventRow::build(state, rows.last(), true);
}

// Keeps the texts in drawing order and drops whatever else a detail holds, so comparisons with it
// say nothing about a detail's colour.
QStringList detailTexts(const TimelineEventRow& row) {
  QStringList out;
  for (const auto& d : row.details) out << d.text;
  return out;
}

// An upload that failed with a message too long for one line of the drawer.
const QString kLongFailure = QStringLiteral(
    "Upload of eeg chunk 14 failed: request timed out after 30000 ms; retries exhausted (3 of 3); the device "
    "keeps the chunk and sends it again once the network is back");

// The errorMessage is what gives the row its "Show detail" link; without it the row has no link,
// as uploadFailureBadgeAndDetailLink shows.
SessionTimelineEvent failedUpload(int atSecond) {
  return timelineEvent("error.data_upload_failed", atSecond, {{"stream", "eeg"}, {"errorMessage", kLongFailure.toStdString()}});
}

// The panel as drawn, and where the list's viewport lies in it.
QImage panelShot(SessionTimelineDrawer* drawer, QPoint* viewportAt) {
  *viewportAt = drawer->list()->viewport()->mapTo(drawer->panel(), QPoint(0, 0));
  // Rectangles from visualRect and linkRect are relative to the list's viewport, so callers shift
  // them by viewportAt before reading this image. Widget coordinates and image pixels agree one to
  // one at a device pixel ratio of 1.
  return drawer->panel()->grab().toImage();
}

// How many pixel rows of area in image hold a pixel within tolerance of colour.
int rowsHolding(const QImage& image, const QRect& area, QRgb colour, int tolerance) {
  // Compares red, green and blue separately and ignores alpha. Both ends of area are included, and
  // area must lie inside the image. With tolerance 60, the red (220, 38, 38) also takes in
  // smoothed glyph edges with green and blue up to 98, but not the box's (254, 242, 242).
  int rows = 0;
  const QColor want = QColor::fromRgba(colour);
  for (int y = area.top(); y <= area.bottom(); ++y) {
    for (int x = area.left(); x <= area.right(); ++x) {
      const QColor c = image.pixelColor(x, y);
      if (qAbs(c.red() - want.red()) <= tolerance && qAbs(c.green() - want.green()) <= tolerance &&
          qAbs(c.blue() - want.blue()) <= tolerance) {
        ++rows;
        // One match settles the row; going on would count pixels instead of rows.
        break;
      }
    }
  }
  return rows;
}

}  // namespace

// Lets a QList of these events travel through QVariant as the "events" column of rowDetails. It
// has to stand outside the unnamed namespace and before the first use of that column.
Q_DECLARE_METATYPE(SessionTimelineEvent)

class TestSessionTimelineDrawer : public QObject {
  Q_OBJECT

 private slots:
  // The figures fit 33 % of the window held between 380 and 500: 1000 gives 330 and is raised to
  // 380, 1366 gives 450.78 as it is, and 1920 gives 633.6 and is cut to 500.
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
    // Compares with a relative tolerance, because a product such as 450.78 need not come out as
    // exactly the same double as the literal.
    QVERIFY(qFuzzyCompare(SessionTimelineDrawer::drawerWidth(window), expected));
  }

  // A click on the dimmed backdrop leaves the drawer open; "Close" closes it.
  void onlyCloseCloses() {
    QWidget window;
    window.resize(1366, 768);
    window.show();
    // The drawer deletes itself some time after closing. QPointer turns null at that moment, so
    // the test can ask whether it still exists without touching freed memory.
    QPointer<SessionTimelineDrawer> drawer =
        SessionTimelineDrawer::show(&window, {timelineEvent("task.started", 1)}, std::nullopt, std::nullopt, std::nullopt, std::nullopt);
    QSignalSpy closed(drawer.data(), &SessionTimelineDrawer::closed);
    // At 1366 wide the panel takes about 451 pixels on the right and so starts near x 915 once it
    // is in place. The first click, at x 100, is on the backdrop; the second, at x 50 of the panel
    // itself, checks that a press on the panel's own surface does not close it either.
    QTest::mouseClick(drawer, Qt::LeftButton, {}, QPoint(100, 300));
    QTest::mouseClick(drawer->panel(), Qt::LeftButton, {}, QPoint(50, 300));
    // Carries out any deletion already asked for. Without this, a drawer wrongly closed by the
    // clicks could still be waiting for deletion, and the pointer would look alive.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(!drawer.isNull());
    QVERIFY(drawer->isVisible());
    QCOMPARE(closed.size(), 0);
    drawer->findChild<QAbstractButton*>(QStringLiteral("timelineClose"))->click();
    // The signal comes during click(), so its count is compared at once; the deletion comes later
    // and is awaited.
    QCOMPARE(closed.size(), 1);
    QTRY_VERIFY(drawer.isNull());

    // No events is a valid input: the drawer still opens and tells the user so. The old pointer is
    // null by now, so the variable can be used again.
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
    // The middle of the top edge is clear of the rounded ends, so pixel row 0 there is the outline
    // itself.
    const auto outline = [](QWidget* chip) { return chip->grab().toImage().pixel(chip->width() / 2, 0); };
    // Gathers the colours along the chip's middle line, since the exact place of a letter's stroke
    // depends on the font. It is enough that one pixel has the full text colour, unblended by
    // smoothing. Half the height is left out at each side because that is the radius of the round
    // ends.
    const auto inks = [](QWidget* chip) {
      QSet<QRgb> colours;
      const QImage image = chip->grab().toImage();
      // Between the rounded ends, where only fill and label are.
      for (int x = image.height() / 2; x < image.width() - image.height() / 2; ++x) {
        colours.insert(image.pixel(x, image.height() / 2));
      }
      return colours;
    };
    // "All" is the selected chip when the drawer opens, so it serves as the dark sample and
    // "Tasks" as the light one.
    QCOMPARE(fill(all), QRgb(0xFF18292E));
    QVERIFY(inks(all).contains(QRgb(0xFFFFFFFF)));
    QCOMPARE(fill(tasks), QRgb(0xFFFFFFFF));
    QCOMPARE(outline(tasks), QRgb(0xFFE5E7EB));
    QVERIFY(inks(tasks).contains(QRgb(0xFFA0A0A0)));

    QTest::mouseClick(tasks, Qt::LeftButton);
    QVERIFY(tasks->isChecked());
    // Read straight after the click, before the fade has had time to end. The two waits below then
    // let it run to its final colours.
    QVERIFY2(fill(tasks) != QRgb(0xFF18292E), "the chip's look jumped instead of fading");
    QTRY_COMPARE(fill(tasks), QRgb(0xFF18292E));
    QTRY_COMPARE(fill(all), QRgb(0xFFFFFFFF));
    // Compared without waiting, so the outline must have reached its grey by the time the fill is
    // fully white.
    QCOMPARE(outline(all), QRgb(0xFFE5E7EB));
    drawer->closeDrawer();
  }

  // Of the three events only task.started passes the Tasks chip, so the model shrinks from 3 rows
  // to 1. Choosing that chip also takes the mark off "All".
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
    // The spy has to be attached before the second show(), because the first drawer emits closed
    // during that call.
    QSignalSpy closed(first.data(), &SessionTimelineDrawer::closed);
    QPointer<SessionTimelineDrawer> second = SessionTimelineDrawer::show(
        &window, {timelineEvent("device.connected", 1), timelineEvent("device.connected", 2)}, std::nullopt, std::nullopt,
        std::nullopt, std::nullopt);
    QCOMPARE(closed.size(), 1);
    QTRY_VERIFY(first.isNull());
    // A closed drawer remains a child of the window until it is deleted, so the count is right
    // only after the wait above.
    QCOMPARE(window.findChildren<SessionTimelineDrawer*>().size(), 1);
    QVERIFY(second && second->isVisible());
    // The first drawer had one event and the second has two, so the row count tells which of them
    // is left.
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
    // Both buttons are made before the window is shown, so they appear along with it. Each has a
    // spy that would record a key press reaching the page.
    auto* back = new QPushButton(QStringLiteral("Back"), &window);
    auto* chart = new QPushButton(QStringLiteral("Pre-EEG"), &window);
    // Moved down so that it does not lie over the first button at the window's origin.
    chart->move(0, 40);
    QSignalSpy backs(back, &QPushButton::clicked);
    QSignalSpy charts(chart, &QPushButton::clicked);
    window.show();
    window.activateWindow();
    // Focus and key presses need an active window; without this wait focusWidget() could be null
    // and the test would fail for the wrong reason.
    QVERIFY(QTest::qWaitForWindowActive(&window));
    // Starts with the focus on the page, so the drawer has to take it over by itself when it
    // opens.
    back->setFocus();
    SessionTimelineDrawer* drawer = SessionTimelineDrawer::show(
        &window, {timelineEvent("task.started", 1), failedUpload(2)}, std::nullopt, std::nullopt, std::nullopt, std::nullopt);
    // Right after opening, the drawer itself may hold the focus. From the first Tab on, the loop
    // is stricter and wants one of its child widgets.
    QTRY_VERIFY(drawer->isAncestorOf(QApplication::focusWidget()) || drawer == QApplication::focusWidget());
    for (int i = 0; i < tabs; ++i) {
      // The key goes to the window rather than to the drawer, so it lands wherever the focus
      // really is and a leak to the page would show.
      QVERIFY(tapKey(window.windowHandle(), backward ? Qt::Key_Backtab : Qt::Key_Tab, backward ? Qt::ShiftModifier : Qt::NoModifier));
      QVERIFY2(drawer->isAncestorOf(QApplication::focusWidget()),
               qPrintable(QApplication::focusWidget() ? QApplication::focusWidget()->objectName() : QStringLiteral("nothing")));
      // Not on Close: the drawer stays for the next press.
      if (QApplication::focusWidget()->objectName() == QLatin1String("timelineClose")) continue;
      // Both keys are pressed at every stop but Close. They may change what the drawer shows, and
      // the next Tab must still find a place inside it.
      QVERIFY(tapKey(window.windowHandle(), Qt::Key_Space));
      QVERIFY(tapKey(window.windowHandle(), Qt::Key_Return));
    }
    QCOMPARE(backs.size(), 0);
    QCOMPARE(charts.size(), 0);
    drawer->closeDrawer();
  }

  // A click on a row's link unfolds what it names; a click anywhere else on
  // the row (its time, its label, the rail, the blank beside the link) does not.
  void aLinkTogglesFromTheLinkOnly_data() {
    // Only the first row of the table expects a change; the others name spots around the link that
    // must stay without effect.
    QTest::addColumn<QString>("where");
    QTest::addColumn<bool>("unfolds");
    QTest::newRow("the link") << "link" << true;
    QTest::newRow("the time") << "time" << false;
    QTest::newRow("the label") << "label" << false;
    QTest::newRow("the rail") << "rail" << false;
    QTest::newRow("beside the link") << "beside" << false;
  }
  void aLinkTogglesFromTheLinkOnly() {
    QFETCH(QString, where);
    QFETCH(bool, unfolds);
    QWidget window;
    window.resize(1920, 1080);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    SessionTimelineDrawer* drawer =
        SessionTimelineDrawer::show(&window, {failedUpload(1)}, std::nullopt, std::nullopt, std::nullopt, std::nullopt);
    QListView* list = drawer->list();
    // The link has an empty rectangle until the list has laid out its row, and points worked out
    // from that would be meaningless.
    QTRY_VERIFY(!drawer->linkRect(0).isEmpty());
    const QRect link = drawer->linkRect(0);
    const QRect row = list->visualRect(list->model()->index(0, 0));
    // The points are derived from the link and the row, so they hold at any scale: the label, for
    // instance, is sought halfway between the row's top and the link's top.
    const QPoint at = where == QLatin1String("link")    ? link.center()
                      : where == QLatin1String("time")  ? QPoint(link.left() + 4, row.top() + 4)
                      : where == QLatin1String("label") ? QPoint(link.left() + 20, (row.top() + link.top()) / 2)
                      : where == QLatin1String("rail")  ? QPoint(row.left() + 10, link.center().y())
                                                        : QPoint(link.right() + 40, link.center().y());
    // Makes sure the point is on the row. A click that missed it would unfold nothing and let the
    // negative cases pass without proving anything.
    QVERIFY(row.contains(at));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at);
    // The set holds event indexes, and the only event has index 0.
    QCOMPARE(drawer->state().expandedErrorIndexes.contains(0), unfolds);
    drawer->closeDrawer();
  }

  // A failed upload's detail, unfolded: the whole message, wrapped over as
  // many lines as it needs in red monospace 1.4 lines apart, in its pale red box.
  void aFailedUploadsDetailShowsTheWholeMessage_data() {
    QTest::addColumn<QSize>("size");
    QTest::newRow("1920x1080") << QSize(1920, 1080);
    QTest::newRow("1366x768") << QSize(1366, 768);
  }
  void aFailedUploadsDetailShowsTheWholeMessage() {
    QFETCH(QSize, size);
    QWidget window;
    window.resize(size);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    SessionTimelineDrawer* drawer =
        SessionTimelineDrawer::show(&window, {failedUpload(1)}, std::nullopt, std::nullopt, std::nullopt, std::nullopt);
    QListView* list = drawer->list();
    QTRY_VERIFY(!drawer->linkRect(0).isEmpty());
    // The height before the click is the base from which the growth is measured.
    const int folded = list->visualRect(list->model()->index(0, 0)).height();
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, drawer->linkRect(0).center());
    QVERIFY(drawer->state().expandedErrorIndexes.contains(0));
    const Responsive r = Responsive::fromSize(size);
    QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    // The same font and size as the drawer's message are needed here, or the number of lines
    // worked out below would not match what is drawn.
    mono.setPixelSize(qRound(r.sp(11)));
    const double lineHeight = r.sp(11) * 1.4;
    // The room inside the box: the row's content less the box's padding.
    const double room = list->viewport()->width() - 28 * r.scale - 20 * r.scale;
    // Text length over room, rounded up, is the least number of lines: a length of 1000 in a room
    // of 400 gives 3. Wrapping at words may need more, so the checks below set lower bounds and
    // not exact heights.
    const int lines = int(std::ceil(QFontMetricsF(mono).horizontalAdvance(kLongFailure) / room));
    // With three lines or more, a message cut off after its first line cannot pass the height
    // check.
    QVERIFY2(lines >= 3, "the message fits on fewer lines than the test needs");
    QRect unfolded;
    // The assignment stands inside the condition so that every retry reads the rectangle afresh,
    // and unfolded keeps the last one for the lines below. The 1 allows for rounding to whole
    // pixels.
    QTRY_VERIFY((unfolded = list->visualRect(list->model()->index(0, 0))).height() >= folded + lines * lineHeight - 1);
    QTRY_VERIFY(unfolded.right() < list->viewport()->width());
    QPoint offset;
    const QImage shot = panelShot(drawer, &offset);
    // The part of the row below the link, so that the link's own ink is not counted as message
    // text.
    const QRect under = QRect(unfolded.left(), drawer->linkRect(0).bottom() + 2, unfolded.width(),
                              unfolded.bottom() - drawer->linkRect(0).bottom() - 2)
                            .translated(offset);
    // The text's own red on as many lines as it takes, and the box's pale red around it.
    const int red = rowsHolding(shot, under, 0xFFDC2626, 60);
    // The gaps between lines hold no red, so one line's height is forgiven: 4 lines of 15.4 pixels
    // need 46 red rows. The box colour shows between the letters too and has to cover all 61.
    QVERIFY2(red >= int((lines - 1) * lineHeight), qPrintable(QStringLiteral("red text on %1 rows for %2 lines").arg(red).arg(lines)));
    QVERIFY(rowsHolding(shot, under, 0xFFFEF2F2, 1) >= int(lines * lineHeight));
    drawer->closeDrawer();
  }

  // A task's unfolded scores stand in their own pale blue box under the row.
  void scoresUnfoldInABox() {
    QWidget window;
    window.resize(1366, 768);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    SessionTimelineDrawer* drawer = SessionTimelineDrawer::show(
        &window,
        {timelineEvent("task.started", 0, {{"taskId", "t"}}), timelineEvent("task.score", 1, {{"taskId", "t"}, {"score", 1}}),
         timelineEvent("task.score", 2, {{"taskId", "t"}, {"score", 2}})},
        std::nullopt, std::nullopt, std::nullopt, std::nullopt);
    QListView* list = drawer->list();
    // The row gets a link because the two scores carry the same taskId as the started task.
    QTRY_VERIFY(!drawer->linkRect(0).isEmpty());
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, drawer->linkRect(0).center());
    // Unfolded scores are remembered by task id, unlike failed uploads, which are remembered by
    // event index.
    QVERIFY(drawer->state().expandedTaskIds.contains(QStringLiteral("t")));
    QRect row;
    QTRY_VERIFY((row = list->visualRect(list->model()->index(0, 0))).bottom() > drawer->linkRect(0).bottom() + 40);
    QPoint offset;
    const QImage shot = panelShot(drawer, &offset);
    // A strip 40 pixels wide that keeps 4 pixels clear of the link and of the row's end. The wait
    // above ensures more than 40 pixels below the link, so the strip is at least 41 - 8 = 33 rows
    // high and can hold the 30 asked for.
    const QRect under =
        QRect(row.left() + 40, drawer->linkRect(0).bottom() + 4, 40, row.bottom() - drawer->linkRect(0).bottom() - 8).translated(offset);
    // Blue at 4 % over white.
    QVERIFY(rowsHolding(shot, under, qRgb(246, 249, 254), 1) >= 30);
    drawer->closeDrawer();
  }

  // Shrunk from 1920x1080 to 1366x768 with the drawer open: the rows wrap at
  // the list's new width, and the list never scrolls sideways.
  void noSidewaysScrollAfterAResize() {
    QWidget window;
    window.resize(1920, 1080);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QList<SessionTimelineEvent> events;
    // Thirty events with a long device id are enough to overflow the window's height, so the
    // vertical scroll bar takes its share of the width as well.
    for (int i = 0; i < 30; ++i) {
      events << timelineEvent("device.disconnected", i * 10,
                              {{"deviceId", "headband-0042-with-a-long-serial-number"}, {"batteryPercent", 15},
                               {"reason", "device_error"}, {"phase", "post_eeg"}});
    }
    SessionTimelineDrawer* drawer = SessionTimelineDrawer::show(&window, events, std::nullopt, std::nullopt, std::nullopt, std::nullopt);
    QListView* list = drawer->list();
    // Waits until the list is laid out at the large size; otherwise the shrinking would meet a
    // list with no old width to get rid of.
    QTRY_VERIFY(list->verticalScrollBar()->maximum() > 0);
    window.resize(1366, 768);
    // The panel goes from 500 to 451 pixels, which is 450.78 rounded.
    QTRY_COMPARE(drawer->panel()->width(), qRound(SessionTimelineDrawer::drawerWidth(1366)));
    QTRY_COMPARE(list->horizontalScrollBar()->maximum(), 0);
    QVERIFY(!list->horizontalScrollBar()->isVisible());
    for (int row = 0; row < list->model()->rowCount(); ++row) {
      // right() is the last pixel inside the rectangle, so in a viewport 400 wide it may be 399 at
      // most. Rows scrolled out of view are checked as well.
      QVERIFY(list->visualRect(list->model()->index(row, 0)).right() < list->viewport()->width());
    }
    drawer->closeDrawer();
  }

  // The frame as drawn: the header on its pale band with a line below it, the
  // summary on the same band, and text sized for the window it opens over.
  void theFrameFollowsTheWindow_data() {
    QTest::addColumn<QSize>("size");
    QTest::newRow("1920x1080") << QSize(1920, 1080);
    QTest::newRow("1366x768") << QSize(1366, 768);
  }
  void theFrameFollowsTheWindow() {
    QFETCH(QSize, size);
    QWidget window;
    window.resize(size);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    SessionTimelineDrawer* drawer =
        SessionTimelineDrawer::show(&window, {timelineEvent("task.started", 1)}, std::nullopt, std::nullopt, std::nullopt, std::nullopt);
    auto* header = drawer->findChild<QWidget*>(QStringLiteral("timelineHeader"));
    auto* band = drawer->findChild<QWidget*>(QStringLiteral("timelineSummaryBand"));
    QVERIFY(header && band);
    // As the window shows them, once the drawer has slid in.
    QTRY_COMPARE(drawer->panel()->x(), size.width() - drawer->panel()->width());
    // Grabs the whole window, so the colours are those of the drawer lying over the page. The
    // positions below hold only because the slide has ended.
    const QImage shot = window.grab().toImage();
    const QRect top(header->mapTo(&window, QPoint(0, 0)), header->size());
    const QRect summary(band->mapTo(&window, QPoint(0, 0)), band->size());
    // Three places across the header show that band and line run along it and are not just drawn
    // behind the title. Two pixels below the top edge is still above the text, and bottom() is the
    // last pixel row, where the line lies.
    for (const int x : {top.left() + top.width() / 4, top.center().x(), top.right() - 3}) {
      QCOMPARE(shot.pixel(x, top.top() + 2), QRgb(0xFFF9FAFB));
      QCOMPARE(shot.pixel(x, top.bottom()), QRgb(0xFFE5E7EB));
      QCOMPARE(shot.pixel(x, summary.top() + 2), QRgb(0xFFF9FAFB));
    }
    // Text sizes follow the window and not the much narrower panel.
    const Responsive r = Responsive::fromSize(size);
    // value(0) yields null when the header has no label, so the check below reports a failure
    // instead of the program stopping.
    const auto* title = header->findChildren<QLabel*>().value(0);
    QVERIFY(title && title->text() == QStringLiteral("Session Timeline"));
    QCOMPARE(title->font().pixelSize(), qRound(r.sp(17)));
    QCOMPARE(drawer->findChild<QLabel*>(QStringLiteral("timelineSubtitle"))->font().pixelSize(), qRound(r.sp(12)));
    QCOMPARE(drawer->findChild<QAbstractButton*>(QStringLiteral("timelineChipAll"))->font().pixelSize(), qRound(r.sp(11)));
    drawer->closeDrawer();
  }

  // Channels as the device sent them, "F7, Fp1, Fp2, F8", read from the answer's text.
  void signalQualityChannelsKeepTheirOrder() {
    // Sorted by name these channels would read F7, F8, Fp1, Fp2, so the order sent tells a parser
    // that keeps the order from one that sorts its keys.
    const auto events = SessionTimelineResponse::fromJson(JsonRead::parseOrderedObject(
                                                              R"({"data":{"timeline":[{"eventType":"device.signal_quality",)"
                                                              R"("timestamp":"2025-03-07T09:05:00Z","data":{"channels":{)"
                                                              R"("F7":{"quality":"good"},"Fp1":{"quality":"good","kohm":4.2},)"
                                                              R"("Fp2":{"quality":"poor"},"F8":{"quality":"good"}}}}]}})"))
                            .timeline;
    // A channel with a kohm value gets it after the quality, with one decimal; a channel without
    // one shows the quality alone.
    QCOMPARE(detailTexts(rowOf(events)), (QStringList{"F7 good", "Fp1 good  4.2 kΩ", "Fp2 poor", "F8 good"}));
  }

  // Each entry describes the last visible row of its events; earlier events only supply context.
  // The colour column is that of the row, not of its details.
  void rowDetails_data() {
    QTest::addColumn<QList<SessionTimelineEvent>>("events");
    QTest::addColumn<QString>("label");
    QTest::addColumn<QStringList>("details");
    QTest::addColumn<QRgb>("color");
    using Events = QList<SessionTimelineEvent>;
    // There is no dot to split at, so the type itself is the label, in grey and with no details.
    QTest::newRow("type without a dot") << Events{timelineEvent("heartbeat", 1)} << "heartbeat" << QStringList{} << QRgb(0xFF6B7280);
    QTest::newRow("battery 20 is green") << Events{timelineEvent("device.battery_low", 1, {{"batteryPercent", 20}})}
                                         << "device.battery_low" << QStringList{"20% battery"} << QRgb(0xFFD97706);
    // Counted from the disconnect at 10: 105 - 10 = 95 seconds, or 1 min 35 s. The first
    // disconnect would give 1 min 45 s.
    QTest::newRow("reconnect after the later disconnect")
        << Events{timelineEvent("device.disconnected", 0), timelineEvent("device.disconnected", 10), timelineEvent("device.reconnected", 105)}
        << "device.reconnected" << QStringList{"Reconnected after 1 min 35 s"} << QRgb(0xFF0D9488);
    QTest::newRow("device error during pre-EEG")
        << Events{timelineEvent("device.disconnected", 0, {{"reason", "device_error"}, {"phase", "pre_eeg"}})} << "device.disconnected"
        << QStringList{"Device error during Pre-EEG"} << QRgb(0xFFD97706);
    // Without a reason the row falls back to the headband having been switched off.
    QTest::newRow("no reason") << Events{timelineEvent("device.disconnected", 0)} << "device.disconnected"
                               << QStringList{"Headband switched off"} << QRgb(0xFFD97706);
    // The start is found by taskId, and 12 - 0 gives the 12 s.
    QTest::newRow("quick skip")
        << Events{timelineEvent("task.started", 0, {{"taskId", "t"}}), timelineEvent("task.skipped", 12, {{"taskId", "t"}, {"taskName", "Stroop"}})}
        << "Stroop" << QStringList{"Skipped after 12 s"} << QRgb(0xFF6B7280);
    QTest::newRow("late skip")
        << Events{timelineEvent("task.started", 0, {{"taskId", "t"}}), timelineEvent("task.skipped", 30, {{"taskId", "t"}})} << "Unknown Task"
        << QStringList{} << QRgb(0xFF6B7280);
    // One second over a minute adds the note on delayed uploads.
    QTest::newRow("drop of 61 s") << Events{timelineEvent("error.connection_drop", 0, {{"durationSeconds", 61}})} << "Network outage"
                                  << QStringList{"1 min 1 s", "Data uploads may have been delayed"} << QRgb(0xFFEA580C);
    // Exactly 60 seconds does not add the note yet, and the empty seconds part is left out of the
    // text.
    QTest::newRow("drop of 60 s") << Events{timelineEvent("error.connection_drop", 0, {{"durationSeconds", 60}})} << "Network outage"
                                  << QStringList{"1 min"} << QRgb(0xFFEA580C);
    // One poor channel is enough to turn the row orange, even beside a good one.
    QTest::newRow("signal quality, one poor")
        << Events{timelineEvent("device.signal_quality", 0, {{"channels", {{"F7", {{"quality", "good"}, {"kohm", 4.2}}}, {"F8", {{"quality", "poor"}}}}}})}
        << "EEG signal quality" << QStringList{"F7 good  4.2 kΩ", "F8 poor"} << QRgb(0xFFEA580C);
    // The worst channel decides the colour wherever it stands: the good one that follows must not
    // turn the red back.
    QTest::newRow("signal quality, a critical channel before a good one")
        << Events{timelineEvent("device.signal_quality", 0, {{"channels", {{"F7", {{"quality", "critical"}}}, {"F8", {{"quality", "good"}}}}}})}
        << "EEG signal quality" << QStringList{"F7 critical", "F8 good"} << QRgb(0xFFDC2626);
    // A channel with no quality reads unknown and does not worsen the row, which stays green.
    QTest::newRow("signal quality, all unknown")
        << Events{timelineEvent("device.signal_quality", 0, {{"channels", {{"F7", json::object()}}}})} << "EEG signal quality"
        << QStringList{"F7 unknown"} << QRgb(0xFF16A34A);
    // A null quality is treated like a missing one, while the resistance is still shown: 3 becomes
    // 3.0.
    QTest::newRow("signal quality, a null quality reads unknown")
        << Events{timelineEvent("device.signal_quality", 0, {{"channels", {{"F7", {{"quality", nullptr}, {"kohm", 3}}}}}})}
        << "EEG signal quality" << QStringList{"F7 unknown  3.0 kΩ"} << QRgb(0xFF16A34A);
    // With no channels to judge, the row keeps the plain cyan of its kind instead of green.
    QTest::newRow("signal quality, no channels") << Events{timelineEvent("device.signal_quality", 0)} << "EEG signal quality"
                                                 << QStringList{} << QRgb(0xFF0891B2);
    // Here a channel's value is a bare string, shown as it came after a colon, and it leaves the
    // row's colour alone.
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
    // The column holds a QRgb, so the colour is turned into one before the two are compared.
    QTEST(row.color.rgba(), "color");
  }

  void uploadFailureBadgeAndDetailLink() {
    TimelineEventRow row = rowOf({timelineEvent("error.data_upload_failed", 0, {{"stream", "tdcs"}})});
    // The badge is the stream's name in capitals.
    QCOMPARE(row.tag, QStringLiteral("TDCS"));
    QCOMPARE(row.link, TimelineEventRow::Link::none);
    row = rowOf({timelineEvent("error.data_upload_failed", 0, {{"stream", "eeg"}, {"errorMessage", "timeout"}})});
    QCOMPARE(row.linkText, QStringLiteral("Show detail"));
    QVERIFY(row.labelBold);
  }

  void scoresUnfoldOnBothRowsOfTheTask() {
    // Six events make three rows: started, completed and skipped. The scores are gathered under
    // their task instead of standing as rows.
    SessionTimelineState state({timelineEvent("task.started", 0, {{"taskId", "t"}}), timelineEvent("task.score", 1, {{"taskId", "t"}, {"score", 1}}),
                                timelineEvent("task.score", 2, {{"taskId", "t"}, {"score", 2}}), timelineEvent("task.score", 3, {{"taskId", "t"}, {"score", 3}}),
                                timelineEvent("task.completed", 4, {{"taskId", "t"}}), timelineEvent("task.skipped", 5, {{"taskId", "t"}})},
                               std::nullopt, std::nullopt, std::nullopt, std::nullopt);
    const auto rows = state.visibleRows();
    QCOMPARE(rows.size(), 3);
    QCOMPARE(TimelineEventRow::build(state, rows.at(0), false).linkText, QStringLiteral("Show scores (3)"));
    // The skipped row offers no scores although it carries the same taskId.
    QCOMPARE(TimelineEventRow::build(state, rows.at(2), true).link, TimelineEventRow::Link::none);
    // Sets the state directly, as a click on the link would. A row is built from the state at that
    // moment, so it has to be built again to show the change.
    state.expandedTaskIds.insert(QStringLiteral("t"));
    const TimelineEventRow completed = TimelineEventRow::build(state, rows.at(1), true);
    QCOMPARE(completed.linkText, QStringLiteral("Hide scores"));
    QCOMPARE(completed.scoreLines.size(), 3);
    QCOMPARE(completed.scoreLines.last().score, QStringLiteral("Score 3"));
    // Unfolded, the completed row leaves the rail open, even when built with the same final
    // argument that rowOf passes for the last row.
    QVERIFY(!completed.closesRail);
  }
};

// Supplies main() with the application object that the widget tests need. The .moc include after
// it is required because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(TestSessionTimelineDrawer)

#include "tst_session_timeline_drawer.moc"
