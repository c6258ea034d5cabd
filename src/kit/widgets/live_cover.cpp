#include "kit/widgets/live_cover.h"

#include <QApplication>
#include <QEvent>
#include <QLabel>
#include <QTimer>
#include <QWidget>
#include <QWindow>
#include <algorithm>

#include "core/constants/theme.h"
#include "core/utils/design_scale.h"
#include "kit/widgets/field_style.h"
#include "kit/widgets/loading_overlay_widget.h"
#include "kit/widgets/snack_host.h"

namespace {
const QString kNoteName = QStringLiteral("cover_wait_note");

QList<QPointer<LiveCover>>& allCovers() {
  static QList<QPointer<LiveCover>> covers;
  return covers;
}

// The line along the bottom of the window; it takes no click.
class WaitNote final : public QLabel {
 public:
  explicit WaitNote(QWidget* window) : QLabel(window) {
    setObjectName(kNoteName);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    setWordWrap(true);
    setAlignment(Qt::AlignCenter);
    // Made once per window and kept: its text and padding follow the window's
    // size, and it takes its place again once they have.
    design::follow(this, [this] {
      setFont(fieldFont(design::sp(14), 600));
      setStyleSheet(QStringLiteral("QLabel#cover_wait_note{background:#18292E;color:white;border-radius:%1px;"
                                   "padding:%2px %3px;}")
                        .arg(qRound(design::r(10)))
                        .arg(qRound(design::h(8)))
                        .arg(qRound(design::w(16))));
      if (isVisible()) place();
    });
    window->installEventFilter(this);
    // A message along the bottom (a guide that waits, an alert) ends left of it rather than under it.
    keepClearOfSnacks(this);
  }

  void place() {
    QWidget* window = parentWidget();
    const int width = qMin(qRound(design::w(720)), window->width() - 32);
    const int height = heightForWidth(width);
    QRect spot((window->width() - width) / 2, window->height() - height - qRound(design::h(24)), width, height);
    // Raised after a message along the bottom (a command's "sent"), it stands
    // above that message rather than over its text.
    const QList<QRect> messages = bottomMessages(*window);
    for (qsizetype pass = 0; pass < messages.size(); ++pass) {
      const auto under = std::find_if(messages.cbegin(), messages.cend(),
                                      [&spot](const QRect& message) { return spot.intersects(message); });
      if (under == messages.cend() || under->top() - spot.height() < 0) break;
      spot.moveBottom(under->top() - 1 - qRound(design::h(12)));
    }
    setGeometry(spot);
    raise();
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == parentWidget() && event->type() == QEvent::Resize) place();
    return QLabel::eventFilter(watched, event);
  }
};
}  // namespace

LiveCover::LiveCover(QWidget* cover, QWidget* card) : QObject(cover), _cover(cover), _card(card) {
  allCovers().append(this);
  qApp->installEventFilter(this);
  _schedule();
}

LiveCover::~LiveCover() {
  allCovers().removeAll(this);
  allCovers().removeAll(nullptr);
  // The cover may be half gone already: its line goes by the window it was shown in.
  if (_aside) _updateNote(_noteWindow);
}

QRegion LiveCover::liveRegion() const {
  QRegion region;
  if (!_cover) return region;
  QWidget* window = _cover->window();
  for (QWidget* live : LoadingOverlayWidget::keptAboveWidgets()) {
    if (!live->isVisible() || live->window() != window || live == _cover || _cover->isAncestorOf(live)) continue;
    // Only what shows: a page of a pager scrolled away is clipped by its viewport.
    QRect shown(live->mapTo(window, QPoint(0, 0)), live->size());
    for (QWidget* up = live->parentWidget(); up != nullptr && up != window; up = up->parentWidget()) {
      shown &= QRect(up->mapTo(window, QPoint(0, 0)), up->size());
    }
    if (shown.isEmpty()) continue;
    region += QRect(_cover->mapFrom(window, shown.topLeft()), shown.size());
  }
  return region;
}

void LiveCover::setOwnHole(const QRegion& hole) {
  _ownHole = hole;
  apply();
}

void LiveCover::apply() {
  _scheduled = false;
  if (!_cover) return;
  const QRegion live = liveRegion();
  _placeCard(live);
  const QRegion open = live + _ownHole;
  // Live values move widgets inside the cards every second; the mask (and a
  // repaint of the whole layer) changes only when the open area does.
  const QRegion mask = open.isEmpty() ? QRegion() : QRegion(_cover->rect()).subtracted(open);
  const QRegion before = _cover->mask();
  if (mask == before) return;
  if (mask.isEmpty()) {
    _cover->clearMask();
  } else {
    _cover->setMask(mask);
    // No mask before: the layer covered it all.
    _redrawUnder(before.isEmpty() ? open : open.subtracted(QRegion(_cover->rect()).subtracted(before)));
  }
}

void LiveCover::_redrawUnder(const QRegion& uncovered) const {
  if (uncovered.isEmpty()) return;
  // Qt redraws what a mask uncovers as the parent's own area, leaving its
  // opaque children as they were drawn, under the layer's dim: each widget
  // there is drawn again.
  QWidget* window = _cover->window();
  const QRegion area = uncovered.translated(_cover->mapTo(window, QPoint(0, 0)));
  for (QWidget* widget : window->findChildren<QWidget*>()) {
    if (widget == _cover || _cover->isAncestorOf(widget) || !widget->isVisible() || widget->isWindow()) continue;
    const QRegion mine = area.translated(-widget->mapTo(window, QPoint(0, 0))) & widget->rect();
    if (!mine.isEmpty()) widget->update(mine);
  }
}

void LiveCover::_placeCard(const QRegion& live) {
  if (!_card) return;
  QWidget* holder = _card->parentWidget();
  if (holder == nullptr) return;
  // A card not where it was moved to was placed (again) by its owner.
  if (_movedTo != _card->pos()) _wanted = _card->pos();
  const QRect card(holder == _cover ? _wanted : holder->mapTo(_cover, _wanted), _card->size());
  if (!live.intersects(card)) {
    // Nothing live there (any more): back where its owner put it.
    if (_movedTo) _card->move(_wanted);
    _movedTo.reset();
    return;
  }
  const int margin = qRound(design::w(16));
  const QRect area = _cover->rect().adjusted(margin, margin, -margin, -margin);
  const QRect busy = live.boundingRect();
  const auto clampX = [&](int x) { return std::clamp(x, area.left(), std::max(area.left(), area.right() + 1 - card.width())); };
  const auto clampY = [&](int y) { return std::clamp(y, area.top(), std::max(area.top(), area.bottom() + 1 - card.height())); };
  // Below the live cards first, where the eye goes next, then above, right and left.
  const QPoint tries[] = {{clampX(card.x()), busy.bottom() + 1 + margin},
                          {clampX(card.x()), busy.top() - margin - card.height()},
                          {busy.right() + 1 + margin, clampY(card.y())},
                          {busy.left() - margin - card.width(), clampY(card.y())}};
  // The first spot clear of them; with none, the one that hides least of them
  // (the mask then cuts the card where it would lie over a live card).
  const auto overlapOf = [&live](const QRect& spot) {
    qint64 overlap = 0;
    for (const QRect& part : live.intersected(spot)) overlap += qint64(part.width()) * part.height();
    return overlap;
  };
  QPoint best = card.topLeft();
  qint64 bestOverlap = overlapOf(card);
  for (const QPoint& wanted : tries) {
    const QRect spot(QPoint(clampX(wanted.x()), clampY(wanted.y())), card.size());
    const qint64 overlap = overlapOf(spot);
    if (overlap < bestOverlap) {
      bestOverlap = overlap;
      best = spot.topLeft();
    }
    if (overlap == 0) break;
  }
  _movedTo = holder == _cover ? best : holder->mapFrom(_cover, best);
  _card->move(*_movedTo);
}

void LiveCover::setSteppedAside(bool aside, const QString& why) {
  const bool back = _aside && !aside;
  _aside = aside;
  _why = why;
  if (_cover) {
    _noteWindow = _cover->window();
    _cover->setVisible(!aside);
    if (back) {
      _cover->raise();
      apply();
    }
  }
  _updateNote(_noteWindow);
}

QString LiveCover::waitNoteText(const QWidget* window) {
  const auto* note = window != nullptr ? window->findChild<QLabel*>(kNoteName, Qt::FindDirectChildrenOnly) : nullptr;
  return note != nullptr && note->isVisible() ? note->text() : QString();
}

void LiveCover::_updateNote(QWidget* window) {
  if (window == nullptr) return;
  QStringList lines;
  for (const QPointer<LiveCover>& cover : std::as_const(allCovers())) {
    if (!cover || cover == this || !cover->_aside || cover->_noteWindow != window) continue;
    if (!cover->_why.isEmpty() && !lines.contains(cover->_why)) lines << cover->_why;
  }
  // In its destructor a cover has left the list, and its line goes with it.
  if (_aside && allCovers().contains(this) && _noteWindow == window && !_why.isEmpty() && !lines.contains(_why)) {
    lines << _why;
  }
  auto* note = static_cast<WaitNote*>(window->findChild<QLabel*>(kNoteName, Qt::FindDirectChildrenOnly));
  if (lines.isEmpty()) {
    if (note != nullptr) note->hide();
    return;
  }
  if (note == nullptr) note = new WaitNote(window);
  note->setText(lines.join(QLatin1Char('\n')));
  note->place();
  note->show();
}

void LiveCover::_schedule() {
  if (_scheduled) return;
  _scheduled = true;
  QTimer::singleShot(0, this, [this] {
    if (_scheduled) apply();
  });
}

bool LiveCover::eventFilter(QObject* watched, QEvent* event) {
  switch (event->type()) {
    case QEvent::UpdateRequest:
    case QEvent::Expose:
      // The window is about to draw a frame (a resized window draws at once,
      // before the loop's next turn): a change still waiting is applied first,
      // or the frame shows the live cards where they now are under the old mask.
      if (_scheduled && _cover && (watched == _cover->window() || watched == _cover->window()->windowHandle())) {
        apply();
      }
      return false;
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::Show:
    case QEvent::Hide:
      break;
    default:
      return false;
  }
  if (_scheduled || !_cover || !watched->isWidgetType()) return false;
  auto* widget = static_cast<QWidget*>(watched);
  // What moves inside the cover is the cover's own business.
  if (widget == _cover || _cover->isAncestorOf(widget) || widget->window() != _cover->window()) return false;
  if (widget->objectName() == kNoteName) return false;
  _schedule();
  return false;
}
