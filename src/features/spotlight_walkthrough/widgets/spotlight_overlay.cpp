/*
 * Covers a host window with a grey scrim, cuts a hole around the widget the current tour step
 * points at, and sets a card with the step's text and buttons beside it. A change of step runs
 * rebuild, which shows the card at once and starts a zero timer; _measure then finds the target
 * and stores _holeRect. Drawing, click-through and card placement share that one rectangle. The
 * layer filters events of its host, the target and the target's ancestors, so a resize or move
 * there leads back to _measure. The card emits signals, which the layer passes to the controller.
 */
#include "features/spotlight_walkthrough/widgets/spotlight_overlay.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include "core/utils/design_scale.h"
#include "core/utils/responsive.h"
#include "features/spotlight_walkthrough/widgets/spotlight_positioner.h"
#include "kit/widgets/live_cover.h"
#include "state/home/home_actions.h"
#include "state/spotlight_controller.h"

namespace {
const QString kFamily = QStringLiteral("PlusJakartaSans");

QFont cardFont(double pixels, QFont::Weight weight) {
  QFont font(kFamily);
  font.setPixelSize(qRound(pixels));
  font.setWeight(weight);
  return font;
}

QString overlayButtonStyle(bool filled, const Responsive& r) {
  const int radius = qRound(20 * r.scale);
  const int px = qRound(r.readableSp(13));
  // The padding is finished text before it goes into the style, so the chained arg calls below
  // still find their own markers in order.
  const QString padding = QStringLiteral("0px %1px").arg(qRound(18 * r.scaleW));
  if (filled) {
    return QStringLiteral("QPushButton{background:#18292E;color:white;border:none;border-radius:%1px;padding:%2;"
                          "font-family:PlusJakartaSans;font-size:%3px;font-weight:600;}")
        .arg(radius)
        .arg(padding)
        .arg(px);
  }
  return QStringLiteral("QPushButton{background:white;color:#18292E;border:1px solid #D9D9D9;border-radius:%1px;"
                        "padding:%2;font-family:PlusJakartaSans;font-size:%3px;font-weight:500;}")
      .arg(radius)
      .arg(padding)
      .arg(px);
}
}  // namespace

// Builds the column of title, gap, body, gap and button row. The spacers start at zero and are
// kept as members because setScale gives them their size, again for each new window size.
SpotlightTooltipCard::SpotlightTooltipCard(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("spotlight_card"));
  _column = new QVBoxLayout(this);
  _column->setSpacing(0);
  _title = new QLabel(this);
  _title->setObjectName(QStringLiteral("spotlight_card_title"));
  _title->setWordWrap(true);
  _title->setStyleSheet(QStringLiteral("color:black;"));
  _body = new QLabel(this);
  _body->setObjectName(QStringLiteral("spotlight_card_body"));
  _body->setWordWrap(true);
  _body->setTextFormat(Qt::RichText);
  _body->setStyleSheet(QStringLiteral("color:rgba(0,0,0,153);"));
  _column->addWidget(_title);
  _titleGap = new QSpacerItem(0, 0, QSizePolicy::Minimum, QSizePolicy::Fixed);
  _column->addSpacerItem(_titleGap);
  _column->addWidget(_body);
  _bodyGap = new QSpacerItem(0, 0, QSizePolicy::Minimum, QSizePolicy::Fixed);
  _column->addSpacerItem(_bodyGap);
  auto* row = new QHBoxLayout();
  row->setSpacing(0);
  _skip = new QPushButton(QStringLiteral("Skip"), this);
  _skip->setObjectName(QStringLiteral("spotlight_card_skip"));
  _skip->setCursor(Qt::PointingHandCursor);
  _next = new QPushButton(this);
  _next->setObjectName(QStringLiteral("spotlight_card_next"));
  _next->setCursor(Qt::PointingHandCursor);
  row->addWidget(_skip);
  row->addStretch(1);
  _buttonGap = new QSpacerItem(0, 0, QSizePolicy::Fixed, QSizePolicy::Minimum);
  row->addSpacerItem(_buttonGap);
  row->addWidget(_next);
  _column->addLayout(row);
  // The layer sizes it again for its own window before it shows.
  setScale(Responsive::fromSize(DesignScale::windowSize()));
  connect(_skip, &QPushButton::clicked, this, &SpotlightTooltipCard::skipRequested);
  connect(_next, &QPushButton::clicked, this, &SpotlightTooltipCard::nextRequested);
}

// Margins, width, boxRect and the painted shadow all take this one value, so the white box and the
// text inside it stay in step.
int SpotlightTooltipCard::_shadowRoom() const { return qRound(12 * _r.scale); }

void SpotlightTooltipCard::setScale(const Responsive& r) {
  // _scaled lets the first call through even if the window's size happens to equal that of the
  // default _r.
  if (_scaled && r.width == _r.width && r.height == _r.height) return;
  _scaled = true;
  // Stored before _shadowRoom is called below, which reads its scale from _r.
  _r = r;
  const int pad = qRound(20 * r.scaleW);
  // Room for the shadow around the white box.
  const int shadow = _shadowRoom();
  _column->setContentsMargins(pad + shadow, pad + shadow, pad + shadow, pad + shadow);
  _title->setFont(cardFont(r.readableSp(16), QFont::DemiBold));
  _body->setFont(cardFont(r.readableSp(13), QFont::Normal));
  _titleGap->changeSize(0, qRound(8 * r.scaleH), QSizePolicy::Minimum, QSizePolicy::Fixed);
  _bodyGap->changeSize(0, qRound(16 * r.scaleH), QSizePolicy::Minimum, QSizePolicy::Fixed);
  _buttonGap->changeSize(qRound(4 * r.scaleW), 0, QSizePolicy::Fixed, QSizePolicy::Minimum);
  _skip->setStyleSheet(overlayButtonStyle(false, r));
  _next->setStyleSheet(overlayButtonStyle(true, r));
  const int buttonHeight = qRound(40 * r.scale);
  _skip->setFixedHeight(buttonHeight);
  _next->setFixedHeight(buttonHeight);
  // At scale 1 the card is 320 + 2 * 12 = 344 wide. The width is fixed before _fitHeight, which
  // asks for the height at that width.
  setFixedWidth(qRound(320 * r.scaleW) + 2 * shadow);
  // A layout does not notice a spacer's changeSize by itself; without this the height would be
  // worked out from the old gaps.
  _column->invalidate();
  _fitHeight();
}

// Fills the card for a step. The text may wrap to another number of lines and the buttons may come
// or go, so the height is fitted again at the end.
void SpotlightTooltipCard::showStep(const SpotlightStep& step) {
  _title->setText(step.title);
  // Line breaks of the text are kept; a blank line stays a blank line.
  QString body = step.body.toHtmlEscaped();
  // Runs after the escaping; the other way round the break tags would be escaped too and show up
  // as text.
  body.replace(QLatin1Char('\n'), QStringLiteral("<br>"));
  _body->setText(QStringLiteral("<div style='line-height:135%'>%1</div>").arg(body));
  _skip->setVisible(step.showSkip);
  _next->setVisible(step.showNext);
  _next->setText(step.nextLabel);
  _fitHeight();
}

// heightForWidth counts the wrapped lines at the fixed width; when it gives nothing positive the
// size hint stands in. The result is a fixed height, so it goes stale unless this runs after each
// change of text or scale.
void SpotlightTooltipCard::_fitHeight() {
  setFixedHeight(heightForWidth(width()) > 0 ? heightForWidth(width()) : sizeHint().height());
}

QRect SpotlightTooltipCard::boxRect() const {
  const int shadow = _shadowRoom();
  return rect().adjusted(shadow, shadow, -shadow, -shadow);
}

void SpotlightTooltipCard::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const int shadow = _shadowRoom();
  const QRectF box = boxRect();
  const double radius = 16 * _r.scale;
  // A soft shadow, a little down: a few widening translucent outlines.
  painter.setPen(Qt::NoPen);
  // With a shadow of 12 this draws six shapes, 12 down to 2 pixels wider than the box. They
  // overlap, so the shade is darkest near the box and fades outwards.
  for (int i = shadow; i > 0; i -= 2) {
    // Integer division spreads the darkness over the layers: a shadow of 12 gives 66 / 7 = 9 for
    // each. The floor of 1 keeps a layer of a very wide shadow from vanishing.
    painter.setBrush(QColor(0, 0, 0, qMax(1, 66 / (shadow / 2 + 1))));
    painter.drawRoundedRect(box.translated(0, 4 * _r.scale).adjusted(-i, -i, i, i), radius + i, radius + i);
  }
  painter.setBrush(Qt::white);
  painter.drawRoundedRect(box, radius, radius);
}

SpotlightOverlay::SpotlightOverlay(SpotlightController& controller, QWidget* host)
    : QWidget(host), _controller(controller) {
  setObjectName(QStringLiteral("spotlight_overlay"));
  setAttribute(Qt::WA_NoMousePropagation);
  _card = new SpotlightTooltipCard(this);
  _remeasure = new QTimer(this);
  // Starting a running timer restarts it, so many requests in one turn end in a single
  // measurement.
  _remeasure->setSingleShot(true);
  connect(_remeasure, &QTimer::timeout, this, &SpotlightOverlay::_measure);
  connect(_card, &SpotlightTooltipCard::skipRequested, this,
          [this] { HomeActions::runDetached(_controller.skip()); });
  connect(_card, &SpotlightTooltipCard::nextRequested, this,
          [this] { HomeActions::runDetached(_controller.next()); });
  connect(&_controller, &SpotlightController::currentIndexChanged, this, &SpotlightOverlay::rebuild);
  // The live cards stay uncovered and clickable; the layer steps aside
  // while one needs the doctor, and keeps out of sight away from its page.
  _live = new LiveCover(this, _card);
  const auto follow = [this] {
    const bool aside = _controller.isHeld() || _controller.isAwayFromItsPage();
    // Read before the state is set below; it tells coming back into sight from having been there
    // all along.
    const bool wasAside = _live->isSteppedAside();
    _live->setSteppedAside(aside, _waitLine());
    if (aside || !wasAside) return;
    // The window may have changed under the hidden layer: measure the target again.
    _measuredIndex.reset();
    // With the measured index cleared, rebuild treats the step as new: it restarts the wait for
    // the target and the timer.
    rebuild();
  };
  connect(&_controller, &SpotlightController::heldChanged, this, follow);
  connect(&_controller, &SpotlightController::awayFromItsPageChanged, this, follow);
  // Needs _live, so it comes after that is made. The host is already the parent here; what this
  // adds is the event filter and the geometry.
  attachTo(host);
  rebuild();
}

SpotlightOverlay* SpotlightOverlay::of(const SpotlightController& controller) {
  return qobject_cast<SpotlightOverlay*>(controller.layer());
}

void SpotlightOverlay::attachTo(QWidget* host) {
  if (parentWidget() && parentWidget() != host) parentWidget()->removeEventFilter(this);
  // Skipped for the same host, because setParent hides a widget even when the parent does not
  // change.
  if (parentWidget() != host) setParent(host);
  // Installing the filter again on the same host does not double it; Qt moves the existing one to
  // the front.
  host->installEventFilter(this);
  setGeometry(host->rect());
  const bool aside = _controller.isHeld() || _controller.isAwayFromItsPage();
  _live->setSteppedAside(aside, _waitLine());
  raise();
}

QString SpotlightOverlay::_waitLine() const {
  // Away from its page the tour would not show even without the patient: there it says nothing.
  if (!_controller.isHeldForAPatient() || _controller.isAwayFromItsPage()) return {};
  return SpotlightController::kHeldText;
}

// Requires a measured hole as well as the step's permission; _applyBarriers relies on this when it
// reads _holeRect.
bool SpotlightOverlay::isInteractive() const {
  const SpotlightStep* step = _controller.currentStep();
  return step && step->allowTargetInteraction && _holeRect.has_value();
}

void SpotlightOverlay::rebuild() {
  const SpotlightStep* step = _controller.currentStep();
  if (!step) {
    _card->hide();
    return;
  }
  // An empty _measuredIndex differs from every index, so the first call and the one after a reset
  // both measure. Other calls for the same step only lay out the card.
  if (_measuredIndex != _controller.currentIndex()) {
    _measuredIndex = _controller.currentIndex();
    _sinceStepShown.restart();
    _remeasure->start(0);
  }
  // Scale and text come before _placeCard, which needs the card's final size. The hole is used as
  // it stands; _measure places the card again.
  _card->setScale(Responsive::fromSize(size()));
  _card->showStep(*step);
  _card->show();
  raise();
  _applyBarriers();
  _placeCard();
  update();
}

void SpotlightOverlay::_measure() {
  const SpotlightStep* step = _controller.currentStep();
  std::optional<QRectF> hole;
  QWidget* target = step ? SpotlightController::findTarget(step->targetId) : nullptr;
  // A target in another window has no position in this layer's coordinates, so it counts as not
  // found.
  if (target && target->window() != window()) target = nullptr;
  if (target) {
    // The layer fills its parent from the corner, so the parent's coordinates are also its own. At
    // scale 1 a 100 by 40 target at (50, 60) gets a 116 by 56 hole at (42, 52).
    const QPoint topLeft = target->mapTo(parentWidget(), QPoint(0, 0));
    const double grow = 8 * DesignScale::scaleRadius();
    hole = QRectF(topLeft, target->size()).adjusted(-grow, -grow, grow, grow);
  }
  _follow(target);
  if (target != _measuredTarget) {
    disconnect(_targetGone);
    _measuredTarget = target;
    if (target) {
      // A screen that rebuilds destroys its target. The wait starts afresh, so the replacement
      // gets the full time to appear.
      _targetGone = connect(target, &QObject::destroyed, this, [this] {
        _sinceStepShown.restart();
        _remeasure->start(0);
      });
    }
  }
  // A page that is still building shows its target a moment after the step.
  if (!target && step && !step->targetId.isEmpty() &&
      _sinceStepShown.elapsed() < SpotlightController::targetWaitLimit.count()) {
    // Polling ends once the target is found or the limit has passed. Until then there is no hole:
    // the scrim is whole and the card stands in the middle.
    _remeasure->start(SpotlightController::targetPollInterval);
  }
  // Measured again whenever the target moves: the scrim is drawn again only when the hole did.
  const bool moved = hole != _holeRect;
  _holeRect = hole;
  _applyBarriers();
  _placeCard();
  if (moved) update();
}

void SpotlightOverlay::_follow(QWidget* target) {
  QList<QPointer<QWidget>> chain;
  // Stops below the host, whose filter belongs to attachTo; taking it into the chain would remove
  // that filter when the chain changes.
  for (QWidget* up = target; up != nullptr && up != parentWidget(); up = up->parentWidget()) chain << up;
  // _measure runs often, so an unchanged chain keeps its filters. A destroyed widget reads as null
  // and makes the chains differ.
  if (chain == _followed) return;
  for (const QPointer<QWidget>& old : std::as_const(_followed)) {
    if (old) old->removeEventFilter(this);
  }
  _followed = chain;
  for (const QPointer<QWidget>& widget : std::as_const(_followed)) widget->installEventFilter(this);
}

void SpotlightOverlay::_applyBarriers() {
  // Only the hole of an interactive step lets clicks reach the screen below.
  _live->setOwnHole(isInteractive() ? QRegion(_holeRect->toAlignedRect()) : QRegion());
}

void SpotlightOverlay::_placeCard() {
  const SpotlightStep* step = _controller.currentStep();
  if (!step) return;
  const Responsive r = Responsive::fromSize(size());
  const SpotlightPositioner positioner(16 * r.scaleW, 12 * r.scaleW);
  // The positioner places the white box; the shadow margin sits around it.
  // Beside the hole but clear of the live cards, which stay uncovered.
  const QRect box = _card->boxRect();
  const int shadow = box.left();
  const QRegion live = _live->liveRegion();
  QRegion avoid;
  // Widened by the shadow room, so that the card's shadow stays off the live cards as well as its
  // box.
  for (const QRect& part : live) avoid += part.adjusted(-shadow, -shadow, shadow, shadow);
  const QPointF at = positioner.resolve(QSizeF(box.size()), step->placement, QSizeF(size()), _holeRect, avoid);
  // The position found is the box's; the widget's corner lies the shadow's width further out. A
  // box at (112, 80) with a shadow of 12 puts the card at (100, 68).
  _card->move(qRound(at.x()) - box.left(), qRound(at.y()) - box.top());
  _card->raise();
  _live->apply();
}

void SpotlightOverlay::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  QPainterPath scrim;
  scrim.addRect(QRectF(rect()));
  if (_holeRect) {
    QPainterPath hole;
    const double radius = 16 * DesignScale::scaleRadius();
    hole.addRoundedRect(*_holeRect, radius, radius);
    scrim = scrim.subtracted(hole);
  }
  QColor color = QColor::fromRgba(kScrimColor);
  // kScrimColor is fully opaque by itself; the see-through part comes from here.
  color.setAlphaF(kScrimOpacity);
  painter.fillPath(scrim, color);
}

// Barriers: a click outside the card does nothing at all.
void SpotlightOverlay::mousePressEvent(QMouseEvent* event) { event->accept(); }
void SpotlightOverlay::mouseReleaseEvent(QMouseEvent* event) { event->accept(); }
void SpotlightOverlay::mouseDoubleClickEvent(QMouseEvent* event) { event->accept(); }
// An accepted wheel event stops here, so the page under the scrim does not scroll.
void SpotlightOverlay::wheelEvent(QWheelEvent* event) { event->accept(); }

bool SpotlightOverlay::eventFilter(QObject* watched, QEvent* event) {
  switch (event->type()) {
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::Show:
    case QEvent::Hide:
      // A window's layout settles over several turns after a resize: the hole
      // is cut again each time the target, or what holds it, has moved.
      if (watched != parentWidget() && _followed.contains(qobject_cast<QWidget*>(watched))) _remeasure->start(0);
      break;
    default:
      break;
  }
  if (watched == parentWidget()) {
    if (event->type() == QEvent::Resize) {
      // The layer takes the new size first, since the scale and the placement below are worked out
      // from size().
      setGeometry(parentWidget()->rect());
      _card->setScale(Responsive::fromSize(size()));
      _applyBarriers();
      _placeCard();
      // The target moves with the window's new layout: the hole is cut again once that is done.
      _remeasure->start(0);
    }
  }
  // The base returns false, so the watched widgets still get their events.
  return QWidget::eventFilter(watched, event);
}
