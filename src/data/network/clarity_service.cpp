/*
 * Passes events, screen names, user ids and tags on to an analytics recorder, keeping the
 * recorder's exceptions away from the callers. The track methods for logins, logouts, patients and
 * sessions build an event name and go through trackEvent. Calls that reach the recorder run inside
 * _guarded. The shared service starts on the recorder from buildRecorder, and setRecorder can swap
 * it.
 */
#include "data/network/clarity_service.h"

#include <utility>

#include <exception>

#include "core/constants/build_settings.h"
#include "core/utils/app_logger.h"
#include "data/network/analytics_recorder.h"

namespace {
// Every tag setDoctorUserProperties may set.
constexpr const char* kDoctorTagKeys[] = {"user_type",     "doctor_id",  "doctor_email", "doctor_name",
                                          "hospital_name", "department", "login_method"};

// Runs the call at once on the caller's thread, so it catches what is thrown before the call
// returns. The second handler covers exceptions not derived from std::exception, which carry no
// what() text.
template <class Call>
void _guarded(const QString& failureText, Call&& call) {
  try {
    call();
  } catch (const std::exception& e) {
    AppLogger::error(QStringLiteral("CLARITY"), failureText + QString::fromUtf8(e.what()));
  } catch (...) {
    AppLogger::error(QStringLiteral("CLARITY"), failureText + QStringLiteral("unknown error"));
  }
}
}  // namespace

// The pointer is kept without ownership and used without a null check, so it must be non-null and
// outlive its use here.
ClarityService::ClarityService(AnalyticsRecorder* recorder) : _recorder(recorder) {}

HttpAnalyticsRecorder& ClarityService::buildRecorder() {
  // Created on the first call and kept for the rest of the process, so the address and project id
  // are read once.
  static HttpAnalyticsRecorder recorder(BuildSettings::analyticsUrl(), BuildSettings::analyticsProjectId());
  return recorder;
}

ClarityService& ClarityService::shared() {
  static ClarityService service(&buildRecorder());
  return service;
}

// The caller gets the former recorder back and can restore it with a second call.
AnalyticsRecorder* ClarityService::setRecorder(AnalyticsRecorder* recorder) { return std::exchange(_recorder, recorder); }

ClarityConfig ClarityService::getClarityConfig() { return ClarityConfig{BuildSettings::analyticsProjectId()}; }

void ClarityService::trackEvent(const QString& name) {
  _guarded(QStringLiteral("Failed to track event: "), [&] { _recorder->sendCustomEvent(name); });
}

void ClarityService::trackPageView(const QString& screenName) {
  _guarded(QStringLiteral("Failed to track page view: "), [&] { _recorder->setCurrentScreenName(screenName); });
}

void ClarityService::setUserId(const QString& id) {
  _guarded(QStringLiteral("Failed to set user ID: "), [&] { _recorder->setCustomUserId(id); });
}

void ClarityService::setUserProperties(const QList<QPair<QString, QString>>& tags) {
  // A failing tag stops the rest of this call.
  _guarded(QStringLiteral("Failed to set user properties: "), [&] {
    for (const auto& [key, value] : tags) _recorder->setCustomTag(key, value);
  });
}

void ClarityService::setDoctorUserProperties(const std::optional<QString>& department, const QString& doctorId,
                                             const QString& email, const std::optional<QString>& hospitalName,
                                             const std::optional<QString>& name) {
  // One guard spans the id and all the tags: an exception midway leaves the earlier ones set and
  // skips the rest.
  _guarded(QStringLiteral("Failed to set doctor user properties: "), [&] {
    _recorder->setCustomUserId(doctorId);
    QList<QPair<QString, QString>> tags{{QStringLiteral("user_type"), QStringLiteral("doctor")},
                                        {QStringLiteral("doctor_id"), doctorId},
                                        {QStringLiteral("doctor_email"), email}};
    // An absent value sends no tag at all, rather than an empty one.
    if (name) tags.append({QStringLiteral("doctor_name"), *name});
    if (hospitalName) tags.append({QStringLiteral("hospital_name"), *hospitalName});
    if (department) tags.append({QStringLiteral("department"), *department});
    tags.append({QStringLiteral("login_method"), QStringLiteral("email")});
    for (const auto& [key, value] : tags) _recorder->setCustomTag(key, value);
  });
}

void ClarityService::clearDoctorUserProperties() {
  _guarded(QStringLiteral("Failed to clear doctor user properties: "), [&] {
    _recorder->setCustomUserId(QString());
    // Walks the key list at the top of the file. A tag added to setDoctorUserProperties has to be
    // added there too, or it would survive sign-out.
    for (const char* key : kDoctorTagKeys) _recorder->removeCustomTag(QString::fromLatin1(key));
  });
}

void ClarityService::trackLogin(bool success) {
  // Gives "doctor_login_success" or "doctor_login_failed".
  trackEvent(QStringLiteral("doctor_login_") + (success ? QStringLiteral("success") : QStringLiteral("failed")));
}

// The reason becomes part of the event name unchanged, so "timeout" gives "doctor_logout_timeout".
void ClarityService::trackLogout(const QString& reason) { trackEvent(QStringLiteral("doctor_logout_") + reason); }

void ClarityService::trackPatientEvent() { trackEvent(QStringLiteral("patient_reset_selected_patient")); }

void ClarityService::trackSessionStart() { trackEvent(QStringLiteral("session_started")); }
