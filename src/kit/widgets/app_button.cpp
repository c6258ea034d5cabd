/*
 * Builds the row of leading widget, label and trailing icon inside a button from one set of
 * parameters. The constructor, setParams and a show at a changed scale all end in _build, which
 * may run many times: it takes the row apart, keeps the two icon widgets, and makes the label and
 * spacers anew. Lengths that were left out are worked out again on each run from the scale of the
 * current screen.
 */
#include "kit/widgets/app_button.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QtMath>
#include <QHBoxLayout>
#include <QLabel>

#include "kit/widgets/screen_scale.h"

namespace {

// Empties the layout; widgets in keep survive (still children of the button).
void _clearRow(QHBoxLayout* row, const QList<QWidget*>& keep) {
  while (QLayoutItem* item = row->takeAt(0)) {
    // Spacer items have no widget, and deleting a layout item leaves its widget alive, so the old
    // label has to be deleted separately.
    if (QWidget* widget = item->widget(); widget != nullptr && !keep.contains(widget)) delete widget;
    delete item;
  }
}

void _addStretchBefore(QHBoxLayout* row, Qt::Alignment alignment) {
  // Centred content gets a stretch on both sides, right-aligned content only this one, and
  // left-aligned content only the one after it.
  if (alignment & (Qt::AlignHCenter | Qt::AlignRight)) row->addStretch(1);
}

void _addStretchAfter(QHBoxLayout* row, Qt::Alignment alignment) {
  if (!(alignment & Qt::AlignRight)) row->addStretch(1);
}

}  // namespace

AppButton::AppButton(Params params, QWidget* parent) : InkButton(parent), _params(std::move(params)) {
  _row = new QHBoxLayout(this);
  _row->setSpacing(0);
  _build();
}

void AppButton::setParams(Params params) {
  // Must run before _params is overwritten, which would lose the old pointers. Passing the same
  // pointer again keeps that widget.
  if (_params.leading != nullptr && _params.leading != params.leading) delete _params.leading;
  if (_params.trailingIcon != nullptr && _params.trailingIcon != params.trailingIcon) delete _params.trailingIcon;
  _params = std::move(params);
  _build();
}

bool AppButton::event(QEvent* event) {
  // Defaults follow the screen: rebuild once the button shows in its window.
  if (event->type() == QEvent::Show && screenResponsive(this).scale != _builtScale) _build();
  return InkButton::event(event);
}

void AppButton::_build() {
  const Responsive r = screenResponsive(this);
  // Remembered so that showing the button again at the same scale does not rebuild it.
  _builtScale = r.scale;
  const double margin = 5 * r.scale;

  setText(_params.text);
  setOnTap(_params.onTap);
  Decoration decoration;
  if (_params.isFilled) decoration.fill = _params.color;
  if (_params.showBorder) decoration.border = _params.borderColor;
  decoration.borderWidth = _params.borderWidth.value_or(1 * r.scale);
  decoration.radius = _params.radius.value_or(10 * r.scale);
  decoration.margin = QMarginsF(0, margin, 0, margin);
  setDecoration(decoration);

  QMarginsF padding = _params.padding.value_or(QMarginsF(14 * r.scale, 14 * r.scale, 14 * r.scale, 14 * r.scale));
  // With height 48, a label line of 22 and the default padding of 14 at scale 1, room is (48 - 22)
  // / 2 = 13, so the top and bottom padding shrink to 13. Padding that already fits is left alone.
  if (_params.height) {
    // A fixed height gives the label, then the icons, their room before the padding.
    double content = 0;
    if (!_params.text.isEmpty()) {
      QFont probe = font();
      probe.setPixelSize(qMax(1, qRound(_params.fontSize.value_or(r.sp(18)))));
      probe.setWeight(_params.fontWeight);
      content = QFontMetricsF(probe).height();
    }
    for (QWidget* icon : {_params.leading, _params.trailingIcon}) {
      if (icon != nullptr) content = qMax(content, static_cast<double>(icon->sizeHint().height()));
    }
    // Whole pixels, rounded down: the margins are rounded to pixels too.
    const double room = qMax(0, qFloor((qFloor(*_params.height) - qCeil(content)) / 2.0));
    padding.setTop(qMin(padding.top(), room));
    padding.setBottom(qMin(padding.bottom(), room));
  }
  _row->setContentsMargins((padding + decoration.margin).toMargins());
  _clearRow(_row, {_params.leading, _params.trailingIcon});
  // The old label was deleted with the row; without this, label() would return a dangling pointer
  // when the new text is empty.
  _label = nullptr;

  const double gap = 5 * r.scale;
  _addStretchBefore(_row, _params.mainAxisAlignment);
  if (_params.leading != nullptr) {
    _params.leading->setParent(this);
    passPointerThrough(_params.leading);
    _row->addWidget(_params.leading, 0, Qt::AlignVCenter);
    if (!_params.text.isEmpty()) _row->addSpacing(qRound(gap));
  }
  if (!_params.text.isEmpty()) {
    _label = new QLabel(_params.text, this);
    _label->setObjectName(QStringLiteral("app_button_label"));
    QFont labelFont = _label->font();
    labelFont.setPixelSize(qMax(1, qRound(_params.fontSize.value_or(r.sp(18)))));
    labelFont.setWeight(_params.fontWeight);
    _label->setFont(labelFont);
    _label->setAlignment(_params.textAlign | Qt::AlignVCenter);
    setContentColor(_label, _params.textColor);
    passPointerThrough(_label);
    _row->addWidget(_label, 0, Qt::AlignVCenter);
    _label->show();
  }
  if (_params.trailingIcon != nullptr) {
    _row->addSpacing(qRound(gap));
    _params.trailingIcon->setParent(this);
    passPointerThrough(_params.trailingIcon);
    _row->addWidget(_params.trailingIcon, 0, Qt::AlignVCenter);
  }
  _addStretchAfter(_row, _params.mainAxisAlignment);
  // Moving a widget to a new parent hides it, so the icons need an explicit show.
  if (_params.leading != nullptr) _params.leading->show();
  if (_params.trailingIcon != nullptr) _params.trailingIcon->show();

  // Lifts the limits of an earlier build, so that a width or height no longer given does not stay
  // fixed.
  setMinimumSize(0, 0);
  setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
  if (_params.width) setFixedWidth(qMax(0, qRound(*_params.width)));
  // The height parameter covers only the decorated part; the margin comes on top, so 48 at scale 1
  // gives a widget 58 high.
  if (_params.height) setFixedHeight(qMax(0, qRound(*_params.height + 2 * margin)));
  updateGeometry();
}
