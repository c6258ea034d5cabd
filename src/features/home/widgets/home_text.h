#pragma once

#include <QFont>
#include <QRgb>
#include <QString>

class QLabel;
class QWidget;

// A label of the home page, named by its key for tests, sized in design units
// so it scales with the rest of the page, in one colour.
QLabel* homeText(const char* key, double size, QFont::Weight weight, QRgb color, QWidget* parent);
// The same, centred and wrapping.
QLabel* centredHomeText(const char* key, double size, QFont::Weight weight, QRgb color, QWidget* parent,
                        const QString& text = QString());
