#pragma once

#include <QColor>
#include <QDate>
#include <QList>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>

#include "core/utils/wire_time.h"

class QScrollArea;

// One session of the session table.
struct SessionTableRow {
  QDate day;  // the session's day (SessionDay), which the rows are grouped by
  int sessionNo = 0;
  QString current;
  QString duration;
  bool eeg = false;
  QString status;  // as received
  bool isViewable = false;
  std::optional<QString> sessionInstanceId;
  std::optional<QString> sessionReportId;
  std::optional<QString> observation;

  // A report can be made or opened only for a completed session with an instance.
  bool canActOnReport() const;
};

// Sessions as a bordered table grouped by calendar day: one date cell spans
// the day's consecutive rows. A pure view of the rows it is given.
class SessionProtocolTable final : public QWidget {
  Q_OBJECT
 public:
  struct Params {
    QList<SessionTableRow> rows;
    std::function<void(int)> onView;
    std::optional<double> height;  // pixels; none: as high as the rows
    bool showReport = true;
    std::function<void()> onReportGenerated;
    // Takes whatever height its layout gives it (height is then ignored); the
    // body scrolls within what the header leaves.
    bool fillsHeight = false;
  };
  explicit SessionProtocolTable(Params params, QWidget* parent = nullptr);

  // Consecutive rows on the same day, as index ranges into rows.
  static QList<QList<int>> _groupRowsByDate(const QList<SessionTableRow>& rows);
  static QString _getStatusTitle(const QString& status);
  static QColor _getStatusColor(const QString& status);
  static QString sessionNoText(int sessionNo);
  // The columns share total pixels in the proportions of their design widths.
  // Each edge is rounded on its own, so the widths add up to total exactly.
  static QList<int> columnWidths(int total, bool showReport);

  QScrollArea* body() const { return _body; }

  static constexpr double _dateWidth = 120;
  static constexpr double _sessionNoWidth = 84;
  static constexpr double _currentWidth = 80;
  static constexpr double _durationWidth = 84;
  static constexpr double _eegWidth = 68;
  static constexpr double _statusWidth = 112;
  static constexpr double _reportWidth = 84;
  static constexpr double _actionsWidth = 88;
  static constexpr double kHeaderHeight = 44;
  static constexpr double kRowHeight = 48;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  QWidget* _buildHeader();
  QWidget* _buildDateGroup(const QList<int>& group, QWidget* parent);
  QWidget* _buildDataRow(int index, QWidget* parent);
  void _applyColumnWidths();

  Params _params;
  QScrollArea* _body = nullptr;
  QWidget* _header = nullptr;
  // Cells by column, header and body alike; the date column has one cell per group.
  QList<QList<QWidget*>> _columnCells;
};
