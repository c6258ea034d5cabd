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

// The ring round a control that has the keyboard.
void drawRing(QPainter& painter, const QRectF& box, double radius);

}  // namespace KeyboardFocus
