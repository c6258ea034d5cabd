/*
 * Registers a GET route for each of four fixed paths, answering with status 200 and a small HTML
 * page. The page is built once, at registration, and the handler carries its own copy of the
 * bytes, so repeated requests get the same answer.
 */
#include "support/info_page_routes.h"

#include "support/stand_in_backend.h"

namespace {
// Title and body go in as HTML and are not escaped here, hence the &amp; a caller writes for an
// ampersand. One arg() call fills in both, so a %1 inside the body would stay as it is.
QByteArray _page(const QString& title, const QString& body) {
  return QStringLiteral(
             "<!DOCTYPE html><html lang=\"en\"><head><meta charset=\"utf-8\"><title>%1</title></head>"
             "<body style=\"font-family: sans-serif; max-width: 40em; margin: 3em auto;\"><h1>%1</h1><p>%2</p>"
             "<p><em>Demo page of the local stack.</em></p></body></html>")
      .arg(title, body)
      .toUtf8();
}

void _serve(StandInBackend& backend, const char* path, const QString& title, const QString& body) {
  const QByteArray html = _page(title, body);
  backend.route("GET", QString::fromLatin1(path), [html](const StandInBackend::Request&) {
    return StandInBackend::raw(200, html, "text/html; charset=utf-8");
  });
}
}  // namespace

void installInfoPageRoutes(StandInBackend& backend) {
  _serve(backend, InfoPages::kTermsPath, QStringLiteral("Terms &amp; Conditions"),
         QStringLiteral("The terms of use of the clinic console would be shown here."));
  _serve(backend, InfoPages::kPrivacyPath, QStringLiteral("Privacy Policy"),
         QStringLiteral("The privacy policy of the clinic console would be shown here."));
  _serve(backend, InfoPages::kContactDocumentPath, QStringLiteral("Contact and Support"),
         QStringLiteral("How support answers sign-in questions would be described here."));
  _serve(backend, InfoPages::kDownloadsPath, QStringLiteral("App Downloads"),
         QStringLiteral("The latest installers of the console would be listed here."));
}
