#include "features/sessions/screens/session_timeline_drawer.h"

#include <QAbstractButton>
#include <QAbstractListModel>
#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QMouseEvent>
#include <QPainter>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QStackedWidget>
#include <QStyledItemDelegate>
#include <QVBoxLayout>
#include <QVariantAnimation>
#include <algorithm>

#include "kit/widgets/focus_fence.h"
#include "state/sessions/timeline_event_row.h"

namespace {

constexpr QRgb kBarrier = 0x47000000;  // black at 28 %
constexpr QRgb kDivider = 0xFFE5E7EB;
constexpr QRgb kHeaderBackground = 0xFFF9FAFB;
constexpr QRgb kMuted = 0xFFA0A0A0;
constexpr QRgb kInk = 0xFF18292E;
constexpr QRgb kBannerRed = 0xFFDC2626;
constexpr QRgb kChipFill = 0xFFFFFFFF;
constexpr int kRail = 20;
constexpr int kLine = 16;

QLabel* label(const QString& text, int pixelSize, QFont::Weight weight, QRgb colour, QWidget* parent) {
  auto* l = new QLabel(text, parent);
  QFont font = l->font();
  font.setPixelSize(pixelSize);
  font.setWeight(weight);
  l->setFont(font);
  QPalette palette = l->palette();
  palette.setColor(QPalette::WindowText, QColor::fromRgba(colour));
  l->setPalette(palette);
  return l;
}

QColor mixed(QRgb from, QRgb to, double t) {
  const QColor a = QColor::fromRgba(from);
  const QColor b = QColor::fromRgba(to);
  return QColor::fromRgbF(a.redF() + (b.redF() - a.redF()) * t, a.greenF() + (b.greenF() - a.greenF()) * t,
                          a.blueF() + (b.blueF() - a.blueF()) * t);
}

}  // namespace

// A filter chip: dark with white text when selected, white with a grey
// outline and grey text when not; it fades from one look to the other.
class TimelineChip final : public QAbstractButton {
 public:
  TimelineChip(const QString& text, QWidget* parent) : QAbstractButton(parent) {
    setText(text);
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
    QFont chipFont = font();
    chipFont.setPixelSize(11);
    chipFont.setWeight(QFont::DemiBold);
    setFont(chipFont);
    _fade.setDuration(SessionTimelineDrawer::kChipFadeMs);
    _fade.setEasingCurve(QEasingCurve::InOutQuad);
    connect(&_fade, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
      _look = value.toDouble();
      update();
    });
    connect(this, &QAbstractButton::toggled, this, [this](bool on) {
      _fade.stop();
      // Set up before the drawer shows: no fade.
      if (!isVisible()) {
        _look = on ? 1.0 : 0.0;
        update();
        return;
      }
      _fade.setStartValue(_look);
      _fade.setEndValue(on ? 1.0 : 0.0);
      _fade.start();
    });
  }
  QSize sizeHint() const override {
    const QFontMetrics metrics(font());
    return {metrics.horizontalAdvance(text()) + 2 * kPadX, metrics.height() + 2 * kPadY};
  }
  QSize minimumSizeHint() const override { return sizeHint(); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const double radius = box.height() / 2;
    painter.setPen(QPen(mixed(kDivider, kInk, _look), 1));
    painter.setBrush(mixed(kChipFill, kInk, _look));
    painter.drawRoundedRect(box, radius, radius);
    painter.setPen(mixed(kMuted, kChipFill, _look));
    painter.drawText(rect(), Qt::AlignCenter, text());
  }

 private:
  static constexpr int kPadX = 12;
  static constexpr int kPadY = 5;
  QVariantAnimation _fade;
  double _look = 0;  // 0 unselected, 1 selected
};

// The visible rows, each worked out when the view asks for it.
class TimelineRowsModel final : public QAbstractListModel {
 public:
  explicit TimelineRowsModel(SessionTimelineState& state, QObject* parent) : QAbstractListModel(parent), _state(state) {
    reload();
  }
  void reload() {
    beginResetModel();
    _rows = _state.visibleRows();
    endResetModel();
  }
  int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : static_cast<int>(_rows.size()); }
  QVariant data(const QModelIndex&, int) const override { return {}; }
  TimelineEventRow row(int position) const {
    return TimelineEventRow::build(_state, _rows.at(position), position == _rows.size() - 1);
  }

 private:
  SessionTimelineState& _state;
  QList<SessionTimelineState::Row> _rows;
};

namespace {

class TimelineRowDelegate final : public QStyledItemDelegate {
 public:
  TimelineRowDelegate(TimelineRowsModel* model, QObject* parent) : QStyledItemDelegate(parent), _model(model) {}

  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    const TimelineEventRow row = _model->row(index.row());
    int lines = 2 + (row.details.isEmpty() && row.link == TimelineEventRow::Link::none ? 0 : 1) +
                static_cast<int>(row.unfoldedLines.size());
    if (row.kind == TimelineEventRow::Kind::sessionLifecycle) lines = 1;
    return {option.rect.width(), lines * kLine + 12 + (row.closesRail ? 0 : 8)};
  }

  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    const TimelineEventRow row = _model->row(index.row());
    const QRect r = option.rect;
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    const QPointF dot(r.left() + kRail / 2.0, r.top() + 10);
    if (!row.closesRail) {
      painter->setPen(QPen(QColor::fromRgba(kDivider), 1.5));
      painter->drawLine(QPointF(dot.x(), dot.y() + 8), QPointF(dot.x(), r.bottom() + 2));
    }
    QColor halo = row.color;
    halo.setAlphaF(0.25);
    painter->setPen(Qt::NoPen);
    painter->setBrush(halo);
    painter->drawEllipse(dot, 7, 7);
    painter->setPen(QPen(Qt::white, 2));
    painter->setBrush(row.color);
    painter->drawEllipse(dot, 4, 4);

    QFont font = option.font;
    font.setPixelSize(11);
    painter->setFont(font);
    const int x = r.left() + kRail + 8;
    int y = r.top() + 2;
    const int width = r.right() - x;
    painter->setPen(QColor::fromRgba(kMuted));
    if (row.kind == TimelineEventRow::Kind::sessionLifecycle) {
      painter->fillRect(QRect(x, y, width, kLine + 4), QColor(0xF3, 0xF4, 0xF6));
      font.setWeight(QFont::DemiBold);
      painter->setFont(font);
      painter->drawText(QRect(x + 6, y, width, kLine + 4), Qt::AlignVCenter, row.time + QStringLiteral(" · "));
      painter->setPen(row.color);
      painter->drawText(QRect(x + 6 + painter->fontMetrics().horizontalAdvance(row.time + QStringLiteral(" · ")), y, width, kLine + 4),
                        Qt::AlignVCenter, row.label);
      painter->restore();
      return;
    }
    painter->drawText(QRect(x, y, width, kLine), Qt::AlignVCenter, row.time);
    if (!row.tag.isEmpty()) {
      const int tagX = x + painter->fontMetrics().horizontalAdvance(row.time) + 8;
      QColor fill = row.tagColor;
      fill.setAlphaF(0.10);
      const QString tag = row.tag.toUpper();
      const QRect tagRect(tagX, y + 1, painter->fontMetrics().horizontalAdvance(tag) + 8, kLine - 2);
      painter->fillRect(tagRect, fill);
      painter->setPen(row.tagColor);
      painter->drawText(tagRect, Qt::AlignCenter, tag);
    }
    y += kLine;
    QString prefix = row.namespaceLabel + QStringLiteral(" · ");
    painter->setPen(row.color);
    painter->drawText(QRect(x, y, width, kLine), Qt::AlignVCenter, prefix);
    font.setPixelSize(13);
    font.setWeight(row.labelBold ? QFont::Bold : QFont::Medium);
    painter->setFont(font);
    painter->setPen(Qt::black);
    const int labelX = x + QFontMetrics(option.font).horizontalAdvance(prefix) + 4;
    painter->drawText(QRect(labelX, y, r.right() - labelX, kLine), Qt::AlignVCenter,
                      painter->fontMetrics().elidedText(row.label, Qt::ElideRight, r.right() - labelX));
    y += kLine;
    font.setPixelSize(11);
    font.setWeight(QFont::Normal);
    painter->setFont(font);
    int detailX = x;
    for (const TimelineEventRow::Detail& detail : row.details) {
      painter->setPen(detail.color);
      painter->drawText(QRect(detailX, y, width, kLine), Qt::AlignVCenter, detail.text);
      detailX += painter->fontMetrics().horizontalAdvance(detail.text) + 10;
    }
    if (row.link != TimelineEventRow::Link::none) {
      font.setUnderline(true);
      font.setWeight(QFont::DemiBold);
      painter->setFont(font);
      painter->setPen(row.link == TimelineEventRow::Link::scores ? QColor(0x25, 0x63, 0xEB) : QColor::fromRgba(kBannerRed));
      painter->drawText(QRect(detailX, y, width, kLine), Qt::AlignVCenter, row.linkText);
    }
    font.setUnderline(false);
    painter->setFont(font);
    for (const QString& line : row.unfoldedLines) {
      y += kLine;
      painter->setPen(row.link == TimelineEventRow::Link::scores ? QColor(0x25, 0x63, 0xEB) : QColor::fromRgba(kBannerRed));
      painter->drawText(QRect(x + 28, y, width - 28, kLine), Qt::AlignVCenter, line);
    }
    painter->restore();
  }

 private:
  TimelineRowsModel* _model;
};

}  // namespace

double SessionTimelineDrawer::drawerWidth(double windowWidth) {
  return std::clamp(windowWidth * kWidthShare, kMinWidth, kMaxWidth);
}

SessionTimelineDrawer* SessionTimelineDrawer::show(QWidget* context, QList<SessionTimelineEvent> events,
                                                   std::optional<QDate> sessionDate, std::optional<QDateTime> endedAt,
                                                   std::optional<QDateTime> startedAt, std::optional<QDateTime> updatedAt) {
  QWidget* window = context->window();
  // One drawer at a time: a second answer takes the place of the first.
  for (auto* open : window->findChildren<SessionTimelineDrawer*>(Qt::FindDirectChildrenOnly)) open->closeDrawer();
  auto* drawer = new SessionTimelineDrawer(
      window, SessionTimelineState(std::move(events), std::move(sessionDate), std::move(startedAt), std::move(endedAt),
                                   std::move(updatedAt)));
  drawer->QWidget::show();
  drawer->raise();
  auto* slide = new QPropertyAnimation(drawer->_panel, "pos", drawer);
  slide->setDuration(kSlideMs);
  slide->setStartValue(QPoint(drawer->width(), 0));
  slide->setEndValue(drawer->_panel->pos());
  slide->setEasingCurve(QEasingCurve::OutCubic);
  slide->start(QAbstractAnimation::DeleteWhenStopped);
  return drawer;
}

SessionTimelineDrawer::SessionTimelineDrawer(QWidget* window, SessionTimelineState state)
    : QWidget(window), _state(std::move(state)) {
  setObjectName(QStringLiteral("sessionTimelineDrawer"));
  setAccessibleName(QStringLiteral("Session timeline"));
  setGeometry(window->rect());
  window->installEventFilter(this);

  _panel = new QFrame(this);
  _panel->setObjectName(QStringLiteral("timelinePanel"));
  _panel->setAutoFillBackground(true);
  QPalette white = _panel->palette();
  white.setColor(QPalette::Window, Qt::white);
  _panel->setPalette(white);
  auto* column = new QVBoxLayout(_panel);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);

  auto* header = new QFrame(_panel);
  header->setAutoFillBackground(true);
  QPalette headerPalette = header->palette();
  headerPalette.setColor(QPalette::Window, QColor::fromRgba(kHeaderBackground));
  header->setPalette(headerPalette);
  auto* headerRow = new QHBoxLayout(header);
  auto* titles = new QVBoxLayout;
  titles->addWidget(label(QStringLiteral("Session Timeline"), 17, QFont::Bold, kInk, header));
  auto* subtitle = label(_state.subtitle(QDate::currentDate()), 12, QFont::Normal, kMuted, header);
  subtitle->setObjectName(QStringLiteral("timelineSubtitle"));
  subtitle->setWordWrap(true);
  titles->addWidget(subtitle);
  headerRow->addLayout(titles, 1);
  auto* close = new QPushButton(QStringLiteral("Close"), header);
  close->setObjectName(QStringLiteral("timelineClose"));
  close->setFlat(true);
  connect(close, &QPushButton::clicked, this, &SessionTimelineDrawer::closeDrawer);
  headerRow->addWidget(close);
  column->addWidget(header);

  if (_state.hasUploadFailure()) {
    auto* banner = label(QStringLiteral("Some sensor data for this session was not received by the server."), 12,
                         QFont::Medium, kBannerRed, _panel);
    banner->setObjectName(QStringLiteral("timelineUploadBanner"));
    banner->setWordWrap(true);
    banner->setAutoFillBackground(true);
    QPalette bannerPalette = banner->palette();
    bannerPalette.setColor(QPalette::Window, QColor(0xFE, 0xF2, 0xF2));
    banner->setPalette(bannerPalette);
    banner->setContentsMargins(12, 8, 12, 8);
    column->addWidget(banner);
  }
  _summary = label(_state.summaryLine(), 12, QFont::Normal, 0xFF565656, _panel);
  _summary->setObjectName(QStringLiteral("timelineSummary"));
  _summary->setWordWrap(true);
  _summary->setContentsMargins(12, 8, 12, 8);
  column->addWidget(_summary);

  auto* chips = new QHBoxLayout;
  chips->setContentsMargins(12, 4, 12, 8);
  const QList<std::pair<QString, std::optional<SessionTimelineState::Filter>>> chipDefs = {
      {QStringLiteral("All"), std::nullopt},
      {QStringLiteral("Device"), SessionTimelineState::Filter::device},
      {QStringLiteral("Tasks"), SessionTimelineState::Filter::tasks},
      {QStringLiteral("tDCS"), SessionTimelineState::Filter::tdcs},
      {QStringLiteral("EEG"), SessionTimelineState::Filter::eeg},
      {QStringLiteral("Errors"), SessionTimelineState::Filter::errors},
      {QStringLiteral("Session"), SessionTimelineState::Filter::session}};
  for (const auto& [text, filter] : chipDefs) {
    auto* chip = new TimelineChip(text, _panel);
    chip->setObjectName(QStringLiteral("timelineChip") + text);
    connect(chip, &QAbstractButton::clicked, this, [this, filter = filter] {
      if (filter) _state.tapChip(*filter);
      else _state.tapAll();
      refresh();
    });
    _chips << chip;
    chips->addWidget(chip);
  }
  chips->setSpacing(6);
  chips->addStretch();
  column->addLayout(chips);
  auto* divider = new QFrame(_panel);
  divider->setFixedHeight(1);
  divider->setAutoFillBackground(true);
  QPalette dividerPalette = divider->palette();
  dividerPalette.setColor(QPalette::Window, QColor::fromRgba(kDivider));
  divider->setPalette(dividerPalette);
  column->addWidget(divider);

  _body = new QStackedWidget(_panel);
  _model = new TimelineRowsModel(_state, this);
  _list = new QListView(_body);
  _list->setObjectName(QStringLiteral("timelineEvents"));
  _list->setModel(_model);
  _list->setItemDelegate(new TimelineRowDelegate(_model, _list));
  _list->setUniformItemSizes(false);
  _list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
  _list->setFrameShape(QFrame::NoFrame);
  _list->setSelectionMode(QAbstractItemView::NoSelection);
  connect(_list, &QListView::clicked, this, [this](const QModelIndex& index) {
    const TimelineEventRow row = _model->row(index.row());
    if (row.link == TimelineEventRow::Link::scores) {
      if (!_state.expandedTaskIds.remove(row.taskId)) _state.expandedTaskIds.insert(row.taskId);
    } else if (row.link == TimelineEventRow::Link::errorDetail) {
      if (!_state.expandedErrorIndexes.remove(row.index)) _state.expandedErrorIndexes.insert(row.index);
    } else {
      return;
    }
    refresh();
  });
  _empty = label(QStringLiteral("No timeline events recorded for this session."), 13, QFont::Normal, kMuted, _body);
  _empty->setObjectName(QStringLiteral("timelineEmpty"));
  _empty->setAlignment(Qt::AlignCenter);
  _body->addWidget(_list);
  _body->addWidget(_empty);
  column->addWidget(_body, 1);

  // While the drawer is open the keyboard stays in it.
  FocusFence::of(this);
  layoutPanel();
  refresh();
}

void SessionTimelineDrawer::refresh() {
  _chips.at(0)->setChecked(_state.isAllMode());
  const SessionTimelineState::Filter filters[] = {SessionTimelineState::Filter::device, SessionTimelineState::Filter::tasks,
                                                  SessionTimelineState::Filter::tdcs,   SessionTimelineState::Filter::eeg,
                                                  SessionTimelineState::Filter::errors, SessionTimelineState::Filter::session};
  for (int i = 0; i < 6; ++i) _chips.at(i + 1)->setChecked(_state.chipSelected(filters[i]));
  _model->reload();
  _body->setCurrentWidget(_model->rowCount() == 0 ? static_cast<QWidget*>(_empty) : _list);
}

void SessionTimelineDrawer::layoutPanel() {
  const int width = qRound(drawerWidth(this->width()));
  _panel->setGeometry(this->width() - width, 0, width, height());
}

void SessionTimelineDrawer::closeDrawer() {
  if (_closing) return;
  _closing = true;
  if (parentWidget()) parentWidget()->removeEventFilter(this);
  hide();
  emit closed();
  deleteLater();
}

// The dim only keeps clicks from the page under it: "Close" closes the drawer.
void SessionTimelineDrawer::mousePressEvent(QMouseEvent* event) { event->accept(); }

void SessionTimelineDrawer::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), QColor::fromRgba(kBarrier));
}

bool SessionTimelineDrawer::eventFilter(QObject* watched, QEvent* event) {
  if (watched == parentWidget() && event->type() == QEvent::Resize) {
    setGeometry(parentWidget()->rect());
    layoutPanel();
  }
  return QWidget::eventFilter(watched, event);
}
