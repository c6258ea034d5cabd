#pragma once

class QColor;
class QPainter;
class QRectF;

// The "i" of information in a ring, drawn as shapes: a mark, not text to read,
// so it may be as small as the ring.
void paintInfoMark(QPainter& painter, const QRectF& ring, const QColor& color, double stroke);
