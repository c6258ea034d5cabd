/*
 * Holds the state of a four-row filter: the active index, one count per row, and raw pointers to
 * the rows, the highlight and its animation. The sizes of a row's parts come from functions
 * instead of stored fields.
 */
#pragma once

#include <QWidget>
#include <array>
#include <functional>

class QPropertyAnimation;

// The schedule's four status filters with their counts; the chosen row's
// pale background slides to it.
class SidebarFilter final : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kSlideMs = 180;

  SidebarFilter(int activeFilter, std::array<int, 4> counts, bool isPast, bool compact,
                std::function<void(int)> onSelect, QWidget* parent = nullptr);

  int activeFilter() const { return _active; }
  bool isCompact() const { return _compact; }
  // The index has to be 0 to 3: neither the cast nor operator[] checks it, and -1 would become a
  // huge offset. Entries start as null pointers.
  QWidget* row(int index) const { return _rows[static_cast<std::size_t>(index)]; }
  QWidget* highlight() const { return _highlight; }
  // Scaled sizes of a row's parts.
  double rowHeight() const;
  double badgeSize() const;
  double dotSize() const;
  double labelSize() const;

  void setActiveFilter(int filter);

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void _place();
  QRect _rowRect(int index) const;

  int _active;
  std::array<int, 4> _counts;
  bool _isPast;
  bool _compact;
  std::function<void(int)> _onSelect;
  std::array<QWidget*, 4> _rows{};
  QWidget* _highlight = nullptr;
  QWidget* _caption = nullptr;
  QPropertyAnimation* _slide = nullptr;
};
