#pragma once

#include <QProcessEnvironment>
#include <QTemporaryDir>

// The environment of a console program run as a child: its store, crash
// reports, settings and caches go to `home`, and it reaches no backend.
QProcessEnvironment consoleHomeEnvironment(const QTemporaryDir& home);
