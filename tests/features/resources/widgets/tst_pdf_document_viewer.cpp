/*
 * Checks the PDF viewer widget in three states: a document that fails to parse, one that opens,
 * and none at all. The viewer comes from the reader's own library through one helper, which can
 * return null, so each test checks the pointer before using it. Documents are loaded from memory
 * buffers and the tests poll the status text, because it may change only once the event loop runs.
 */
#include <QBuffer>
#include <QPdfDocument>
#include <QPdfView>
#include <QTest>

#include "features/resources/widgets/pdf_document_viewer.h"
#include "features/resources/widgets/pdf_reader.h"
#include "support/demo_files.h"

namespace {
// The viewer as the resources page gets it: from the reader's own library.
std::unique_ptr<PdfDocumentViewer> shippedViewer() {
  PdfReader* reader = PdfReader::shipped();
  return std::unique_ptr<PdfDocumentViewer>(reader != nullptr ? reader->makeDocumentViewer(nullptr) : nullptr);
}
}  // namespace

class TestPdfDocumentViewer : public QObject {
  Q_OBJECT
 private slots:
  void aDocumentThatCannotBeParsedShowsTheError() {
    const std::unique_ptr<PdfDocumentViewer> shown = shippedViewer();
    QVERIFY(shown != nullptr);
    PdfDocumentViewer& viewer = *shown;
    viewer.resize(800, 600);
    viewer.show();
    // Declared after the viewer, so it is destroyed first, and the buffer it reads from before it.
    QPdfDocument document;
    QBuffer buffer;
    buffer.setData("%PDF-1.4 this is not a document at all");
    buffer.open(QIODevice::ReadOnly);
    document.load(&buffer);
    viewer.setDocument(&document);
    // Both sides are evaluated again on each poll, so the expected text follows the document's
    // error as it changes.
    QTRY_COMPARE(viewer.statusText(), QStringLiteral("Error: ") + PdfDocumentViewer::errorText(int(document.error())));
    QVERIFY(document.error() != QPdfDocument::Error::None);
    QVERIFY(!viewer.view()->isVisible());
  }

  void aReadableDocumentShowsItsPages() {
    const std::unique_ptr<PdfDocumentViewer> shown = shippedViewer();
    QVERIFY(shown != nullptr);
    PdfDocumentViewer& viewer = *shown;
    viewer.resize(800, 600);
    viewer.show();
    QPdfDocument document;
    QBuffer buffer;
    buffer.setData(DemoFiles::pdf(QStringLiteral("Title"), {QStringLiteral("line")}));
    buffer.open(QIODevice::ReadOnly);
    // Before any document: the opening text with its dots.
    QVERIFY(viewer.statusText().startsWith(QStringLiteral("Opening")));
    document.load(&buffer);
    viewer.setDocument(&document);
    QTRY_VERIFY(viewer.statusText().isEmpty());
    QVERIFY(viewer.view()->isVisible());
    QCOMPARE(viewer.view()->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    // Detaches the document while it is still alive, as it goes before the viewer.
    viewer.setDocument(nullptr);
  }

  void theOpeningTextCountsItsDots() {
    const std::unique_ptr<PdfDocumentViewer> shown = shippedViewer();
    QVERIFY(shown != nullptr);
    PdfDocumentViewer& viewer = *shown;
    viewer.show();
    // Watched step by step, however slowly they come.
    QStringList seen;
    const auto roundDone = [&] {
      const QString now = viewer.statusText();
      if (seen.isEmpty() || seen.constLast() != now) seen << now;
      // Three dots, and the step after them.
      const qsizetype three = seen.indexOf(QStringLiteral("Opening..."));
      // "Opening", "Opening.", "Opening..", "Opening...", "Opening" ends the wait: three is 3, and
      // 3 + 1 < 5.
      return seen.contains(QStringLiteral("Opening")) && three >= 0 && three + 1 < seen.size();
    };
    QVERIFY2(QTest::qWaitFor(roundDone, 20 * PdfDocumentViewer::kDotStepMs + 5000), qPrintable(seen.join(", ")));
    QVERIFY(seen.contains(QStringLiteral("Opening")));
    QVERIFY(seen.contains(QStringLiteral("Opening...")));
    // A fourth dot would mean the count does not start over.
    for (const QString& text : seen) QVERIFY(!text.contains(QStringLiteral("....")));
  }
};

QTEST_MAIN(TestPdfDocumentViewer)
#include "tst_pdf_document_viewer.moc"
