#pragma once

#include <QFont>
#include <QString>
#include <functional>

class QHBoxLayout;
class QLabel;
class QWidget;

// Text at a fixed pixel size, as the session data screens set it.
QLabel* sessionScreenText(const QString& text, int pixelSize, QFont::Weight weight, QWidget* parent);

// The row that heads a session data screen: the back arrow, then the title.
// The keys name the two for tests; the caller adds what else the row holds.
QHBoxLayout* sessionScreenHeader(QWidget* screen, const QString& title, const QString& backKey,
                                 const QString& titleKey, std::function<void()> onBack);

// The light ground the chart screens are drawn on.
void fillChartScreenBackground(QWidget* screen);
