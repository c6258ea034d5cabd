#pragma once

#include <QCoro/QCoroTask>
#include <QString>
#include <QUrl>
#include <functional>

// Opens an address outside the console. Only http and https addresses are
// handed to the platform; anything else, or an address no handler takes,
// ends in "Could not launch " + the address. linkName names the link in the
// message when there is no address to name (a setting left empty).
QCoro::Task<void> launchURL(QString address, QString linkName = {});

// An http or https address with a host: the only kind the console ever opens.
bool isWebAddress(const QUrl& url);
// Hands a web address to the platform's browser (or the test's opener); true
// when something opened it. Any other address is refused and gives false.
bool openWebAddress(const QUrl& url);

// Tests replace the platform's opener; an empty function restores it.
void setUrlOpener(std::function<bool(const QUrl&)> opener);
