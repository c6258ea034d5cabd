#pragma once

#include <QString>
#include <chrono>
#include <nlohmann/json.hpp>

class MqttBrokerFixture;
class QWidget;
struct DemoData;

// Steps the tests that drive the whole console share.
namespace ConsoleStack {

inline constexpr int kWaitMs = 15000;

// The class name of the screen on top of the root navigator; empty when none.
QString topScreen();
// The last visible widget under root with that object name; null when none.
QWidget* visibleNamed(QWidget& root, const char* name);
// With OVRA_GRAB_DIR set, window grabbed at 1920x1080 and 1366x768, for a look; then back at its size.
void grabAtBothSizes(QWidget& window, const QString& name, int settleMs);
// From the sign-in screen to the dashboard as that demo doctor; fails the test otherwise.
void signIn(QWidget& window, const DemoData& doctor);
// From the dashboard back to the sign-in screen through the settings page's "Log out", confirmed.
void signOut(QWidget& window);
// Turns the home pager to that patient's card with its arrows, as the doctor would; fails the test
// when the patient has no card.
void showCardOf(QWidget& window, const QString& patientId);
// The same turn without failing: true when that patient's card is the page shown. Another
// patient's new errors may turn the pager away again, as the doctor would find it.
bool turnToCardOf(QWidget& window, const QString& patientId);
// Clicks that patient's row in the patients page's list once it is listed, scrolled into
// view and not covered; fails the test when that does not come in time.
void clickPatientRow(QWidget& window, const QString& patientId);
// The pager's page that holds that patient's card; null when none does.
QWidget* cardOf(QWidget& window, const QString& patientId);
// The shown control of that name on that patient's card; null when there is none.
QWidget* onCardOf(QWidget& window, const QString& patientId, const char* name);
// True once a timer of `delay`, started now, has fired: every timer of the
// console due no later, started before, has fired by then (timers fire in the
// order they are due). False when it did not fire within kWaitMs.
bool afterDelayOf(std::chrono::milliseconds delay);
// Points a demo configuration at the test broker, with its credentials.
void useBroker(nlohmann::json& config, const MqttBrokerFixture& broker);

}  // namespace ConsoleStack
