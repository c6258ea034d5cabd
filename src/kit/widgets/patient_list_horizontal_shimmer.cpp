#include "kit/widgets/patient_list_horizontal_shimmer.h"

#include <QHBoxLayout>
#include <QScrollArea>
#include <QVBoxLayout>

#include "core/utils/design_scale.h"
#include "kit/widgets/shimmer_box.h"

namespace {
// A list tile's own insets around its leading box and texts.
constexpr double kTileHorizontalPadding = 16;
constexpr double kTileTitleGap = 16;
// At scale 1 the row comes to at least 72 + 2 * 4 = 80, more than its 30 pixel box and 2 * 14 of
// padding need.
constexpr double kTileMinHeight = 72;
constexpr double kTitleSubtitleGap = 4;
}  // namespace

PatientListHorizontalShimmer::PatientListHorizontalShimmer(QWidget* parent)
    : ShimmerPlaceholder(kSweepPeriodMs, parent) {
  setObjectName(QStringLiteral("patient_list_shimmer"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  _scroll = new QScrollArea(this);
  _scroll->setFrameShape(QFrame::NoFrame);
  // The list follows the viewport's width, so rows fit without the horizontal bar.
  _scroll->setWidgetResizable(true);
  _scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  _scroll->viewport()->setAutoFillBackground(false);
  column->addWidget(_scroll, 1);

  auto* list = new QWidget(_scroll);
  list->setAutoFillBackground(false);
  auto* rows = new QVBoxLayout(list);
  rows->setContentsMargins(0, 0, 0, 0);
  rows->setSpacing(0);
  for (int i = 0; i < kRowCount; ++i) rows->addWidget(_buildRow(list));
  // Takes up spare height so that the rows stay together at the top.
  rows->addStretch(1);
  _scroll->setWidget(list);
}

QWidget* PatientListHorizontalShimmer::_buildRow(QWidget* parent) {
  using namespace design;
  auto* row = new QWidget(parent);
  row->setObjectName(QStringLiteral("patient_shimmer_row"));
  auto* tile = new QHBoxLayout(row);
  const int padV = qRound(h(4) + h(10));
  tile->setContentsMargins(qRound(w(kTileHorizontalPadding)), padV, qRound(w(kTileHorizontalPadding)), padV);
  tile->setSpacing(0);
  row->setMinimumHeight(qRound(h(kTileMinHeight) + 2 * h(4)));

  // Both sides use the width scale, which keeps the box square when width and height scale
  // differently.
  tile->addWidget(new ShimmerBox(w(30), w(30), w(25), this, row), 0, Qt::AlignVCenter);
  tile->addSpacing(qRound(w(kTileTitleGap)));
  auto* texts = new QVBoxLayout();
  texts->setSpacing(0);
  // This stretch and the one after the second bar centre the pair vertically beside the leading
  // box.
  texts->addStretch(1);
  texts->addWidget(new ShimmerBox(w(120), h(10), r(4), this, row));
  texts->addSpacing(qRound(h(kTitleSubtitleGap)));
  texts->addWidget(new ShimmerBox(w(50), h(10), r(4), this, row));
  texts->addStretch(1);
  tile->addLayout(texts);
  tile->addStretch(1);
  return row;
}
