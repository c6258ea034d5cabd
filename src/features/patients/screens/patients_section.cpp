#include "features/patients/screens/patients_section.h"

#include <QHBoxLayout>
#include <QShowEvent>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

#include "core/utils/design_scale.h"
#include "core/utils/registry.h"
#include "features/patients/screens/patient_right_panel/build_patient_view_empty.h"
#include "features/patients/screens/patient_right_panel/build_patient_view_right_section.h"
#include "features/patients/screens/patient_right_panel/reports/clinical_report_screen.h"
#include "features/patients/widgets/build_patient_view_left_section.h"
#include "features/sessions/screens/past_session_protocol_detail_view.h"
#include "features/sessions/screens/tabular_view_protocol.h"
#include "state/patients/patient_controller.h"
#include "state/session_completion_service.h"

namespace {
// Stack positions of the full-page views, by patients-section page.
int _stackIndexOf(int page) {
  switch (page) {
    case 2:
      return 1;
    case 3:
      return 2;
    case 4:
      return 3;
    default:
      return 0;
  }
}
}  // namespace

PatientsSection::PatientsSection(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("patients_section"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  _pages = new QStackedWidget(this);
  column->addWidget(_pages);

  _directory = new QWidget(_pages);
  _directory->setObjectName(QStringLiteral("patient_directory"));
  auto* row = new QHBoxLayout(_directory);
  row->setContentsMargins(0, 0, 0, 0);
  _left = new BuildPatientViewLeftSection(_directory);
  row->addWidget(_left);
  _rightHolder = new QVBoxLayout();
  row->addLayout(_rightHolder, 1);
  design::follow(_directory, [row, right = _rightHolder] {
    row->setSpacing(qRound(design::w(16)));
    right->setContentsMargins(0, qRound(design::h(16)), qRound(design::w(16)), qRound(design::h(16)));
  });
  _pages->addWidget(_directory);

  // The two review pages are made when shown and go when left (_followReviewPages).
  for (QWidget** holder : {&_reviewHolder, &_pastReviewHolder}) {
    *holder = new QWidget(_pages);
    auto* margins = new QVBoxLayout(*holder);
    design::follow(*holder, [margins] {
      margins->setContentsMargins(qRound(design::w(24)), qRound(design::h(20)), qRound(design::w(24)),
                                  qRound(design::h(20)));
    });
    _pages->addWidget(*holder);
  }
  _reportPage = new QWidget(_pages);
  _reportPage->setObjectName(QStringLiteral("clinical_report_page"));
  auto* reportColumn = new QVBoxLayout(_reportPage);
  reportColumn->setContentsMargins(0, 0, 0, 0);
  _pages->addWidget(_reportPage);

  auto& hub = patientController();
  connect(&hub, &PatientController::patientScreenPageChanged, this, &PatientsSection::_refreshPage);
  connect(&hub, &PatientController::selectedPatientChanged, this, &PatientsSection::_refreshRightColumn);
  _left->setFixedWidth(qRound(design::w(kListPanelWidth)));
  _refreshPage();
}

QWidget* PatientsSection::currentPage() const { return _pages->currentWidget(); }

void PatientsSection::_followReviewPages() {
  const int page = patientController().patientScreenPage();
  const auto follow = [](QPointer<SessionReviewPage>& shown, bool wanted, QWidget* holder, auto make) {
    if (shown && !wanted) {
      // The page may be going because of a tap inside it: it goes after that event.
      shown->retire();
      shown->hide();
      shown->deleteLater();
      shown = nullptr;
    }
    if (!shown && wanted) {
      shown = make(holder);
      holder->layout()->addWidget(shown);
    }
  };
  follow(_review, page == 2, _reviewHolder, [](QWidget* holder) { return new TabularViewProtocol(holder); });
  follow(_pastReview, page == 3, _pastReviewHolder,
         [](QWidget* holder) { return new PastSessionProtocolDetailView(holder); });
}

void PatientsSection::_refreshPage() {
  const int page = patientController().patientScreenPage();
  // The treatment report page lives while it is shown: each opening starts
  // with an empty form, and leaving empties it at once.
  if (page != 4 && _reportScreen) {
    _reportScreen->dispose();
    _reportScreen->hide();
    _reportScreen->deleteLater();
    _reportScreen = nullptr;
  }
  if (page == 4 && !_reportScreen) {
    _reportScreen = new ClinicalReportScreen(_reportPage);
    _reportPage->layout()->addWidget(_reportScreen);
  }
  _followReviewPages();
  _pages->setCurrentIndex(_stackIndexOf(page));
  _refreshRightColumn();
}

void PatientsSection::_refreshRightColumn() {
  enum class Kind { none, empty, patient };
  Kind wanted = Kind::none;
  // The open patient's panel exists only while the directory is on screen.
  if (_pages->currentWidget() == _directory && !isHidden()) {
    const auto& patient = patientController().selectedPatient();
    wanted = patient && !patient->data.id.isEmpty() ? Kind::patient : Kind::empty;
  }
  const Kind now = !_right ? Kind::none
                   : qobject_cast<BuildPatientViewRightSection*>(_right.data()) ? Kind::patient
                                                                          : Kind::empty;
  if (wanted == now) return;
  if (_right) {
    // The panel may be going because of a tap inside it: it goes after that event.
    // Its close step runs now, not when the deferred delete comes.
    if (auto* panel = qobject_cast<BuildPatientViewRightSection*>(_right.data())) {
      if (auto* completion = Registry::instance().find<SessionCompletionService>()) {
        completion->closeDialogueOf(panel->cardPatientId());
      }
    }
    _right->hide();
    _right->deleteLater();
    _right = nullptr;
  }
  if (wanted == Kind::patient) _right = new BuildPatientViewRightSection(_directory);
  if (wanted == Kind::empty) _right = new BuildPatientViewEmpty(_directory);
  if (_right) _rightHolder->addWidget(_right);
}

void PatientsSection::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  _refreshRightColumn();
  if (_firstShown) return;
  _firstShown = true;
  // After the first frame: a page opened with no rows loads them.
  QTimer::singleShot(0, this, [] {
    auto& hub = patientController();
    if (hub.listPatientData().isEmpty()) hub.fetchPatient();
  });
}

void PatientsSection::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  // Leaving the page closes the patient's panel; a minimised window does not.
  if (!event->spontaneous()) _refreshRightColumn();
}

void PatientsSection::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  _left->setFixedWidth(qRound(design::w(kListPanelWidth)));
}
