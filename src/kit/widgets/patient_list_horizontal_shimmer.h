#pragma once

#include "kit/widgets/shimmer_placeholder.h"

class QScrollArea;

// Stands in for the patient list's rows while the list loads.
class PatientListHorizontalShimmer final : public ShimmerPlaceholder {
  Q_OBJECT
 public:
  static constexpr int kRowCount = 15;
  static constexpr int kSweepPeriodMs = 1000;

  explicit PatientListHorizontalShimmer(QWidget* parent = nullptr);

  QScrollArea* scrollArea() const { return _scroll; }

 private:
  QWidget* _buildRow(QWidget* parent);
  QScrollArea* _scroll = nullptr;
};
