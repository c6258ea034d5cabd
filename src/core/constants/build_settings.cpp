/*
 * Answers each setting through a small function, most of them generated from the table of rows
 * below. Those pass their variable name and compiled-in constant to resolve(), which chooses
 * between the two on each call and keeps nothing. appVersion() and studyMode() bypass it, so no
 * environment variable changes them.
 */
#include "core/constants/build_settings.h"

#include <QtGlobal>

#include "build_settings_values.h"

namespace BuildSettings {

QString resolve(const char* name, const char* compiledIn) {
  // The build flag is tested first, so with it off the environment is not even read. A variable
  // set to an empty text still counts as set and replaces the compiled-in value.
  if (build_settings_values::kEnvironmentOverrides && qEnvironmentVariableIsSet(name)) return qEnvironmentVariable(name);
  return QString::fromUtf8(compiledIn);
}

// The macro adds the namespace, so a row names only the bare constant.
#define OVRA_SETTING(function, name, value) \
  QString function() { return resolve(name, build_settings_values::value); }

OVRA_SETTING(apiBaseUrl, "OVRA_API_BASE_URL", kApiBaseUrl)
OVRA_SETTING(updateManifestUrl, "OVRA_UPDATE_MANIFEST_URL", kUpdateManifestUrl)
OVRA_SETTING(reachabilityHost, "OVRA_REACHABILITY_HOST", kReachabilityHost)
OVRA_SETTING(analyticsProjectId, "OVRA_ANALYTICS_PROJECT_ID", kAnalyticsProjectId)
OVRA_SETTING(analyticsUrl, "OVRA_ANALYTICS_URL", kAnalyticsUrl)
OVRA_SETTING(crashReportUrl, "OVRA_CRASH_REPORT_URL", kCrashReportUrl)
OVRA_SETTING(crashReportKey, "OVRA_CRASH_REPORT_KEY", kCrashReportKey)
OVRA_SETTING(fallbackMqttHost, "OVRA_FALLBACK_MQTT_HOST", kFallbackMqttHost)
OVRA_SETTING(fallbackMqttUsername, "OVRA_FALLBACK_MQTT_USERNAME", kFallbackMqttUsername)
OVRA_SETTING(fallbackMqttPassword, "OVRA_FALLBACK_MQTT_PASSWORD", kFallbackMqttPassword)
OVRA_SETTING(fallbackAppUrl, "OVRA_FALLBACK_APP_URL", kFallbackAppUrl)
OVRA_SETTING(termsUrl, "OVRA_TERMS_URL", kTermsUrl)
OVRA_SETTING(privacyUrl, "OVRA_PRIVACY_URL", kPrivacyUrl)
OVRA_SETTING(contactDocUrl, "OVRA_CONTACT_DOC_URL", kContactDocUrl)
OVRA_SETTING(downloadsUrl, "OVRA_DOWNLOADS_URL", kDownloadsUrl)
OVRA_SETTING(technicalTrainingUrl, "OVRA_TECHNICAL_TRAINING_URL", kTechnicalTrainingUrl)
OVRA_SETTING(clinicalTrainingUrl, "OVRA_CLINICAL_TRAINING_URL", kClinicalTrainingUrl)
OVRA_SETTING(clinicalDocsUrl, "OVRA_CLINICAL_DOCS_URL", kClinicalDocsUrl)

#undef OVRA_SETTING

QString appVersion() { return QString::fromUtf8(build_settings_values::kAppVersion); }

bool studyMode() { return build_settings_values::kStudyMode; }

}  // namespace BuildSettings
