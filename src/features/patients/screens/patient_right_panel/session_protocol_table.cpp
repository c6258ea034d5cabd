#include "features/patients/screens/patient_right_panel/session_protocol_table.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include "core/constants/theme.h"
#include "core/extensions/string_extension.h"
#include "core/utils/design_scale.h"
#include "shared/components/session_report_action_button.h"
#include "shared/widgets/local_assets.h"

namespace {
const QString kReportDisabled = QStringLiteral("Report is available once the session is completed");

QDate _dayOf(const WireTime& time) { return time.toDateTime().date(); }

// Draws a right and/or bottom rule on a cell.
class TableCell final : public QWidget {
 public:
  TableCell(bool right, bool bottom, QWidget* parent) : QWidget(parent), _right(right), _bottom(bottom) {}

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setPen(QPen(QColor::fromRgba(AppColors::kTableBorder), 1));
    if (_right) painter.drawLine(width() - 1, 0, width() - 1, height());
    if (_bottom) painter.drawLine(0, height() - 1, width(), height() - 1);
  }

 private:
  bool _right;
  bool _bottom;
};

QLabel* _text(const QString& text, QWidget* parent, const QColor& colour = QColor::fromRgba(AppColors::kBlack)) {
  auto* label = new QLabel(parent);
  QFont font = label->font();
  font.setPixelSize(qMax(8, qRound(design::sp(12))));
  font.setWeight(QFont::Medium);
  label->setFont(font);
  label->setAlignment(Qt::AlignCenter);
  QPalette palette = label->palette();
  palette.setColor(QPalette::WindowText, colour);
  label->setPalette(palette);
  // One line, cut with an ellipsis once the cell is laid out.
  label->setText(text);
  label->setToolTip(text);
  return label;
}

TableCell* _cell(double designWidth, bool right, QWidget* content, QWidget* parent) {
  auto* cell = new TableCell(right, false, parent);
  cell->setFixedWidth(qRound(design::w(designWidth)));
  auto* layout = new QHBoxLayout(cell);
  layout->setContentsMargins(qRound(design::w(4)), 0, qRound(design::w(4)), 0);
  layout->addWidget(content, 0, Qt::AlignCenter);
  if (auto* label = qobject_cast<QLabel*>(content)) {
    const int room = cell->width() - 2 * qRound(design::w(4));
    label->setText(label->fontMetrics().elidedText(label->text(), Qt::ElideRight, room));
  }
  return cell;
}
}  // namespace

bool SessionTableRow::canActOnReport() const {
  return status.toUpper() == QLatin1String("COMPLETED") && sessionInstanceId && !sessionInstanceId->trimmed().isEmpty();
}

QList<QList<int>> SessionProtocolTable::_groupRowsByDate(const QList<SessionTableRow>& rows) {
  QList<QList<int>> groups;
  QDate open;
  for (int i = 0; i < rows.size(); ++i) {
    const QDate day = _dayOf(rows[i].date);
    if (groups.isEmpty() || day != open) {
      groups.append(QList<int>());
      open = day;
    }
    groups.last().append(i);
  }
  return groups;
}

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
  return QColor::fromRgba(AppColors::kTableGrey);
}

QString SessionProtocolTable::sessionNoText(int sessionNo) {
  return QStringLiteral("%1").arg(sessionNo, 2, 10, QLatin1Char('0'));
}

SessionProtocolTable::SessionProtocolTable(Params params, QWidget* parent) : QWidget(parent), _params(std::move(params)) {
  setObjectName(QStringLiteral("session_protocol_table"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(1, 1, 1, 1);
  column->setSpacing(0);
  // Nothing at all for no rows: not even the header.
  if (_params.rows.isEmpty()) {
    setFixedHeight(0);
    return;
  }
  column->addWidget(_buildHeader());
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
  groups->addStretch(1);
  const int rowsHeight = qRound(design::h(kRowHeight)) * static_cast<int>(_params.rows.size());
  content->setMinimumHeight(rowsHeight);

  _body = new QScrollArea(this);
  _body->setObjectName(QStringLiteral("session_table_scroll"));
  _body->setFrameShape(QFrame::NoFrame);
  _body->setWidgetResizable(true);
  _body->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  _body->setWidget(content);
  column->addWidget(_body);
  const int header = qRound(design::h(kHeaderHeight));
  if (_params.height) {
    const int whole = qRound(*_params.height);
    setFixedHeight(whole);
    _body->setFixedHeight(qMax(0, whole - header - 2));
  } else {
    _body->setFixedHeight(rowsHeight);
    _body->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFixedHeight(header + rowsHeight + 2);
  }
}

QWidget* SessionProtocolTable::_buildHeader() {
  auto* header = new QWidget(this);
  header->setObjectName(QStringLiteral("session_table_header"));
  header->setAutoFillBackground(true);
  QPalette palette = header->palette();
  palette.setColor(QPalette::Window, QColor::fromRgba(AppColors::kTableHeader));
  header->setPalette(palette);
  header->setFixedHeight(qRound(design::h(kHeaderHeight)));
  auto* row = new QHBoxLayout(header);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(0);
  const QList<QPair<QString, double>> columns = {
      {QStringLiteral("Session Date"), _dateWidth}, {QStringLiteral("Session No"), _sessionNoWidth},
      {QStringLiteral("Current"), _currentWidth},   {QStringLiteral("Duration"), _durationWidth},
      {QStringLiteral("EEG"), _eegWidth},           {QStringLiteral("Status"), _statusWidth},
      {QStringLiteral("Report"), _reportWidth},     {QStringLiteral("Actions"), _actionsWidth}};
  for (const auto& [title, width] : columns) {
    if (!_params.showReport && title == QLatin1String("Report")) continue;
    row->addWidget(_cell(width, false, _text(title, header), header));
  }
  row->addStretch(1);
  return header;
}

QWidget* SessionProtocolTable::_buildDateGroup(const QList<int>& group, QWidget* parent) {
  auto* box = new QWidget(parent);
  box->setObjectName(QStringLiteral("session_date_group"));
  auto* row = new QHBoxLayout(box);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(0);
  auto* dateCell = new TableCell(true, true, box);
  dateCell->setObjectName(QStringLiteral("session_group_date"));
  dateCell->setFixedWidth(qRound(design::w(_dateWidth)));
  auto* dateLayout = new QVBoxLayout(dateCell);
  dateLayout->setContentsMargins(0, 0, 0, 0);
  const QDate day = _dayOf(_params.rows[group.first()].date);
  auto* dateText = _text(day.toString(QStringLiteral("dd/MM/yyyy")), dateCell);
  dateText->setObjectName(QStringLiteral("session_group_date_text"));
  dateLayout->addWidget(dateText);
  row->addWidget(dateCell);
  auto* rows = new QVBoxLayout;
  rows->setSpacing(0);
  for (int index : group) rows->addWidget(_buildDataRow(index, box));
  row->addLayout(rows, 1);
  box->setFixedHeight(qRound(design::h(kRowHeight)) * static_cast<int>(group.size()));
  return box;
}

QWidget* SessionProtocolTable::_buildDataRow(int index, QWidget* parent) {
  const SessionTableRow& data = _params.rows[index];
  auto* line = new TableCell(false, true, parent);
  line->setObjectName(QStringLiteral("session_row_") + QString::number(index));
  line->setFixedHeight(qRound(design::h(kRowHeight)));
  auto* row = new QHBoxLayout(line);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(0);
  row->addWidget(_cell(_sessionNoWidth, true, _text(sessionNoText(data.sessionNo), line), line));
  row->addWidget(_cell(_currentWidth, true, _text(data.current, line), line));
  row->addWidget(_cell(_durationWidth, true, _text(data.duration, line), line));
  row->addWidget(_cell(_eegWidth, true, _text(data.eeg ? QStringLiteral("YES") : QStringLiteral("NO"), line), line));
  auto* status = _text(_getStatusTitle(data.status), line, _getStatusColor(data.status));
  status->setObjectName(QStringLiteral("session_row_status_") + QString::number(index));
  row->addWidget(_cell(_statusWidth, true, status, line));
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
    row->addWidget(_cell(_reportWidth, true, button, line));
  }
  auto* view = new QToolButton(line);
  view->setObjectName(QStringLiteral("session_row_view_") + QString::number(index));
  view->setAutoRaise(true);
  view->setEnabled(data.isViewable);
  view->setCursor(data.isViewable ? Qt::PointingHandCursor : Qt::ArrowCursor);
  const int icon = qMax(10, qRound(design::r(15)));
  auto* eye = showLocalSvg(QStringLiteral("assets/images/ic_eye.svg"), icon, icon,
                           QColor::fromRgba(data.isViewable ? AppColors::kScheduleDark : AppColors::kReportIdle));
  eye->setParent(view);
  eye->setAttribute(Qt::WA_TransparentForMouseEvents);
  view->setFixedSize(icon + qRound(design::w(14)), icon + qRound(design::h(14)));
  eye->move((view->width() - icon) / 2, (view->height() - icon) / 2);
  if (data.isViewable) {
    connect(view, &QToolButton::clicked, this, [this, index] {
      if (_params.onView) _params.onView(index);
    });
  }
  row->addWidget(_cell(_actionsWidth, false, view, line));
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
  painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
}
