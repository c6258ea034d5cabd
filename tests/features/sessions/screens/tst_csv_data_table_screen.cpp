/*
 * Checks the CSV table screen and the model and export helpers behind it: file names, quoting,
 * failed writes, header detection, attempt texts, layout and switching between attempts. The
 * screen gets its folder, date, clock and folder opener through an environment object, so the
 * tests decide where files go and how much time passes. An export ends in a signal carrying the
 * written path, or an empty one on failure. Most tests read that signal and then look at the file,
 * the snack messages or the folders opened.
 */
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QStyle>
#include <QTableView>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include "core/utils/app_logger.h"
#include "core/utils/design_scale.h"
#include "features/sessions/screens/csv_data_table_screen.h"
#include "kit/widgets/app_button.h"
#include "state/sessions/csv_export.h"
#include "state/sessions/csv_table_model.h"
#include "support/full_disk.h"
#include "support/layout_checks.h"
#include "support/recorders.h"

namespace {

// Fixed, because the date is part of the exported file names.
const QDate kToday(2024, 3, 7);

GameRunModel attempt(const QString& id, const QString& status, const QString& endReason = QString()) {
  GameRunModel run;
  run.runId = id;
  run.status = status;
  run.endReason = endReason;
  run.trialCount = 24;
  return run;
}

// The status is "aborted" whichever attempt is viewed, so for r3 it disagrees with that attempt's
// own entry. The shown rows and the export rows have their columns in opposite order, which lets a
// test tell which of the two was written.
GameRunTableResult threeAttempts(const QString& viewed) {
  GameRunTableResult result;
  result.attempts = {attempt("r1", "completed"), attempt("r2", "aborted"), attempt("r3", "completed")};
  result.runId = viewed;
  result.status = QStringLiteral("aborted");
  result.rows = {{QStringLiteral("score"), QStringLiteral("run_id")}, {qint64(3), viewed}};
  result.exportRows = CsvRows{{QStringLiteral("run_id"), QStringLiteral("score")}, {viewed, qint64(3)}};
  return result;
}

QString readAll(const QString& path) {
  QFile file(path);
  // The marker keeps a file that cannot be opened from passing as an empty one. Without text mode
  // the CRLF line ends stay as they were written.
  return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QStringLiteral("<missing>");
}

}  // namespace

class TestCsvDataTableScreen : public QObject {
  Q_OBJECT

  std::unique_ptr<QTemporaryDir> _dir;
  // Folders the screen asked to open, in order. Nothing is opened for real.
  QStringList _opened;
  // The screen's clock in milliseconds. It moves only when a test adds to it, so the throttle is
  // tested without waiting.
  qint64 _nowMs = 0;

  // The lambdas for the clock and the opener hold `this`, while the folder is copied when this is
  // called. A later change of _dir does not reach an environment already made.
  CsvDataTableScreen::Environment environment(QString folder = {}) {
    CsvDataTableScreen::Environment env;
    env.downloadsFolder = [folder = folder.isEmpty() ? _dir->path() : folder] { return folder; };
    env.openFolder = [this](const QString& f) {
      _opened << f;
      return true;
    };
    env.today = [] { return kToday; };
    env.clock = [this] { return _nowMs; };
    return env;
  }

 private slots:
  // Runs before each test and each data row. Replacing the directory deletes the previous one with
  // its files, so no export meets a name left over from an earlier test.
  void init() {
    _dir = std::make_unique<QTemporaryDir>();
    _opened.clear();
    _nowMs = 0;
  }

  void sanitizeFileName_data() {
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("expected");
    QTest::newRow("unsafe characters") << "Go/No Go: Task" << "Go_No Go_ Task";
    QTest::newRow("all nine") << "a<b>c:d\"e/f\\g|h?i*j" << "a_b_c_d_e_f_g_h_i_j";
    QTest::newRow("control characters") << "a\tb\nc\x01" << "a_b_c_";
    QTest::newRow("blanks around") << "  Stroop  " << "Stroop";
    // Dots and blanks are stripped from the end in any mix, not just one kind once.
    QTest::newRow("trailing dots and blanks") << "Task. . ." << "Task";
    QTest::newRow("reserved device name") << "CON" << "_CON";
    // Windows reserves device names whatever their case and even with an extension, so the prefix
    // goes in front of the whole name.
    QTest::newRow("reserved with extension") << "com1.txt" << "_com1.txt";
    QTest::newRow("not reserved") << "CONSOLE" << "CONSOLE";
    // With nothing left after stripping, an underscore keeps the name from being empty.
    QTest::newRow("nothing left") << " ... " << "_";
    QTest::newRow("too long") << QString(300, QLatin1Char('x')) << QString(CsvExport::kMaxBaseNameLength, QLatin1Char('x'));
  }
  void sanitizeFileName() {
    QFETCH(QString, title);
    QTEST(CsvExport::sanitizeFileName(title), "expected");
  }

  void exportNamesTheViewedAttemptAndAvoidsClashes() {
    RecordingSnackPresenter snacks;
    // The `false` leads to "final_output" in the name; with `true` it is "raw_output". r2 is
    // second in the list of attempts, hence "attempt2".
    CsvDataTableScreen screen(QStringLiteral("Go/No Go: Task"), threeAttempts("r2").rows, false, threeAttempts("r2"), {},
                              environment());
    QSignalSpy finished(&screen, &CsvDataTableScreen::exportFinished);
    screen.downloadCsv();
    const QString first = _dir->filePath(QStringLiteral("Go_No Go_ Task_2024-03-07_final_output_attempt2.csv"));
    // takeFirst also removes the signal from the spy, so the same call further down reads the
    // second export.
    QCOMPARE(finished.takeFirst().at(0).toString(), first);
    // The export table has the metadata first; rows end in CRLF, none after the last.
    QCOMPARE(readAll(first), QStringLiteral("run_id,score\r\nr2,3"));
    QCOMPARE(snacks.lastText(), QStringLiteral("CSV Saved ") + first);
    QCOMPARE(_opened, QStringList{_dir->path()});

    // Exactly the throttle time is enough for another export. The first file still holds its name,
    // so the new one gets " (1)" before the extension.
    _nowMs += CsvDataTableScreen::kExportThrottleMs;
    screen.downloadCsv();
    QCOMPARE(finished.takeFirst().at(0).toString(),
             _dir->filePath(QStringLiteral("Go_No Go_ Task_2024-03-07_final_output_attempt2 (1).csv")));
  }

  void secondPressWithinASecondWritesNothing() {
    CsvDataTableScreen screen(QStringLiteral("Stroop"), {{QStringLiteral("a")}, {qint64(1)}}, true, std::nullopt, {},
                              environment());
    QSignalSpy finished(&screen, &CsvDataTableScreen::exportFinished);
    screen.downloadCsv();
    // One millisecond short of the throttle: the press is dropped, and no signal is sent for it
    // either.
    _nowMs += CsvDataTableScreen::kExportThrottleMs - 1;
    screen.downloadCsv();
    QCOMPARE(finished.size(), 1);
    // Without an attempt result the name has no attempt suffix.
    QCOMPARE(QDir(_dir->path()).entryList(QDir::Files), QStringList{QStringLiteral("Stroop_2024-03-07_raw_output.csv")});
  }

  void cellsThatNeedQuotesAreQuoted() {
    // A comma, a quote or a line break puts the cell in quotes, and inner quotes are doubled. The
    // break inside a cell stays a bare LF while rows end in CRLF, and the empty last cell leaves
    // just its comma.
    const CsvRows rows{{QStringLiteral("note"), QStringLiteral("n")},
                       {QStringLiteral("a,b"), 1.5},
                       {QStringLiteral("say \"hi\""), qint64(2)},
                       {QStringLiteral("two\nlines"), QString()}};
    CsvDataTableScreen screen(QStringLiteral("Notes"), rows, false, std::nullopt, {}, environment());
    QSignalSpy finished(&screen, &CsvDataTableScreen::exportFinished);
    screen.downloadCsv();
    QCOMPARE(readAll(finished.takeFirst().at(0).toString()),
             QStringLiteral("note,n\r\n\"a,b\",1.5\r\n\"say \"\"hi\"\"\",2\r\n\"two\nlines\","));
  }

  // The export used to let its failures escape: now it says so and stops.
  void failedExportReportsAndOpensNothing() {
    RecordingSnackPresenter snacks;
    // A plain file where the folder should be: nothing can be created below it, whatever rights
    // the test runs with.
    QFile blocker(_dir->filePath(QStringLiteral("not-a-folder")));
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    CsvDataTableScreen screen(QStringLiteral("Stroop"), {{QStringLiteral("a")}, {qint64(1)}}, false, std::nullopt, {},
                              environment(blocker.fileName()));
    QSignalSpy finished(&screen, &CsvDataTableScreen::exportFinished);
    screen.downloadCsv();
    // A failure still sends the signal, with an empty path, so a listener is not left waiting.
    QCOMPARE(finished.takeFirst().at(0).toString(), QString());
    QCOMPARE(snacks.texts(), QStringList{QStringLiteral("Error! Failed to save CSV")});
    QVERIFY(_opened.isEmpty());
  }

  // "CSV Saved" stood over an empty file, once for each press.
  void fullDiskReportsTheFailureAndLeavesNoFile() {
    FullDisk disk;
    OVRA_REQUIRE_FULL_DISK(disk);
    RecordingSnackPresenter snacks;
    QVERIFY(disk.fill());
    CsvDataTableScreen screen(QStringLiteral("Stroop"), {{QStringLiteral("a")}, {qint64(1)}}, false, std::nullopt, {},
                              environment(disk.path()));
    QSignalSpy finished(&screen, &CsvDataTableScreen::exportFinished);
    screen.downloadCsv();
    QCOMPARE(finished.takeFirst().at(0).toString(), QString());
    QCOMPARE(snacks.texts(), QStringList{QStringLiteral("Error! Failed to save CSV")});
    QVERIFY(_opened.isEmpty());
    // Even an empty file would show in this listing, so a failed write has to leave nothing
    // behind.
    QCOMPARE(QDir(disk.path()).entryList(QDir::Files), QStringList());
  }

  void headerRowAndFitting_data() {
    QTest::addColumn<CsvRows>("rows");
    QTest::addColumn<int>("header");
    QTest::addColumn<QStringList>("columns");
    QTest::addColumn<QStringList>("firstRow");
    // A single cell above a wider row is taken as a title, so the header is row 1 and the data
    // starts at row 2.
    QTest::newRow("one-cell title row above a wider header")
        << CsvRows{{QStringLiteral("Stroop")}, {QStringLiteral("a"), QStringLiteral("b")}, {qint64(1), qint64(2)}} << 1
        << QStringList{"a", "b"} << QStringList{"1", "2"};
    // With no data below the header the model still offers one row, with the notice in its first
    // column and blanks in the others.
    QTest::newRow("one row is the header") << CsvRows{{QStringLiteral("a"), QStringLiteral("b")}} << 0
                                           << QStringList{"a", "b"} << QStringList{"No data rows", ""};
    // The header fixes three columns. The one-cell row is filled up with blanks, and the four-cell
    // row adds no fourth column.
    QTest::newRow("short rows padded, long rows cut")
        << CsvRows{{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}, {qint64(1)}, {qint64(1), qint64(2), qint64(3), qint64(4)}}
        << 0 << QStringList{"a", "b", "c"} << QStringList{"1", "", ""};
  }
  void headerRowAndFitting() {
    QFETCH(CsvRows, rows);
    QFETCH(int, header);
    QFETCH(QStringList, columns);
    QFETCH(QStringList, firstRow);
    CsvTableModel model;
    model.setRows(rows);
    QCOMPARE(model.headerIndex(), header);
    QStringList shownColumns, shownRow;
    for (int c = 0; c < model.columnCount(); ++c) {
      shownColumns << model.headerData(c, Qt::Horizontal, Qt::DisplayRole).toString();
      // Row 0 of the model is the first row after the header, not the first row of the CSV.
      shownRow << model.data(model.index(0, c), Qt::DisplayRole).toString();
    }
    QCOMPARE(shownColumns, columns);
    QCOMPARE(shownRow, firstRow);
  }

  void attemptTexts() {
    // "aborted" reads as "Interrupted" to the user. The flag picks the ending: `false` speaks of a
    // summary, `true` of trial data.
    GameRunTableResult result = threeAttempts("r2");
    QCOMPARE(CsvDataTableScreen::emptyStateText(result, false),
             QStringLiteral("Attempt 2 of 3 · Interrupted — no summary recorded."));
    // With one attempt there is no "1 of 1", just "This attempt". The result's own status is still
    // "aborted", so "Partial" must come from the attempt's entry.
    result.attempts = {attempt("r2", "partial")};
    QCOMPARE(CsvDataTableScreen::emptyStateText(result, true),
             QStringLiteral("This attempt · Partial — no trial data recorded."));
    QCOMPARE(CsvDataTableScreen::emptyStateText(std::nullopt, true), QStringLiteral("No data available"));
    GameRunModel run = attempt("r1", "completed");
    // Built from local 14:05 and stored as UTC. The label turns it back into local time, so the
    // test holds in any time zone.
    run.endedAtUtc = QDateTime(QDate(2024, 3, 7), QTime(14, 5)).toUTC().toString(Qt::ISODate);
    QCOMPARE(CsvDataTableScreen::attemptLabel(0, 2, run), QStringLiteral("Attempt 1 of 2 · Completed · 14:05 · 24 trials"));
    // A time that cannot be read drops out together with its separator.
    run.endedAtUtc = QStringLiteral("not a time");
    QCOMPARE(CsvDataTableScreen::attemptLabel(0, 2, run), QStringLiteral("Attempt 1 of 2 · Completed · 24 trials"));
  }

  // An empty table leaves one warning behind, for whoever reads the log later.
  void emptyTableIsLogged() {
    const QString line = QStringLiteral("csvData is empty \u2014 title: Go/No Go");
    // The log is shared by the whole process, so the test counts matching lines before and after
    // instead of expecting exactly one.
    const qsizetype before = AppLogger::recentLines().filter(line).size();
    CsvDataTableScreen screen(QStringLiteral("Go/No Go"), {}, false, std::nullopt, {}, environment());
    QCOMPARE(AppLogger::recentLines().filter(line).size(), before + 1);
    QVERIFY(AppLogger::recentLines().last().contains(QStringLiteral("[CSV")));
  }

  void attemptPickerAndNote() {
    CsvDataTableScreen several(QStringLiteral("T"), threeAttempts("r2").rows, false, threeAttempts("r2"), {}, environment());
    auto* picker = several.findChild<QComboBox*>(QStringLiteral("csvAttemptPicker"));
    QCOMPARE(picker->count(), 3);
    // The index counts from zero, so r2, the second attempt, is at 1.
    QCOMPARE(picker->currentIndex(), 1);

    GameRunTableResult partial;
    partial.attempts = {attempt("r1", "partial")};
    partial.runId = QStringLiteral("r1");
    partial.status = QStringLiteral("partial");
    CsvDataTableScreen one(QStringLiteral("T"), {}, false, partial, {}, environment());
    // Without show() isVisible() would be false for any child, and the check on the picker would
    // prove nothing.
    one.show();
    QVERIFY(!one.findChild<QComboBox*>(QStringLiteral("csvAttemptPicker"))->isVisible());
    QCOMPARE(one.findChild<QLabel*>(QStringLiteral("csvAttemptNote"))->text(), QStringLiteral("(latest attempt: partial)"));
    // isHidden() asks whether the button itself was hidden, as it must be here with no rows to
    // export.
    QVERIFY(one.findChild<QWidget*>(QStringLiteral("csvDownloadButton"))->isHidden());
  }

  // Full screen at both window sizes: the export button and every column title
  // read in full, and the columns reach across the window.
  void nothingIsCut_data() {
    QTest::addColumn<QSize>("size");
    QTest::newRow("1920x1080") << LayoutChecks::kFullHd;
    QTest::newRow("1366x768") << LayoutChecks::kLaptop;
  }
  void nothingIsCut() {
    QFETCH(QSize, size);
    // Set before the screen is built, so that it is laid out at this scale. The setting is global,
    // which is why the last line of the test puts full HD back.
    DesignScale::setWindowSize(QSizeF(size));
    const CsvRows rows = {
        {QStringLiteral("trial"), QStringLiteral("reaction_time_ms"), QStringLiteral("stimulus_onset_asynchrony_ms"),
         QStringLiteral("ok")},
        {qint64(1), qint64(412), qint64(530), true},
        {qint64(2), qint64(388), qint64(530), false}};
    CsvDataTableScreen screen(QStringLiteral("Go/No Go Task"), rows, true, std::nullopt, {}, environment());
    screen.resize(size);
    screen.show();
    QVERIFY(QTest::qWaitForWindowExposed(&screen));
    LayoutChecks::settle();
    LayoutChecks::grab(screen, QStringLiteral("csv_table"));

    auto* download = screen.findChild<AppButton*>(QStringLiteral("csvDownloadButton"));
    QCOMPARE(LayoutChecks::clippedText(download->label(), &screen), QString());
    auto* table = screen.findChild<QTableView*>(QStringLiteral("csvTable"));
    QHeaderView* header = table->horizontalHeader();
    const int margin = header->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, header);
    int total = 0;
    for (int c = 0; c < header->count(); ++c) {
      const QString title = table->model()->headerData(c, Qt::Horizontal).toString();
      // The title's width plus the style's margin on both sides is the least a section needs to
      // show it in full.
      const int needed = header->fontMetrics().horizontalAdvance(title) + 2 * margin;
      QVERIFY2(header->sectionSize(c) >= needed,
               qPrintable(QStringLiteral("%1: %2 < %3").arg(title).arg(header->sectionSize(c)).arg(needed)));
      total += header->sectionSize(c);
    }
    // Wider than the viewport is fine, as the table can scroll; narrower would leave an empty
    // strip beside the last column.
    QVERIFY2(total >= table->viewport()->width(),
             qPrintable(QStringLiteral("%1 < %2").arg(total).arg(table->viewport()->width())));
    DesignScale::setWindowSize(QSizeF(LayoutChecks::kFullHd));
  }

  void switchingShowsTheOtherAttempt() {
    int asked = 0;
    // The id is taken by value so that it lives in the coroutine's own frame. `asked` is held by
    // reference, so it has to outlive the screen's calls.
    auto fetch = [&asked](QString runId) -> QCoro::Task<std::optional<GameRunTableResult>> {
      ++asked;
      GameRunTableResult other = threeAttempts(runId);
      // Emptied so that the switch ends in the empty state, whose text names the attempt now
      // shown.
      other.rows = {};
      co_return other;
    };
    CsvDataTableScreen screen(QStringLiteral("T"), threeAttempts("r2").rows, false, threeAttempts("r2"), fetch, environment());
    // r2 is already on show, so choosing it again must not fetch anything.
    QCoro::waitFor(screen.switchAttempt(QStringLiteral("r2")));
    QCOMPARE(asked, 0);
    QCoro::waitFor(screen.switchAttempt(QStringLiteral("r3")));
    QCOMPARE(asked, 1);
    QVERIFY(screen.csvData().isEmpty());
    // The fetched result still carries the status "aborted", yet the text says "Completed", as
    // r3's own entry does.
    QCOMPARE(screen.findChild<QLabel*>(QStringLiteral("csvEmptyState"))->text(),
             QStringLiteral("Attempt 3 of 3 · Completed — no summary recorded."));
  }
};

QTEST_MAIN(TestCsvDataTableScreen)

#include "tst_csv_data_table_screen.moc"
