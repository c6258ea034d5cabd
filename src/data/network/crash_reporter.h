#pragma once

#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>

class HttpClient;

// Leaves a report in a per-user folder when the process ends by a fatal
// signal, std::terminate or qFatal, and sends the kept reports to the
// crash-report service at the next start. Without a service address the
// reports are only kept.
//
// A report holds the version, facts about the computer, the last log lines
// and, where the platform gives one, a stack trace.
class CrashReporter final {
 public:
  // Overrides the reports folder (tests, a clinic's IT).
  static constexpr char kFolderVariable[] = "OVRA_CRASH_REPORT_DIR";
  static constexpr char kEnvironment[] = "production";
  static constexpr double kTracesSampleRate = 1.0;
  static constexpr double kProfilesSampleRate = 1.0;
  static constexpr char kKeyHeader[] = "x-crash-report-key";

  // Installs the handlers. Call once, early, after the application object
  // has its name (the folder is named after it). Later calls do nothing.
  static void install();
  static bool isInstalled();

  // The folder reports are kept in: the override, or the application's
  // local data folder + "/crash-reports".
  static QString reportsFolder();
  // The reports waiting to be sent, oldest first.
  static QStringList pendingReports();

  // Posts each pending report to address and removes it once the service
  // took it; a report whose sending failed stays for the next start.
  // With no address nothing is sent. Completes with the number sent.
  static QCoro::Task<int> sendPending(HttpClient& client, QString address, QString key = {});
  // The same with the build's address and key, through a client of its own.
  static QCoro::Task<int> sendPending();
};
