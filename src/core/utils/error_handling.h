#pragma once

#include <QString>
#include <exception>

// Best-effort stack trace of the calling thread; empty where the platform gives none.
QString currentStackTrace();

// The one hand-off point for a caught error: logged, never shown, never rethrown.
void errorHandling(const QString& error, const QString& stackTrace = currentStackTrace());
void errorHandling(const std::exception& error, const QString& stackTrace = currentStackTrace());
// For catch (...): describes whatever is in flight.
void errorHandling(std::exception_ptr error, const QString& stackTrace = currentStackTrace());
