#pragma once

struct PatientInformationData;

// How complete a patient record is, 0 to 100: personal details weigh 40,
// clinical details 40 and the other details 20. Only a record with every
// item filled reaches 100.
int calculateProfileCompletion(const PatientInformationData& patient);
