#pragma once

#include <QObject>
#include <QPointer>
#include <QRegion>
#include <QString>
#include <functional>
#include <optional>

class QWidget;

// Keeps a layer that covers a window (a dialog's dim, a carousel, a tour's
// scrim) from standing between the doctor and a live patient: the controls
// kept above loading (LoadingOverlayWidget::keepAbove) stay uncovered and take
// their own clicks, and the layer's card stands whole in the room beside them,
// wherever its owner puts it. Stepped aside, or with no room for its card, the
// layer hides altogether and a short line of the window says why it waits.
class LiveCover final : public QObject {
  Q_OBJECT
 public:
  // The size a card takes in a room beside the live cards, given the size its
  // owner wants; an empty size when it cannot stand there whole and readable.
  using Fit = std::function<QSize(const QSize& room, const QSize& wanted)>;
  // The card keeps the size its owner gave it: a smaller room has no place for it.
  static QSize keepsItsSize(const QSize& room, const QSize& wanted);
  // The card takes the room up to the size wanted, down to `minimum`.
  static Fit shrinksTo(const QSize& minimum);

  // The rooms of `area` beside the live cards (`live`), `gap` away from them:
  // right of them, below, left and above; empty ones left out.
  static QList<QRect> roomsBeside(const QRect& area, const QRegion& live, int gap);
  // Where a card wanted at `wanted` stands: there, when clear of the live
  // cards; otherwise in the room where fit makes it largest, as near where it
  // was wanted as that room allows; none when no room holds it.
  static std::optional<QRect> placeBeside(const QRect& area, const QRegion& live, const QRect& wanted, int gap,
                                          const Fit& fit);
  // The live cards on screen in window, in window's coordinates.
  static QRegion liveCardsOf(const QWidget& window);

  // cover: a layer over the whole of its parent widget; card: the part the
  // doctor reads, moved clear of the live controls (may be nullptr).
  LiveCover(QWidget* cover, QWidget* card);
  ~LiveCover() override;

  // The kept-above controls on screen in the cover's window, in cover coordinates.
  QRegion liveRegion() const;
  // A region the owner itself leaves open (a tour's interactive hole).
  void setOwnHole(const QRegion& hole);
  // The widget whose question this layer is (a dialog's "Discard?"): whenever
  // the layer that holds it comes back, this one goes back above it.
  void setAsker(QWidget* asker) { _asker = asker; }
  // How the card fits a room (keepsItsSize unless set), and what the line
  // names when it has none ("The document").
  void setFit(Fit fit, const QString& what);
  // Whether the card found no room beside the live cards, and the layer waits for one.
  bool hasNoRoom() const { return _noRoom; }
  // Masks the cover and moves the card clear again; runs by itself whenever
  // anything in the window moves, before the window's next frame, and owners
  // call it after placing their card.
  void apply();

  // Hides the cover (it lets every click through) and shows why in a line at
  // the bottom of the window; back as it was when no longer aside.
  void setSteppedAside(bool aside, const QString& why);
  bool isSteppedAside() const { return _aside; }
  // The line each stepped-aside cover of window shows; "" for none.
  static QString waitNoteText(const QWidget* window);
  // The line of a layer whose card has no room beside the live cards.
  static QString noRoomText(const QString& what);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void _schedule();
  // Puts the questions raised from inside the cover back above it.
  void _raiseQuestions();
  void _placeCard(const QRegion& live);
  // Hides the layer while its card has no room, and shows it again once it has.
  void _setNoRoom(bool noRoom);
  // Draws again what lies under `uncovered` (cover coordinates) in the window.
  void _redrawUnder(const QRegion& uncovered) const;
  // Shows, changes or takes away the line of window, from every cover's own.
  static void _updateNote(QWidget* window);
  // What this layer's line says now; "" for none.
  QString _line() const;

  QPointer<QWidget> _cover;
  QPointer<QWidget> _card;
  // Where the owner put the card, and where it was laid out clear of the live
  // cards (none while it stands where it was put).
  QRect _wanted;
  std::optional<QRect> _placed;
  bool _placing = false;
  Fit _fit = &LiveCover::keepsItsSize;
  QString _what;
  bool _noRoom = false;
  QRegion _ownHole;
  QPointer<QWidget> _asker;
  bool _aside = false;
  bool _scheduled = false;
  // A press on the card is held: the card stays where it was pressed until released.
  bool _pressOnCard = false;
  QString _why;
  QPointer<QWidget> _noteWindow;
};
