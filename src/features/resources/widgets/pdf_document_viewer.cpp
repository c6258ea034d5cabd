/*
 * Turns a PDF error number into the short English reason the viewer shows after "Error: ", one
 * fixed text for each error it names.
 */
#include "features/resources/widgets/pdf_document_viewer.h"

// Only the error's names are read here; the PDF libraries are linked by the reader's library alone.
#include <QPdfDocument>

QString PdfDocumentViewer::errorText(int error) {
  switch (static_cast<QPdfDocument::Error>(error)) {
    case QPdfDocument::Error::None: return QStringLiteral("No error");
    case QPdfDocument::Error::Unknown: return QStringLiteral("Unknown error");
    case QPdfDocument::Error::DataNotYetAvailable: return QStringLiteral("Data not yet available");
    case QPdfDocument::Error::FileNotFound: return QStringLiteral("File not found");
    case QPdfDocument::Error::InvalidFileFormat: return QStringLiteral("Invalid file format");
    case QPdfDocument::Error::IncorrectPassword: return QStringLiteral("Incorrect password");
    case QPdfDocument::Error::UnsupportedSecurityScheme: return QStringLiteral("Unsupported security scheme");
  }
  // Reached by a number that matches no case. With no default in the switch, a compiler can still
  // warn when the enum gains a value.
  return QStringLiteral("Unknown error");
}
