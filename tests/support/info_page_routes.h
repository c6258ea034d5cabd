#pragma once

#include <QString>

class StandInBackend;

// Small HTML pages standing in for the terms, the privacy policy and the
// document the contact-support screens link to, so the local stack's links
// open something real on loopback.
namespace InfoPages {
inline constexpr char kTermsPath[] = "/pages/terms";
inline constexpr char kPrivacyPath[] = "/pages/privacy";
inline constexpr char kContactDocumentPath[] = "/pages/contact";
inline constexpr char kDownloadsPath[] = "/pages/downloads";
}  // namespace InfoPages

void installInfoPageRoutes(StandInBackend& backend);
