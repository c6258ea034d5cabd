#pragma once

#include <QObject>
#include <QPointer>
#include <QRegion>
#include <QString>
#include <optional>

class QWidget;

// Keeps a layer that covers a window (a dialog's dim, a carousel, a tour's
// scrim) from standing between the doctor and a live patient: the controls
// kept above loading (LoadingOverlayWidget::keepAbove) stay uncovered and take
// their own clicks, and the layer's card is moved clear of them where it fits.
// Stepped aside, the layer hides altogether and a short line at the bottom of
// the window says why it waits.
class LiveCover final : public QObject {
  Q_OBJECT
 public:
  // cover: a layer over the whole of its parent widget; card: the part the
  // doctor reads, moved clear of the live controls (may be nullptr).
  LiveCover(QWidget* cover, QWidget* card);
  ~LiveCover() override;

  // The kept-above controls on screen in the cover's window, in cover coordinates.
  QRegion liveRegion() const;
  // A region the owner itself leaves open (a tour's interactive hole).
  void setOwnHole(const QRegion& hole);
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

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void _schedule();
  void _placeCard(const QRegion& live);
  // Draws again what lies under `uncovered` (cover coordinates) in the window.
  void _redrawUnder(const QRegion& uncovered) const;
  // Shows, changes or takes away the line of window.
  void _updateNote(QWidget* window);

  QPointer<QWidget> _cover;
  QPointer<QWidget> _card;
  // Where the owner put the card, and where it was moved clear of the live
  // cards (none while it stands where it was put).
  QPoint _wanted;
  std::optional<QPoint> _movedTo;
  QRegion _ownHole;
  bool _aside = false;
  bool _scheduled = false;
  QString _why;
  QPointer<QWidget> _noteWindow;
};
