#pragma once

#include <QDateTime>
#include <QSet>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

#include "app/startup.h"
#include "core/services/key_value_store.h"
#include "core/utils/registry.h"
#include "live/patient_telemetry_store.h"
#include "state/alarm/error_sound_service.h"
#include "state/home/home_controller.h"
#include "state/home/legacy_patient_data_adapter.h"
#include "support/patient_hub_fixture.h"
#include "state/session_completion_service.h"
#include "support/recording_alarm_player.h"

// The home controller and the telemetry adapter on a store the test fills by
// hand, over a signed-in patient hub whose list holds PT-1001 (offline),
// PT-1002 (online) and PT-1003 (in session). One clock, set by the test,
// drives both. Unless realLink is asked for, the broker link counts as up
// and every patient as subscribed until the test says otherwise.
class LiveMonitoring final {
 public:
  static inline const QString kOffline = QStringLiteral("PT-1001");
  static inline const QString kOnline = QStringLiteral("PT-1002");
  static inline const QString kInSession = QStringLiteral("PT-1003");
  static constexpr std::chrono::milliseconds kFastPass{5};

  explicit LiveMonitoring(bool realLink = false) {
    // A completion opens the console's dialog, as in the running console (with no window here, none is drawn).
    Startup::installPresenters();
    soundStore.open(folder.filePath(QStringLiteral("sound.sqlite3")));
    sound = std::make_unique<ErrorSoundService>(soundStore, std::make_unique<RecordingAlarmPlayer>(alarm));
    hub = std::make_unique<PatientHub>();
    store = Registry::instance().put(std::make_unique<PatientTelemetryStore>());
    home = Registry::instance().put(std::make_unique<HomeController>(sound.get()));
    home->setClock([this] { return now; });
    adapter = Registry::instance().put(std::make_unique<LegacyPatientDataAdapter>(*home, *store));
    adapter->setClock([this] { return now; });
    if (!realLink) {
      adapter->setLinkWatch({[this] { return linkUp; }, [this](const QString& id) { return !unsubscribed.contains(id); },
                             [this] { return linkEpoch; }, {}});
    }
    adapter->setIntervals(kFastPass, kFastPass);
    finish(hub->hub().fetchPatient());
  }

  ~LiveMonitoring() {
    // The registry closes the controller, which still talks to the alarm.
    hub.reset();
  }

  PatientController& patients() { return hub->hub(); }

  // Waits until a whole staleness pass has run with the clock as it is now.
  bool pass() {
    QSignalSpy passes(adapter, &LegacyPatientDataAdapter::stalenessChecked);
    return passes.wait(5000);
  }

  // Waits until the patient's card exists.
  bool cardAppears(const QString& patientId) {
    QSignalSpy changes(home, &HomeController::activePatientsChanged);
    while (home->indexOfPatient(patientId) < 0) {
      if (!changes.wait(5000)) return false;
    }
    return true;
  }

  PatientInformationData* card(const QString& patientId) { return home->findActivePatient(patientId); }

  // What the backend's patient list says of the patient from its next load on (0 offline, 1 online, 2 in session).
  void setListedStatus(const char* recordId, int status) {
    for (auto& row : hub->patients.patients) {
      if (row["id"] == recordId) row["patientStatus"] = status;
    }
  }

  EnumPatientStatus rowStatus(const QString& patientId) {
    for (const ShortPatientData& row : patients().listPatientData()) {
      if (row.patientId == patientId) return row.patientStatus.value();
    }
    return EnumPatientStatus::offline;
  }

  QList<SessionErrorModel> errorsOf(const QString& patientId, EnumErrorProtocol kind) {
    QList<SessionErrorModel> found;
    const PatientInformationData* c = card(patientId);
    for (const SessionErrorModel& error : home->sessionErrors()) {
      if (c != nullptr && error.patientKey == c->patientKey && error.protocol == kind) found << error;
    }
    return found;
  }

  const QList<SessionCompletionRequest>& completions() { return SessionCompletionService::to().requests(); }

  QDateTime now = QDateTime(QDate(2025, 3, 4), QTime(9, 30));
  bool linkUp = true;
  // Goes up when the test lets a blind spell come and go between two looks.
  int linkEpoch = 0;
  QSet<QString> unsubscribed;
  // What the alarm told its player; alarmPlaying: whether the sound is on.
  std::shared_ptr<RecordingAlarmPlayer::Record> alarm = std::make_shared<RecordingAlarmPlayer::Record>();
  bool& alarmPlaying = alarm->sounding;

  QTemporaryDir folder;
  KeyValueStore soundStore;
  std::unique_ptr<ErrorSoundService> sound;
  std::unique_ptr<PatientHub> hub;
  PatientTelemetryStore* store = nullptr;
  HomeController* home = nullptr;
  LegacyPatientDataAdapter* adapter = nullptr;
};

// A session message of a running tDCS block, with the patient in the app.
inline SessionTelemetryPayload runningSession(const QString& sessionInstanceId,
                                              std::optional<QString> startedAt = QStringLiteral(
                                                  "2025-03-04T09:00:00.000Z")) {
  SessionTelemetryPayload p;
  p.connectionStatus = QStringLiteral("connected");
  p.mode = QStringLiteral("tdcs");
  p.startedAt = std::move(startedAt);
  p.timeElapsed = 42;
  p.patientStartedSession = true;
  p.sessionInstanceId = sessionInstanceId;
  p.currentTask = QStringLiteral("tdcs");
  p.currentIntensity = QStringLiteral("1.5");
  p.currentDeviceMode = QStringLiteral("stimulation");
  return p;
}

inline PresencePayload presence(bool online) {
  PresencePayload p;
  p.userOnline = online;
  return p;
}
