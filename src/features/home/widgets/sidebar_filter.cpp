/*
 * Shows the four schedule filters as rows with a label and a count, and slides a highlight behind
 * the chosen one. The rows ask the SidebarFilter for the active filter and the scaled sizes
 * whenever they paint, so that state is held in one place. A click only reports its index through
 * onSelect; the look changes when setActiveFilter is called. Labels and counts are fixed at
 * construction.
 */
#include "features/home/widgets/sidebar_filter.h"

#include <QEasingCurve>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPropertyAnimation>

#include "core/utils/design_scale.h"
#include "features/home/widgets/schedule_rows.h"

namespace {
constexpr QRgb kHighlight = 0xFFEFF6FF;
constexpr QRgb kBlue = 0xFF2563EB;
constexpr QRgb kBlack = 0xFF111827;
constexpr QRgb kGreen = 0xFF16A34A;
constexpr QRgb kDimmed = 0xFF6B7280;
constexpr QRgb kIdleBadge = 0xFFF3F4F6;

QRgb colourOf(int filter) {
  switch (filter) {
    case ScheduleRows::scheduled: return kBlack;
    case ScheduleRows::completed: return kGreen;
    // Covers both all and inProgress; the two still differ, as the row for all has no dot.
    default: return kBlue;
  }
}

class FilterRow final : public QWidget {
 public:
  FilterRow(const SidebarFilter* owner, int index, QString label, int count, std::function<void(int)> onSelect,
            QWidget* parent)
      : QWidget(parent), _owner(owner), _index(index), _label(std::move(label)), _count(count),
        _onSelect(std::move(onSelect)) {
    setObjectName(QStringLiteral("schedule_filter_%1").arg(index));
    // The row type is local to this file, so its label and count are also readable as properties.
    setProperty("text", _label);
    setProperty("count", count);
    setCursor(Qt::PointingHandCursor);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const bool chosen = _owner->activeFilter() == _index;
    const QRgb colour = colourOf(_index);
    double x = design::w(12);
    // Without a dot the label starts at 12 units; in the other rows of the normal layout it starts
    // at 12 + 9 + 8 = 29, unscaled.
    if (_index != ScheduleRows::all) {
      const double dot = _owner->dotSize();
      painter.setPen(Qt::NoPen);
      painter.setBrush(QColor::fromRgba(colour));
      painter.drawEllipse(QRectF(x, (height() - dot) / 2, dot, dot));
      x += dot + design::w(8);
    }
    QFont font = painter.font();
    font.setPixelSize(qRound(_owner->labelSize()));
    font.setWeight(chosen ? QFont::DemiBold : QFont::Normal);
    painter.setFont(font);
    painter.setPen(QColor::fromRgba(chosen ? colour : kDimmed));
    QFont small = font;
    // Six tenths of the badge, so 19 gives 11.4 before scaling, but not less than the smallest
    // text size.
    small.setPixelSize(qRound(qMax(_owner->badgeSize() * 0.6, DesignScale::kMinTextPixels)));
    small.setWeight(QFont::DemiBold);
    const QFontMetricsF figureMetrics(small);
    // The badge grows round its figure where the figure stops shrinking.
    const double badge = qMax(_owner->badgeSize(), figureMetrics.height());
    const QString figure = QString::number(_count);
    // At least as wide as it is high, so a short figure sits in a circle and a longer one
    // stretches it into a pill.
    const double badgeWidth = qMax(badge, figureMetrics.horizontalAdvance(figure) + design::w(8));
    const double badgeX = width() - design::w(10) - badgeWidth;
    // The badge is measured first because the label gets only the space left of it.
    painter.drawText(QRectF(x, 0, badgeX - x, height()), Qt::AlignLeft | Qt::AlignVCenter, _label);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor::fromRgba(chosen ? colour : kIdleBadge));
    const QRectF pill(badgeX, (height() - badge) / 2, badgeWidth, badge);
    painter.drawRoundedRect(pill, badge / 2, badge / 2);
    painter.setFont(small);
    painter.setPen(chosen ? QColor(Qt::white) : QColor::fromRgba(kDimmed));
    painter.drawText(pill, Qt::AlignCenter, figure);
  }
  void mouseReleaseEvent(QMouseEvent* event) override {
    // A release outside the row selects nothing, so a press can be called off by dragging away.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && _onSelect) {
      _onSelect(_index);
    }
  }

 private:
  const SidebarFilter* _owner;
  int _index;
  QString _label;
  int _count;
  std::function<void(int)> _onSelect;
};

class Highlight final : public QWidget {
 public:
  using QWidget::QWidget;

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor::fromRgba(kHighlight));
    painter.drawRoundedRect(QRectF(rect()), design::r(10), design::r(10));
  }
};
}  // namespace

SidebarFilter::SidebarFilter(int activeFilter, std::array<int, 4> counts, bool isPast, bool compact,
                             std::function<void(int)> onSelect, QWidget* parent)
    : QWidget(parent), _active(activeFilter), _counts(counts), _isPast(isPast), _compact(compact),
      _onSelect(std::move(onSelect)) {
  setObjectName(QStringLiteral("schedule_sidebar_filter"));
  auto* caption = new QLabel(QStringLiteral("Session Status"), this);
  caption->setObjectName(QStringLiteral("schedule_filter_caption"));
  QPalette palette = caption->palette();
  palette.setColor(QPalette::WindowText, QColor::fromRgba(kDimmed));
  caption->setPalette(palette);
  _caption = caption;
  // Made before the rows because later siblings stack on top; otherwise it would cover their
  // labels and badges.
  _highlight = new Highlight(this);
  _highlight->setObjectName(QStringLiteral("schedule_filter_highlight"));
  for (int i = 0; i < 4; ++i) {
    _rows[static_cast<std::size_t>(i)] =
        new FilterRow(this, i, ScheduleRows::filterLabel(i, _isPast), _counts[static_cast<std::size_t>(i)],
                      [this](int index) {
                        if (_onSelect) _onSelect(index);
                      },
                      this);
  }
  // _place reads the state of this animation, so it is created before the scaling callback that
  // calls _place.
  _slide = new QPropertyAnimation(_highlight, "geometry", this);
  _slide->setDuration(kSlideMs);
  _slide->setEasingCurve(QEasingCurve::OutCubic);
  design::follow(this, [this] {
    // The width comes first, as _rowRect derives the row width from it.
    setFixedWidth(qRound(design::w(170)));
    QFont font = _caption->font();
    font.setPixelSize(qRound(design::sp(_compact ? 12 : 13)));
    font.setWeight(QFont::Medium);
    _caption->setFont(font);
    // QRect::bottom is one less than top plus height, hence the + 1. Unscaled in the normal
    // layout, the last row starts at 30 + 3 * (44 + 6) = 180 and the minimum height is 224.
    setMinimumHeight(_rowRect(3).bottom() + 1);
    // Rows are placed in the design units of the window: place them again at its new size.
    _place();
  });
}

double SidebarFilter::rowHeight() const { return design::h(_compact ? 40 : 44); }
double SidebarFilter::badgeSize() const { return design::r(_compact ? 15 : 19); }
double SidebarFilter::dotSize() const { return design::r(_compact ? 7 : 9); }
double SidebarFilter::labelSize() const { return design::sp(_compact ? 12 : 14); }

QRect SidebarFilter::_rowRect(int index) const {
  const double gap = design::h(_compact ? 4 : 6);
  const double top = design::h(_compact ? 26 : 30);
  // Each top is rounded from its exact position rather than added to the rounded row above, so
  // rounding errors do not pile up.
  return QRect(0, qRound(top + index * (rowHeight() + gap)), width() - qRound(design::w(8)), qRound(rowHeight()));
}

void SidebarFilter::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  _place();
}

void SidebarFilter::_place() {
  _caption->setGeometry(qRound(design::w(12)), 0, width(), qRound(design::h(_compact ? 22 : 26)));
  for (int i = 0; i < 4; ++i) _rows[static_cast<std::size_t>(i)]->setGeometry(_rowRect(i));
  // A running slide sets the geometry itself, so the highlight is left to it.
  if (_slide->state() != QAbstractAnimation::Running) _highlight->setGeometry(_rowRect(_active));
}

void SidebarFilter::setActiveFilter(int filter) {
  // Choosing the active filter again must not restart a slide that is under way.
  if (filter == _active) return;
  _active = filter;
  _slide->stop();
  // Starts from where the highlight is now, so a new choice during a slide turns it without a
  // jump.
  _slide->setStartValue(_highlight->geometry());
  _slide->setEndValue(_rowRect(filter));
  _slide->start();
  // Rows look up the active filter only while painting, so the old and the new choice both need a
  // repaint.
  for (QWidget* row : _rows) row->update();
}
