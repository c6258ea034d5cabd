#pragma once

#include <QColor>
#include <QPixmap>
#include <QString>

// Makes the document library's and the What's New page's pictures available.
void ensureGuidanceAssets();

// An SVG icon drawn at size (device pixels) with every drawn pixel in color.
QPixmap tintedSvgIcon(const QString& resourcePath, int size, const QColor& color);
