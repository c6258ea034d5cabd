#include <QTest>

#include "core/utils/link_opener.h"

class TestLinkOpener : public QObject {
  Q_OBJECT
 private slots:
  void cleanup() { setUrlOpener({}); }

  void onlyWebAddressesReachTheBrowser_data() {
    QTest::addColumn<QString>("address");
    QTest::addColumn<bool>("handler");
    QTest::addColumn<bool>("opened");
    QTest::addColumn<int>("handed");
    QTest::newRow("https") << "https://reports.test/a.pdf" << true << true << 1;
    QTest::newRow("http") << "http://reports.test/a.pdf" << true << true << 1;
    QTest::newRow("no handler takes it") << "https://reports.test/a.pdf" << false << false << 1;
    QTest::newRow("ftp") << "ftp://reports.test/a.pdf" << true << false << 0;
    QTest::newRow("file") << "file:///etc/passwd" << true << false << 0;
    QTest::newRow("file without slashes") << "file:report.pdf" << true << false << 0;
    QTest::newRow("script") << "javascript:alert(1)" << true << false << 0;
    QTest::newRow("no host") << "https://" << true << false << 0;
    QTest::newRow("no scheme") << "reports.test/a.pdf" << true << false << 0;
  }
  void onlyWebAddressesReachTheBrowser() {
    QFETCH(QString, address);
    QFETCH(bool, handler);
    QFETCH(bool, opened);
    QFETCH(int, handed);
    int calls = 0;
    setUrlOpener([&](const QUrl&) {
      ++calls;
      return handler;
    });
    QCOMPARE(openWebAddress(QUrl(address, QUrl::StrictMode)), opened);
    QCOMPARE(calls, handed);
  }
};

QTEST_GUILESS_MAIN(TestLinkOpener)
#include "tst_link_opener.moc"
