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

// Tests replace the platform's opener; an empty function restores it.
void setUrlOpener(std::function<bool(const QUrl&)> opener);
