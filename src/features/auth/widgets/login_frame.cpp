/*
 * Lays out the sign-in frame: a centred white card holding the caller's content, a row of links
 * and an optional corner label, all over a background picture. Every position comes from
 * _relayout, which runs on resize, on show and when a corner label is set, and works from shares
 * of the frame's size and scaled design units. The background is rendered from an SVG once per
 * size and shared through Qt's pixmap cache.
 */
#include "features/auth/widgets/login_frame.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPixmapCache>
#include <QSvgRenderer>

#include "core/constants/theme.h"
#include "core/utils/design_scale.h"
#include "core/utils/link_opener.h"
#include "kit/widgets/local_assets.h"
#include "kit/widgets/text_link_button.h"

namespace {
constexpr double kCardVerticalPadding = 30;
constexpr double kLinkGap = 24;
constexpr double kLinkFontSize = 16;

// The white card; its corners are rounded as the frame asks.
class _Card final : public QWidget {
 public:
  _Card(double radius, bool roundRight, QWidget* parent) : QWidget(parent), _radius(radius), _roundRight(roundRight) {
    setObjectName(QStringLiteral("login_card"));
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The radius is kept in design units and scaled at each paint, so it follows the current scale
    // without being set again.
    const double r = design::r(_radius);
    const QRectF box(rect());
    QPainterPath path;
    if (_roundRight) {
      path.addRoundedRect(box, r, r);
    } else {
      // Only the left corners are curved, each with the box corner as control point. With r = 20
      // and a box from (0, 0) to (400, 500), the lower left curve runs from (20, 500) to (0, 480),
      // and the right side stays square.
      path.moveTo(box.right(), box.top());
      path.lineTo(box.right(), box.bottom());
      path.lineTo(box.left() + r, box.bottom());
      path.quadTo(box.bottomLeft(), QPointF(box.left(), box.bottom() - r));
      path.lineTo(box.left(), box.top() + r);
      path.quadTo(box.topLeft(), QPointF(box.left() + r, box.top()));
      path.closeSubpath();
    }
    painter.fillPath(path, QColor::fromRgba(AppColors::kWhite));
  }

 private:
  double _radius;
  bool _roundRight;
};
}  // namespace

// The content must not be null; it becomes a child of the card and is deleted with it.
LoginFrame::LoginFrame(Params params, QWidget* content, QWidget* parent)
    : QWidget(parent), _params(std::move(params)), _content(content) {
  setObjectName(QStringLiteral("login_frame"));
  setAttribute(Qt::WA_OpaquePaintEvent);
  _card = new _Card(_params.cornerRadius, _params.roundRightCorners, this);
  _content->setParent(_card);

  _links = new QWidget(this);
  _links->setObjectName(QStringLiteral("login_frame_links"));
  auto* row = new QHBoxLayout(_links);
  row->setContentsMargins(0, 0, 0, 0);
  for (const LoginFrameLink& link : _params.links) {
    auto* button = new TextLinkButton({{link.text, _params.linkColor, true}}, _links);
    button->setObjectName(link.objectName);
    const QString address = link.address;
    // Named by its label, without the label's trailing mark.
    QString name = link.text;
    while (name.endsWith(QLatin1Char('*'))) name.chop(1);
    // Trimming removes a space left in front of the mark: "Terms *" is first cut to "Terms " and
    // then becomes "Terms".
    button->setOnTap([address, name] { launchURL(address, name.trimmed()); });
    row->addWidget(button);
    _linkButtons << button;
  }
  // Ask for the picture now, so the first frame does not wait for it.
  backgroundPicture(DesignScale::windowSize().toSize());
}

void LoginFrame::setCornerLabel(QLabel* label) {
  _cornerLabel = label;
  label->setParent(this);
  _relayout();
}

// Centres the card by its shares of the frame. In a 1000x800 frame, shares of 0.5 and 0.75 give a
// 500x600 card at (250, 100).
QRect LoginFrame::cardRect() const {
  const double w = width() * _params.cardWidthShare;
  const double h = height() * _params.cardHeightShare;
  return QRectF((width() - w) / 2, (height() - h) / 2, w, h).toRect();
}

// The size is part of the cache key, so each window size has its own picture and a repaint at the
// same size reuses it. If the cache has dropped the picture, it is rendered again. An empty size
// gives a null pixmap, which paintEvent skips.
QPixmap LoginFrame::backgroundPicture(const QSize& size) {
  if (size.isEmpty()) return {};
  const QString key = QStringLiteral("login_background:%1x%2").arg(size.width()).arg(size.height());
  QPixmap picture;
  if (QPixmapCache::find(key, &picture)) return picture;
  picture = QPixmap(size);
  // A new pixmap has undefined contents, so it is filled first; if the SVG cannot be loaded, the
  // result is plain white.
  picture.fill(QColor::fromRgba(AppColors::kWhite));
  QSvgRenderer renderer(assetResourcePath(QString::fromLatin1(kBackgroundAsset)));
  if (renderer.isValid()) {
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    renderer.render(&painter, fitImageRect(ImageFit::cover, renderer.defaultSize(), QRectF(QPointF(0, 0), size)));
  }
  QPixmapCache::insert(key, picture);
  return picture;
}

void LoginFrame::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), QColor::fromRgba(AppColors::kWhite));
  const QPixmap picture = backgroundPicture(size());
  if (!picture.isNull()) painter.drawPixmap(0, 0, picture);
}

void LoginFrame::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  _relayout();
}

void LoginFrame::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  _relayout();
}

void LoginFrame::_relayout() {
  // Sent before anything is measured, so directly connected listeners can rescale their text first
  // and the label's size hint below is current.
  emit rescaled();
  const QRect card = cardRect();
  _card->setGeometry(card);
  const int side = qRound(design::w(_params.cardSideMargin));
  const int vertical = qRound(design::h(kCardVerticalPadding));
  // The minimum of 1 keeps the size positive in a tiny window: a card 100 wide with side margins
  // of 60 would otherwise give -20.
  _content->setGeometry(side, vertical, qMax(1, card.width() - 2 * side), qMax(1, card.height() - 2 * vertical));

  // Font and spacing come before the size hint, which depends on both.
  for (TextLinkButton* button : _linkButtons) button->setTextStyle(design::sp(kLinkFontSize), 500);
  _links->layout()->setSpacing(qRound(design::w(kLinkGap)));
  _links->adjustSize();
  const QSize linksSize = _links->sizeHint();
  // The row's right edge sits at three quarters of the width: in a frame 1000 wide, a row 300 wide
  // spans 450 to 750.
  const int right = qRound(width() * 0.75);
  const int bottom = qRound(height() - height() * _params.linksBottomShare);
  _links->setGeometry(right - linksSize.width(), bottom - linksSize.height(), linksSize.width(), linksSize.height());

  if (_cornerLabel) {
    _cornerLabel->adjustSize();
    const QSize size = _cornerLabel->sizeHint();
    // Keeps the label 1% of the width and 2% of the height from the lower right corner, so in a
    // 1000x800 frame it ends at (990, 784).
    const int labelRight = qRound(width() - width() * 0.01);
    const int labelBottom = qRound(height() - height() * 0.02);
    _cornerLabel->setGeometry(labelRight - size.width(), labelBottom - size.height(), size.width(), size.height());
  }
}
