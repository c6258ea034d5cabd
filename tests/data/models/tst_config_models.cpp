/*
 * Checks the JSON read and written by the models for app configuration, device registration and
 * support requests. The configuration tests start from one complete answer, change a single place
 * by JSON pointer, parse it and inspect what toJson writes; round trips then compare whole
 * answers. The remaining tests build an object in code and compare its output with fixed text.
 * initTestCase must set the environment first, since the default address and the fallback broker's
 * host and credentials are taken from it.
 */
#include <QFloat16>  // QCOMPARE on json values needs it complete
#include <QTest>

#include "data/models/app_config_model.h"
#include "data/models/device_registration_model.h"
#include "data/models/support_request_model.h"

namespace {

// Neither marker is valid JSON, so neither can be mistaken for a value or a dumped result: a JSON
// string holding the word throws would be dumped with its quotes.
const QString kAbsent = QStringLiteral("<absent>");
const QString kThrows = QStringLiteral("throws");

// Settings of the build are read through the environment, so the test can
// tell a setting's value from a literal in the code.
const char* const kInstallerSetting = "https://installer.test/setup.exe";

// Apart from studyMode, the data values differ from those used when a key is missing, such as port
// 8883 and version 3 against null and 1, so a parser that drops a key cannot pass unnoticed.
const char* const kConfig = R"({"data":{"mqttHost":"broker.test","mqttPort":8883,"mqttUsername":"console",)"
                            R"("mqttPassword":"broker-pass","latestAppVersion":3,"forceUpdate":true,)"
                            R"("appUrl":"https://downloads.test/setup.exe","studyMode":false},)"
                            R"("statusCode":200,"error":false,"message":"ok"})";

}  // namespace

class TestConfigModels : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase();
  void appConfig_data();
  void appConfig();
  void appConfigRoundTrip_data();
  void appConfigRoundTrip();
  void fallbackComesFromBuildSettings();
  void deviceRegistrationBody();
  void contactSupportBody();
  void supportTicketFields_data();
  void supportTicketFields();
};

void TestConfigModels::initTestCase() {
  qputenv("OVRA_FALLBACK_MQTT_HOST", "fallback-broker.test");
  qputenv("OVRA_FALLBACK_MQTT_USERNAME", "fallback-user");
  qputenv("OVRA_FALLBACK_MQTT_PASSWORD", "fallback-password");
  qputenv("OVRA_FALLBACK_APP_URL", kInstallerSetting);
}

// One key of a complete answer changed; the outcome is what toJson then
// holds at "read" (default: the changed key), or that the parse threw.
void TestConfigModels::appConfig_data() {
  QTest::addColumn<QString>("at");
  QTest::addColumn<QString>("value");
  QTest::addColumn<QString>("read");
  QTest::addColumn<QString>("expected");

  // The parameters are not in column order: read comes last here so that it can be left out, but
  // is streamed before expected.
  const auto row = [](const char* name, const QString& at, const QString& value, const QString& expected,
                      const QString& read = {}) { QTest::newRow(name) << at << value << read << expected; };
  const QString installer = QStringLiteral("\"%1\"").arg(kInstallerSetting);

  // Replacing the whole data object shows the defaults side by side: host and port stay null, user
  // name and password become empty, the version is 1 and the address comes from the build setting.
  row("data with only studyMode", "/data", R"({"studyMode":true})",
      QStringLiteral(R"({"mqttHost":null,"mqttPort":null,"mqttUsername":"","mqttPassword":"",)"
                     R"("latestAppVersion":1,"forceUpdate":false,"appUrl":%1,"studyMode":true})")
          .arg(installer));
  row("data with every key null", "/data",
      R"({"mqttHost":null,"mqttPort":null,"mqttUsername":null,"mqttPassword":null,"latestAppVersion":null,)"
      R"("forceUpdate":null,"appUrl":null,"studyMode":null})",
      QStringLiteral(R"({"mqttHost":null,"mqttPort":null,"mqttUsername":"","mqttPassword":"",)"
                     R"("latestAppVersion":1,"forceUpdate":false,"appUrl":%1,"studyMode":false})")
          .arg(installer));
  row("host absent", "/data/mqttHost", kAbsent, "null");
  row("host as number fails", "/data/mqttHost", "5", kThrows);
  row("port absent", "/data/mqttPort", kAbsent, "null");
  row("port as text fails", "/data/mqttPort", R"("1883")", kThrows);
  // A whole number written with a fraction part is parsed as a floating-point value, and integer
  // fields do not accept it.
  row("port 1883.0 fails", "/data/mqttPort", "1883.0", kThrows);
  row("user name null is empty", "/data/mqttUsername", "null", R"("")");
  row("password absent is empty", "/data/mqttPassword", kAbsent, R"("")");
  row("password as boolean fails", "/data/mqttPassword", "false", kThrows);
  row("latest version absent is 1", "/data/latestAppVersion", kAbsent, "1");
  row("latest version 2.0 fails", "/data/latestAppVersion", "2.0", kThrows);
  row("latest version as text fails", "/data/latestAppVersion", R"("2")", kThrows);
  row("forceUpdate absent is false", "/data/forceUpdate", kAbsent, "false");
  row("forceUpdate as number fails", "/data/forceUpdate", "1", kThrows);
  row("appUrl absent is the installer setting", "/data/appUrl", kAbsent, installer);
  row("appUrl null is the installer setting", "/data/appUrl", "null", installer);
  // The setting stands in for an absent or null address; an empty string counts as a given value
  // and is kept.
  row("appUrl empty stays empty", "/data/appUrl", R"("")", R"("")");
  row("appUrl as number fails", "/data/appUrl", "7", kThrows);
  row("studyMode absent is false", "/data/studyMode", kAbsent, "false");
  row("studyMode as text fails", "/data/studyMode", R"("true")", kThrows);
  row("unknown key ignored", "/data/region", R"("eu")", R"("broker.test")", "/data/mqttHost");
  // Keys inside data have defaults, but data itself and the outer statusCode, error and message do
  // not: without them the parse fails.
  row("data absent fails", "/data", kAbsent, kThrows);
  row("data null fails", "/data", "null", kThrows);
  row("data as list fails", "/data", "[]", kThrows);
  row("statusCode absent fails", "/statusCode", kAbsent, kThrows);
  row("statusCode real fails", "/statusCode", "200.5", kThrows);
  row("error absent fails", "/error", kAbsent, kThrows);
  row("error null fails", "/error", "null", kThrows);
  row("error as text fails", "/error", R"("false")", kThrows);
  row("error true is still read", "/error", "true", "true");
  row("message absent fails", "/message", kAbsent, kThrows);
  row("message as list fails", "/message", R"(["a","b"])", kThrows);
}

void TestConfigModels::appConfig() {
  QFETCH(QString, at);
  QFETCH(QString, value);
  QFETCH(QString, read);
  QFETCH(QString, expected);

  // Parsed anew for each row, so one row's change cannot reach the next.
  json input = json::parse(kConfig);
  const json::json_pointer pointer(at.toStdString());
  if (value == kAbsent) {
    // The key is erased from its parent object. Requiring a count of 1 catches a misspelt pointer,
    // which would otherwise leave the answer whole and test nothing.
    QVERIFY(input.at(pointer.parent_pointer()).erase(pointer.back()) == 1);
  } else {
    input[pointer] = json::parse(value.toStdString());
  }

  // A JsonReadError is a refusal by the model; anything else thrown, such as a failed lookup in
  // the written JSON, escapes and fails the test.
  QString actual;
  try {
    const ordered_json written = AppConfigModel::fromJson(input).toJson();
    actual = QString::fromStdString(
        written.at(ordered_json::json_pointer((read.isEmpty() ? at : read).toStdString())).dump());
  } catch (const JsonReadError&) {
    actual = kThrows;
  }
  // Text is compared rather than JSON values, because the json type treats 1 and 1.0 as equal
  // while their dumps differ.
  QCOMPARE(actual, expected);
}

// Written back whole, in table order; an absent host and port stay null
// rather than turning into empty or zero values on the way.
void TestConfigModels::appConfigRoundTrip_data() {
  QTest::addColumn<QString>("complete");

  QTest::newRow("complete") << kConfig;
  QTest::newRow("no broker address")
      << R"({"data":{"mqttHost":null,"mqttPort":null,"mqttUsername":"","mqttPassword":"","latestAppVersion":1,)"
         R"("forceUpdate":false,"appUrl":"","studyMode":true},"statusCode":201,"error":true,"message":""})";
}

void TestConfigModels::appConfigRoundTrip() {
  QFETCH(QString, complete);

  const ordered_json written = AppConfigModel::fromJson(json::parse(complete.toStdString())).toJson();
  // Parsing the expected text as ordered_json strips formatting but keeps the key order, so a
  // changed order in toJson shows up.
  QCOMPARE(QString::fromStdString(written.dump()),
           QString::fromStdString(ordered_json::parse(complete.toStdString()).dump()));
  // Converting to json sorts the keys by name, so this second pass also shows that parsing does
  // not rely on their order.
  QCOMPARE(AppConfigModel::fromJson(json(written)).toJson(), written);
}

void TestConfigModels::fallbackComesFromBuildSettings() {
  // Here the port is 1883, whereas an answer without mqttPort gives null: the fallback carries a
  // full broker address and is not what an empty data object yields.
  QCOMPARE(QString::fromStdString(AppConfigData::fallback().toJson().dump()),
           QStringLiteral(R"({"mqttHost":"fallback-broker.test","mqttPort":1883,"mqttUsername":"fallback-user",)"
                          R"("mqttPassword":"fallback-password","latestAppVersion":1,"forceUpdate":false,)"
                          R"("appUrl":"%1","studyMode":false})")
               .arg(kInstallerSetting));
}

void TestConfigModels::deviceRegistrationBody() {
  DeviceRegistrationData device;
  device.windowsSystemMemory = 16;
  device.windowsComputerName = QStringLiteral("Linux");
  device.windowsCoreCount = 8;
  device.windowsUserName = QStringLiteral("clinic");
  device.packageBuildNumber = 42;
  device.packageVersionName = QStringLiteral("1.4.0");

  QCOMPARE(QString::fromStdString(device.toJson().dump()),
           QStringLiteral(R"({"windowsSystemMemory":16,"windowsComputerName":"Linux","windowsCoreCount":8,)"
                          R"("windowsUserName":"clinic","packageBuildNumber":42,"packageVersionName":"1.4.0"})"));
}

void TestConfigModels::contactSupportBody() {
  // The three strings are given by position, address first. Swapping two would still compile, and
  // the comparison below is what would show it.
  const ContactSupportBody body{QStringLiteral("asha@clinic.test"), QStringLiteral("Login screen query raised"),
                                QStringLiteral("Cannot sign in")};
  QCOMPARE(QString::fromStdString(body.toJson().dump()),
           QStringLiteral(R"({"emailID":"asha@clinic.test","subject":"Login screen query raised",)"
                          R"("body":"Cannot sign in"})"));
}

void TestConfigModels::supportTicketFields_data() {
  // The flag separates an address never assigned from one assigned as empty. Both must leave
  // emailID out of the fields.
  QTest::addColumn<bool>("hasEmail");
  QTest::addColumn<QString>("email");
  QTest::addColumn<QString>("fields");

  QTest::newRow("no address") << false << QString() << "subject=Headband|body=Won't pair";
  QTest::newRow("empty address") << true << QString("") << "subject=Headband|body=Won't pair";
  QTest::newRow("address") << true << QString("asha@clinic.test")
                           << "subject=Headband|body=Won't pair|emailID=asha@clinic.test";
}

void TestConfigModels::supportTicketFields() {
  QFETCH(bool, hasEmail);
  QFETCH(QString, email);
  QFETCH(QString, fields);

  SupportTicketForm form;
  form.subject = QStringLiteral("Headband");
  form.body = QStringLiteral("Won't pair");
  if (hasEmail) form.emailId = email;

  // Joining the pairs into one string checks their order, number and content at once; emailID
  // comes last when present.
  QStringList actual;
  for (const auto& [name, value] : form.textFields()) actual << name + QLatin1Char('=') + value;
  QCOMPARE(actual.join(QLatin1Char('|')), fields);
}

QTEST_GUILESS_MAIN(TestConfigModels)
#include "tst_config_models.moc"
