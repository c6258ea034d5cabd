#pragma once

#include <QColor>
#include <QFont>
#include <QRgb>
#include <QString>

class QFrame;
class QLabel;
class QWidget;

// Font family of the labels and hints of the newer forms.
inline const QString kFieldFontFamily = QStringLiteral("Plus Jakarta Sans");

// A font of the given pixel size and weight (100..900), in family when given.
QFont fieldFont(double pixelSize, int weight = 400, const QString& family = QString());

void setFieldTextColor(QWidget* widget, const QColor& color);

// Gives widget a font of designSize design units, and again whenever the window is resized.
void followDesignFont(QWidget* widget, double designSize, QFont::Weight weight, double letterSpacing = 0);

// A label whose font is designSize design units of the window, resized with it.
QLabel* makeScaledLabel(const QString& text, double designSize, QFont::Weight weight, QRgb colour, QWidget* parent);

// A one-pixel rule in the divider colour, between rows and sections.
QFrame* makeDivider(QWidget* parent);

// The one-line message under a field; hidden while there is none.
QLabel* makeFieldErrorLabel(QWidget* parent);
