/*
 * Shows a modal, frameless notice with a title, a message and one button, and stays up until code
 * outside closes it. Pressing the button just emits checkInternetRequested; whoever listens does
 * the check and calls closeDialog when the notice may go. Sizes and fonts are worked out once, in
 * the constructors, so a dialog already open does not rescale with the window. Both the dialog and
 * its button paint their own rounded surfaces.
 */
#include "kit/widgets/no_internet_dialog.h"

#include <QAbstractButton>
#include <QLabel>
#include <QPainter>
#include <QtMath>
#include <QVBoxLayout>

#include "core/constants/theme.h"
#include "core/utils/design_scale.h"
#include "core/utils/responsive.h"
#include "kit/widgets/keyboard_focus.h"

namespace {

// A filled primary button in the shared style, until the common button kit exists.
class PrimaryButton final : public QAbstractButton {
 public:
  // The scale is kept in _scale because sizeHint and paintEvent must use the same one as the font
  // set here.
  PrimaryButton(const QString& text, QWidget* parent) : QAbstractButton(parent) {
    setText(text);
    const Responsive responsive = Responsive::fromSize(DesignScale::windowSize());
    _scale = responsive.scale;
    QFont labelFont = font();
    // setPixelSize needs a value above zero, hence the lower bound of 1 for very small scales.
    labelFont.setPixelSize(qMax(1, qRound(responsive.sp(18))));
    labelFont.setWeight(QFont::Bold);
    setFont(labelFont);
    setCursor(Qt::PointingHandCursor);
    // Makes Qt repaint the button when the pointer enters or leaves, which the hover overlay in
    // paintEvent depends on.
    setAttribute(Qt::WA_Hover);
  }

  QSize sizeHint() const override {
    const QFontMetrics metrics(font());
    const double padding = 14 * _scale;
    const double margin = 5 * _scale;
    // The padding lies inside the fill, the margin above and below it. At scale 1 a text 22 pixels
    // high gives 22 + 28 + 10 = 60, of which paintEvent fills the middle 50.
    return QSize(qCeil(metrics.horizontalAdvance(text()) + 2 * padding),
                 qCeil(metrics.height() + 2 * padding + 2 * margin));
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const double margin = 5 * _scale;
    const double radius = 10 * _scale;
    const QRectF box = QRectF(rect()).adjusted(0, margin, 0, -margin);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor::fromRgba(AppColors::kPrimaryButton));
    painter.drawRoundedRect(box, radius, radius);
    if (isDown() || underMouse()) {
      // Pressed wins over hovered, as the pointer is normally over the button during a press. The
      // overlay goes on top of the fill and below the text, so the text keeps its colour.
      painter.setBrush(QColor::fromRgba(isDown() ? AppColors::kTapPressedOverlay : AppColors::kTapHoverOverlay));
      painter.drawRoundedRect(box, radius, radius);
    }
    painter.setPen(QColor::fromRgba(AppColors::kWhite));
    painter.setFont(font());
    painter.drawText(box, Qt::AlignCenter, text());
    if (KeyboardFocus::showsRing(*this)) KeyboardFocus::drawRingOnFill(painter, box, radius);
  }

 private:
  double _scale = 1;
};

QLabel* _makeText(const QString& text, double pixelSize, QFont::Weight weight, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  QFont labelFont = label->font();
  labelFont.setPixelSize(qMax(1, qRound(pixelSize)));
  labelFont.setWeight(weight);
  label->setFont(labelFont);
  label->setAlignment(Qt::AlignCenter);
  QPalette palette = label->palette();
  palette.setColor(QPalette::WindowText, QColor::fromRgba(AppColors::kDialogText));
  label->setPalette(palette);
  return label;
}

}  // namespace

NoInternetDialog::NoInternetDialog(QWidget* parent) : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint) {
  setObjectName(QStringLiteral("no_internet_dialog"));
  // Without a translucent window the corners outside the rounded surface drawn in paintEvent would
  // show as a filled rectangle.
  setAttribute(Qt::WA_TranslucentBackground);
  setModal(true);

  auto* layout = new QVBoxLayout(this);
  const int horizontal = qRound(design::w(40));
  const int vertical = qRound(design::h(32));
  layout->setContentsMargins(horizontal, vertical, horizontal, vertical);
  layout->setSpacing(qRound(design::h(12)));

  auto* title = _makeText(QStringLiteral("No Internet"), design::sp(20), QFont::Bold, this);
  title->setObjectName(QStringLiteral("no_internet_title"));
  auto* message = _makeText(QStringLiteral("Please check your internet connection"), design::sp(18), QFont::Medium, this);
  message->setObjectName(QStringLiteral("no_internet_message"));

  _checkButton = new PrimaryButton(QStringLiteral("Check Internet"), this);
  _checkButton->setObjectName(QStringLiteral("check_internet_button"));
  connect(_checkButton, &QAbstractButton::clicked, this, &NoInternetDialog::checkInternetRequested);

  layout->addWidget(title);
  layout->addWidget(message);
  layout->addSpacing(qRound(design::h(8)));
  layout->addWidget(_checkButton, 0, Qt::AlignHCenter);
}

// The flag is set before done(), so a handler of the finished signal that calls back here returns
// at once. It is not reset, so one instance serves for one showing. done() does not pass through
// reject(), which is why the empty override does not block it.
void NoInternetDialog::closeDialog() {
  if (_closed) return;
  _closed = true;
  done(QDialog::Accepted);
}

// Esc and the window's close end up here; the notice must stay until the network is back.
void NoInternetDialog::reject() {}

void NoInternetDialog::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(Qt::NoPen);
  painter.setBrush(QColor::fromRgba(AppColors::kDialogSurface));
  const double radius = design::r(20);
  painter.drawRoundedRect(QRectF(rect()), radius, radius);
}
