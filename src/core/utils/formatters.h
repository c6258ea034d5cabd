#pragma once

#include <QDateTime>
#include <QString>

// Display text -> wire value of a patient-profile enumeration. The text is
// lower-cased (not trimmed); anything unrecognised gets the fallback value.
// They expect the blank-separated display texts, not wire values.
QString formatGender(const QString& displayText);         // fallback "others"
QString formatOccupation(const QString& displayText);     // fallback "others"
QString formatEducation(const QString& displayText);      // fallback "others"
QString formatMonthlyIncome(const QString& displayText);  // fallback "not_declared"
QString formatMaritalStatus(const QString& displayText);  // fallback "others"

QString snakeToSpace(const QString& text);
QString spaceToSnake(const QString& text);

// Date formatters: fixed patterns, US English names whatever the system
// locale, and the date-time's own fields (no time-zone conversion).
QString formatDateTimeToSimpleDate(const QDateTime& dateTime);  // 2024-03-07
QString formatDateTimeToEEE(const QDateTime& dateTime);         // Thursday
QString formatDateTimeToMMDDYYYY(const QDateTime& dateTime);    // March 07, 2024
QString formatDateTimeToDDMMYY(const QDateTime& dateTime);      // 07/03/24
QString formatDateTimeToDate(const QDateTime& dateTime);        // 07/03/2024

// Elapsed time as MM:SS; minutes are not capped (6000 s -> "100:00").
QString formatSecondToMMSS(qint64 seconds);

// Avatar initials; "?" when both names are empty. Names are not trimmed.
QString initialsFrom(const QString& firstName, const QString& lastName);

// Whether a headband's connection status text counts as connected.
bool deviceReportsConnected(const QString& status);
