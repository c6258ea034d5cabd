#include "kit/widgets/live_cover.h"

#include <QAbstractButton>
#include <QAbstractSlider>
#include <QApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QScopedValueRollback>
#include <QTextEdit>
#include <QTimer>
#include <QWidget>
#include <QWindow>
#include <algorithm>

#include "core/constants/theme.h"
#include "core/utils/design_scale.h"
#include "kit/widgets/field_style.h"
#include "kit/widgets/focus_fence.h"
#include "kit/widgets/loading_overlay_widget.h"
#include "kit/widgets/move_watch.h"
#include "kit/widgets/range_slider.h"
#include "kit/widgets/snack_host.h"
#include "kit/widgets/window_room.h"

namespace {
const QString kNoteName = QStringLiteral("cover_wait_note");

QList<QPointer<LiveCover>>& allCovers() {
  static QList<QPointer<LiveCover>> covers;
  return covers;
}

// What of widget shows through its ancestors up to window, in window's coordinates.
QRect shownIn(const QWidget* widget, const QWidget& window) {
  QRect shown(widget->mapTo(&window, QPoint(0, 0)), widget->size());
  for (const QWidget* up = widget->parentWidget(); up != nullptr && up != &window; up = up->parentWidget()) {
    shown &= QRect(up->mapTo(&window, QPoint(0, 0)), up->size());
  }
  return shown;
}

// A control the doctor works with the mouse: a button, a slider, a field.
// A scroll area is a place, not a control; what it scrolls counts on its own.
bool takesInput(const QWidget* widget) {
  if (qobject_cast<const QAbstractButton*>(widget) || qobject_cast<const QAbstractSlider*>(widget) ||
      qobject_cast<const RangeSlider*>(widget)) {
    return true;
  }
  if (qobject_cast<const QAbstractScrollArea*>(widget)) {
    return qobject_cast<const QPlainTextEdit*>(widget) || qobject_cast<const QTextEdit*>(widget);
  }
  if ((widget->focusPolicy() & Qt::ClickFocus) != 0) return true;
  return widget->testAttribute(Qt::WA_SetCursor) && widget->cursor().shape() == Qt::PointingHandCursor;
}

// The controls on screen in window, in window's coordinates.
QList<QRect> controlsIn(const QWidget& window, const QWidget* except) {
  QList<QRect> out;
  for (const QWidget* widget : window.findChildren<QWidget*>()) {
    if (widget == except || widget->isWindow() || !widget->isVisible() || !takesInput(widget)) continue;
    const QRect shown = shownIn(widget, window);
    if (!shown.isEmpty()) out << shown;
  }
  return out;
}

// The line near the bottom of the window. It stands clear of the live cards
// and of the controls of the screen where it can, and takes the clicks made
// on it: none falls through to a control it hides.
class WaitNote final : public QLabel {
 public:
  explicit WaitNote(QWidget* window) : QLabel(window) {
    setObjectName(kNoteName);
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
    // Whatever moves in its window (the live cards, a page opened under it) may put it in the way.
    new MoveWatch(
        window, this, [this](const QWidget* widget) { return widget == this || !isVisible(); },
        [this] {
          if (isVisible()) place();
        });
    window->installEventFilter(this);
    // A message along the bottom (a guide that waits, an alert) ends left of it rather than under it.
    keepClearOfSnacks(this);
  }

  // Shown, it keeps its room along the bottom of the window: the page and the
  // dialogs end above it rather than stand behind it.
  void showAndKeepRoom() {
    _keepsRoom = true;
    place();
    show();
  }
  void hideAndGiveRoom() {
    _keepsRoom = false;
    hide();
    WindowRoom::setBottom(parentWidget(), 0);
  }

  void place() {
    QWidget* window = parentWidget();
    const int width = _width();
    const int height = heightForWidth(width);
    const int gap = qRound(design::h(12));
    if (_keepsRoom) WindowRoom::setBottom(window, height + qRound(design::h(24)) + gap);
    const QRect wanted((window->width() - width) / 2, window->height() - height - qRound(design::h(24)), width, height);
    // A message along the bottom (a command's "sent") and the live cards are
    // never under it; a control of the screen (a chart's range slider) is not
    // either where it can go up past it.
    QList<QRect> kept = bottomMessages(*window);
    for (const QRect& live : LiveCover::liveCardsOf(*window)) kept << live;
    const QList<QRect> controls = controlsIn(*window, this);
    QList<int> bottoms{wanted.bottom()};
    for (const QRect& obstacle : kept + controls) {
      if (obstacle.top() - 1 - gap < wanted.bottom()) bottoms << obstacle.top() - 1 - gap;
    }
    std::sort(bottoms.begin(), bottoms.end(), std::greater<>());
    const auto covers = [](const QRect& spot, const QList<QRect>& rects) {
      return std::any_of(rects.cbegin(), rects.cend(), [&spot](const QRect& rect) { return spot.intersects(rect); });
    };
    std::optional<QRect> clear;
    std::optional<QRect> clearOfKept;
    for (const int bottom : std::as_const(bottoms)) {
      QRect spot = wanted;
      spot.moveBottom(bottom);
      if (spot.top() < 0) break;
      if (covers(spot, kept)) continue;
      if (!clearOfKept) clearOfKept = spot;
      if (!covers(spot, controls)) {
        clear = spot;
        break;
      }
    }
    const QRect spot = clear.value_or(clearOfKept.value_or(wanted));
    // Over a live card (a window too small for both) it lets the card have its clicks.
    setAttribute(Qt::WA_TransparentForMouseEvents, covers(spot, kept));
    // Placed again as the live values move the cards' insides: drawn again only when it moves or went under.
    if (geometry() != spot) setGeometry(spot);
    if (window->children().constLast() != this) raise();
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == parentWidget() && event->type() == QEvent::Resize) place();
    return false;
  }

 private:
  int _width() const { return qMin(qRound(design::w(720)), parentWidget()->width() - 32); }

  bool _keepsRoom = false;
};
}  // namespace

LiveCover::LiveCover(QWidget* cover, QWidget* card) : QObject(cover), _cover(cover), _card(card) {
  allCovers().append(this);
  qApp->installEventFilter(this);
  // The keyboard stays within the layer and the live cards it leaves uncovered.
  FocusFence::of(cover);
  _schedule();
}

LiveCover::~LiveCover() {
  allCovers().removeAll(this);
  allCovers().removeAll(nullptr);
  // The cover may be half gone, its children already deleted while it still
  // stands among the window's (or the window itself is closing): placing the
  // line now would walk into it. Its line goes on a later turn.
  if ((_aside || _noRoom) && _noteWindow) {
    QTimer::singleShot(0, _noteWindow, [window = _noteWindow] {
      if (window) _updateNote(window);
    });
  }
}

QRegion LiveCover::liveCardsOf(const QWidget& window) {
  QRegion region;
  for (QWidget* live : LoadingOverlayWidget::keptAboveWidgets()) {
    if (!live->isVisible() || live->window() != &window) continue;
    // Only what shows: a page of a pager scrolled away is clipped by its viewport.
    const QRect shown = shownIn(live, window);
    if (!shown.isEmpty()) region += shown;
  }
  return region;
}

QRegion LiveCover::liveRegion() const {
  QRegion region;
  if (!_cover) return region;
  QWidget* window = _cover->window();
  for (QWidget* live : LoadingOverlayWidget::keptAboveWidgets()) {
    if (!live->isVisible() || live->window() != window || live == _cover || _cover->isAncestorOf(live)) continue;
    const QRect shown = shownIn(live, *window);
    if (shown.isEmpty()) continue;
    region += QRect(_cover->mapFrom(window, shown.topLeft()), shown.size());
  }
  return region;
}

QSize LiveCover::keepsItsSize(const QSize& room, const QSize& wanted) {
  return wanted.width() <= room.width() && wanted.height() <= room.height() ? wanted : QSize();
}

LiveCover::Fit LiveCover::shrinksTo(const QSize& minimum) {
  return [minimum](const QSize& room, const QSize& wanted) {
    const QSize size = wanted.boundedTo(room);
    return size.width() >= minimum.width() && size.height() >= minimum.height() ? size : QSize();
  };
}

QList<QRect> LiveCover::roomsBeside(const QRect& area, const QRegion& live, int gap) {
  const QRect busy = live.boundingRect();
  const QRect rooms[] = {QRect(QPoint(busy.right() + 1 + gap, area.top()), area.bottomRight()),
                         QRect(QPoint(area.left(), busy.bottom() + 1 + gap), area.bottomRight()),
                         QRect(area.topLeft(), QPoint(busy.left() - 1 - gap, area.bottom())),
                         QRect(area.topLeft(), QPoint(area.right(), busy.top() - 1 - gap))};
  QList<QRect> out;
  for (const QRect& room : rooms) {
    if (room.isValid()) out << room;
  }
  return out;
}

std::optional<QRect> LiveCover::placeBeside(const QRect& area, const QRegion& live, const QRect& wanted, int gap,
                                            const Fit& fit) {
  if (!live.intersects(wanted)) return wanted;
  std::optional<QRect> best;
  qint64 bestArea = 0;
  qint64 bestMove = 0;
  for (const QRect& room : roomsBeside(area, live, gap)) {
    const QSize size = fit(room.size(), wanted.size());
    if (size.isEmpty() || size.width() > room.width() || size.height() > room.height()) continue;
    // As little away from where its owner put it as the room allows.
    const QPoint at(std::clamp(wanted.x(), room.left(), room.right() + 1 - size.width()),
                    std::clamp(wanted.y(), room.top(), room.bottom() + 1 - size.height()));
    const qint64 cardArea = qint64(size.width()) * size.height();
    const qint64 move = (at - wanted.topLeft()).manhattanLength();
    if (!best || cardArea > bestArea || (cardArea == bestArea && move < bestMove)) {
      best = QRect(at, size);
      bestArea = cardArea;
      bestMove = move;
    }
  }
  return best;
}

void LiveCover::setFit(Fit fit, const QString& what) {
  _fit = std::move(fit);
  _what = what;
  apply();
}

QString LiveCover::noRoomText(const QString& what) {
  return what + QStringLiteral(" has no room beside the live sessions: it shows in a larger window, or once they end.");
}

void LiveCover::setOwnHole(const QRegion& hole) {
  _ownHole = hole;
  if (_cover) FocusFence::of(_cover)->setOpening(hole);
  apply();
}

void LiveCover::apply() {
  _scheduled = false;
  if (!_cover) return;
  const QRegion live = liveRegion();
  // Moved while the doctor holds a press on it, the card would take its button
  // from under the pointer and the click would be lost: it moves once released.
  // The live cards are uncovered at once all the same.
  if (!_pressOnCard || QGuiApplication::mouseButtons() == Qt::NoButton) _placeCard(live);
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
  if (!_card || _card->isHidden()) return;
  QWidget* holder = _card->parentWidget();
  if (holder == nullptr) return;
  // A card not where it was laid out was placed (again) by its owner.
  if (_placed != _card->geometry()) _wanted = _card->geometry();
  const QRect wanted(holder == _cover ? _wanted.topLeft() : holder->mapTo(_cover, _wanted.topLeft()), _wanted.size());
  const int margin = qRound(design::w(16));
  const std::optional<QRect> spot =
      placeBeside(_cover->rect().adjusted(margin, margin, -margin, -margin), live, wanted, margin, _fit);
  _setNoRoom(!spot.has_value());
  const QRect target = spot.value_or(wanted);
  const QRect inHolder(holder == _cover ? target.topLeft() : holder->mapFrom(_cover, target.topLeft()), target.size());
  if (inHolder == _wanted) {
    // Nothing live there (any more): back as its owner put it.
    if (_placed) {
      _placed.reset();
      const QScopedValueRollback placing(_placing, true);
      _card->setGeometry(_wanted);
    }
    return;
  }
  _placed = inHolder;
  if (_card->geometry() == inHolder) return;
  const QScopedValueRollback placing(_placing, true);
  _card->setGeometry(inHolder);
}

void LiveCover::_setNoRoom(bool noRoom) {
  if (noRoom == _noRoom) return;
  _noRoom = noRoom;
  if (_cover && !_aside) {
    _noteWindow = _cover->window();
    _cover->setVisible(!noRoom);
    if (!noRoom) _cover->raise();
  }
  _updateNote(_noteWindow);
}

void LiveCover::setSteppedAside(bool aside, const QString& why) {
  const bool back = _aside && !aside;
  _aside = aside;
  _why = why;
  if (_cover) {
    _noteWindow = _cover->window();
    _cover->setVisible(!aside && !_noRoom);
    if (back) {
      _cover->raise();
      _raiseQuestions();
      apply();
    }
  }
  _updateNote(_noteWindow);
}

void LiveCover::_raiseQuestions() {
  for (const QPointer<LiveCover>& question : std::as_const(allCovers())) {
    if (!question || question == this || !question->_cover || !question->_asker || question->_aside) continue;
    if (question->_asker != _cover && !_cover->isAncestorOf(question->_asker)) continue;
    if (question->_cover->parentWidget() != _cover->parentWidget()) continue;
    question->_cover->raise();
    question->_raiseQuestions();
  }
}

QString LiveCover::waitNoteText(const QWidget* window) {
  const auto* note = window != nullptr ? window->findChild<QLabel*>(kNoteName, Qt::FindDirectChildrenOnly) : nullptr;
  return note != nullptr && note->isVisible() ? note->text() : QString();
}

QString LiveCover::_line() const {
  if (_aside) return _why;
  if (!_noRoom) return {};
  return noRoomText(_what.isEmpty() ? QStringLiteral("What was opened") : _what);
}

void LiveCover::_updateNote(QWidget* window) {
  if (window == nullptr) return;
  QStringList lines;
  for (const QPointer<LiveCover>& cover : std::as_const(allCovers())) {
    if (!cover || cover->_noteWindow != window) continue;
    const QString line = cover->_line();
    if (!line.isEmpty() && !lines.contains(line)) lines << line;
  }
  auto* note = static_cast<WaitNote*>(window->findChild<QLabel*>(kNoteName, Qt::FindDirectChildrenOnly));
  if (lines.isEmpty()) {
    if (note != nullptr) note->hideAndGiveRoom();
    return;
  }
  if (note == nullptr) note = new WaitNote(window);
  note->setText(lines.join(QLatin1Char('\n')));
  note->showAndKeepRoom();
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
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
      if (_card && watched->isWidgetType() && (watched == _card || _card->isAncestorOf(static_cast<QWidget*>(watched)))) {
        _pressOnCard = true;
      }
      return false;
    case QEvent::MouseButtonRelease:
      if (_pressOnCard && QGuiApplication::mouseButtons() == Qt::NoButton) {
        _pressOnCard = false;
        // Once the release has reached the card's button: a card held in place moves now.
        _schedule();
      }
      return false;
    case QEvent::UpdateRequest:
    case QEvent::Expose:
      // The window is about to draw a frame (a resized window draws at once,
      // before the loop's next turn): a change still waiting is applied first,
      // or the frame shows the live cards where they now are under the old mask.
      if (_scheduled && _cover && MoveWatch::drawsAFrameOf(watched, event, _cover->window())) apply();
      return false;
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::Show:
    case QEvent::Hide:
      break;
    default:
      return false;
  }
  if (!_cover || !watched->isWidgetType()) return false;
  if (watched == _card && !_placing && (event->type() == QEvent::Move || event->type() == QEvent::Resize)) {
    // Its owner placed it: it goes beside the live cards at once, before the
    // doctor sees or clicks it where it was put.
    _placeCard(liveRegion());
    return false;
  }
  if (_scheduled) return false;
  auto* widget = static_cast<QWidget*>(watched);
  // What moves inside the cover is the cover's own business.
  if (widget == _cover || _cover->isAncestorOf(widget) || widget->window() != _cover->window()) return false;
  if (widget->objectName() == kNoteName) return false;
  _schedule();
  return false;
}
