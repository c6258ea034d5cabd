#pragma once

#include <QList>
#include <QPair>
#include <QString>
#include <optional>

class AnalyticsRecorder;
class HttpAnalyticsRecorder;

struct ClarityConfig {
  QString projectId;
  QString logLevel = QStringLiteral("info");
};

// Thin, never-failing wrapper around the analytics recorder: every failure is
// logged under "CLARITY" and swallowed.
class ClarityService final {
 public:
  explicit ClarityService(AnalyticsRecorder* recorder);

  // The one shared service, on the recorder the build configures.
  static ClarityService& shared();
  // The recorder the build configures, which the shared service starts with.
  static HttpAnalyticsRecorder& buildRecorder();
  // Tests hand the shared service a recorder of their own; returns the one it had.
  AnalyticsRecorder* setRecorder(AnalyticsRecorder* recorder);

  void trackEvent(const QString& name);
  void trackPageView(const QString& screenName);
  void setUserId(const QString& id);
  void setUserProperties(const QList<QPair<QString, QString>>& tags);
  void setDoctorUserProperties(const std::optional<QString>& department, const QString& doctorId, const QString& email,
                               const std::optional<QString>& hospitalName, const std::optional<QString>& name);
  // Sign-out: the user id and every tag that setDoctorUserProperties sets go,
  // so nothing recorded afterwards is counted under the doctor who left.
  void clearDoctorUserProperties();
  void trackLogin(bool success);
  void trackLogout(const QString& reason);
  void trackPatientEvent();
  void trackSessionStart();
  static ClarityConfig getClarityConfig();

 private:
  AnalyticsRecorder* _recorder;
};
