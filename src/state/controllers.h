#pragma once

#include <QCoro/QCoroTask>
#include <QString>

class ApiClientController;
class ClarityController;
class DoctorController;
class GlobalController;
class NetworkController;
class SettingController;

// Application-wide accessors: each gives the registered instance, making and
// registering one on first use.
ApiClientController& apiClientController();
ClarityController& clarityController();
DoctorController& doctorController();
GlobalController& globalController();
NetworkController& networkController();
SettingController& settingController();

// Shows the one no-internet dialog; completes with true once it has closed.
QCoro::Task<bool> showNoInternetDialog();

// The signed-in doctor's id for broker topics, or empty text. Only looks up:
// it never creates a DoctorController.
QString ownDoctorId();

// key + ":" + doctor id when a doctor with an id is known; the bare key otherwise.
QString perDoctorStorageKey(const QString& key);
