/*
 * Builds a button from a parameter record: a decorated box with a row for the label and an
 * optional leading widget. _build applies the whole record afresh, both for new params and when
 * the design scale changes. Pixel lengths are rescaled in place, so _paramsFactors has to match
 * the factors that _params' lengths currently stand for.
 */
#include "kit/widgets/new_app_button.h"

#include <QHBoxLayout>
#include <QLabel>

#include "core/utils/design_scale.h"

NewAppButton::NewAppButton(Params params, QWidget* parent) : InkButton(parent), _params(std::move(params)) {
  _row = new QHBoxLayout(this);
  _row->setSpacing(0);
  _label = new QLabel(this);
  _label->setObjectName(QStringLiteral("new_app_button_label"));
  passPointerThrough(_label);
  _paramsFactors = QSizeF(DesignScale::scaleWidth(), DesignScale::scaleHeight());
  // Lengths were given for the window of the moment: they grow and shrink with it.
  design::follow(this, [this] {
    const QSizeF now(DesignScale::scaleWidth(), DesignScale::scaleHeight());
    // The lengths are already in pixels, so they take the ratio of new to old factors: a width of
    // 100 given at factor 1 becomes 150 at 1.5, and returning to 1 brings back 100.
    const double sx = now.width() / _paramsFactors.width();
    const double sy = now.height() / _paramsFactors.height();
    _paramsFactors = now;
    if (_params.width) *_params.width *= sx;
    if (_params.height) *_params.height *= sy;
    _params.padding = QMarginsF(_params.padding.left() * sx, _params.padding.top() * sy,
                                _params.padding.right() * sx, _params.padding.bottom() * sy);
    // A size fixed from outside the params scales the same way.
    const bool fixedWidth = !_params.width && minimumWidth() == maximumWidth();
    const bool fixedHeight = !_params.height && minimumHeight() == maximumHeight();
    // Read before _build, which resets the minimum and maximum sizes.
    const QSize before(minimumWidth(), minimumHeight());
    _build();
    if (fixedWidth) setFixedWidth(qRound(before.width() * sx));
    if (fixedHeight) setFixedHeight(qRound(before.height() * sy));
  });
}

void NewAppButton::setParams(Params params) {
  // The button owns the leading widget, so a replaced one is deleted here; passing the same
  // pointer again keeps it.
  if (_params.leading != nullptr && _params.leading != params.leading) delete _params.leading;
  _params = std::move(params);
  _paramsFactors = QSizeF(DesignScale::scaleWidth(), DesignScale::scaleHeight());
  _build();
}

void NewAppButton::_build() {
  setText(_params.label);
  setOnTap(_params.onTap);
  Decoration decoration;
  if (_params.isFilled) decoration.fill = _params.color;
  decoration.border = _params.borderColor.value_or(_params.color);
  // Border and radius stay in design units and are converted on each build, unlike width, height
  // and padding.
  decoration.borderWidth = design::r(kBorderWidth);
  decoration.radius = design::r(_params.radius);
  setDecoration(decoration);

  while (QLayoutItem* item = _row->takeAt(0)) delete item;
  _row->setContentsMargins(_params.padding.toMargins());

  _label->setText(_params.label);
  QFont labelFont = font();
  labelFont.setPixelSize(qMax(1, qRound(design::sp(_params.fontSize))));
  labelFont.setWeight(_params.fontWeight);
  setContentColor(_label, _params.textColor);

  if (_params.leading != nullptr) {
    labelFont.setFamilies({baseTheme().fontFamily, font().family()});
    _params.leading->setParent(this);
    passPointerThrough(_params.leading);
    _row->addWidget(_params.leading, 0, Qt::AlignVCenter);
    _row->addWidget(_label, 1);
    _label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    _params.leading->show();
  } else {
    _row->addWidget(_label, 1);
    _label->setAlignment(Qt::AlignCenter);
  }
  _label->setFont(labelFont);

  // Lifts the limits of an earlier build first, or a width since dropped from the params would
  // still hold the button.
  setMinimumSize(0, 0);
  setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
  if (_params.width) setFixedWidth(qMax(0, qRound(*_params.width)));
  if (_params.height) setFixedHeight(qMax(0, qRound(*_params.height)));
  updateGeometry();
}
