/*
 * Shows a strip with a message and a retry button while PatientController reports the patient list
 * as unread. The button asks the controller to fetch again, and the controller's signals lead back
 * to _sync, which sets the text, the button's state and the visibility together. The strip keeps
 * no state of its own about the fetch.
 */
#include "features/home/widgets/patient_list_banner.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>

#include "core/constants/theme.h"
#include "core/utils/design_scale.h"
#include "kit/widgets/unified_retry_button_error.h"
#include "state/patients/patient_controller.h"

PatientListBanner::PatientListBanner(PatientController& patients, QWidget* parent)
    : QWidget(parent), _patients(&patients) {
  setObjectName(QStringLiteral("patient_list_banner"));
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(qRound(design::w(24)), qRound(design::h(6)), qRound(design::w(24)), qRound(design::h(6)));
  row->setSpacing(qRound(design::w(16)));

  _message = new QLabel(this);
  _message->setObjectName(QStringLiteral("patient_list_banner_message"));
  QPalette text = palette();
  text.setColor(QPalette::WindowText, QColor::fromRgba(AppColors::kWhite));
  _message->setPalette(text);
  QFont strong = _message->font();
  strong.setPixelSize(qRound(design::sp(16)));
  strong.setBold(true);
  _message->setFont(strong);
  row->addWidget(_message);
  row->addStretch(1);

  _retry = new UnifiedRetryButtonError({.onRetry =
                                            [this] {
                                              // The button belongs to this strip and may outlive
                                              // the controller, so the QPointer is checked at the
                                              // click.
                                              if (_patients) _patients->retryFetchPatients();
                                            }},
                                       this);
  _retry->setObjectName(QStringLiteral("patient_list_banner_retry"));
  row->addWidget(_retry);

  connect(&patients, &PatientController::patientListUnreadChanged, this, &PatientListBanner::_sync);
  // The loading state changes separately from the unread flag; without this connection the button
  // would not follow a running fetch.
  connect(&patients, &PatientController::isPatientListLoadingChanged, this, &PatientListBanner::_sync);
  // The signals report later changes only, so the starting state is read here.
  _sync();
}

QString PatientListBanner::message() const { return _message->text(); }

void PatientListBanner::_sync() {
  if (!_patients) return;
  _message->setText(_patients->hasLoadedPatientList() ? kIncomplete : kNotStarted);
  _retry->setRetrying(_patients->isPatientListLoading());
  // Depends on the unread flag alone, so the strip stays up during a retry for as long as the
  // controller still reports the list as unread.
  setVisible(_patients->isPatientListUnread());
}

void PatientListBanner::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), QColor::fromRgba(AppColors::kError));
}
