#pragma once

#include "kit/widgets/shimmer_placeholder.h"

class QScrollArea;

// Stands in for the day's appointment cards while the schedule loads.
class AppointmentShimmer final : public ShimmerPlaceholder {
  Q_OBJECT
 public:
  static constexpr int kCardCount = 7;
  static constexpr int kSweepPeriodMs = 10000;

  explicit AppointmentShimmer(QWidget* parent = nullptr);

  QScrollArea* scrollArea() const { return _scroll; }

 private:
  QWidget* _buildCard(QWidget* parent);
  QScrollArea* _scroll = nullptr;
};
