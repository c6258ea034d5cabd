#pragma once

#include <QString>
#include <exception>

// Best-effort stack trace of the calling thread; empty where the platform gives none.
QString currentStackTrace();

// True for an error from outside this program (OutsideFailure): a failed or
// refused request, an answer its model refused.
bool isOutsideFailure(const std::exception& error);

// The log text of a caught error about `what` (an answer, a step): "what: " and
// the error's text; a fault of this program adds its stack trace on the lines
// below, an error from outside stays one line.
QString failureText(const QString& what, const std::exception& error);

// The one hand-off point for a caught error: logged, never shown, never rethrown.
// An error from outside is one line under "ERROR"; only a fault of this program
// adds its stack trace under "STACKTRACE".
void errorHandling(const QString& error, const QString& stackTrace = currentStackTrace());
void errorHandling(const std::exception& error, const QString& stackTrace = currentStackTrace());
// For catch (...): describes whatever is in flight.
void errorHandling(std::exception_ptr error, const QString& stackTrace = currentStackTrace());
// The same for an error about `what` (an answer), which an error from outside names.
void errorHandlingFor(const QString& what, std::exception_ptr error);
