// The session table: grouping by day, cells, view and report controls.
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <algorithm>
#include <QTest>

#include "core/utils/design_scale.h"
#include "core/utils/session_day.h"
#include "features/patients/screens/patient_right_panel/session_protocol_table.h"
#include "features/patients/widgets/session_report_action_button.h"
#include "support/layout_checks.h"

namespace {
// Builds a row that is completed, viewable and has a session instance but no report, so a test
// overrides just the part it is about. The day is derived from the time string under the zone set
// in initTestCase, not copied from its date part.
SessionTableRow _row(const QString& at, const QString& status = QStringLiteral("COMPLETED"),
                     std::optional<QString> instance = QStringLiteral("si-1"), std::optional<QString> report = {}) {
  SessionTableRow row;
  // As the current protocol's table dates its rows.
  row.day = SessionDay::ofSchedule(WireTime::parse(at));
  row.sessionNo = 1;
  row.current = QStringLiteral("2mA");
  row.duration = QStringLiteral("20 min");
  row.status = status;
  row.isViewable = true;
  row.sessionInstanceId = instance;
  row.sessionReportId = report;
  return row;
}
}  // namespace

// The tests build the table from one braced value: the rows, the view callback, an optional fixed
// height, whether the report column is shown, and a last member left empty here. They then reach
// the drawn widgets by object name, where the trailing number is the row's index in the list
// given.
class TestSessionProtocolTable : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() {
    // A POSIX zone rule: one hour ahead of UTC, two from the last Sunday of March to the last
    // Sunday of October. In 2025 the clocks go forward on 30 March, so 2025-03-30T22:30Z is
    // already 00:30 on the 31st. tzset makes the C library read the new value.
    qputenv("TZ", "CET-1CEST,M3.5.0,M10.5.0/3");
    tzset();
    DesignScale::setWindowSize(QSizeF(1920, 1080));
  }

  void emptyRowsDrawNothing() {
    SessionProtocolTable table({});
    QVERIFY(!table.findChild<QWidget*>(QStringLiteral("session_table_header")));
    QCOMPARE(table.height(), 0);
  }

  // Only consecutive rows of one calendar day share a date cell; the view
  // buttons report positions in the rows given.
  void groupsFollowTheGivenOrder_data() {
    QTest::addColumn<QStringList>("dates");
    QTest::addColumn<QList<int>>("sizes");
    QTest::newRow("three on one day") << QStringList{"2025-03-03T09:00:00Z", "2025-03-03T11:00:00Z", "2025-03-03T16:00:00Z"}
                                      << QList<int>{3};
    // The third row has the first row's day but opens a group of its own. Collecting rows by day
    // regardless of position would give 2, 1 here.
    QTest::newRow("A, B, A") << QStringList{"2025-03-03T09:00:00Z", "2025-03-04T09:00:00Z", "2025-03-03T12:00:00Z"}
                             << QList<int>{1, 1, 1};
    // The local days of UTC instants, across the night the clocks go forward.
    QTest::newRow("local days across the change")
        << QStringList{"2025-03-29T23:30:00Z", "2025-03-30T00:30:00Z", "2025-03-30T22:30:00Z"} << QList<int>{2, 1};
    // Without a Z the times are local and both stay on 30 March. Read as UTC, 23:30 would be 01:30
    // on the 31st and split the group.
    QTest::newRow("local times of one local day") << QStringList{"2025-03-30T00:30:00", "2025-03-30T23:30:00"}
                                                  << QList<int>{2};
  }
  void groupsFollowTheGivenOrder() {
    QFETCH(QStringList, dates);
    QFETCH(QList<int>, sizes);
    QList<SessionTableRow> rows;
    for (const QString& at : dates) rows << _row(at);
    const auto groups = SessionProtocolTable::_groupRowsByDate(rows);
    QList<int> got;
    for (const auto& group : groups) got << static_cast<int>(group.size());
    QCOMPARE(got, sizes);

    QList<int> pressed;
    // The callback writes to pressed by reference, so pressed is declared before the table and
    // outlives it.
    SessionProtocolTable table({rows, [&pressed](int i) { pressed << i; }, std::nullopt, true, {}});
    QCOMPARE(table.findChildren<QWidget*>(QStringLiteral("session_date_group")).size(), sizes.size());
    // The button names count through all groups. For A, B, A the presses must report 0, 1, 2; an
    // index within the group would report 0, 0, 0.
    for (int i = 0; i < rows.size(); ++i) {
      table.findChild<QAbstractButton*>(QStringLiteral("session_row_view_") + QString::number(i))->click();
    }
    QList<int> expected;
    for (int i = 0; i < rows.size(); ++i) expected << i;
    QCOMPARE(pressed, expected);
  }

  // Two digits is a minimum width: 7 gains a zero, 0 becomes 00, and 123 keeps its three digits.
  void sessionNumbersArePadded_data() {
    QTest::addColumn<int>("number");
    QTest::addColumn<QString>("text");
    QTest::newRow("7") << 7 << "07";
    QTest::newRow("12") << 12 << "12";
    QTest::newRow("123") << 123 << "123";
    QTest::newRow("0") << 0 << "00";
  }
  void sessionNumbersArePadded() {
    QFETCH(int, number);
    QFETCH(QString, text);
    QCOMPARE(SessionProtocolTable::sessionNoText(number), text);
  }

  void statusLabelsAndColours_data() {
    QTest::addColumn<QString>("status");
    QTest::addColumn<QString>("label");
    QTest::addColumn<QRgb>("colour");
    QTest::newRow("completed, lower case") << "completed" << "Completed" << 0xFF4CAF50u;
    // Title and colour are matched separately: this spelling gets the In Progress title but the
    // fallback grey, while INPROGRESS gets the same title and its own blue.
    QTest::newRow("in_progress matches nothing") << "in_progress" << "In Progress" << 0xFF9E9E9Eu;
    QTest::newRow("in progress") << "INPROGRESS" << "In Progress" << 0xE62196F3u;
    QTest::newRow("partial") << "PARTIALLY_COMPLETED" << "Partially Completed" << 0xFFB3CDA0u;
    QTest::newRow("scheduled") << "SCHEDULED" << "Scheduled" << 0xFFFF9800u;
    QTest::newRow("missed") << "MISSED" << "Missed" << 0xFF9E9E9Eu;
    QTest::newRow("incompleted") << "INCOMPLETED" << "Incompleted" << 0xFF9E9E9Eu;
    QTest::newRow("empty") << "" << "Unknown" << 0xFF9E9E9Eu;
  }
  void statusLabelsAndColours() {
    QFETCH(QString, status);
    QFETCH(QString, label);
    QFETCH(QRgb, colour);
    QCOMPARE(SessionProtocolTable::_getStatusTitle(status), label);
    // rgba() keeps the alpha byte, which rgb() would replace with full opacity. It matters for
    // INPROGRESS, whose alpha is 0xE6, 230 of 255.
    QCOMPARE(SessionProtocolTable::_getStatusColor(status).rgba(), colour);
  }

  void reportCellsActOnlyForCompletedSessions_data() {
    QTest::addColumn<QString>("status");
    // QTest checks the type of a value against its column, so the rows below spell out
    // std::optional<QString> instead of passing a bare string.
    QTest::addColumn<std::optional<QString>>("instance");
    QTest::addColumn<std::optional<QString>>("report");
    QTest::addColumn<bool>("actionable");
    QTest::addColumn<bool>("hasReport");
    QTest::newRow("completed with report") << "COMPLETED" << std::optional<QString>("si-1")
                                           << std::optional<QString>("rep-1") << true << true;
    QTest::newRow("completed without report") << "COMPLETED" << std::optional<QString>("si-1")
                                              << std::optional<QString>() << true << false;
    // An instance id of spaces counts as no id, so a completed status alone does not make the cell
    // actionable.
    QTest::newRow("completed, blank instance") << "COMPLETED" << std::optional<QString>("  ")
                                               << std::optional<QString>() << false << false;
    // Having a report and being able to act on it are independent: the cell still knows of the
    // report although a partial session blocks the action.
    QTest::newRow("partial with report") << "PARTIALLY_COMPLETED" << std::optional<QString>("si-1")
                                         << std::optional<QString>("rep-1") << false << true;
  }
  void reportCellsActOnlyForCompletedSessions() {
    QFETCH(QString, status);
    QFETCH(std::optional<QString>, instance);
    QFETCH(std::optional<QString>, report);
    QFETCH(bool, actionable);
    QFETCH(bool, hasReport);
    SessionTableRow row = _row(QStringLiteral("2025-03-03T09:00:00Z"), status, instance, report);
    // The rule is checked on the row first and then on the drawn cell, so a failure shows which of
    // the two departs from it.
    QCOMPARE(row.canActOnReport(), actionable);
    SessionProtocolTable table({{row}, {}, std::nullopt, true, {}});
    auto* cell = table.findChild<SessionReportActionButton*>(QStringLiteral("session_row_report_0"));
    QVERIFY(cell);
    QCOMPARE(cell->isActionable(), actionable);
    QCOMPARE(cell->hasReport(), hasReport);
    if (!actionable) QCOMPARE(cell->toolTip(), QStringLiteral("Report is available once the session is completed"));
  }

  void aRowThatCannotBeViewedIgnoresPresses() {
    SessionTableRow row = _row(QStringLiteral("2025-03-03T09:00:00Z"), QStringLiteral("MISSED"));
    row.isViewable = false;
    int pressed = 0;
    SessionProtocolTable table({{row}, [&pressed](int) { ++pressed; }, std::nullopt, true, {}});
    auto* view = table.findChild<QAbstractButton*>(QStringLiteral("session_row_view_0"));
    // click() does nothing on a disabled QAbstractButton, so the callback stays silent because the
    // button is disabled.
    view->click();
    QCOMPARE(pressed, 0);
    QVERIFY(!view->isEnabled());
  }

  // The columns share the width the rows really have, in their design
  // proportions: header and rows line up, a scroll bar included, and no
  // header or status text is cut at either window size.
  void columnsShareTheTableWidth_data() {
    QTest::addColumn<QSize>("window");
    QTest::addColumn<double>("designWidth");
    QTest::addColumn<std::optional<double>>("height");
    QTest::addColumn<bool>("showReport");
    for (const QSize window : {LayoutChecks::kFullHd, LayoutChecks::kLaptop}) {
      const QString size = QStringLiteral("%1x%2").arg(window.width()).arg(window.height());
      QTest::addRow("%s panel, rows scroll", qPrintable(size))
          << window << 1100.0 << std::optional<double>(300) << true;
      QTest::addRow("%s panel, as high as the rows", qPrintable(size))
          << window << 1100.0 << std::optional<double>() << true;
      QTest::addRow("%s narrower card, no report", qPrintable(size))
          << window << 1000.0 << std::optional<double>() << false;
    }
  }
  void columnsShareTheTableWidth() {
    QFETCH(QSize, window);
    QFETCH(double, designWidth);
    QFETCH(std::optional<double>, height);
    QFETCH(bool, showReport);
    // Must come before design::w is used below, which turns the design width into pixels for the
    // current window size.
    DesignScale::setWindowSize(QSizeF(window));
    QList<SessionTableRow> rows;
    const QStringList statuses{"COMPLETED", "PARTIALLY_COMPLETED", "MISSED", "INPROGRESS"};
    for (int i = 0; i < 8; ++i) {
      // Two rows fall on each day: i = 0 and 1 give 03, i = 6 and 7 give 06. The statuses repeat
      // every four rows, so row 1 is partially completed and row 7 in progress.
      rows << _row(QStringLiteral("2025-03-%1T09:00:00Z").arg(3 + i / 2, 2, 10, QLatin1Char('0')), statuses[i % 4]);
    }
    SessionProtocolTable table({rows, {}, height, showReport, {}});
    table.resize(qRound(design::w(designWidth)), height ? qRound(*height) : table.height());
    table.show();
    QVERIFY(QTest::qWaitForWindowExposed(&table));
    LayoutChecks::settle();
    QString name = QStringLiteral("session_table ") + QString::fromLatin1(QTest::currentDataTag());
    // Turns the row's tag into a plain picture name, such as
    // session_table_1920x1080_panel,_rows_scroll without its comma.
    name.remove(QLatin1Char(','));
    LayoutChecks::grab(table, name.replace(QLatin1Char(' '), QLatin1Char('_')));
    // The viewport is the part of the scroll area left beside the scroll bar, so its width is what
    // the columns really have to share.
    QWidget* viewport = table.body()->viewport();
    QCOMPARE(table.body()->verticalScrollBar()->isVisible(), height.has_value());

    // Right edges of the header's columns, and of one row's cells with its date cell.
    const auto rightEdges = [&table](const QList<QWidget*>& cells) {
      QList<int> edges;
      for (QWidget* cell : cells) edges << LayoutChecks::rectIn(cell, &table).right();
      // The cells are gathered in child order, with the date cell put first, so the edges are
      // sorted before two sets are compared.
      std::sort(edges.begin(), edges.end());
      return edges;
    };
    QList<QWidget*> headerCells;
    auto* header = table.findChild<QWidget*>(QStringLiteral("session_table_header"));
    for (QLabel* title : header->findChildren<QLabel*>()) {
      QCOMPARE(LayoutChecks::clippedText(title, &table), QString());
      // The title's parent is the column's cell; the label itself may be narrower than its column.
      headerCells << title->parentWidget();
    }
    QCOMPARE(headerCells.size(), showReport ? 8 : 7);
    int sum = 0;
    for (QWidget* cell : headerCells) sum += cell->width();
    // An exact comparison: rounding the proportions to whole pixels must leave no gap and no
    // overrun.
    QCOMPARE(sum, viewport->width());
    // The first row opens its day group and the last is the second of its group, so both positions
    // are measured.
    for (int i : {0, 7}) {
      auto* line = table.findChild<QWidget*>(QStringLiteral("session_row_%1").arg(i));
      // The date cell belongs to the group and is shared by its rows, so it is looked up from the
      // row's parent.
      QList<QWidget*> cells{line->parentWidget()->findChild<QWidget*>(QStringLiteral("session_group_date"))};
      for (QWidget* child : line->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
        // Direct children without a layout are not column cells and would add edges the header
        // does not have.
        if (child->layout() != nullptr) cells << child;
      }
      QCOMPARE(rightEdges(cells), rightEdges(headerCells));
      auto* status = table.findChild<QLabel*>(QStringLiteral("session_row_status_%1").arg(i));
      QCOMPARE(LayoutChecks::clippedText(status, line), QString());
    }
    QCOMPARE(table.findChild<QLabel*>(QStringLiteral("session_row_status_1"))->text(),
             QStringLiteral("Partially Completed"));
    // The scale outlives this table, so the full size is put back for the tests that follow.
    DesignScale::setWindowSize(QSizeF(LayoutChecks::kFullHd));
  }

  void aFixedHeightScrollsTheBody_data() {
    QTest::addColumn<double>("height");
    QTest::addColumn<int>("body");
    // Header and border take 300 - 254 = 46 pixels. At 30 nothing is left for the body, whose
    // height stops at 0 while the table keeps the 30 it was given.
    QTest::newRow("30") << 30.0 << 0;
    QTest::newRow("300") << 300.0 << 254;  // less the header and the border
  }
  void aFixedHeightScrollsTheBody() {
    QFETCH(double, height);
    QFETCH(int, body);
    QList<SessionTableRow> rows;
    for (int i = 0; i < 12; ++i) rows << _row(QStringLiteral("2025-03-%1T09:00:00Z").arg(i + 1, 2, 10, QLatin1Char('0')));
    SessionProtocolTable table({rows, {}, height, true, {}});
    QCOMPARE(table.height(), qRound(height));
    QCOMPARE(table.body()->height(), body);
  }
};

QTEST_MAIN(TestSessionProtocolTable)
#include "tst_session_protocol_table.moc"
