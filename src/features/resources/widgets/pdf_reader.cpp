#include "features/resources/widgets/pdf_reader.h"

#include "core/utils/app_logger.h"

#ifdef OVRA_PDF_LIBRARY
#include <dlfcn.h>

#include "platform/sibling_library.h"
#else
#include "features/resources/widgets/qt_pdf_reader.h"
#endif

PdfReader* PdfReader::shipped(QString* failure) {
#ifdef OVRA_PDF_LIBRARY
  static PdfReader* reader = nullptr;
  if (reader != nullptr) return reader;
  QString why;
  void* library = openSiblingLibrary(OVRA_PDF_LIBRARY, &why);
  const auto make = library != nullptr ? reinterpret_cast<PdfReader* (*)()>(dlsym(library, "ovraPdfReader")) : nullptr;
  if (make == nullptr) {
    if (library != nullptr) why = QString::fromLocal8Bit(dlerror());
    why = QStringLiteral("the PDF reader's library could not be opened: ") + why;
    AppLogger::error(QStringLiteral("PDF"), why);
    if (failure != nullptr) *failure = why;
    return nullptr;
  }
  reader = make();
  return reader;
#else
  Q_UNUSED(failure);
  static QtPdfReader reader;
  return &reader;
#endif
}
