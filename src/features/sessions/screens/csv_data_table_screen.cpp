/*
 * Shows a task's CSV rows in a table, lets the user move between attempts and saves the data to a
 * file. _csvData and _tableResult hold what is on show, and showTable redraws the whole screen
 * from them, at construction and after each attempt switch. Choosing an attempt awaits a callback
 * for the new result, which replaces both members together. A download passes through a throttle,
 * then writes the file, reports the outcome and ends with exportFinished.
 */
#include "features/sessions/screens/csv_data_table_screen.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPointer>
#include <QStackedWidget>
#include <QTableView>
#include <QVBoxLayout>

#include "core/utils/app_logger.h"
#include "core/utils/run_outcome.h"
#include "core/utils/snackbar.h"
#include "core/utils/wire_time.h"
#include "features/sessions/widgets/session_screen_header.h"
#include "kit/widgets/app_button.h"
#include "state/sessions/csv_table_model.h"

namespace {

// Rows read to size a column to its cells: enough for a task's trials, bounded for a long file.
constexpr int kRowsMeasured = 200;

// Gives each screen a throttle tag of its own, so cancelling one screen's tag leaves the others
// alone.
int nextScreenNumber() {
  static int counter = 0;
  return ++counter;
}

// Gives the hour and minute in the machine's own time zone, or an empty string when there is no
// time to show.
QString localClock(const std::optional<QString>& text) {
  if (!text) return {};
  try {
    return WireTime::parse(*text).toDateTime().toLocalTime().toString(QStringLiteral("HH:mm"));
  } catch (...) {
    return {};  // a time that does not parse is left out
  }
}

// Finds the shown run among the attempts, counting from 0; -1 when the result names no run or the
// run is not listed.
int positionOf(const GameRunTableResult& result) {
  for (qsizetype i = 0; i < result.attempts.size(); ++i) {
    if (result.runId && result.attempts.at(i).runId == *result.runId) return static_cast<int>(i);
  }
  return -1;
}

}  // namespace

// The throttle takes its clock from the member _environment, since the parameter has been moved
// from. That member must therefore be declared before _throttle, as members are set up in order of
// declaration.
CsvDataTableScreen::CsvDataTableScreen(QString title, CsvRows rows, bool isRaw,
                                       std::optional<GameRunTableResult> tableResult, SwitchAttempt onSwitchAttempt,
                                       Environment environment, QWidget* parent)
    : QWidget(parent),
      _title(std::move(title)),
      _isRaw(isRaw),
      _onSwitchAttempt(std::move(onSwitchAttempt)),
      _environment(std::move(environment)),
      _csvData(std::move(rows)),
      _tableResult(std::move(tableResult)),
      _throttleTag(QStringLiteral("csv_download_") + QString::number(nextScreenNumber())),
      _throttle(_environment.clock) {
  setObjectName(QStringLiteral("csvDataTableScreen"));
  if (_csvData.isEmpty()) AppLogger::warn(QStringLiteral("CSV"), QStringLiteral("csvData is empty \u2014 title: ") + _title);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(24, 16, 24, 16);
  auto* header = sessionScreenHeader(this, _title, QStringLiteral("csvScreenBack"), QStringLiteral("csvScreenTitle"),
                                     [this] { emit backRequested(); });
  header->addSpacing(16);
  _attemptPicker = new QComboBox(this);
  _attemptPicker->setObjectName(QStringLiteral("csvAttemptPicker"));
  _attemptPicker->setFrame(false);
  header->addWidget(_attemptPicker);
  _attemptNote = new QLabel(this);
  _attemptNote->setObjectName(QStringLiteral("csvAttemptNote"));
  _attemptNote->setForegroundRole(QPalette::PlaceholderText);
  header->addWidget(_attemptNote);
  header->addStretch();
  AppButton::Params download;
  download.text = QStringLiteral("Download CSV");
  download.onTap = [this] { downloadCsv(); };
  _downloadButton = new AppButton(download, this);
  _downloadButton->setObjectName(QStringLiteral("csvDownloadButton"));
  // As wide as its label at the window's scale.
  _downloadButton->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  header->addWidget(_downloadButton);
  column->addLayout(header);

  _body = new QStackedWidget(this);
  _model = new CsvTableModel(this);
  _table = new QTableView(_body);
  _table->setObjectName(QStringLiteral("csvTable"));
  _table->setModel(_model);
  _table->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  _table->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
  // Bounds the work of resizeColumnsToContents in showTable, which would otherwise depend on Qt's
  // own sampling of rows.
  _table->horizontalHeader()->setResizeContentsPrecision(kRowsMeasured);
  // The columns reach across the window however few they are.
  _table->horizontalHeader()->setStretchLastSection(true);
  _emptyState = new QLabel(_body);
  _emptyState->setObjectName(QStringLiteral("csvEmptyState"));
  _emptyState->setAlignment(Qt::AlignCenter);
  _emptyState->setForegroundRole(QPalette::PlaceholderText);
  _body->addWidget(_table);
  _body->addWidget(_emptyState);
  column->addWidget(_body, 1);

  // activated comes only from a choice by the user. A signal that also followed changes made in
  // code would start a switch each time showTable refills the picker.
  connect(_attemptPicker, qOverload<int>(&QComboBox::activated), this, [this](int index) {
    switchAttempt(_attemptPicker->itemData(index).toString());
  });
  showTable();
}

// The throttled callback captures this screen, so its tag is cancelled before the screen goes.
CsvDataTableScreen::~CsvDataTableScreen() { _throttle.cancel(_throttleTag); }

QString CsvDataTableScreen::attemptLabel(int position, int count, const GameRunModel& run) {
  // The end time is preferred; the start time stands in when the end is absent or cannot be
  // parsed. With neither, that part is dropped with its separator. Position 1 of 3 reads "Attempt
  // 2 of 3", then the outcome, the time and the number of trials.
  QString time = localClock(run.endedAtUtc);
  if (time.isEmpty()) time = localClock(run.startedAtUtc);
  return QStringLiteral("Attempt %1 of %2 · ").arg(position + 1).arg(count) + describeRunOutcome(run.status, run.endReason) +
         (time.isEmpty() ? QString() : QStringLiteral(" · ") + time) + QStringLiteral(" · %1 trials").arg(run.trialCount);
}

// Names the attempt only when the shown run is found in the list. A lone attempt reads "This
// attempt", while the second of three reads "Attempt 2 of 3", each followed by its outcome and by
// what is missing: trial data for a raw table, a summary otherwise.
QString CsvDataTableScreen::emptyStateText(const std::optional<GameRunTableResult>& result, bool isRaw) {
  if (!result) return QStringLiteral("No data available");
  const int position = positionOf(*result);
  if (position < 0) return QStringLiteral("No data available");
  const GameRunModel& run = result->attempts.at(position);
  const qsizetype count = result->attempts.size();
  const QString prefix = count < 2 ? QStringLiteral("This attempt") : QStringLiteral("Attempt %1 of %2").arg(position + 1).arg(count);
  return prefix + QStringLiteral(" · ") + describeRunOutcome(run.status, run.endReason) + QStringLiteral(" — no ") +
         (isRaw ? QStringLiteral("trial data") : QStringLiteral("summary")) + QStringLiteral(" recorded.");
}

void CsvDataTableScreen::showTable() {
  _model->setRows(_csvData);
  // Each column as wide as its title and its first rows: a title is never cut.
  _table->resizeColumnsToContents();
  _emptyState->setText(emptyStateText(_tableResult, _isRaw));
  // The cast gives both branches one type, as a label pointer and a table pointer have no common
  // type of their own here.
  _body->setCurrentWidget(_csvData.isEmpty() ? static_cast<QWidget*>(_emptyState) : _table);
  _downloadButton->setVisible(!_csvData.isEmpty());

  // Cleared and hidden first, so nothing from the previous result remains when the code below
  // returns early or shows neither.
  _attemptPicker->clear();
  _attemptPicker->setVisible(false);
  _attemptNote->setVisible(false);
  if (!_tableResult) return;
  const QList<GameRunModel>& attempts = _tableResult->attempts;
  // The picker needs at least two attempts to choose from. With fewer, a note gives the status
  // instead, unless it is "completed" or "csv".
  if (attempts.size() >= 2) {
    for (qsizetype i = 0; i < attempts.size(); ++i) {
      _attemptPicker->addItem(attemptLabel(static_cast<int>(i), static_cast<int>(attempts.size()), attempts.at(i)),
                              attempts.at(i).runId);
    }
    // A position of -1 leaves the picker with no selection.
    _attemptPicker->setCurrentIndex(positionOf(*_tableResult));
    _attemptPicker->setVisible(true);
  } else if (_tableResult->status != QLatin1String("completed") && _tableResult->status != QLatin1String("csv")) {
    _attemptNote->setText(QStringLiteral("(latest attempt: ") + _tableResult->status + QLatin1Char(')'));
    _attemptNote->setVisible(true);
  }
}

// runId is taken by value because the coroutine goes on after the caller's own string may be gone.
QCoro::Task<> CsvDataTableScreen::switchAttempt(QString runId) {
  // Choosing the attempt already on show fetches nothing.
  if (!_onSwitchAttempt || (_tableResult && _tableResult->runId == runId)) co_return;
  // The screen may be destroyed during the wait. The pointer then turns null, and no member may be
  // touched after that.
  QPointer<CsvDataTableScreen> self(this);
  const std::optional<GameRunTableResult> next = co_await _onSwitchAttempt(runId);
  if (!self) co_return;
  if (!next || !next->runId) {
    showTable();  // puts the picker back on the shown attempt
    co_return;
  }
  // Replaced together, so the picker, the rows and the export name all speak of the same attempt.
  _tableResult = next;
  _csvData = next->rows;
  showTable();
}

// Counts from 1, so the first attempt gives 1. It has no value when there are fewer than two
// attempts, and the export name then receives no attempt number.
std::optional<int> CsvDataTableScreen::viewedAttemptPosition() const {
  if (!_tableResult || _tableResult->attempts.size() < 2) return std::nullopt;
  const int position = positionOf(*_tableResult);
  if (position < 0) return std::nullopt;
  return position + 1;
}

void CsvDataTableScreen::downloadCsv() {
  // Limits repeated taps to the pace set by kExportThrottleMs; the export itself is in
  // _downloadCsv.
  _throttle.throttle(_throttleTag, kExportThrottleMs, [this] { _downloadCsv(); });
}

// A failed export says so and stops: no success message, no folder opened.
void CsvDataTableScreen::_downloadCsv() {
  // Without a folder callback the export is handed an empty folder name.
  const QString folder = _environment.downloadsFolder ? _environment.downloadsFolder() : QString();
  const QString base = CsvExport::baseName(_title, _environment.today(), _isRaw, viewedAttemptPosition());
  // A result may carry separate rows for export, which then go into the file in place of those on
  // show.
  const CsvRows& data = _tableResult && _tableResult->exportRows ? *_tableResult->exportRows : _csvData;
  QString error;
  const std::optional<QString> path = CsvExport::write(folder, base, data, &error);
  if (!path) {
    AppLogger::error(QStringLiteral("CSV"), QStringLiteral("Failed to save CSV into ") + folder + QStringLiteral(": ") + error);
    showError(QStringLiteral("Failed to save CSV"));
    // The empty path tells listeners that the export ended without a file.
    emit exportFinished(QString());
    return;
  }
  showSuccess(*path, QStringLiteral("CSV Saved"));
  // A folder that does not open is only logged: the file is already saved, so the success message
  // stands and its path is still emitted.
  if (!_environment.openFolder || !_environment.openFolder(folder)) {
    AppLogger::error(QStringLiteral("CSV"), QStringLiteral("Error opening download folder: ") + folder);
  }
  emit exportFinished(*path);
}
