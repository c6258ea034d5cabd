#pragma once

class QFocusEvent;
class QKeyEvent;
class QPainter;
class QRectF;
class QWidget;

// How the console's own controls meet the keyboard.
namespace KeyboardFocus {

// The window hands its first focus to the first control it finds; a control
// takes focus only once the user (or its form) brought it there. True when
// this focus was refused (and cleared); otherwise the control counts as reached.
bool refuseWindowFocus(QWidget& control, const QFocusEvent& event, bool& reachedBefore);

// Enter or Return without modifiers, which press a focused control as Space does.
bool isEnter(const QKeyEvent& event);

// Starts following whether the doctor last used the keyboard or the pointer;
// installing again does nothing.
void watchInput();

// Whether a control that has the keyboard shows its ring now. Once the pointer
// is used, no ring shows until a key is pressed: Qt hands the focus on by
// itself when a page is switched away from the control that had it, and a
// ring on a menu item nobody reached with the keyboard reads as a second selection.
bool showsRing(const QWidget& control);

// The ring round a control that has the keyboard.
void drawRing(QPainter& painter, const QRectF& box, double radius);
// The ring with a white line inside it, for a control with a dark fill.
void drawRingOnFill(QPainter& painter, const QRectF& box, double radius);

}  // namespace KeyboardFocus
