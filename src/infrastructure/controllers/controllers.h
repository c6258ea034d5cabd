#pragma once

#include <QString>

class DoctorController;

// Application-wide accessors: each gives the registered instance, making and
// registering one on first use.
DoctorController& doctorController();

// The signed-in doctor's id for broker topics, or empty text. Only looks up:
// it never creates a DoctorController.
QString ownDoctorId();

// key + ":" + doctor id when a doctor with an id is known; the bare key otherwise.
QString perDoctorStorageKey(const QString& key);
