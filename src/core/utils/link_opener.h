#pragma once

#include <QCoro/QCoroTask>
#include <QString>
#include <QUrl>
#include <chrono>
#include <functional>

// Opens an address outside the console. Only http and https addresses are
// handed to the platform; anything else, or an address no handler takes,
// ends in "Could not launch " + the address. linkName names the link in the
// message when there is no address to name (a setting left empty).
QCoro::Task<void> launchURL(QString address, QString linkName = {});

// An http or https address with a host: the only kind the console ever opens.
bool isWebAddress(const QUrl& url);
// Hands a web address to the platform's browser (or the test's opener); true
// when something opened it: a launcher that exits with a failure, or cannot be
// started, gives false. Any other address is refused and gives false.
QCoro::Task<bool> openWebAddress(QUrl url);

// How long a launcher may run before it counts as having opened the address
// (one that keeps the browser in the foreground never exits by itself).
inline constexpr std::chrono::milliseconds kLauncherVerdict{3000};
void setLauncherVerdict(std::chrono::milliseconds wait);

// Tests replace the platform's opener; an empty function restores it.
void setUrlOpener(std::function<bool(const QUrl&)> opener);
