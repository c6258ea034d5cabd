#include "core/utils/link_opener.h"

#include <QDesktopServices>

#include "core/utils/snackbar.h"

namespace {
std::function<bool(const QUrl&)>& _opener() {
  static std::function<bool(const QUrl&)> opener;
  return opener;
}
}  // namespace

void setUrlOpener(std::function<bool(const QUrl&)> opener) { _opener() = std::move(opener); }

bool isWebAddress(const QUrl& url) {
  return url.isValid() && (url.scheme() == QLatin1String("http") || url.scheme() == QLatin1String("https")) &&
         !url.host().isEmpty();
}

bool openWebAddress(const QUrl& url) {
  if (!isWebAddress(url)) return false;
  return _opener() ? _opener()(url) : QDesktopServices::openUrl(url);
}

QCoro::Task<void> launchURL(QString address, QString linkName) {
  if (openWebAddress(QUrl(address, QUrl::StrictMode))) co_return;
  const QString target = address.trimmed().isEmpty() && !linkName.isEmpty()
                             ? QStringLiteral("%1: no address is set").arg(linkName)
                             : address;
  showAlertSnack(QStringLiteral("Error"), QStringLiteral("Could not launch ") + target);
  co_return;
}
