// Built against the settings of a clinic build (no environment overrides, the
// addresses given at configure time), not the test build's: see tests/CMakeLists.txt.
#include <QTest>

#include "core/constants/build_settings.h"

using Setting = QString (*)();
Q_DECLARE_METATYPE(Setting)

class TestClinicBuildSettings : public QObject {
  Q_OBJECT

 private slots:
  void environmentCannotMoveTrust_data();
  void environmentCannotMoveTrust();
};

void TestClinicBuildSettings::environmentCannotMoveTrust_data() {
  QTest::addColumn<Setting>("setting");
  QTest::addColumn<QString>("variable");
  QTest::addColumn<QString>("builtIn");

  QTest::newRow("API host, which receives the sign-in token")
      << Setting(&BuildSettings::apiBaseUrl) << "OVRA_API_BASE_URL" << "https://api.clinic.invalid";
  QTest::newRow("update manifest, which names the installer")
      << Setting(&BuildSettings::updateManifestUrl) << "OVRA_UPDATE_MANIFEST_URL"
      << "https://updates.clinic.invalid/version.json";
  QTest::newRow("fallback installer address")
      << Setting(&BuildSettings::fallbackAppUrl) << "OVRA_FALLBACK_APP_URL" << "";
  QTest::newRow("fallback broker host") << Setting(&BuildSettings::fallbackMqttHost) << "OVRA_FALLBACK_MQTT_HOST" << "";
  QTest::newRow("crash reports") << Setting(&BuildSettings::crashReportUrl) << "OVRA_CRASH_REPORT_URL" << "";
}

void TestClinicBuildSettings::environmentCannotMoveTrust() {
  QFETCH(Setting, setting);
  QFETCH(QString, variable);
  QFETCH(QString, builtIn);

  const QByteArray name = variable.toLatin1();
  QVERIFY(qputenv(name.constData(), "http://127.0.0.1:9/elsewhere"));
  QCOMPARE(setting(), builtIn);
  // Set but empty is no different: nothing may blank a compiled-in address.
  QVERIFY(qputenv(name.constData(), QByteArray()));
  QCOMPARE(setting(), builtIn);
  qunsetenv(name.constData());
}

QTEST_GUILESS_MAIN(TestClinicBuildSettings)
#include "tst_clinic_build_settings.moc"
