/*
 * Drives the complete console window the way a doctor would: signing in and out, turning the
 * patient pager and clicking rows. Steps find widgets by object name among the visible ones and
 * wait for a state before acting on it, since screens change asynchronously. Pager steps ask
 * HomeController for a patient's index and use it as the page number. QVERIFY and its relatives
 * return only from the helper they stand in, so a caller carries on after a failed step unless it
 * checks for that.
 */
#include "support/console_stack_steps.h"

#include <QListView>
#include <QTest>
#include <QTimer>

#include "features/home/screens/left_section.h"
#include "features/home/screens/ongoing_session/build_patient_item.h"
#include "features/patients/widgets/build_patient_view_left_section.h"
#include "features/patients/widgets/patient_list_model.h"
#include "kit/widgets/navigator.h"
#include "state/home/dashboard_controller.h"
#include "state/home/home_controller.h"
#include "support/auth_screen_harness.h"
#include "support/backend_routes.h"
#include "support/mqtt_broker_fixture.h"
#include "support/whole_console.h"

namespace ConsoleStack {

QString topScreen() {
  auto* navigator = Navigator::root();
  return navigator && navigator->top() ? QString::fromLatin1(navigator->top()->metaObject()->className()) : QString();
}

namespace {
// Several pagers may exist at once; the last one visible within the window wins, and null means
// none is shown.
LeftSection* shownPager(QWidget& window) {
  LeftSection* left = nullptr;
  for (LeftSection* candidate : window.findChildren<LeftSection*>()) {
    if (candidate->isVisibleTo(&window)) left = candidate;
  }
  return left;
}
}  // namespace

// The index of an unknown patient is negative and is caught here before it reaches the pager.
QWidget* cardOf(QWidget& window, const QString& patientId) {
  LeftSection* left = shownPager(window);
  const int index = HomeController::to().indexOfPatient(patientId);
  return left != nullptr && index >= 0 ? left->page(index) : nullptr;
}

QWidget* onCardOf(QWidget& window, const QString& patientId, const char* name) {
  QWidget* card = cardOf(window, patientId);
  if (card == nullptr) return nullptr;
  for (QWidget* control : card->findChildren<QWidget*>(QLatin1String(name))) {
    if (control->isVisible()) return control;
  }
  return nullptr;
}

void clickPatientRow(QWidget& window, const QString& patientId) {
  auto* left = window.findChild<BuildPatientViewLeftSection*>();
  QVERIFY(left);
  QListView* view = left->listView();
  int row = -1;
  // The row is looked up again on each try, because the list may still be filling. A hidden view
  // skips the loop, so no row is found until it shows.
  QTRY_VERIFY_WITH_TIMEOUT(
      [&] {
        for (int i = 0; view->isVisible() && i < view->model()->rowCount(); ++i) {
          if (view->model()->index(i, 0).data(PatientListModel::PatientIdRole).toString() == patientId) row = i;
        }
        return row >= 0;
      }(),
      kWaitMs);
  // Scrolling comes first, since a row outside the viewport has no clickable rectangle there.
  view->scrollTo(view->model()->index(row, 0));
  // As the doctor's click: nothing (a loading layer, a tour) lies over the row.
  QTRY_VERIFY_WITH_TIMEOUT(reachable(window, view->viewport()), kWaitMs);
  QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(view->model()->index(row, 0)).center());
}

bool turnToCardOf(QWidget& window, const QString& patientId) {
  auto& home = HomeController::to();
  LeftSection* left = shownPager(window);
  if (left == nullptr || home.indexOfPatient(patientId) < 0) return false;
  // The number of turns is capped at the number of active patients, so a pager that keeps being
  // turned away cannot hold the loop forever. The target index is read afresh at each step because
  // the order may change meanwhile.
  for (int turns = 0; turns < home.activePatients().size() && left->currentPage() != home.indexOfPatient(patientId);
       ++turns) {
    if (left->currentPage() < home.indexOfPatient(patientId)) left->nextPage();
    else left->prevPage();
  }
  return left->currentPage() == home.indexOfPatient(patientId) && left->page(left->currentPage())->isVisible();
}

void showCardOf(QWidget& window, const QString& patientId) {
  auto& home = HomeController::to();
  QTRY_VERIFY_WITH_TIMEOUT(home.indexOfPatient(patientId) >= 0, kWaitMs);
  LeftSection* left = shownPager(window);
  QVERIFY(left != nullptr);
  // The result is not used; the two checks below report which condition failed.
  turnToCardOf(window, patientId);
  QCOMPARE(left->currentPage(), home.indexOfPatient(patientId));
  QTRY_VERIFY_WITH_TIMEOUT(left->page(left->currentPage())->isVisible(), kWaitMs);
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
  const QSize before = window.size();
  for (const QSize size : {QSize(1920, 1080), QSize(1366, 768)}) {
    window.resize(size);
    QTest::qWait(settleMs);
    window.grab().save(QStringLiteral("%1/%2_%3x%4.png").arg(dir, name).arg(size.width()).arg(size.height()));
  }
  // The test goes on at its own size, as it does when no picture is taken.
  window.resize(before);
  // Lets the layout settle again, so the next step does not meet a window in mid-resize.
  QTest::qWait(settleMs);
}

void signIn(QWidget& window, const DemoData& doctor) {
  QTRY_COMPARE_WITH_TIMEOUT(topScreen(), QStringLiteral("LoginScreen"), kWaitMs);
  // On top is not yet on screen: the form is there once its button is.
  QTRY_VERIFY_WITH_TIMEOUT(visibleNamed(window, "login_submit") != nullptr, kWaitMs);
  AuthScreenHarness::replaceText(visibleNamed(window, "login_email"), doctor.doctorEmail);
  AuthScreenHarness::replaceText(visibleNamed(window, "login_password"), doctor.doctorPassword);
  AuthScreenHarness::click(visibleNamed(window, "login_submit"));
  QTRY_COMPARE_WITH_TIMEOUT(topScreen(), QStringLiteral("DashboardScreen"), kWaitMs);
}

bool afterDelayOf(std::chrono::milliseconds delay) {
  // If the wait runs out, destroying the context cancels the shot, so the lambda cannot write to a
  // variable that is gone.
  QObject context;
  bool fired = false;
  QTimer::singleShot(delay, &context, [&fired] { fired = true; });
  // The delay is added to the usual limit: a delay of 2000 ms may take up to 17000 ms.
  return QTest::qWaitFor([&fired] { return fired; }, kWaitMs + int(delay.count()));
}

void signOut(QWidget& window) {
  DashboardController::to().changePage(DashboardController::settings);
  QTRY_VERIFY_WITH_TIMEOUT(visibleNamed(window, "profile_logout") != nullptr, kWaitMs);
  AuthScreenHarness::click(visibleNamed(window, "profile_logout"));
  // The confirmation appears after the click on the log-out control, so it has to be awaited
  // before it can be clicked.
  QTRY_VERIFY(visibleNamed(window, "logout_confirm") != nullptr);
  AuthScreenHarness::click(visibleNamed(window, "logout_confirm"));
  QTRY_COMPARE_WITH_TIMEOUT(topScreen(), QStringLiteral("LoginScreen"), kWaitMs);
}

void useBroker(nlohmann::json& config, const MqttBrokerFixture& broker) {
  config["mqttHost"] = "127.0.0.1";
  config["mqttPort"] = broker.port();
  config["mqttUsername"] = broker.username().toStdString();
  config["mqttPassword"] = broker.password().toStdString();
}

}  // namespace ConsoleStack
