/*
 * Hands out one shared PDF reader, either made by a library opened on first use or, without
 * OVRA_PDF_LIBRARY, built in as a static object.
 */
#include "features/resources/widgets/pdf_reader.h"

#include "core/utils/app_logger.h"

#ifdef OVRA_PDF_LIBRARY
#include "platform/sibling_library.h"
#else
#include "features/resources/widgets/qt_pdf_reader.h"
#endif

PdfReader* PdfReader::shipped(QString* failure) {
#ifdef OVRA_PDF_LIBRARY
  // Set only on success, so later calls skip the lookup, while a failed one leaves it null.
  static PdfReader* reader = nullptr;
  if (reader != nullptr) return reader;
  QString why;
  const auto make = reinterpret_cast<PdfReader* (*)()>(siblingSymbol(OVRA_PDF_LIBRARY, "ovraPdfReader", &why));
  if (make == nullptr) {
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
