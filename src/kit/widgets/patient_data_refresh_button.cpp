/*
 * Wraps an icon and a spinner in a round tap target and shows one of them at a time. A tap merely
 * emits refreshRequested with the session id; the spinner appears when the owner calls
 * setRefreshing.
 */
#include "kit/widgets/patient_data_refresh_button.h"

#include "core/constants/theme.h"
#include "kit/widgets/busy_spinner.h"
#include "kit/widgets/local_assets.h"

PatientDataRefreshButton::PatientDataRefreshButton(const QString& sessionInstanceId, double size, QWidget* parent)
    : InkButton(parent), _sessionInstanceId(sessionInstanceId), _size(size) {
  setObjectName(QStringLiteral("patient_data_refresh_button"));
  setToolTip(QStringLiteral("Refresh data"));
  // An icon of 24 gives a side of 24 + 2 * 8 = 40, and both children then sit at (40 - 24) / 2 =
  // 8.
  const int side = qRound(size + 2 * kPadding);
  setFixedSize(side, side);
  Decoration decoration;
  decoration.shape = Shape::circle;
  setDecoration(decoration);
  setOnTap([this] { emit refreshRequested(_sessionInstanceId); });

  _icon = new LocalSvgView(QStringLiteral("assets/images/ic_refresh.svg"), size, size,
                           QColor::fromRgba(AppColors::kBlack), this);
  _spinner = new BusySpinner(QSizeF(size, size), 2, QColor::fromRgba(AppColors::kSeed), this);
  for (QWidget* content : {static_cast<QWidget*>(_icon), static_cast<QWidget*>(_spinner)})
    content->move((side - content->width()) / 2, (side - content->height()) / 2);
  _spinner->hide();
}

void PatientDataRefreshButton::setRefreshing(bool refreshing) {
  // Setting the same value again emits nothing, so a two-way binding settles.
  if (_refreshing == refreshing) return;
  _refreshing = refreshing;
  setBusy(refreshing);
  _icon->setVisible(!refreshing);
  _spinner->setVisible(refreshing);
  emit refreshingChanged(refreshing);
}
