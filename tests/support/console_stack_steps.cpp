#include "support/console_stack_steps.h"

#include <QtTest>

#include "app/navigator.h"
#include "support/auth_screen_harness.h"
#include "support/backend_routes.h"
#include "support/mqtt_broker_fixture.h"

namespace ConsoleStack {

QString topScreen() {
  auto* navigator = Navigator::root();
  return navigator && navigator->top() ? QString::fromLatin1(navigator->top()->metaObject()->className()) : QString();
}

QWidget* visibleNamed(QWidget& root, const char* name) {
  QWidget* found = nullptr;
  for (QWidget* candidate : root.findChildren<QWidget*>(QLatin1String(name))) {
    if (candidate->isVisibleTo(&root)) found = candidate;
  }
  return found;
}

void grabAtBothSizes(QWidget& window, const QString& name, int settleMs) {
  const QString dir = qEnvironmentVariable("OVRA_GRAB_DIR");
  if (dir.isEmpty()) return;
  for (const QSize size : {QSize(1920, 1080), QSize(1366, 768)}) {
    window.resize(size);
    QTest::qWait(settleMs);
    window.grab().save(QStringLiteral("%1/%2_%3x%4.png").arg(dir, name).arg(size.width()).arg(size.height()));
  }
}

void signIn(QWidget& window, const DemoData& doctor) {
  QTRY_COMPARE_WITH_TIMEOUT(topScreen(), QStringLiteral("LoginScreen"), kWaitMs);
  AuthScreenHarness::replaceText(visibleNamed(window, "login_email"), doctor.doctorEmail);
  AuthScreenHarness::replaceText(visibleNamed(window, "login_password"), doctor.doctorPassword);
  AuthScreenHarness::click(visibleNamed(window, "login_submit"));
  QTRY_COMPARE_WITH_TIMEOUT(topScreen(), QStringLiteral("DashboardScreen"), kWaitMs);
}

void useBroker(nlohmann::json& config, const MqttBrokerFixture& broker) {
  config["mqttHost"] = "127.0.0.1";
  config["mqttPort"] = broker.port();
  config["mqttUsername"] = broker.username().toStdString();
  config["mqttPassword"] = broker.password().toStdString();
}

}  // namespace ConsoleStack
