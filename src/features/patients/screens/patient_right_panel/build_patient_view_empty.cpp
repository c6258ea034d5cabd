/*
 * Keeps a tinted icon and one line of text in the middle of the widget by equal stretches above
 * and below, while paintEvent draws the background SVG, loaded once in the constructor, under them
 * at each repaint.
 */
#include "features/patients/screens/patient_right_panel/build_patient_view_empty.h"

#include <QLabel>
#include <QPainter>
#include <QSvgRenderer>
#include <QVBoxLayout>

#include "core/constants/theme.h"
#include "core/utils/design_scale.h"
#include "kit/widgets/local_assets.h"

namespace {
// Alpha on the scale from 0 to 1 that setAlphaF takes.
constexpr double kPictureTint = 0.32;
}

BuildPatientViewEmpty::BuildPatientViewEmpty(QWidget* parent)
    : QWidget(parent),
      _background(new QSvgRenderer(assetResourcePath(QStringLiteral("assets/images/patient_details_background.svg")), this)) {
  setObjectName(QStringLiteral("build_patient_view_empty"));
  auto* column = new QVBoxLayout(this);
  column->addStretch(1);
  QColor tint = QColor::fromRgba(AppColors::kBlack);
  tint.setAlphaF(kPictureTint);
  column->addWidget(showLocalSvg(QStringLiteral("assets/images/ic_patient_details.svg"), design::r(120), design::r(120), tint),
                    0, Qt::AlignHCenter);
  auto* text = new QLabel(QStringLiteral("Click on any patient to view their detail"), this);
  text->setObjectName(QStringLiteral("patient_view_empty_text"));
  QFont font = text->font();
  // Held at 8 pixels or more: a scaled size of 5.4 would round to 5 and be raised to 8.
  font.setPixelSize(qMax(8, qRound(design::sp(16))));
  text->setFont(font);
  QPalette palette = text->palette();
  palette.setColor(QPalette::WindowText, QColor::fromRgba(AppColors::kMutedText));
  text->setPalette(palette);
  column->addWidget(text, 0, Qt::AlignHCenter);
  column->addStretch(1);
}

void BuildPatientViewEmpty::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  // The picture is stretched to the widget's rectangle, whatever its proportions.
  _background->render(&painter, QRectF(rect()));
}
