/*
 * Counts the filled items of a patient record in three groups and scales each group's share to its
 * weight. Texts go through _filled, where blanks alone count as empty; the diagnosis counts with
 * either an id or a name.
 */
#include "state/patients/profile_completion.h"

#include <cmath>

#include "data/models/patient_detail_model.h"

namespace {
int _filled(std::initializer_list<QString> texts) {
  int count = 0;
  for (const QString& text : texts) count += text.trimmed().isEmpty() ? 0 : 1;
  return count;
}
}  // namespace

int calculateProfileCompletion(const PatientInformationData& patient) {
  const PatientDetailModel::Data& d = patient.data;
  const int personal = _filled({d.firstName, d.lastName, d.sex, d.handedness, d.phoneNumber, patient.emailId()});
  const bool hasDiagnosis = !d.diagnosis.id.isEmpty() || !d.diagnosis.name.isEmpty();
  const int clinical = (hasDiagnosis ? 1 : 0) + (d.comorbidities.isEmpty() ? 0 : 1) + (d.currentMedication.isEmpty() ? 0 : 1);
  const int other = _filled({patient.emergencyContactName(), patient.emergencyContactNumber(), patient.occupation(),
                             patient.monthlyIncome(), patient.education(), patient.medicalHistory(),
                             patient.maritalStatus(), patient.address()});
  // Each divisor is the item count of its group and must change with it. Six personal, two
  // clinical and four other items give 40 + 26.67 + 10, so 77.
  const double value = (personal / 6.0) * 40 + (clinical / 3.0) * 40 + (other / 8.0) * 20;
  // std::round rounds halves away from zero.
  return static_cast<int>(std::round(value));
}
