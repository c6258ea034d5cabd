#pragma once

class QEvent;
class QWidget;

// Room a line of the window keeps for itself along the window's bottom edge:
// the window's own layout ends above it, and so do the cards of the dialogs
// centred on the window, so nothing the doctor may need stands behind it.
namespace WindowRoom {
// Pixels kept along the bottom of window; 0 for none.
int bottom(const QWidget* window);
void setBottom(QWidget* window, int pixels);
// Whether event, sent to the window, says that the room kept changed.
bool changedBy(const QEvent* event);
}  // namespace WindowRoom
