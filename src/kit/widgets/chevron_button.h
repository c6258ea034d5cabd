#pragma once

#include <QColor>
#include <QToolButton>

// A month chevron of the console's calendars: a round, light box holding a
// stroked chevron, grey and deaf to taps where there is no month to go to.
class ChevronButton final : public QToolButton {
  Q_OBJECT
 public:
  enum class Direction { left, right };

  // The chevron is never drawn smaller than this many logical pixels.
  static constexpr double kMinGlyph = 11;

  // glyph: the chevron's height; box: the side of the round box; both logical pixels.
  ChevronButton(Direction direction, double glyph, double box, QWidget* parent = nullptr);
  // New sizes, in the same units, for a window resized under the button.
  void setSizes(double glyph, double box);

  double glyphSize() const { return _glyph; }
  Direction direction() const { return _direction; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  Direction _direction;
  double _glyph;
};
