/*
 * Switches one stacked layout between a loading page, built once, and a card that is built per
 * patient. Every decision is taken in _refresh, which runs at construction and whenever the
 * patient controller's loading flag changes. It compares the patient on screen with the id stored
 * when the card was made: the same patient keeps the card, another one drops it for the spinner
 * until loading ends. The destructor uses that same id to close the matching session dialog.
 */
#include "features/patients/screens/patient_right_panel/build_patient_view_right_section.h"

#include <QGraphicsDropShadowEffect>
#include <QLabel>
#include <QScrollArea>
#include <QStackedLayout>
#include <QVBoxLayout>

#include "core/constants/theme.h"
#include "core/utils/design_scale.h"
#include "core/utils/registry.h"
#include "features/patients/screens/patient_right_panel/build_patient_details.h"
#include "features/patients/screens/patient_right_panel/build_schedule_details.h"
#include "kit/widgets/busy_spinner.h"
#include "state/patients/patient_controller.h"
#include "state/session_completion_service.h"

namespace {
// Auto-fill is needed as well as the palette: a plain child widget does not paint its Window
// colour by itself.
void _paintWhite(QWidget* widget) {
  widget->setAutoFillBackground(true);
  QPalette palette = widget->palette();
  palette.setColor(QPalette::Window, QColor::fromRgba(AppColors::kPanelSurface));
  widget->setPalette(palette);
}
}  // namespace

BuildPatientViewRightSection::BuildPatientViewRightSection(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("build_patient_view_right_section"));
  _stack = new QStackedLayout(this);

  _loading = new QWidget(this);
  _loading->setObjectName(QStringLiteral("patient_details_loading"));
  _paintWhite(_loading);
  auto* column = new QVBoxLayout(_loading);
  column->addStretch(1);
  const double spinner = design::r(36);
  column->addWidget(new BusySpinner(QSizeF(spinner, spinner), 3, QColor::fromRgba(AppColors::kPrimaryButton), _loading),
                    0, Qt::AlignHCenter);
  auto* text = new QLabel(QStringLiteral("Fetching Patient Details ..."), _loading);
  QFont font = text->font();
  font.setPixelSize(qMax(8, qRound(design::sp(15))));
  text->setFont(font);
  column->addWidget(text, 0, Qt::AlignHCenter);
  column->addStretch(1);
  _stack->addWidget(_loading);

  auto& hub = patientController();
  connect(&hub, &PatientController::isPatientDetailsLoadingChanged, this, &BuildPatientViewRightSection::_refresh);
  // The service is looked up rather than assumed, here and in the destructor; without it the panel
  // works but has no dialog to follow.
  if (auto* completion = Registry::instance().find<SessionCompletionService>()) {
    connect(completion, &SessionCompletionService::isDialogueOpenChanged, this, [this, completion] {
      if (completion->isDialogueOpen()) update();
    });
  }
  _refresh();
}

BuildPatientViewRightSection::~BuildPatientViewRightSection() {
  // A session-completed dialog does not outlive the panel of its patient;
  // another patient's, which may just have come up, stays.
  if (auto* completion = Registry::instance().find<SessionCompletionService>()) {
    completion->closeDialogueOf(_cardPatientId);
  }
}

// Asks the stack itself, so the answer cannot drift from what is displayed.
bool BuildPatientViewRightSection::isShowingLoading() const { return _stack->currentWidget() == _loading; }

void BuildPatientViewRightSection::_refresh() {
  auto& hub = patientController();
  // A reload of the patient on the card (after a save, say) keeps the card and
  // whatever the doctor has open in it; only another patient starts afresh.
  const bool reloadsShownPatient = _card && hub.isPatientOnScreen(_cardPatientId);
  // Without the second condition a save that reloads the open patient would throw away the card
  // and the state of its widgets.
  if (hub.isPatientDetailsLoading() && !reloadsShownPatient) {
    if (_card) {
      _stack->removeWidget(_card);
      // _card is a QPointer and turns null once the deferred delete has run, which lets a later
      // refresh get past the check below and build a new card.
      _card->deleteLater();
    }
    _stack->setCurrentWidget(_loading);
    return;
  }
  // Loading has ended or concerns the shown patient, so an existing card stays as it is.
  if (_card) return;
  auto* scroll = new QScrollArea(this);
  scroll->setObjectName(QStringLiteral("patient_details_card"));
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  auto* card = new QWidget();
  _paintWhite(card);
  auto* column = new QVBoxLayout(card);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  _details = new BuildPatientDetails(card);
  column->addWidget(_details);
  _schedule = new BuildScheduleDetails(card);
  column->addWidget(_schedule);
  column->addStretch(1);
  // The details take the card's whole height while their page fills it.
  const auto place = [column, details = _details.data()] {
    // Exactly one of the two items gets the spare height: details 1 and closing stretch 0 when the
    // details fill, 0 and 1 otherwise. The closing stretch is found as the last item, so further
    // widgets must be inserted before it.
    column->setStretch(column->indexOf(details), details->fillsHeight() ? 1 : 0);
    column->setStretch(column->count() - 1, details->fillsHeight() ? 0 : 1);
  };
  // With the card as context, the connection ends with the card whose column the lambda holds.
  connect(_details, &BuildPatientDetails::fillsHeightChanged, card, place);
  place();
  scroll->setWidget(card);
  auto* shadow = new QGraphicsDropShadowEffect(scroll);
  shadow->setBlurRadius(design::r(18));
  shadow->setOffset(0, design::h(2));
  shadow->setColor(QColor::fromRgba(AppColors::kCardShadow));
  scroll->setGraphicsEffect(shadow);
  _card = scroll;
  // Fixed here for the card's lifetime; empty if no patient is selected.
  _cardPatientId = hub.selectedPatient() ? hub.selectedPatient()->data.id : QString();
  _stack->addWidget(scroll);
  _stack->setCurrentWidget(scroll);
}
