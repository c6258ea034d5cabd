/*
 * Draws sessions as a bordered table with a fixed header above a scrolling body. The constructor
 * groups the rows by day, builds header and groups, and the builders enter their cells in
 * _columnCells under the column they belong to. _applyColumnWidths later sizes all of them
 * together, set off by resizes of the scroll viewport and by a delayed call after the design sizes
 * are applied. The rows stay as given at construction, and a click on a viewable row goes back to
 * the owner as a row index. With no rows, neither header nor body is made.
 */
#include "features/patients/screens/patient_right_panel/session_protocol_table.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include "core/constants/theme.h"
#include "core/extensions/string_extension.h"
#include "core/utils/design_scale.h"
#include "features/patients/widgets/session_report_action_button.h"
#include "kit/widgets/local_assets.h"

namespace {
const QString kReportDisabled = QStringLiteral("Report is available once the session is completed");


// Draws a right and/or bottom rule on a cell.
class TableCell final : public QWidget {
 public:
  TableCell(bool right, bool bottom, QWidget* parent) : QWidget(parent), _right(right), _bottom(bottom) {}

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setPen(QPen(QColor::fromRgba(AppColors::kTableBorder), 1));
    // The last pixel inside the cell is width() - 1; a line at width() would fall outside and be
    // clipped. The rules are painted over the cell's own area and take no room in the layout.
    if (_right) painter.drawLine(width() - 1, 0, width() - 1, height());
    if (_bottom) painter.drawLine(0, height() - 1, width(), height() - 1);
  }

 private:
  bool _right;
  bool _bottom;
};

// One centred line, cut with an ellipsis to whatever width its cell has now.
class CellText final : public QLabel {
 public:
  CellText(const QString& text, const QColor& colour, QWidget* parent) : QLabel(text, parent), _full(text) {
    design::follow(this, [this] {
      QFont font = this->font();
      font.setPixelSize(qMax(8, qRound(design::sp(12))));
      font.setWeight(QFont::Medium);
      setFont(font);
      // Cut again for the new font; one not yet laid out is cut once it has its width.
      if (contentsRect().width() > 0) setText(fontMetrics().elidedText(_full, Qt::ElideRight, contentsRect().width()));
    });
    setAlignment(Qt::AlignCenter);
    QPalette palette = this->palette();
    palette.setColor(QPalette::WindowText, colour);
    setPalette(palette);
    // Keeps the whole text readable when the cell shows only a cut one.
    setToolTip(text);
    // The column decides the width; the text never widens its cell.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  }

 protected:
  void resizeEvent(QResizeEvent* event) override {
    QLabel::resizeEvent(event);
    // Cutting starts from _full each time, so a column that grows again gets its letters back. The
    // new text cannot change the label's width in turn, because its horizontal size policy is
    // Ignored.
    setText(fontMetrics().elidedText(_full, Qt::ElideRight, contentsRect().width()));
  }

 private:
  // The uncut text. QLabel's own text() may hold the shortened one and must not be used as the
  // source.
  QString _full;
};

QLabel* _text(const QString& text, QWidget* parent, const QColor& colour = QColor::fromRgba(AppColors::kBlack)) {
  return new CellText(text, colour, parent);
}

// A cell of one column; its width is set with the others' when the table's width changes.
TableCell* _cell(bool right, QWidget* content, QWidget* parent) {
  // No bottom rule here: in the body the row's own TableCell draws one line across all its cells.
  auto* cell = new TableCell(right, false, parent);
  auto* layout = new QHBoxLayout(cell);
  design::follow(cell, [layout] { layout->setContentsMargins(qRound(design::w(4)), 0, qRound(design::w(4)), 0); });
  // A label fills the cell, so that its width for cutting is the column's width less the margins.
  // Other content, such as a button, keeps its own size and is centred.
  if (qobject_cast<QLabel*>(content)) {
    layout->addWidget(content);
  } else {
    layout->addWidget(content, 0, Qt::AlignCenter);
  }
  return cell;
}

// The order is that of the titles in _buildHeader and of the add calls in _buildDataRow; a column
// moved in one must be moved in all three. The numbers count only as proportions: with the report
// column they add up to 720, without it to 636.
const QList<double> kDesignWidths = {SessionProtocolTable::_dateWidth,     SessionProtocolTable::_sessionNoWidth,
                                     SessionProtocolTable::_currentWidth,  SessionProtocolTable::_durationWidth,
                                     SessionProtocolTable::_eegWidth,      SessionProtocolTable::_statusWidth,
                                     SessionProtocolTable::_reportWidth,   SessionProtocolTable::_actionsWidth};
// Counted from the date column as 0. Widths and titles both drop this index when the report is
// off, and the actions column then moves from 7 to 6.
constexpr int kReportColumn = 6;
}  // namespace

bool SessionTableRow::canActOnReport() const {
  // Case does not matter in the status, and an id of nothing but spaces counts as no id.
  return status.toUpper() == QLatin1String("COMPLETED") && sessionInstanceId && !sessionInstanceId->trimmed().isEmpty();
}

// Only neighbours are joined, and nothing is sorted: days A, A, B, A give the groups [0, 1], [2]
// and [3]. Rows must come ordered by day if each day is to appear once.
QList<QList<int>> SessionProtocolTable::_groupRowsByDate(const QList<SessionTableRow>& rows) {
  QList<QList<int>> groups;
  QDate open;
  for (int i = 0; i < rows.size(); ++i) {
    const QDate day = rows[i].day;
    // The empty test is needed for a first row without a valid day: it would equal the still
    // invalid `open`, and there would be no group to append to.
    if (groups.isEmpty() || day != open) {
      groups.append(QList<int>());
      open = day;
    }
    groups.last().append(i);
  }
  return groups;
}

// Compared without regard to case. A status outside the list is shown as received and an empty one
// as Unknown, and both pass through toPascalCase like the known labels.
QString SessionProtocolTable::_getStatusTitle(const QString& status) {
  const QString upper = status.toUpper();
  QString label;
  if (upper == QLatin1String("COMPLETED")) label = QStringLiteral("Completed");
  else if (upper == QLatin1String("PARTIALLY_COMPLETED")) label = QStringLiteral("Partially Completed");
  else if (upper == QLatin1String("INPROGRESS")) label = QStringLiteral("In Progress");
  else if (upper == QLatin1String("INCOMPLETED")) label = QStringLiteral("Incompleted");
  else if (upper == QLatin1String("MISSED")) label = QStringLiteral("Missed");
  else if (upper == QLatin1String("SCHEDULED")) label = QStringLiteral("Scheduled");
  else if (!status.isEmpty()) label = status;
  else label = QStringLiteral("Unknown");
  return StringExtension::toPascalCase(label);
}

QColor SessionProtocolTable::_getStatusColor(const QString& status) {
  const QString upper = status.toUpper();
  if (upper == QLatin1String("COMPLETED")) return QColor::fromRgba(AppColors::kTableCompleted);
  if (upper == QLatin1String("PARTIALLY_COMPLETED")) return QColor::fromRgba(AppColors::kSchedulePartial);
  if (upper == QLatin1String("INPROGRESS")) return QColor::fromRgba(AppColors::kScheduleBlue90);
  if (upper == QLatin1String("SCHEDULED")) return QColor::fromRgba(AppColors::kTableScheduled);
  // Missed, incompleted, empty and unknown statuses share this grey.
  return QColor::fromRgba(AppColors::kTableGrey);
}

QString SessionProtocolTable::sessionNoText(int sessionNo) {
  // Pads to at least two digits and never cuts: 7 gives 07, 12 stays 12 and 123 stays 123.
  return QStringLiteral("%1").arg(sessionNo, 2, 10, QLatin1Char('0'));
}

QList<int> SessionProtocolTable::columnWidths(int total, bool showReport) {
  // A copy, since the shared list must keep its report column for other tables.
  QList<double> designs = kDesignWidths;
  if (!showReport) designs.removeAt(kReportColumn);
  double sum = 0;
  for (double width : designs) sum += width;
  QList<int> widths;
  double edge = 0;
  int previous = 0;
  for (double width : designs) {
    edge += width;
    // For a total of 100 with the report column, the edges fall at 17, 28, 39, 51, 61, 76, 88 and
    // 100, which gives widths of 17, 11, 11, 12, 10, 15, 12 and 12. Rounding each width by itself
    // could miss the total by some pixels. A negative total counts as 0.
    const int next = qRound(qMax(0, total) * edge / sum);
    widths << next - previous;
    previous = next;
  }
  return widths;
}

SessionProtocolTable::SessionProtocolTable(Params params, QWidget* parent) : QWidget(parent), _params(std::move(params)) {
  setObjectName(QStringLiteral("session_protocol_table"));
  auto* column = new QVBoxLayout(this);
  // One pixel on each side stays free for the border that paintEvent draws.
  column->setContentsMargins(1, 1, 1, 1);
  column->setSpacing(0);
  // Nothing at all for no rows: not even the header.
  if (_params.rows.isEmpty()) {
    // _header and _body stay null from here on, and neither the event filter nor the sizing below
    // is set up.
    setFixedHeight(0);
    return;
  }
  // Asked only for the number of columns, 8 or 7. The lists must exist before _buildHeader and
  // _buildDateGroup, which index into them.
  _columnCells.resize(columnWidths(0, _params.showReport).size());
  _header = _buildHeader();
  column->addWidget(_header);
  auto* content = new QWidget;
  content->setObjectName(QStringLiteral("session_table_body"));
  content->setAutoFillBackground(true);
  QPalette white = content->palette();
  white.setColor(QPalette::Window, QColor::fromRgba(AppColors::kWhite));
  content->setPalette(white);
  auto* groups = new QVBoxLayout(content);
  groups->setContentsMargins(0, 0, 0, 0);
  groups->setSpacing(0);
  for (const QList<int>& group : _groupRowsByDate(_params.rows)) groups->addWidget(_buildDateGroup(group, content));
  // Takes the spare height when the body is taller than its rows, so that the groups stay at the
  // top at their fixed height.
  groups->addStretch(1);

  _body = new QScrollArea(this);
  _body->setObjectName(QStringLiteral("session_table_scroll"));
  _body->setFrameShape(QFrame::NoFrame);
  _body->setWidgetResizable(true);
  _body->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // The scroll area takes ownership of the content, which was made without a parent.
  _body->setWidget(content);
  // The columns follow the width the rows really have, scroll bar or not.
  _body->viewport()->installEventFilter(this);
  column->addWidget(_body, 1);
  if (_params.fillsHeight) setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
  // Here the body is made exactly as high as its rows, so there is nothing to scroll.
  if (!_params.fillsHeight && !_params.height) _body->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  design::follow(this, [this, content] {
    // Widths fixed for the old window would hold the table (and all around it)
    // at that width: they are let go, and set again once the rows have their new width.
    for (const QList<QWidget*>& cells : std::as_const(_columnCells)) {
      for (QWidget* cell : cells) {
        cell->setMinimumWidth(0);
        cell->setMaximumWidth(QWIDGETSIZE_MAX);
      }
    }
    // Run from the event loop, so that the layouts can first settle with the released widths. With
    // the table as context object, the call is dropped if the table is destroyed before then.
    QTimer::singleShot(0, this, [this] { _applyColumnWidths(); });
    // One row is rounded and then multiplied, as _buildDateGroup does. If a row scaled to 36.4
    // pixels, ten rows would take 360, while rounding the product would give 364 and leave a gap.
    const int rowsHeight = qRound(design::h(kRowHeight)) * static_cast<int>(_params.rows.size());
    content->setMinimumHeight(rowsHeight);
    const int header = qRound(design::h(kHeaderHeight));
    if (_params.fillsHeight) {
      // The 2 here and below is the top and bottom margin of one pixel each.
      setMinimumHeight(header + 2);
    } else if (_params.height) {
      // A height handed in is the owner's, already in window pixels.
      const int whole = qRound(*_params.height);
      setFixedHeight(whole);
      // A height smaller than the header leaves the body at 0 instead of a negative height.
      _body->setFixedHeight(qMax(0, whole - header - 2));
    } else {
      _body->setFixedHeight(rowsHeight);
      // At a scale of 1, three rows need 44 + 144 + 2 = 190 pixels.
      setFixedHeight(header + rowsHeight + 2);
    }
  });
}

bool SessionProtocolTable::eventFilter(QObject* watched, QEvent* event) {
  if (_body != nullptr && watched == _body->viewport() && event->type() == QEvent::Resize) _applyColumnWidths();
  // The event is only watched; passing on the base class's answer lets the viewport still handle
  // its own resize.
  return QWidget::eventFilter(watched, event);
}

void SessionProtocolTable::_applyColumnWidths() {
  // The viewport, not the table, is measured, as a visible scroll bar narrows it. With a body of
  // 720 and a bar of 12, header and rows both share 708 pixels, and the header gets a right margin
  // of 12.
  const QList<int> widths = columnWidths(_body->viewport()->width(), _params.showReport);
  for (qsizetype c = 0; c < widths.size(); ++c) {
    for (QWidget* cell : std::as_const(_columnCells[c])) cell->setFixedWidth(widths[c]);
  }
  // Over the scroll bar the header shows nothing, so its columns stand over the rows'.
  _header->layout()->setContentsMargins(0, 0, _body->width() - _body->viewport()->width(), 0);
}

QWidget* SessionProtocolTable::_buildHeader() {
  auto* header = new QWidget(this);
  header->setObjectName(QStringLiteral("session_table_header"));
  header->setAutoFillBackground(true);
  QPalette palette = header->palette();
  palette.setColor(QPalette::Window, QColor::fromRgba(AppColors::kTableHeader));
  header->setPalette(palette);
  design::follow(header, [header] { header->setFixedHeight(qRound(design::h(kHeaderHeight))); });
  auto* row = new QHBoxLayout(header);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(0);
  QStringList titles = {QStringLiteral("Session Date"), QStringLiteral("Session No"), QStringLiteral("Current"),
                        QStringLiteral("Duration"),     QStringLiteral("EEG"),        QStringLiteral("Status"),
                        QStringLiteral("Report"),       QStringLiteral("Actions")};
  // Must drop the same index as columnWidths, or the titles would stand over the wrong columns.
  if (!_params.showReport) titles.removeAt(kReportColumn);
  for (qsizetype c = 0; c < titles.size(); ++c) {
    auto* cell = _cell(false, _text(titles[c], header), header);
    _columnCells[c] << cell;
    row->addWidget(cell);
  }
  row->addStretch(1);
  return header;
}

// Puts one date cell to the left of a stack of data rows, so the date spans them without any
// merged cells. The group must not be empty, as its first row supplies the date.
QWidget* SessionProtocolTable::_buildDateGroup(const QList<int>& group, QWidget* parent) {
  auto* box = new QWidget(parent);
  box->setObjectName(QStringLiteral("session_date_group"));
  auto* row = new QHBoxLayout(box);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(0);
  auto* dateCell = new TableCell(true, true, box);
  dateCell->setObjectName(QStringLiteral("session_group_date"));
  _columnCells[0] << dateCell;
  auto* dateLayout = new QVBoxLayout(dateCell);
  dateLayout->setContentsMargins(0, 0, 0, 0);
  const QDate day = _params.rows[group.first()].day;
  // An invalid day formats as empty text, so its group shows a blank date cell.
  auto* dateText = _text(day.toString(QStringLiteral("dd/MM/yyyy")), dateCell);
  dateText->setObjectName(QStringLiteral("session_group_date_text"));
  dateLayout->addWidget(dateText);
  row->addWidget(dateCell);
  auto* rows = new QVBoxLayout;
  rows->setSpacing(0);
  for (int index : group) rows->addWidget(_buildDataRow(index, box));
  row->addLayout(rows, 1);
  // The number of rows is captured by value, because the group itself lives only as long as the
  // constructor's loop.
  design::follow(box, [box, rows = group.size()] { box->setFixedHeight(qRound(design::h(kRowHeight)) * static_cast<int>(rows)); });
  return box;
}

QWidget* SessionProtocolTable::_buildDataRow(int index, QWidget* parent) {
  const SessionTableRow& data = _params.rows[index];
  auto* line = new TableCell(false, true, parent);
  line->setObjectName(QStringLiteral("session_row_") + QString::number(index));
  design::follow(line, [line] { line->setFixedHeight(qRound(design::h(kRowHeight))); });
  auto* row = new QHBoxLayout(line);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(0);
  // Column 0 is the date cell, which _buildDateGroup has already entered. Each add call moves one
  // column on, so the order of the calls decides which width a cell gets.
  int column = 1;
  const auto add = [&](bool right, QWidget* content) {
    auto* cell = _cell(right, content, line);
    _columnCells[column++] << cell;
    row->addWidget(cell);
  };
  add(true, _text(sessionNoText(data.sessionNo), line));
  add(true, _text(data.current, line));
  add(true, _text(data.duration, line));
  add(true, _text(data.eeg ? QStringLiteral("YES") : QStringLiteral("NO"), line));
  auto* status = _text(_getStatusTitle(data.status), line, _getStatusColor(data.status));
  status->setObjectName(QStringLiteral("session_row_status_") + QString::number(index));
  add(true, status);
  // With the report off no cell is added, and the actions cell below takes index 6, just as in the
  // header.
  if (_params.showReport) {
    SessionReportActionButton::Params report;
    report.sessionInstanceId = data.sessionInstanceId;
    report.sessionReportId = data.sessionReportId;
    report.canAct = data.canActOnReport();
    report.observation = data.observation;
    report.onReportGenerated = _params.onReportGenerated;
    report.disabledTooltip = kReportDisabled;
    auto* button = new SessionReportActionButton(std::move(report), line);
    button->setObjectName(QStringLiteral("session_row_report_") + QString::number(index));
    add(true, button);
  }
  auto* view = new QToolButton(line);
  view->setObjectName(QStringLiteral("session_row_view_") + QString::number(index));
  view->setAutoRaise(true);
  view->setEnabled(data.isViewable);
  view->setCursor(data.isViewable ? Qt::PointingHandCursor : Qt::ArrowCursor);
  auto* eye = showLocalSvg(QStringLiteral("assets/images/ic_eye.svg"), design::r(15), design::r(15),
                           QColor::fromRgba(data.isViewable ? AppColors::kScheduleDark : AppColors::kReportIdle));
  eye->setParent(view);
  // The icon lies on top of the button and would otherwise take the clicks meant for it.
  eye->setAttribute(Qt::WA_TransparentForMouseEvents);
  design::follow(view, [view, eye] {
    // Never below 10 pixels, however small the window. The button has no layout, so the icon is
    // centred by hand: an icon of 15 in a button 29 wide is moved to x = 7.
    const int icon = qMax(10, qRound(design::r(15)));
    eye->setFixedSize(icon, icon);
    view->setFixedSize(icon + qRound(design::w(14)), icon + qRound(design::h(14)));
    eye->move((view->width() - icon) / 2, (view->height() - icon) / 2);
  });
  if (data.isViewable) {
    // The index stays right because _params.rows is not changed after construction. The callback
    // is tested at the click, so an owner may leave it unset.
    connect(view, &QToolButton::clicked, this, [this, index] {
      if (_params.onView) _params.onView(index);
    });
  }
  add(false, view);
  row->addStretch(1);
  return line;
}

void SessionProtocolTable::paintEvent(QPaintEvent*) {
  if (_params.rows.isEmpty()) return;
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const double radius = design::r(10);
  painter.setPen(QPen(QColor::fromRgba(AppColors::kTableBorder), 1));
  painter.setBrush(QColor::fromRgba(AppColors::kWhite));
  // The half-pixel inset puts the one-pixel pen on pixel centres; without it the antialiased line
  // would blur over two pixels and be partly clipped at the edge.
  painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
}
