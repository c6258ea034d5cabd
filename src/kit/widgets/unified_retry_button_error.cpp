/*
 * Lays out a retry button that swaps between an idle and a busy look. The constructor builds icon,
 * spinner and label in one row, and _apply shows either icon or spinner according to
 * _params.isRetrying. The button does not change that flag itself when tapped: the caller does so
 * through setRetrying, before and after its attempt.
 */
#include "kit/widgets/unified_retry_button_error.h"

#include <QHBoxLayout>
#include <QLabel>

#include "core/constants/theme.h"
#include "core/utils/design_scale.h"
#include "kit/widgets/busy_spinner.h"
#include "kit/widgets/local_assets.h"

UnifiedRetryButtonError::UnifiedRetryButtonError(Params params, QWidget* parent)
    : InkButton(parent), _params(std::move(params)) {
  setObjectName(QStringLiteral("unified_retry_button"));
  // Reads from _params because params has already been moved from.
  setOnTap(_params.onRetry);
  Decoration decoration;
  decoration.fill = QColor::fromRgba(AppColors::kPrimaryButton);
  decoration.radius = design::r(20);
  setDecoration(decoration);

  const QColor content = QColor::fromRgba(AppColors::kWhite);
  auto* row = new QHBoxLayout(this);
  const int horizontal = qRound(design::w(16));
  const int vertical = qRound(design::h(8));
  row->setContentsMargins(horizontal, vertical, horizontal, vertical);
  row->setSpacing(kIconGap);

  const double iconSize = design::w(16);
  _icon = new LocalSvgView(QStringLiteral("assets/images/ic_refresh.svg"), iconSize, iconSize, content, this);
  _spinner = new BusySpinner(QSizeF(design::w(16), design::h(16)), 2, content, this);
  _label = new QLabel(this);
  QFont labelFont = _label->font();
  labelFont.setPixelSize(qMax(1, qRound(design::sp(12))));
  labelFont.setWeight(QFont::DemiBold);
  _label->setFont(labelFont);
  setContentColor(_label, content);
  passPointerThrough(_label);

  row->addWidget(_icon, 0, Qt::AlignVCenter);
  row->addWidget(_spinner, 0, Qt::AlignVCenter);
  row->addWidget(_label, 0, Qt::AlignVCenter);
  // Needs all three children, so it comes last.
  _apply();
}

void UnifiedRetryButtonError::setRetrying(bool retrying) {
  // An unchanged state does no work.
  if (_params.isRetrying == retrying) return;
  _params.isRetrying = retrying;
  _apply();
}

void UnifiedRetryButtonError::_apply() {
  const bool busy = _params.isRetrying;
  setBusy(busy);
  _icon->setVisible(!busy);
  _spinner->setVisible(busy);
  _label->setText(busy ? _params.busyLabel : _params.label);
  // Keeps the button's own text equal to the label in both states.
  setText(_label->text());
}
