#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>
#include <functional>
#include <string>
#include <vector>
#include <nlohmann/json.hpp>

class StandInBackend;

// What the stand-in backend serves for session instances, game runs and
// session reports. Maps are JSON objects keyed by id; tests change them freely.
struct SessionDemoData {
  // The authorization value the routes accept.
  QString authorization = QStringLiteral("Doctor demo-token-1");
  // Session instance id → the record as the session instance request gives it.
  nlohmann::json sessionInstances = nlohmann::json::object();
  // Session instance id → timeline events, in the order the backend stores them.
  // Kept in the order written, as the backend sends an object's keys (a
  // signal-quality event's channels are listed in that order).
  nlohmann::ordered_json timelines = nlohmann::ordered_json::object();
  // Session instance id → feedback answers.
  nlohmann::json feedback = nlohmann::json::object();
  // Every game run in full, trials included; the list answer leaves the trials out.
  nlohmann::json gameRuns = nlohmann::json::array();
  // Patient hash id → stored reports.
  nlohmann::json reports = nlohmann::json::object();
  // Report id → PDF address.
  nlohmann::json reportUrls = nlohmann::json::object();
  // Session instance id → stored session report.
  nlohmann::json reportDocuments = nlohmann::json::object();
  // Job id → session report job; each state request moves it one step on.
  nlohmann::json reportJobs = nlohmann::json::object();
  // Job id → treatment report job, moved on the same way.
  nlohmann::json multiJobs = nlohmann::json::object();
  // Storage key → file bytes, served behind the short-lived download addresses.
  QHash<QString, QByteArray> storedFiles;
  int nextJob = 1;
  // When not empty, the statuses every new session report job goes through:
  // the start answer gives the first, each state request the next, and the
  // last one stays. Empty: queued, then processing, then completed.
  std::vector<std::string> reportJobSteps;
  // Makes the PDF of a report that a job has just finished and gives its
  // address (report id, patient id); unset: an address on a host nobody serves.
  std::function<std::string(const std::string&, const std::string&)> publishReport;
  // The session instance ids a treatment report covers, from its request body; unset: two fixed ones.
  std::function<nlohmann::json(const nlohmann::json&)> treatmentSessions;

  static SessionDemoData standard();
};

// Adds the session-instance, feedback, game-run, session-report and
// treatment-report routes, and the storage the download addresses point at.
// Storage answers only signed addresses and refuses the backend's authorization, as real storage does.
void installSessionRoutes(StandInBackend& backend, SessionDemoData& data);

// The short-lived address of a stored file, as the presign request gives it.
QString storageAddress(const QString& baseUrl, const QString& key);
