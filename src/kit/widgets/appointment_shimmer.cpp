/*
 * Builds a scrollable column of placeholder cards whose grey parts are ShimmerBox widgets, each
 * given this AppointmentShimmer as well as its card. Painting is split by depth: CardList draws
 * the shadows, each ShimmerCard covers the middle of its own with a white face, and the boxes lie
 * on top as children. CardList finds the cards by object name and reads their geometry when it
 * paints, so the layout may move them freely.
 */
#include "kit/widgets/appointment_shimmer.h"

#include <QHBoxLayout>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QVBoxLayout>

#include "core/constants/theme.h"
#include "core/utils/design_scale.h"
#include "kit/widgets/shimmer_box.h"

namespace {
constexpr double kShadowOffsetY = 2;
// Used both as a distance and, cut to a whole number, as the count of shadow rings.
constexpr double kShadowBlur = 8;

// A white rounded card.
class ShimmerCard final : public QWidget {
 public:
  ShimmerCard(double radius, QWidget* parent) : QWidget(parent), _radius(radius) {
    // CardList looks its cards up by this name; a card named otherwise would get no shadow.
    setObjectName(QStringLiteral("appointment_shimmer_card"));
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), _radius, _radius);
    painter.fillPath(path, QColor::fromRgba(AppColors::kWhite));
  }

 private:
  double _radius;
};

// The list behind the cards paints their soft shadows, so that a card never
// repaints for its shadow.
class CardList final : public QWidget {
 public:
  explicit CardList(double radius, QWidget* parent) : QWidget(parent), _radius(radius) {}

 protected:
  void paintEvent(QPaintEvent* event) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    const QColor shadow = QColor::fromRgba(AppColors::kShimmerCardShadow);
    const int steps = static_cast<int>(kShadowBlur);
    // Direct children only, because geometry() is relative to the parent and the shadows are drawn
    // in this list's coordinates.
    for (const QWidget* card :
         findChildren<QWidget*>(QStringLiteral("appointment_shimmer_card"), Qt::FindDirectChildrenOnly)) {
      const QRectF base = QRectF(card->geometry()).translated(0, kShadowOffsetY);
      // Skips cards whose shadow lies outside the area to repaint. The margin of 8 covers the
      // widest ring, which reaches 4 beyond the base.
      if (!event->rect().intersects(
              base.adjusted(-kShadowBlur, -kShadowBlur, kShadowBlur, kShadowBlur).toAlignedRect())) {
        continue;
      }
      // Rings of fading alpha stand in for a blur of this radius.
      for (int i = steps; i >= 1; --i) {
        QColor ring = shadow;
        // Rings overlap, so the tint builds up towards the card. With 8 steps the outermost ring
        // has (1 - 8/9) * 0.5, about 0.06 of the shadow's alpha, and the innermost about 0.44.
        ring.setAlphaF(shadow.alphaF() * (1.0 - double(i) / (steps + 1)) * 0.5);
        // Goes from 4 at i = 8 to -3 at i = 1, so the rings straddle the base's edge. The corner
        // radius changes by the same amount, which keeps the corners concentric.
        const double grow = i - steps / 2.0;
        painter.setBrush(ring);
        painter.drawRoundedRect(base.adjusted(-grow, -grow, grow, grow), _radius + grow, _radius + grow);
      }
    }
  }

 private:
  double _radius;
};
}  // namespace

AppointmentShimmer::AppointmentShimmer(QWidget* parent) : ShimmerPlaceholder(kSweepPeriodMs, parent) {
  setObjectName(QStringLiteral("appointment_shimmer"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  _scroll = new QScrollArea(this);
  _scroll->setFrameShape(QFrame::NoFrame);
  _scroll->setWidgetResizable(true);
  _scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  _scroll->viewport()->setAutoFillBackground(false);
  column->addWidget(_scroll, 1);

  // The same radius as the cards get in _buildCard, so that the shadows follow their corners.
  auto* list = new CardList(design::r(12), _scroll);
  list->setAutoFillBackground(false);
  auto* cards = new QVBoxLayout(list);
  cards->setContentsMargins(qRound(design::w(2)), qRound(design::h(5)), qRound(design::w(2)), qRound(design::h(5)));
  cards->setSpacing(0);
  for (int i = 0; i < kCardCount; ++i) {
    cards->addWidget(_buildCard(list));
    cards->addSpacing(qRound(design::h(12)));
  }
  // Takes up spare height, so the cards stay at the top of a tall viewport.
  cards->addStretch(1);
  // QScrollArea needs the layout to be in place before it receives the widget.
  _scroll->setWidget(list);
}

QWidget* AppointmentShimmer::_buildCard(QWidget* parent) {
  using namespace design;
  auto* card = new ShimmerCard(r(12), parent);
  auto* body = new QVBoxLayout(card);
  const int pad = qRound(w(16));
  body->setContentsMargins(pad, pad, pad, pad);
  body->setSpacing(0);

  auto* top = new QHBoxLayout();
  top->setSpacing(0);
  // Both sides use the width scale to stay square; a radius of half the side then makes a circle
  // where r and w scale alike.
  top->addWidget(new ShimmerBox(w(40), w(40), r(20), this, card));
  top->addSpacing(qRound(w(12)));
  auto* titles = new QVBoxLayout();
  titles->setSpacing(0);
  titles->addWidget(new ShimmerBox(w(120), h(18), r(4), this, card));
  titles->addSpacing(qRound(h(4)));
  titles->addWidget(new ShimmerBox(w(80), h(14), r(3), this, card));
  top->addLayout(titles);
  top->addWidget(new ShimmerBox(w(90), h(24), r(20), this, card));
  top->addStretch(1);
  body->addLayout(top);

  body->addSpacing(qRound(h(7)));

  auto* bottom = new QHBoxLayout();
  bottom->setSpacing(0);
  bottom->setContentsMargins(qRound(w(50)), 0, qRound(w(50)), 0);
  bottom->addWidget(new ShimmerBox(w(16), w(16), r(8), this, card));
  bottom->addSpacing(qRound(w(5)));
  bottom->addWidget(new ShimmerBox(w(100), h(14), r(3), this, card));
  bottom->addStretch(1);
  body->addLayout(bottom);
  return card;
}
