#pragma once

#include <QString>

// Settings of the build. In a build made for the tests and the local stack
// (OVRA_ENVIRONMENT_OVERRIDES) each compiled-in value can be replaced at run
// time by an environment variable of the same name (OVRA_API_BASE_URL, ...);
// a clinic build uses only what it was built with, so no environment decides
// where the sign-in token goes or which installer runs. Secrets are empty
// unless the build was given them.
namespace BuildSettings {
QString apiBaseUrl();
QString updateManifestUrl();
QString reachabilityHost();
QString analyticsProjectId();
QString analyticsUrl();
QString crashReportUrl();
QString crashReportKey();
QString fallbackMqttHost();
QString fallbackMqttUsername();
QString fallbackMqttPassword();
QString fallbackAppUrl();
QString termsUrl();
QString privacyUrl();
QString contactDocUrl();
// The page with the latest app downloads, which the how-to panel opens.
QString downloadsUrl();
// Booking pages of the help button's two trainings; an option without one does nothing.
QString technicalTrainingUrl();
QString clinicalTrainingUrl();
// Host of the clinical documents the home page's banners open; paths such as
// /doctor-blogs/... are joined to it.
QString clinicalDocsUrl();
QString appVersion();
// A constant of the build: the backend it pairs with must agree.
bool studyMode();

// The environment's value of name when set and the build lets it, otherwise
// the compiled-in value.
QString resolve(const char* name, const char* compiledIn);
}  // namespace BuildSettings
