/*
 * Keeps one slot per wizard step and fills it with its page on demand. The shared page controller
 * drives it: when its rounded position differs from _shownPage, _arrive records the new index and
 * decides whether _build must make the page. A slot's layout holds at most one page, and both the
 * lookup and the replacement depend on that.
 */
#include "features/protocols/screens/protocol_wizard.h"

#include <QVBoxLayout>

#include "external/expandable_page_view/expandable_page_view.h"
#include "external/expandable_page_view/page_controller.h"
#include "features/protocols/screens/create_protocols/customise_each_session_screen.h"
#include "features/protocols/screens/create_protocols/patient_details_set_entire_protocol.h"
#include "features/protocols/screens/create_protocols/select_protocol_type.h"
#include "features/protocols/screens/create_protocols/skip_assessment_screen.h"
#include "features/protocols/screens/review_protocol.h"
#include "state/protocols/protocol_controller.h"

ProtocolWizard::ProtocolWizard(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("protocol_wizard"));
  for (int i = 0; i < kPageCount; ++i) {
    auto* slot = new QWidget;
    slot->setObjectName(QStringLiteral("protocol_wizard_slot_%1").arg(i));
    auto* layout = new QVBoxLayout(slot);
    layout->setContentsMargins(0, 0, 0, 0);
    _slots << slot;
  }
  PageController& controller = protocolController().pageController();
  _view = new ExpandablePageView(_slots, &controller, this);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->addWidget(_view);
  column->addStretch(1);
  // Rounding turns a position between two pages into the nearer one, so 1.4 still counts as page 1
  // and 1.6 as page 2. The comparison keeps further signals for the same page from arriving again.
  connect(&controller, &PageController::scrolled, this, [this, &controller] {
    const int index = qRound(controller.page());
    if (index != _shownPage) _arrive(index);
  });
  // Pages are made once the wizard is in sight (arriveAgain), not while it is hidden.
  _shownPage = qRound(controller.page());
}

// Null means either an index out of range or a slot whose page has not been made yet.
QWidget* ProtocolWizard::page(int index) const {
  if (index < 0 || index >= _slots.size()) return nullptr;
  QLayoutItem* item = _slots[index]->layout()->itemAt(0);
  return item ? item->widget() : nullptr;
}

void ProtocolWizard::arriveAgain() {
  const int index = _shownPage;
  // The type page shows and loads for the patient it was made for.
  if (index == 0) {
    _build(0);
    return;
  }
  _arrive(index);
}

void ProtocolWizard::restart() {
  // Already counted as shown, so the jump below does not make the page twice.
  _shownPage = 0;
  protocolController().resetCreateProtocolPatientDetails();
  // Called directly because _arrive would keep a type page that is already there.
  _build(0);
}

// A page already made is kept with its state, apart from the two named here, which are made anew
// on each arrival. Going back from review to page 1 therefore does not run its constructor again,
// and the assessment flags stay as they were set.
void ProtocolWizard::_arrive(int index) {
  if (index < 0 || index >= _slots.size()) return;
  _shownPage = index;
  if (page(index) == nullptr || index == kInstantSessionPage || index == kEntireProtocolPage) _build(index);
}

// Expects a valid index, as the slot is taken without a check. The old page leaves the layout at
// once, so page() finds the new one, but is deleted later, because the call may come from one of
// its own button handlers. Hiding it covers the time until then.
void ProtocolWizard::_build(int index) {
  QWidget* slot = _slots[index];
  if (QWidget* old = page(index)) {
    slot->layout()->removeWidget(old);
    old->hide();
    old->deleteLater();
  }
  QWidget* made = nullptr;
  switch (index) {
    case 0: made = new SelectProtocolTypeScreen(slot); break;
    case 1: made = new SkipAssessmentScreen(slot); break;
    case 2: made = new ReviewProtocolScreen(slot); break;
    case kInstantSessionPage: made = new CustomiseEachSessionScreen(slot); break;
    default: made = new PatientDetailsSetEntireProtocolScreen(slot); break;
  }
  slot->layout()->addWidget(made);
}
