#pragma once

#include <QDate>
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

  // Opens beside the anchor, centred vertically in its window; nothing when the anchor has no size yet.
  static ScheduleCalendarPopup* openBeside(QWidget* anchor);
  // Where the popup goes for an anchor and a window, both in global coordinates;
  // gap: from the anchor's right edge.
  static QRect placement(const QRect& anchor, const QRect& window, const QSize& size, int gap);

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

  QDate _focused;
  QLabel* _title = nullptr;
  ChevronButton* _previous = nullptr;
  ChevronButton* _next = nullptr;
  QWidget* _grid = nullptr;
  QGridLayout* _cells = nullptr;
};
