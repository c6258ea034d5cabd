/*
 * Builds the observation card and runs its saving states. The box is filled once from the text
 * holder, and from then on each edit is written back; a later change to the holder does not reach
 * the box. Clicks leave as closeRequested and actionRequested, so the owner acts on them and
 * answers through setBusy, showSaving or showSaveFailed. Sizes come from setScale, which the
 * constructor calls last because it reaches into child widgets and layouts that must exist by
 * then.
 */
#include "kit/components/clinical_observation_panel.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPlainTextEdit>
#include <QVBoxLayout>
#include <QtMath>

#include "core/constants/theme.h"
#include "core/utils/text_controller.h"
#include "kit/widgets/close_cross_button.h"
#include "kit/widgets/keyboard_focus.h"

namespace {
QFont _font(const QWidget* widget, double pixelSize, QFont::Weight weight) {
  QFont font = widget->font();
  // Held at 8 pixels or more, so text stays legible at small scales: 12 at scale 0.5 gives 6,
  // which becomes 8.
  font.setPixelSize(qMax(8, qRound(pixelSize)));
  font.setWeight(weight);
  return font;
}

void _setTextColor(QWidget* widget, QRgb color) {
  // Labels draw their text with WindowText and the text box with Text; setting both lets one
  // helper serve either.
  QPalette palette = widget->palette();
  palette.setColor(QPalette::WindowText, QColor::fromRgba(color));
  palette.setColor(QPalette::Text, QColor::fromRgba(color));
  widget->setPalette(palette);
}
}  // namespace

ObservationActionButton::ObservationActionButton(double scale, QWidget* parent) : QAbstractButton(parent) {
  setScale(scale);
  setCursor(Qt::PointingHandCursor);
  // Repaints the button as the pointer enters or leaves, which the hover overlay in paintEvent
  // depends on.
  setAttribute(Qt::WA_Hover);
}

void ObservationActionButton::setScale(double scale) {
  _scale = scale;
  setFont(_font(this, 15 * scale, QFont::DemiBold));
  // The size hint is measured from the font and scale just set, so the layout has to ask for it
  // again.
  updateGeometry();
}

QSize ObservationActionButton::sizeHint() const {
  const QFontMetrics metrics(font());
  // At scale 1 this adds 20 on each side and 10 above and below: a label 100 wide and 18 high asks
  // for 140 by 38. Rounding up keeps a fractional size from cutting the label.
  return QSize(qCeil(metrics.horizontalAdvance(text()) + 40 * _scale), qCeil(metrics.height() + 20 * _scale));
}

void ObservationActionButton::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const double radius = 8 * _scale;
  painter.setPen(Qt::NoPen);
  painter.setOpacity(isEnabled() ? 1.0 : 0.5);
  painter.setBrush(QColor::fromRgba(AppColors::kPrimaryButton));
  painter.drawRoundedRect(QRectF(rect()), radius, radius);
  // The overlay goes over the fill but under the label, and a press takes precedence over hover.
  if (isEnabled() && (isDown() || underMouse())) {
    painter.setBrush(QColor::fromRgba(isDown() ? AppColors::kTapPressedOverlay : AppColors::kTapHoverOverlay));
    painter.drawRoundedRect(QRectF(rect()), radius, radius);
  }
  // Opacity set for the fill would carry over to the label, so it is set again: disabled, the
  // label keeps 0.8 against the fill's 0.5 and stays readable.
  painter.setOpacity(isEnabled() ? 1.0 : 0.8);
  painter.setPen(QColor::fromRgba(AppColors::kWhite));
  painter.setFont(font());
  painter.drawText(rect(), Qt::AlignCenter, text());
  if (KeyboardFocus::showsRing(*this)) KeyboardFocus::drawRingOnFill(painter, rect(), radius);
}

ClinicalObservationPanel::ClinicalObservationPanel(TextController* observation, double scale, QWidget* parent)
    : QWidget(parent), _observation(observation), _scale(scale) {
  setObjectName(QStringLiteral("clinical_observation_panel"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);

  _header = new QWidget(this);
  _header->setObjectName(QStringLiteral("clinical_observation_header"));
  // A plain child widget does not fill its own background; without this the header colour in the
  // palette would not show.
  _header->setAutoFillBackground(true);
  QPalette headerPalette = _header->palette();
  headerPalette.setColor(QPalette::Window, QColor::fromRgba(AppColors::kObservationHeader));
  _header->setPalette(headerPalette);
  _headerRow = new QHBoxLayout(_header);
  _title = new QLabel(QStringLiteral("Add Clinical Observations"), _header);
  _title->setObjectName(QStringLiteral("clinical_observation_title"));
  _setTextColor(_title, AppColors::kDialogText);
  _headerRow->addWidget(_title, 1);
  _close = new CloseCrossButton(20 * scale, QColor::fromRgba(AppColors::kDialogText), 4 * scale, _header);
  _close->setObjectName(QStringLiteral("clinical_observation_close"));
  _close->setToolTip(QStringLiteral("Close"));
  connect(_close, &QAbstractButton::clicked, this, &ClinicalObservationPanel::closeRequested);
  _headerRow->addWidget(_close, 0, Qt::AlignVCenter);
  column->addWidget(_header);

  _body = new QVBoxLayout();
  _box = new QPlainTextEdit(this);
  _box->setObjectName(QStringLiteral("clinical_observation_box"));
  _box->setPlaceholderText(kHint);
  _box->setFrameShape(QFrame::NoFrame);
  // Tab goes on to the next control, as everywhere else in the console; the observation needs no tab characters.
  _box->setTabChangesFocus(true);
  _setTextColor(_box, AppColors::kDialogText);
  if (_observation) _box->setPlainText(_observation->text());
  // What the doctor types goes after an observation already written, not before its first word.
  _box->moveCursor(QTextCursor::End);
  // Connected after the box is filled, so loading the text does not write it straight back to the
  // holder.
  connect(_box, &QPlainTextEdit::textChanged, this, [this] {
    // The holder is a guarded pointer: if it is destroyed before the panel, typing goes on in the
    // box and is written nowhere.
    if (_observation) _observation->setText(_box->toPlainText());
  });
  _body->addWidget(_box);

  // What happened to the text sits beside the button: the card has no height to spare.
  _actions = new QHBoxLayout();
  _status = new QLabel(this);
  _status->setObjectName(QStringLiteral("clinical_observation_status"));
  _status->setWordWrap(true);
  _setTextColor(_status, AppColors::kFieldError);
  _status->hide();
  _actions->addWidget(_status, 1);
  // A hidden status line takes no room in the row; this spacer then takes up the slack beside the
  // button.
  _actions->addStretch(0);

  _button = new ObservationActionButton(scale, this);
  _button->setObjectName(QStringLiteral("clinical_observation_action"));
  connect(_button, &QAbstractButton::clicked, this, &ClinicalObservationPanel::actionRequested);
  _actions->addWidget(_button, 0, Qt::AlignRight | Qt::AlignVCenter);
  _body->addLayout(_actions);
  _body->addStretch(1);
  column->addLayout(_body, 1);
  setScale(scale);
}

QAbstractButton* ClinicalObservationPanel::closeButton() const { return _close; }

// Each size is worked out from its base number, not from the present size, so repeated calls do
// not pile up rounding. At scale 1.25 the body padding is 20 and the box height 155.
void ClinicalObservationPanel::setScale(double scale) {
  _scale = scale;
  _headerRow->setContentsMargins(qRound(16 * scale), qRound(8 * scale), qRound(8 * scale), qRound(8 * scale));
  _title->setFont(_font(this, 16 * scale, QFont::DemiBold));
  _close->resizeCross(20 * scale, 4 * scale);
  const int pad = qRound(16 * scale);
  _body->setContentsMargins(pad, pad, pad, pad);
  _body->setSpacing(qRound(10 * scale));
  // The same box, only sized again: the text, its cursor and the focus stay as the doctor left them.
  _box->setFont(_font(this, 14 * scale, QFont::Normal));
  _box->setFixedHeight(qRound(kBoxHeight * scale));
  // This margin lies inside the fixed box height, so raising it leaves less room for text.
  _box->document()->setDocumentMargin(8 * scale);
  _actions->setSpacing(qRound(12 * scale));
  _status->setFont(_font(this, 12 * scale, QFont::Medium));
  _button->setScale(scale);
  // The border is painted by the panel itself with a radius that follows the scale, so it needs
  // its own repaint.
  update();
}

void ClinicalObservationPanel::setBusy(bool busy, const QString& buttonText) {
  // Read-only instead of disabled, so the text can still be selected and copied while it is
  // locked.
  _box->setReadOnly(busy);
  _close->setEnabled(!busy);
  _button->setEnabled(!busy);
  _button->setText(buttonText);
  _button->updateGeometry();
}

void ClinicalObservationPanel::setStatus(const QString& text) {
  _status->setText(text);
  _status->setVisible(!text.isEmpty());
}

void ClinicalObservationPanel::showSaving() {
  setBusy(true, QStringLiteral("Saving observation…"));
  // Clears the message of an earlier failed attempt.
  setStatus(QString());
}

void ClinicalObservationPanel::showSaveFailed(const QString& buttonText) {
  setBusy(true, buttonText);
  // Has to follow setBusy, which has just disabled the close icon. The box and the action button
  // stay locked until setBusy is called with false.
  _close->setEnabled(true);
  setStatus(QStringLiteral("Observation not saved; the report is made without it."));
}

void ClinicalObservationPanel::paintEvent(QPaintEvent*) {
  // The observation box's border, drawn here so that it stays one line at any scale.
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(QPen(QColor::fromRgba(AppColors::kObservationBorder), 1));
  painter.setBrush(Qt::NoBrush);
  // Half a pixel outwards puts the one-pixel line just outside the box, where the child does not
  // paint over it. A box from x 16 to 316 gets a frame from 15.5 to 316.5, so the line fills whole
  // pixels and stays sharp.
  const QRectF frame = QRectF(_box->geometry()).adjusted(-0.5, -0.5, 0.5, 0.5);
  painter.drawRoundedRect(frame, 6 * _scale, 6 * _scale);
}
