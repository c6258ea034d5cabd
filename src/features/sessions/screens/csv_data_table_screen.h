#pragma once

#include <QCoro/QCoroTask>
#include <QDate>
#include <QWidget>
#include <functional>
#include <optional>

#include "core/utils/csv_table.h"
#include "core/utils/keyed_throttle.h"
#include "data/models/game_run_models.h"
#include "state/sessions/csv_export.h"

class CsvTableModel;
class QComboBox;
class QLabel;
class QStackedWidget;
class QTableView;
class AppButton;

// What the export reaches outside the screen; tests replace each part.
struct CsvExportEnvironment {
  std::function<QString()> downloadsFolder = &CsvExport::downloadsPath;
  CsvExport::FolderOpener openFolder = &CsvExport::openFolderDetached;
  std::function<QDate()> today = [] { return QDate::currentDate(); };
  KeyedThrottle::Clock clock{};
};

// One task table on a full screen: a game run's summary or trials, or the
// rows of the task's CSV file, in a table view over a model. Several attempts
// get a picker; "Download CSV" writes the table into the downloads folder and
// opens that folder.
class CsvDataTableScreen final : public QWidget {
  Q_OBJECT

 public:
  using SwitchAttempt = std::function<QCoro::Task<std::optional<GameRunTableResult>>(QString runId)>;

  using Environment = CsvExportEnvironment;

  // Presses of "Download CSV" within this long of the last export are ignored.
  static constexpr qint64 kExportThrottleMs = 1000;

  CsvDataTableScreen(QString title, CsvRows rows, bool isRaw, std::optional<GameRunTableResult> tableResult,
                     SwitchAttempt onSwitchAttempt, Environment environment = {}, QWidget* parent = nullptr);
  ~CsvDataTableScreen() override;

  // "Attempt 1 of 2 · Completed · 14:05 · 24 trials"
  static QString attemptLabel(int position, int count, const GameRunModel& run);
  // "No data available", or "Attempt 2 of 3 · Interrupted — no summary recorded."
  static QString emptyStateText(const std::optional<GameRunTableResult>& result, bool isRaw);

  QString throttleTag() const { return _throttleTag; }
  CsvTableModel* model() const { return _model; }
  const CsvRows& csvData() const { return _csvData; }

  void downloadCsv();
  QCoro::Task<> switchAttempt(QString runId);

 signals:
  void backRequested();
  // An export ended: the written path, or empty when it failed.
  void exportFinished(const QString& path);

 private:
  void showTable();
  void _downloadCsv();
  std::optional<int> viewedAttemptPosition() const;

  QString _title;
  bool _isRaw;
  SwitchAttempt _onSwitchAttempt;
  Environment _environment;
  CsvRows _csvData;
  std::optional<GameRunTableResult> _tableResult;
  QString _throttleTag;
  KeyedThrottle _throttle;

  CsvTableModel* _model = nullptr;
  QTableView* _table = nullptr;
  QLabel* _emptyState = nullptr;
  QStackedWidget* _body = nullptr;
  QComboBox* _attemptPicker = nullptr;
  QLabel* _attemptNote = nullptr;
  AppButton* _downloadButton = nullptr;
};
