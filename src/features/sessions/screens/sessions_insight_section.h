#pragma once

#include <QCoro/QCoroTask>
#include <QDate>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <optional>

#include "core/utils/responsive.h"
#include "state/sessions/sessions_workbook_export.h"

class AppButton;
class QAbstractButton;
class BusySpinner;
class AssistanceHeader;
class QComboBox;
class QLabel;
class QLineEdit;
class QStackedWidget;
class QTableView;
class SessionLogTableModel;
class SessionsInsightController;

// The session-logs page (dashboard page 3): the doctor's sessions of one
// status over a period, searchable, grouped by patient, exportable to a
// workbook.
class SessionsInsightSection final : public QWidget {
  Q_OBJECT
 public:
  enum Area { loadingArea = 0, noSessionsArea, noMatchesArea, tableArea };

  explicit SessionsInsightSection(SessionsExportEnvironment environment = {}, QWidget* parent = nullptr);
  ~SessionsInsightSection() override;

  // Lets tests replace "today" of the date pickers.
  void setToday(std::function<QDate()> today) { _today = std::move(today); }

  SessionsInsightController* controller() const { return _controller; }
  SessionLogTableModel* model() const { return _model; }
  QTableView* table() const { return _table; }
  int shownArea() const;
  // The View All / Hide chip of a table row, in the table's viewport; empty when the row has none.
  QRect chipRectAt(int row) const;
  QString dateLineText() const;

  // "Completed" for COMPLETED; "3 Months" for 3 MONTHS.
  static QString choiceLabel(const QString& value);
  // "Date: 02 Mar 2024 to 31 Mar 2024"
  static QString dateLine(const QDateTime& start, const QDateTime& end);

  // The export control's action.
  void exportToExcel();

 signals:
  // An export ended: the written path, or empty when nothing was written.
  void exportFinished(const QString& path);

 protected:
  void showEvent(QShowEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void _bind();
  void _build();
  void _applyScale();
  void _refresh();
  void _refreshFilters();
  void _refreshArea();
  void _refreshExportButton();
  void _fitColumns();
  void _openDatePicker(bool isStart);

  SessionsExportEnvironment _environment;
  std::function<QDate()> _today = [] { return QDate::currentDate(); };
  QPointer<SessionsInsightController> _controller;
  Responsive _r;
  bool _built = false;
  int _headerFontPx = 0;
  bool _scalePending = false;

  AssistanceHeader* _header = nullptr;
  QLabel* _dateLine = nullptr;
  QComboBox* _status = nullptr;
  QComboBox* _timeline = nullptr;
  QLineEdit* _search = nullptr;
  QWidget* _clearSearchIcon = nullptr;
  AppButton* _export = nullptr;
  QWidget* _customDates = nullptr;
  QAbstractButton* _startField = nullptr;
  QAbstractButton* _endField = nullptr;
  QWidget* _clearDates = nullptr;
  QWidget* _amberLine = nullptr;
  QStackedWidget* _area = nullptr;
  QLabel* _noMatchText = nullptr;
  SessionLogTableModel* _model = nullptr;
  QTableView* _table = nullptr;
  QList<QPair<QWidget*, std::pair<double, int>>> _scaledFonts;
};
