#include <QCoro/QCoroTask>
#include <QTemporaryDir>
#include <QTest>

#include "data/repositories/global_repository.h"
#include "state/api_client_controller.h"
#include "support/api_fixture.h"

class TestGlobalRepository : public QObject {
  Q_OBJECT
 private:
  std::unique_ptr<ApiFixture> _f;
  GlobalRepository repo() { return GlobalRepository(_f->api().client()); }

 private slots:
  void init() { _f = std::make_unique<ApiFixture>(); }
  void cleanup() { _f.reset(); }

  void configurationParses() {
    const auto config = QCoro::waitFor(repo().fetchAppConfigRepo());
    QVERIFY(config.has_value());
    // The expected values are wrapped in optionals of the exact member type, qint64 for the port,
    // because QCOMPARE wants the same type on both sides.
    QCOMPARE(config->data.mqttHost, std::optional<QString>(QStringLiteral("127.0.0.1")));
    QCOMPARE(config->data.mqttPort, std::optional<qint64>(1883));
  }

  void refusedConfigurationShowsTheMessage() {
    _f->backend().script("GET", "/api/v3/doctor/config",
                         StandInBackend::raw(200, R"({"statusCode":200,"error":true,"message":"Maintenance"})"));
    QVERIFY(!QCoro::waitFor(repo().fetchAppConfigRepo()).has_value());
    QCOMPARE(_f->snacks.texts(), QStringList{"Error 200: Maintenance"});
  }

  void configurationOfTheWrongKindYieldsNothingQuietly() {
    // A port sent as the text "1883" is not converted to a number. One field of the wrong kind
    // costs the whole configuration, and unlike a refusal it shows nothing.
    _f->data.config["mqttPort"] = "1883";
    QVERIFY(!QCoro::waitFor(repo().fetchAppConfigRepo()).has_value());
    QVERIFY(_f->snacks.shown.isEmpty());
  }

  void deviceRegistrationSendsTheModel() {
    _f->useToken();
    DeviceRegistrationData device;
    device.windowsSystemMemory = 16;
    device.windowsComputerName = QStringLiteral("Linux");
    device.windowsCoreCount = 8;
    device.windowsUserName = QStringLiteral("clinic");
    device.packageBuildNumber = 1;
    device.packageVersionName = QStringLiteral("1.0.0");
    QVERIFY(QCoro::waitFor(repo().registerDevice(device)));
    QCOMPARE(_f->backend().requests().last().body,
             QByteArray(R"({"windowsSystemMemory":16,"windowsComputerName":"Linux","windowsCoreCount":8,)"
                        R"("windowsUserName":"clinic","packageBuildNumber":1,"packageVersionName":"1.0.0"})"));
  }

  void contactSupportSendsTheMap() {
    ordered_json fields;
    // The map goes out with its keys as given, and this endpoint's key is "emailID", not the
    // "emailId" of the login.
    fields["emailID"] = "a@b.co";
    fields["subject"] = "Help";
    fields["body"] = "Cannot sign in";
    QVERIFY(QCoro::waitFor(repo().sendContactSupport(fields)));
    QCOMPARE(_f->backend().requests().last().body, QByteArray(R"({"emailID":"a@b.co","subject":"Help","body":"Cannot sign in"})"));
  }

  void ticketWithoutAttachmentsOrEmailSendsTwoFields() {
    // The arguments run attachments, body, email, subject, while the parts go out as subject, then
    // body. Swapping the two texts would compile, and only the part checks below would notice. An
    // empty email leaves its part out altogether.
    QVERIFY(QCoro::waitFor(repo().submitSupportTicket({}, QStringLiteral("It froze"), QString(), QStringLiteral("Bug"))));
    const auto sent = _f->backend().requests().last();
    // The boundary is chosen per request, so only the text before it can be compared.
    QVERIFY(sent.header("content-type")->startsWith("multipart/form-data; boundary="));
    QCOMPARE(sent.parts.size(), 2);
    QCOMPARE(sent.parts[0].name, QByteArray("subject"));
    QCOMPARE(sent.parts[0].data, QByteArray("Bug"));
    QCOMPARE(sent.parts[1].name, QByteArray("body"));
    QCOMPARE(sent.parts[1].data, QByteArray("It froze"));
  }

  void ticketAttachmentsCarryTheirTypes() {
    QTemporaryDir dir;
    const QString photo = dir.filePath(QStringLiteral("screen.JPG"));
    const QString notes = dir.filePath(QStringLiteral("notes.txt"));
    for (const auto& [path, bytes] : {qMakePair(photo, QByteArray("\xff\xd8jpeg")), qMakePair(notes, QByteArray("text"))}) {
      // The file object ends with each turn of the loop, and its destructor flushes and closes the
      // file before the upload reads it.
      QFile file(path);
      QVERIFY(file.open(QIODevice::WriteOnly));
      file.write(bytes);
    }
    QVERIFY(QCoro::waitFor(repo().submitSupportTicket({photo, notes}, QStringLiteral("b"), QStringLiteral("a@b.co"),
                                                      QStringLiteral("s"))));
    const auto parts = _f->backend().requests().last().parts;
    // Subject, body and email come first, then one part per file in the order given: 3 + 2 = 5.
    // Both files share the part name "attachments".
    QCOMPARE(parts.size(), 5);
    QCOMPARE(parts[2].name, QByteArray("emailID"));
    QCOMPARE(parts[3].name, QByteArray("attachments"));
    QCOMPARE(parts[3].fileName, QByteArray("screen.JPG"));
    QCOMPARE(parts[3].contentType, QByteArray("image/jpeg"));
    // 0xFF 0xD8 is not valid UTF-8, so a detour through text would have changed these bytes.
    QCOMPARE(parts[3].data, QByteArray("\xff\xd8jpeg"));
    // A file whose name maps to no image type is still sent, under the general binary type.
    QCOMPARE(parts[4].contentType, QByteArray("application/octet-stream"));
  }

  // One file that cannot be opened stops the ticket before anything is sent, and the caller learns
  // it only from the false result.
  void unreadableAttachmentSendsNothing() {
    QVERIFY(!QCoro::waitFor(repo().submitSupportTicket({QStringLiteral("/nonexistent/x.png")}, "b", "", "s")));
    QVERIFY(_f->backend().requests().isEmpty());
    QVERIFY(_f->snacks.shown.isEmpty());
  }

  void mediaTypes_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<QByteArray>("type");
    QTest::newRow("png") << "a.png" << QByteArray("image/png");
    QTest::newRow("upper JPG") << "a.JPG" << QByteArray("image/jpeg");
    // The dot in the directory name must not be taken for the start of the extension.
    QTest::newRow("jpeg") << "dir.v2/a.jpeg" << QByteArray("image/jpeg");
    QTest::newRow("webp") << "a.webp" << QByteArray("image/webp");
    QTest::newRow("txt") << "a.txt" << QByteArray();
    // Without a dot the whole name is treated as the extension, so "png" itself counts as an
    // image.
    QTest::newRow("no dot") << "png" << QByteArray("image/png");
  }
  void mediaTypes() {
    QFETCH(QString, path);
    QFETCH(QByteArray, type);
    // An empty type in the table stands for "no image type", since value_or turns an empty
    // optional into an empty array.
    QCOMPARE(GlobalRepository::imageMediaTypeFor(path).value_or(QByteArray()), type);
  }
};

QTEST_GUILESS_MAIN(TestGlobalRepository)
#include "tst_global_repository.moc"
