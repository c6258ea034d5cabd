/*
 * Builds the card that offers a single action, on the frame and painting of the ordinary snack
 * card. The constructor fills the column from setUpSnackCard with a row of icon, text and close
 * cross, then puts the action button at the right below it. The icon and button are private
 * widgets that draw themselves, with sizes derived from the scale. A click on the button runs the
 * request's callback, while the cross only emits closeRequested; the card does not hide itself in
 * either case.
 */
#include "kit/widgets/update_snackbar_content.h"

#include <QAbstractButton>
#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>
#include <QtMath>

#include "core/constants/theme.h"
#include "kit/widgets/snackbar_content.h"
#include "core/utils/responsive.h"
#include "kit/widgets/close_cross_button.h"

namespace {

// Keeps a scaled font size between the shared smallest and largest font.
double _sp(double size, double scale) { return std::clamp(size * scale, Responsive::kMinFont, Responsive::kMaxFont); }

// A rounded check mark over a tray: the download is done.
class _DownloadDoneIcon final : public QWidget {
 public:
  _DownloadDoneIcon(double size, QWidget* parent) : QWidget(parent) { setFixedSize(qRound(size), qRound(size)); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The icon is square, so the width serves as the unit for both axes.
    const double s = width();
    painter.setPen(QPen(QColor::fromRgba(AppColors::kSuccess), s * 0.1, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    QPainterPath tick;
    tick.moveTo(s * 0.24, s * 0.42);
    tick.lineTo(s * 0.42, s * 0.6);
    tick.lineTo(s * 0.76, s * 0.26);
    painter.drawPath(tick);
    painter.drawLine(QPointF(s * 0.22, s * 0.82), QPointF(s * 0.78, s * 0.82));
  }
};

// "Relaunch Now": filled green, white label, no elevation.
class _ActionButton final : public QAbstractButton {
 public:
  _ActionButton(const QString& text, double scale, QWidget* parent) : QAbstractButton(parent), _scale(scale) {
    setText(text);
    QFont labelFont = font();
    labelFont.setPixelSize(qMax(1, qRound(_sp(13, scale))));
    labelFont.setWeight(QFont::DemiBold);
    setFont(labelFont);
    setCursor(Qt::PointingHandCursor);
    // Makes Qt repaint on enter and leave, which the hover overlay in paintEvent depends on.
    setAttribute(Qt::WA_Hover);
  }

  QSize sizeHint() const override {
    const QFontMetrics metrics(font());
    // Padding is 20 at each side and 10 above and below, times the scale; rounding up keeps the
    // text from being cut.
    return QSize(qCeil(metrics.horizontalAdvance(text()) + 2 * 20 * _scale), qCeil(metrics.height() + 2 * 10 * _scale));
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    const double radius = 8 * _scale;
    painter.setBrush(QColor::fromRgba(AppColors::kSuccess));
    painter.drawRoundedRect(QRectF(rect()), radius, radius);
    // The overlay goes over the green fill, and a press wins over hovering.
    if (isDown() || underMouse()) {
      painter.setBrush(QColor::fromRgba(isDown() ? AppColors::kTapPressedOverlay : AppColors::kTapHoverOverlay));
      painter.drawRoundedRect(QRectF(rect()), radius, radius);
    }
    // The fill was drawn with no pen; text needs one again.
    painter.setPen(QColor::fromRgba(AppColors::kWhite));
    painter.drawText(rect(), Qt::AlignCenter, text());
  }

 private:
  double _scale;
};

}  // namespace

UpdateSnackbarContent::UpdateSnackbarContent(const ActionSnackRequest& request, double scale, QWidget* parent)
    : QWidget(parent), _scale(scale) {
  setObjectName(QStringLiteral("update_snackbar_content"));
  auto* column = setUpSnackCard(this, scale);

  auto* row = new QHBoxLayout();
  row->setSpacing(0);
  row->setAlignment(Qt::AlignTop);
  row->addWidget(new _DownloadDoneIcon(24 * scale, this), 0, Qt::AlignTop);
  row->addSpacing(qRound(12 * scale));

  _text = new QLabel(this);
  _text->setObjectName(QStringLiteral("snackbar_text"));
  _text->setWordWrap(true);
  _text->setTextFormat(Qt::RichText);
  QFont font = _text->font();
  font.setPixelSize(qMax(1, qRound(_sp(14, scale))));
  _text->setFont(font);
  QPalette palette = _text->palette();
  palette.setColor(QPalette::WindowText, QColor::fromRgba(AppColors::kSnackText));
  _text->setPalette(palette);
  // Line height 1.45 needs the rich-text path; the text itself stays plain.
  _text->setText(QStringLiteral("<div style=\"line-height:145%\">") + request.text.toHtmlEscaped() +
                 QStringLiteral("</div>"));
  // The label's text now holds the wrapping markup, so text() reads the message from this
  // property.
  _text->setProperty("plainText", request.text);
  row->addWidget(_text, 1, Qt::AlignTop);
  row->addSpacing(qRound(8 * scale));

  auto* close = new CloseCrossButton(20 * scale, QColor::fromRgba(AppColors::kSnackClose), 4 * scale, this);
  close->setObjectName(QStringLiteral("snackbar_close"));
  connect(close, &QAbstractButton::clicked, this, &UpdateSnackbarContent::closeRequested);
  row->addWidget(close, 0, Qt::AlignTop);
  column->addLayout(row);

  column->addSpacing(qRound(12 * scale));
  _action = new _ActionButton(request.actionLabel, scale, this);
  _action->setObjectName(QStringLiteral("snackbar_action"));
  // Copied because request is only a reference and may be gone by the time of the click.
  const auto action = request.action;
  connect(_action, &QAbstractButton::clicked, this, [action] {
    // An empty callback makes the button do nothing.
    if (action) action();
  });
  column->addWidget(_action, 0, Qt::AlignRight);
}

QString UpdateSnackbarContent::text() const { return _text->property("plainText").toString(); }

void UpdateSnackbarContent::paintEvent(QPaintEvent*) {
  paintSnackCard(this, _scale, QColor::fromRgba(AppColors::kSuccess));
}
