#pragma once

#include <QDate>
#include <QPointer>
#include <QRegion>
#include <QWidget>

class QGridLayout;
class QLabel;
class ChevronButton;

// The month calendar the schedule's date pill opens: only the shown month's
// days, a year either side of today. A picked day is shown as the arrows
// would show it, and the popup closes.
class ScheduleCalendarPopup final : public QWidget {
  Q_OBJECT
 public:
  static constexpr double kWidth = 450;
  static constexpr double kHeight = 400;
  static constexpr int kRangeDays = 365;
  // The month chevrons, in design units.
  static constexpr double kChevronGlyph = 18;
  static constexpr double kChevronBox = 36;
  // Kept this far from the window's edges, in logical pixels.
  static constexpr int kWindowMargin = 8;

  explicit ScheduleCalendarPopup(QWidget* parent = nullptr);

  // Opens beside the anchor, centred vertically in its window and clear of
  // its live cards; nothing when the anchor has no size yet.
  static ScheduleCalendarPopup* openBeside(QWidget* anchor);
  // Where the popup goes for an anchor and a window, both in global coordinates;
  // gap: from the anchor's right edge.
  static QRect placement(const QRect& anchor, const QRect& window, const QSize& size, int gap);
  // Where a popup wanted at `wanted` stands in `window` beside the live cards
  // (`live`), all in one coordinate system: there when clear of them; else in
  // the first room beside them (right, below, left, above) that holds it at
  // `minimum` or more, as large as the room allows up to its size and as near
  // where it was wanted; where it was wanted when no room does.
  static QRect clearOf(const QRegion& live, const QRect& wanted, const QRect& window, const QSize& minimum, int gap);

  // Placed again beside the anchor: whenever the anchor's window lays out,
  // before it draws, so that a live card that comes, moves or goes is never under it.
  void place();

  QDate focusedMonth() const { return _focused; }
  QWidget* dayButton(const QDate& day) const;
  ChevronButton* previousButton() const { return _previous; }
  ChevronButton* nextButton() const { return _next; }
  void showMonth(const QDate& day);
  void pick(const QDate& day);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void _build();

  QPointer<QWidget> _anchor;
  QDate _focused;
  QLabel* _title = nullptr;
  ChevronButton* _previous = nullptr;
  ChevronButton* _next = nullptr;
  QWidget* _grid = nullptr;
  QGridLayout* _cells = nullptr;
};
