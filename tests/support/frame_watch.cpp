#include "support/frame_watch.h"

#include <QCoreApplication>
#include <QEvent>
#include <QFile>
#include <QImage>
#include <QPixmap>
#include <QRegion>
#include <QScreen>
#include <QWidget>
#include <QWindow>
#include <algorithm>
#include <cstdlib>

#include "kit/widgets/loading_overlay_widget.h"
#include "kit/widgets/snack_host.h"

namespace {
// What of a widget shows in its window (a pager's page scrolled away is clipped
// by its viewport), in the window's coordinates.
QRect watchedPart(const QWidget& window, const QWidget* widget) {
  if (!widget->isVisible() || widget->window() != &window) return {};
  QRect shown(widget->mapTo(&window, QPoint(0, 0)), widget->size());
  for (const QWidget* up = widget->parentWidget(); up != nullptr && up != &window; up = up->parentWidget()) {
    shown &= QRect(up->mapTo(&window, QPoint(0, 0)), up->size());
  }
  return shown;
}

// Whether `upper` is drawn over `lower`, two widgets of one window: a child over
// its parent, and below their closest common parent a later sibling over an earlier one.
bool drawnOverInWindow(const QWidget* upper, const QWidget* lower) {
  if (upper->isAncestorOf(lower)) return false;
  if (lower->isAncestorOf(upper)) return true;
  QList<const QWidget*> ups;
  QList<const QWidget*> lows;
  for (const QWidget* at = upper; at != nullptr; at = at->parentWidget()) ups.prepend(at);
  for (const QWidget* at = lower; at != nullptr; at = at->parentWidget()) lows.prepend(at);
  qsizetype common = 0;
  while (ups[common + 1] == lows[common + 1]) ++common;
  const QObjectList& siblings = ups[common]->children();
  return siblings.indexOf(ups[common + 1]) > siblings.indexOf(lows[common + 1]);
}

bool isMessage(const QObject* widget) {
  return qobject_cast<const SnackBarFrame*>(widget) != nullptr ||
         qobject_cast<const PlainSnackFrame*>(widget) != nullptr ||
         qobject_cast<const TitledSnackFrame*>(widget) != nullptr;
}
// With OVRA_FRAME_DUMP naming a folder, the first faulty frame is kept there for
// a look: as shown, the control as it draws itself, the window drawn afresh, and
// where the window's top widgets stood.
void keepFault(QWidget& window, const QImage& shown, const QImage& drawn, const QWidget& control) {
  const QString folder = qEnvironmentVariable("OVRA_FRAME_DUMP");
  if (folder.isEmpty()) return;
  const QString base = QStringLiteral("%1/%2-").arg(folder).arg(QCoreApplication::applicationPid());
  shown.save(base + QStringLiteral("shown.png"));
  drawn.save(base + QStringLiteral("drawn.png"));
  window.grab().save(base + QStringLiteral("fresh.png"));
  const QPoint at = control.mapTo(&window, QPoint(0, 0));
  QString text = QStringLiteral("%1 at %2,%3\n").arg(control.objectName()).arg(at.x()).arg(at.y());
  for (const QWidget* top : window.findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
    if (!top->isVisible()) continue;
    text += QStringLiteral("%1 %2 %3,%4 %5x%6\n")
                .arg(QString::fromLatin1(top->metaObject()->className()), top->objectName())
                .arg(top->x())
                .arg(top->y())
                .arg(top->width())
                .arg(top->height());
  }
  QFile info(base + QStringLiteral("where.txt"));
  if (info.open(QIODevice::WriteOnly)) info.write(text.toUtf8());
}
}  // namespace

FrameWatch::FrameWatch(QWidget& window) : _window(window), _handle(window.windowHandle()) {
  _window.installEventFilter(this);
  if (_handle) _handle->installEventFilter(this);
}

FrameWatch::~FrameWatch() {
  _window.removeEventFilter(this);
  if (_handle) _handle->removeEventFilter(this);
}

bool FrameWatch::eventFilter(QObject* watched, QEvent* event) {
  // The widgets' own requests come to the window; a platform's expose or frame request to its handle.
  const QEvent::Type type = event->type();
  const bool frame = (watched == &_window && type == QEvent::UpdateRequest) ||
                     (watched == _handle && (type == QEvent::UpdateRequest || type == QEvent::Expose));
  if (!frame || _drawing) return false;
  // Drawn here, through the window's own handling, so that it is looked at once it is on screen.
  _drawing = true;
  QCoreApplication::sendEvent(watched, event);
  _drawing = false;
  ++_frames;
  _look();
  return true;
}

void FrameWatch::_look() {
  const QImage shown = _window.screen()->grabWindow(_window.winId()).toImage().convertToFormat(QImage::Format_ARGB32);
  QRegion messages;
  for (const QWidget* child : _window.findChildren<QWidget*>()) {
    if (isMessage(child)) messages += watchedPart(_window, child);
  }
  QList<QWidget*> live;
  QList<QRect> parts;
  for (QWidget* control : LoadingOverlayWidget::keptAboveWidgets()) {
    const QRect part = watchedPart(_window, control) & shown.rect();
    if (part.isEmpty()) continue;
    live << control;
    parts << part;
  }
  qint64 looked = 0;
  for (qsizetype i = 0; i < live.size(); ++i) {
    QImage drawn(live[i]->size(), QImage::Format_ARGB32_Premultiplied);
    drawn.fill(Qt::transparent);
    live[i]->render(&drawn, QPoint(), QRegion(), QWidget::DrawChildren);
    drawn = drawn.convertToFormat(QImage::Format_ARGB32);
    const QPoint origin = live[i]->mapTo(&_window, QPoint(0, 0));
    QRegion mine = QRegion(parts[i]).subtracted(messages);
    for (qsizetype j = 0; j < live.size(); ++j) {
      if (j != i && drawnOverInWindow(live[j], live[i])) mine -= parts[j];
    }
    int seen = 0;
    int wrong = 0;
    for (const QRect& rect : mine) {
      for (int y = rect.top(); y <= rect.bottom(); y += 2) {
        for (int x = rect.left(); x <= rect.right(); x += 2) {
          // Only where the control itself paints opaque: its see-through parts show what lies under it.
          const QRgb own = drawn.pixel(x - origin.x(), y - origin.y());
          if (qAlpha(own) < 255) continue;
          ++seen;
          const QRgb onScreen = shown.pixel(x, y);
          // Blending rounds a unit or two apart; every layer's dim darkens by far more.
          wrong += std::max({std::abs(qRed(own) - qRed(onScreen)), std::abs(qGreen(own) - qGreen(onScreen)),
                             std::abs(qBlue(own) - qBlue(onScreen))}) > 8;
        }
      }
    }
    looked += seen;
    if (wrong > 0 && _faulty == 0) keepFault(_window, shown, drawn, *live[i]);
    if (wrong > 0 && _faulty++ == 0) {
      _firstFault = QStringLiteral("%1 of %2 samples of %3 differ on screen at %4x%5")
                        .arg(wrong)
                        .arg(seen)
                        .arg(live[i]->objectName().isEmpty() ? QString::fromLatin1(live[i]->metaObject()->className())
                                                             : live[i]->objectName())
                        .arg(_window.width())
                        .arg(_window.height());
    }
  }
  if (_window.size() != _size) {
    _size = _window.size();
    _framesAtSize = 0;
  }
  if (looked > 0) ++_framesAtSize;
}
