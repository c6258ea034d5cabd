#pragma once

#include <QRect>
#include <QSize>
#include <QString>

class QLabel;
class QWidget;

// Geometry checks for screens laid out at a window size: what a doctor would
// see cut, covered or moving.
namespace LayoutChecks {

// The two window sizes every screen must hold at.
inline const QSize kFullHd(1920, 1080);
inline const QSize kLaptop(1366, 768);

// Every layout asked for so far has been done, and those the doing asked
// for in turn: what a check then reads is where the widgets stand.
void settle();
// The widget's rectangle in the coordinates of one of its ancestors.
QRect rectIn(const QWidget* widget, const QWidget* ancestor);
// Empty when the label shows its whole text on one line within its own box
// and the box lies within every parent up to `within`; otherwise what is cut.
QString clippedText(const QLabel* label, const QWidget* within);
// Height in pixels of what the widget draws dark (a glyph, a chevron): its readable size.
int inkHeight(QWidget* widget);
// Height in pixels of whatever the widget draws over its see-through box, light or dark (a grey picture).
int drawnHeight(QWidget* widget);
// Writes the window as a PNG to OVRA_GRAB_DIR (nothing without it).
void grab(QWidget& window, const QString& name);

}  // namespace LayoutChecks
