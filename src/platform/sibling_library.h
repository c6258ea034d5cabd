#pragma once

#include <QString>

// Opens the shared library `fileName` that sits beside the console's own
// libraries, by its full path: the loader's search from the caller's run path
// is not to be relied on (a sanitizer's dlopen wrapper becomes the caller).
// Null, with `error` set, when it cannot be opened. Unix shared builds only.
void* openSiblingLibrary(const char* fileName, QString* error);
// The address of `symbol` in that library; null, with `error` set, when the
// library cannot be opened or has no such symbol (tried afresh at each call).
void* siblingSymbol(const char* fileName, const char* symbol, QString* error);
