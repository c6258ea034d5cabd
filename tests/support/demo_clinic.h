#pragma once

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QSet>
#include <QString>
#include <QTimeZone>
#include <memory>
#include <vector>

#include "support/backend_routes.h"
#include "support/patient_routes.h"
#include "support/protocol_routes.h"
#include "support/session_routes.h"

class StandInBackend;

// Everything the stand-in serves one doctor of the clinic.
struct DemoClinicDoctor {
  DemoData doctor;
  PatientDemoData patients;
  ProtocolDemoData protocols;
  SessionDemoData sessions;
  // Calendar session ids that are assessments (baseline, midline, endline).
  QSet<QString> assessments;

  QString id() const { return QString::fromStdString(doctor.doctor.value("id", std::string())); }
};

// A patient the simulator plays in a session when the stack starts.
struct DemoLiveSession {
  QString doctorId;
  QString patientId;        // public id, as the broker topics carry it
  QString patientRecordId;  // the record's id
  QString scenario;         // a simulator scenario name
  QString sessionInstanceId;
  int sessionNumber = 0;
  int totalSessions = 0;
  bool errorClearsByItself = false;
  // The console may be signed in only a few minutes after the stack starts: the incident
  // comes back every so often, and a session that completes waits before it starts.
  int startAfterSeconds = 0;
  int repeatIncidentEverySeconds = 0;
};

// One demo clinic, dated from the day it is built: two doctors with their
// patients, protocols, sessions, recordings, reports and documents, every id
// resolving to a record and every address to a file the stand-in serves.
// The local stack and the tests build it the same way.
struct DemoClinic {
  QDateTime builtAt;  // UTC
  QTimeZone zone;
  QDate today;  // in zone
  QString baseUrl;
  std::vector<std::shared_ptr<DemoClinicDoctor>> doctors;
  QList<DemoLiveSession> live;

  // A recording of about an hour, for performance trials (about 900,000 rows).
  static constexpr int kLongRecordingSeconds = 3600;
  // The long recording is the pre-session EEG of this session instance.
  static const char* const kLongRecordingInstance;

  // `now` fixes "today" in `zone`; addresses of files start with `baseUrl`.
  static DemoClinic build(const QDateTime& now, const QTimeZone& zone, const QString& baseUrl,
                          bool withLongRecording = true);

  DemoClinicDoctor& primary() { return *doctors.front(); }
  // The local instant of `dayOffset` days from today at hh:mm, in UTC.
  QDateTime at(int dayOffset, int hour, int minute = 0) const;
};

// The patient's live session (public id) has ended, completed or (incomplete)
// partly: the list shows the patient online, no longer in a session, and the
// schedule and the session instance say how it ended. False when nothing changed.
bool markLiveSessionCompleted(DemoClinic& clinic, const QString& patientId, bool incomplete = false,
                              const QDateTime& endedAt = QDateTime::currentDateTimeUtc());

// Serves the clinic on `front` (already listening): each request goes to the
// routes of the doctor its sign-in belongs to (or whose e-mail it names), so
// signing in as the other doctor shows only that doctor's clinic.
void installDemoClinic(StandInBackend& front, DemoClinic& clinic);
