/*
 * Shows a short message over a window and removes it by itself after a set time. The window owns
 * the widget, which watches it for resizes and works out its place again from the window's current
 * size.
 */
#include "features/spotlight_walkthrough/widgets/guide_snack.h"

#include <QEvent>
#include <QLabel>
#include <QPainter>
#include <QTimer>
#include <QVBoxLayout>

#include "core/utils/design_scale.h"
#include "kit/widgets/snack_host.h"
#include "state/spotlight_controller.h"

namespace {
// Qt accepts only pixel sizes above zero, so a size that scales down to 0.4 and rounds to 0
// becomes 1.
QFont snackFont(double size, QFont::Weight weight) {
  QFont font(QStringLiteral("PlusJakartaSans"));
  font.setPixelSize(qMax(1, qRound(design::sp(size))));
  font.setWeight(weight);
  return font;
}
}  // namespace

// Returns null when there is neither a given nor a main window. The pointer is good only until the
// timer or a newer message deletes the widget.
GuideSnack* GuideSnack::show(const QString& title, const QString& message, QWidget* window) {
  if (!window) window = SpotlightController::mainWindow();
  if (!window) return nullptr;
  // Deletion waits for the event loop, so the old message briefly coexists with the new one, which
  // is raised above it.
  for (auto* old : window->findChildren<GuideSnack*>(Qt::FindDirectChildrenOnly)) old->deleteLater();
  auto* snack = new GuideSnack(title, message, window);
  snack->QWidget::show();
  snack->raise();
  // With the widget as context, the timer lapses if the widget is deleted earlier.
  QTimer::singleShot(visibleMs, snack, &QObject::deleteLater);
  return snack;
}

GuideSnack::GuideSnack(const QString& title, const QString& message, QWidget* window) : QWidget(window) {
  setObjectName(QStringLiteral("guide_snack"));
  auto* column = new QVBoxLayout(this);
  const int pad = qRound(design::w(16));
  column->setContentsMargins(pad, qRound(design::h(12)), pad, qRound(design::h(12)));
  column->setSpacing(qRound(design::h(4)));
  _title = new QLabel(title, this);
  _title->setObjectName(QStringLiteral("guide_snack_title"));
  _title->setFont(snackFont(15, QFont::DemiBold));
  _title->setStyleSheet(QStringLiteral("color:white;"));
  _message = new QLabel(message, this);
  _message->setObjectName(QStringLiteral("guide_snack_message"));
  _message->setFont(snackFont(13, QFont::Normal));
  _message->setStyleSheet(QStringLiteral("color:white;"));
  _message->setWordWrap(true);
  column->addWidget(_title);
  column->addWidget(_message);
  window->installEventFilter(this);
  // Placed last, because the height comes from the finished layout and its texts.
  _place();
}

QString GuideSnack::title() const { return _title->text(); }
QString GuideSnack::message() const { return _message->text(); }

void GuideSnack::_place() {
  QWidget* window = parentWidget();
  const int margin = qRound(design::w(16));
  // The wrapped message grows taller as it gets narrower, so the height is passed on as a function
  // for any width tried. In a window 1000 wide with a margin of 16, the first width is 968.
  const auto heightFor = [this](int width) {
    return layout()->hasHeightForWidth() ? layout()->totalHeightForWidth(width) : sizeHint().height();
  };
  const int width = window->width() - 2 * margin;
  const int height = heightFor(width);
  // The help button stays free: the message ends left of it.
  const QRect spot = bottomSnackSpot(*window, QRect(margin, window->height() - margin - height, width, height), margin,
                                     heightFor);
  setFixedSize(spot.size());
  move(spot.topLeft());
}

void GuideSnack::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(Qt::NoPen);
  painter.setBrush(QColor::fromRgba(kBackground));
  painter.drawRoundedRect(QRectF(rect()), 12, 12);
}

bool GuideSnack::eventFilter(QObject* watched, QEvent* event) {
  // The event is only observed and goes on to the window as usual.
  if (watched == parentWidget() && event->type() == QEvent::Resize) _place();
  return QWidget::eventFilter(watched, event);
}
