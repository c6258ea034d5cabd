/*
 * Draws a completion percentage as a ring and builds the banner that asks for the missing patient
 * details around it. Every change to the banner goes through _rebuild: the constructor,
 * setPatient, a new spotlight target and both buttons end there. It works out the percentage
 * again, decides whether the banner may be seen, and makes the whole content anew instead of
 * updating it. _closedThisVisit is kept in the widget alone and nothing here sets it back, so a
 * closed banner stays closed even when another patient is set.
 */
#include "features/patients/widgets/profile_completion_banner.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/constants/theme.h"
#include "core/utils/design_scale.h"
#include "kit/widgets/field_style.h"
#include "kit/widgets/new_app_button.h"
#include "kit/widgets/screen_scale.h"
#include "state/patients/patient_panel_values.h"
#include "state/patients/profile_completion.h"
#include "state/spotlight_controller.h"

namespace {
const QString kEditButtonTarget = QStringLiteral("spotlight_patient_edit_button");
constexpr double kRingDiameter = 42;
}  // namespace

ProfileProgressRing::ProfileProgressRing(int percent, QWidget* parent) : QWidget(parent), _percent(percent) {
  setObjectName(QStringLiteral("profile_progress_ring"));
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize ProfileProgressRing::sizeHint() const {
  const int side = qRound(kRingDiameter * screenResponsive(this).scale);
  return QSize(side, side);
}

QSize ProfileProgressRing::minimumSizeHint() const { return sizeHint(); }

QFont ProfileProgressRing::_percentFont() const {
  const double side = qMin(width(), height());
  // The number is a fifth of the ring, but never smaller than readable text.
  return fieldFont(qMax(side * 0.22, DesignScale::kMinTextPixels), 700);
}

void ProfileProgressRing::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const double side = qMin(width(), height());
  const double stroke = side * 0.09;
  // The pen straddles the outline, so the box is drawn in by half a stroke on each side: for a
  // side of 42 the stroke is 3.78 and the box 38.22 wide, and the ring is not cut at the edge.
  const QRectF box(stroke / 2, stroke / 2, side - stroke, side - stroke);
  QPen track(QColor::fromRgba(AppColors::kProfileRingTrack), stroke);
  painter.setPen(track);
  painter.drawEllipse(box);
  QPen arc(QColor::fromRgba(AppColors::kProfileRing), stroke, Qt::SolidLine, Qt::RoundCap);
  painter.setPen(arc);
  // Qt counts arc angles in sixteenths of a degree, anticlockwise from three o'clock. 90 * 16
  // therefore starts at the top and the minus sign runs clockwise: 25 percent gives -1440, a
  // quarter turn.
  painter.drawArc(box, 90 * 16, -qRound(360.0 * 16 * qBound(0, _percent, 100) / 100.0));
  painter.setFont(_percentFont());
  painter.drawText(rect(), Qt::AlignCenter, QString::number(_percent) + QLatin1Char('%'));
}

ProfileCompletionBanner::ProfileCompletionBanner(const PatientInformationData& patient, QWidget* parent)
    : QWidget(parent), _patient(patient) {
  setObjectName(QStringLiteral("profile_completion_banner"));
  setAutoFillBackground(true);
  QPalette palette = this->palette();
  palette.setColor(QPalette::Window, QColor::fromRgba(AppColors::kWhite));
  setPalette(palette);
  connect(&SpotlightController::to(), &SpotlightController::currentTargetIdChanged, this,
          &ProfileCompletionBanner::_rebuild);
  _rebuild();
}

void ProfileCompletionBanner::setPatient(const PatientInformationData& patient) {
  _patient = patient;
  _rebuild();
}

void ProfileCompletionBanner::_rebuild() {
  // A widget takes no second layout while it has one, so the old one goes first. That does not
  // delete the widgets it placed, so the children are removed by hand below.
  delete layout();
  for (QWidget* child : findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
    child->hide();
    // Left to the event loop, since this can run inside the click of one of these very buttons.
    child->deleteLater();
  }
  // ring() must not hand out the ring just given up; it stays null while the banner is hidden.
  _ring = nullptr;
  const int percent = calculateProfileCompletion(_patient);
  const bool show = percent < 100 && !_closedThisVisit &&
                    SpotlightController::to().currentTargetId() != std::optional<QString>(kEditButtonTarget);
  setVisible(show);
  if (!show) return;

  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(qRound(design::w(16)), qRound(design::h(12)), qRound(design::w(16)), qRound(design::h(12)));
  row->setSpacing(qRound(design::w(14)));
  _ring = new ProfileProgressRing(percent, this);
  row->addWidget(_ring);
  auto* texts = new QVBoxLayout();
  texts->setSpacing(qRound(design::h(2)));
  auto* title = new QLabel(QStringLiteral("Complete the patient profile!"), this);
  title->setObjectName(QStringLiteral("profile_completion_title"));
  title->setFont(fieldFont(design::sp(16), 700));
  auto* subtitle = new QLabel(QStringLiteral("Update now to complete the patient profile."), this);
  subtitle->setFont(fieldFont(design::sp(13)));
  setFieldTextColor(subtitle, QColor::fromRgba(AppColors::kMutedText));
  texts->addWidget(title);
  texts->addWidget(subtitle);
  row->addLayout(texts, 1);

  QPointer<ProfileCompletionBanner> self(this);
  NewAppButton::Params complete;
  complete.label = QStringLiteral("Complete Profile");
  complete.fontSize = 14;
  complete.fontWeight = QFont::DemiBold;
  complete.color = QColor::fromRgba(AppColors::kBlack);
  complete.radius = 24;
  complete.padding = QMarginsF(design::w(18), design::h(8), design::w(18), design::h(8));
  complete.onTap = [self] {
    if (!self) return;
    auto& values = patientPanelValues();
    // Set before the view is switched, so that whatever reacts to the switch already finds the
    // flag.
    values.setAutoOpenEditOnDetailsTab(true);
    values.setSelectedScheduleView(PatientPanelValues::detailsTab);
    // Switching the view can run code that removes the banner, so it is checked again before its
    // fields are touched.
    if (!self) return;
    self->_closedThisVisit = true;
    self->_rebuild();
  };
  auto* completeButton = new NewAppButton(complete, this);
  completeButton->setObjectName(QStringLiteral("profile_completion_complete"));
  row->addWidget(completeButton);
  auto* close = new QPushButton(QStringLiteral("\u00D7"), this);
  close->setObjectName(QStringLiteral("profile_completion_close"));
  close->setFlat(true);
  close->setFont(fieldFont(design::sp(20)));
  connect(close, &QPushButton::clicked, this, [this] {
    _closedThisVisit = true;
    _rebuild();
  });
  row->addWidget(close);
}
