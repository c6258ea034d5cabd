#pragma once

#include <QFont>
#include <QList>
#include <QRgb>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>

#include "kit/widgets/ink_button.h"

class BusySpinner;
class QGridLayout;
class QLabel;
class LocalSvgView;

// The pieces both session review pages are drawn from.
namespace ReviewParts {
// Text at a design font size (scaled), weight and colour.
QLabel* text(const QString& text, double designPx, QFont::Weight weight, QRgb color, QWidget* parent);
// "Label: value": the label light, the value bold in its colour (black by default).
// The value label carries the key.
QWidget* headerChip(const QString& label, const QString& value, std::optional<QRgb> valueColor, const QString& key,
                    QWidget* parent);
// Chips in one line, a thin divider before every chip but the first.
QWidget* headerRow(const QList<QWidget*>& chips, QWidget* parent);
// A white card: the title above the content.
QWidget* card(const QString& title, QWidget* content, const QString& key, QWidget* parent);
// The small spinner of a report being made.
QWidget* reportSpinner(QWidget* parent);
// A box with a thin border around one centred text.
QWidget* borderedText(const QString& text, QRgb color, double minHeight, const QString& key, QWidget* parent);
}  // namespace ReviewParts

// A small round icon control: enabled it shows its colour and runs its action;
// inert it is grey and ignores taps.
class ReviewIconAction final : public InkButton {
  Q_OBJECT
 public:
  ReviewIconAction(const QString& assetPath, std::function<void()> action, bool enabled, QRgb enabledColor,
                   QWidget* parent = nullptr);
  QRgb color() const { return _color; }

 private:
  QRgb _color;
};

// The eye of a recording or task row.
ReviewIconAction* reviewEyeAction(std::function<void()> action, bool enabled, std::optional<QRgb> enabledColor,
                                  QWidget* parent);

// Five stars, the first `rating` filled.
class ReviewStars final : public QWidget {
  Q_OBJECT
 public:
  ReviewStars(int rating, double starSize, QWidget* parent = nullptr);
  int rating() const { return _rating; }
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  int _rating;
  double _starSize;
};

// "View Session Timeline": an outlined button in the accent colour; while
// loading a spinner stands in for the label and it takes no taps.
class TimelineButton final : public InkButton {
  Q_OBJECT
 public:
  TimelineButton(std::function<void()> onTap, bool enabled, bool loading, QWidget* parent = nullptr);
  bool isLoading() const { return _loading; }
  QSize sizeHint() const override;

 private:
  bool _loading;
  QLabel* _label = nullptr;
  BusySpinner* _spinner = nullptr;
};

// A table of rows in columns of fixed shares with a thin outline; a header
// row may take its own ground.
class ReviewTable final : public QWidget {
  Q_OBJECT
 public:
  ReviewTable(QList<int> columnStretch, QWidget* parent = nullptr);
  // Each cell is placed left or centred; a ground of 0 leaves the row white.
  void addRow(const QList<QWidget*>& cells, const QList<Qt::Alignment>& alignments, QRgb ground = 0,
              double minRowHeight = 0);
  int rowCount() const { return _rows; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QGridLayout* _grid = nullptr;
  QList<QRgb> _grounds;
  int _rows = 0;
};
