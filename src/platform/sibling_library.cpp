/*
 * Finds a library in the folder of the binary that holds this code, opens it and looks up symbols
 * in it.
 */
#include "platform/sibling_library.h"

#if defined(__unix__)
#include <dlfcn.h>

#include <QDir>
#include <QFileInfo>

void* openSiblingLibrary(const char* fileName, QString* error) {
  QString path = QString::fromLocal8Bit(fileName);
  Dl_info self{};
  // When dladdr cannot tell, the bare name stays and dlopen searches for it by its own rules.
  if (dladdr(reinterpret_cast<void*>(&openSiblingLibrary), &self) != 0 && self.dli_fname != nullptr) {
    // With this code in /opt/a/libx.so, "liby.so" becomes /opt/a/liby.so.
    path = QFileInfo(QString::fromLocal8Bit(self.dli_fname)).absoluteDir().filePath(path);
  }
  // Never closed: what it makes may live to the end.
  void* library = dlopen(QFile::encodeName(path).constData(), RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr && error != nullptr) *error = QString::fromLocal8Bit(dlerror());
  return library;
}

void* siblingSymbol(const char* fileName, const char* symbol, QString* error) {
  void* library = openSiblingLibrary(fileName, error);
  if (library == nullptr) return nullptr;
  void* found = dlsym(library, symbol);
  if (found == nullptr && error != nullptr) *error = QString::fromLocal8Bit(dlerror());
  return found;
}
#endif
