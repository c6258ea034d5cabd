/*
 * Walks the password change from the profile through e-mail, code and new password back to the
 * profile, and checks at each step the texts, the errors and the number of requests sent. Two
 * static helpers bring a page to the code step or the reset step, so a test starts where its
 * subject begins. Tests that need other timings change the static tick and pause lengths of
 * PasswordFlow before the page is built, and cleanup puts them back. Where nothing or only one
 * request may go out, pending timers are given their turn before the count is read.
 */
#include <QLabel>
#include <QTest>

#include "features/profile/widgets/change_password_flow.h"
#include "kit/widgets/app_button.h"
#include "kit/widgets/otp_code_field.h"
#include "kit/widgets/text_link_button.h"
#include "state/controllers.h"
#include "state/doctor_controller.h"
#include "support/auth_screen_harness.h"
#include "support/timer_sentinel.h"
#include "support/settings_page_harness.h"
#include "support/pictures_main.h"

using H = AuthScreenHarness;
using Step = ChangePasswordFlow::Step;

namespace {
// Used in two ways: to filter what the client sent, and to count what reached the backend.
const QString kForgotPath = QStringLiteral("/api/v3/doctor/forgot-password");
const QString kVerifyPath = QStringLiteral("/api/v3/doctor/verify-otp");
const QString kResetPath = QStringLiteral("/api/v3/doctor/reset-password");

QString buttonText(const SettingsPageHarness& page, const char* name) {
  auto* button = page.find<AppButton>(QString::fromLatin1(name));
  if (button == nullptr || button->label() == nullptr) return QStringLiteral("<none>");
  return button->label()->text();
}

QString resendText(const SettingsPageHarness& page) {
  auto* link = page.find<TextLinkButton>(QStringLiteral("pw_resend"));
  return link == nullptr ? QStringLiteral("<none>") : link->text();
}

// Takes the address from the harness's own demo data, so the prefilled e-mail can be compared with
// it later.
void signInAs(const DemoData& data) {
  DoctorModel model;
  model.data = DoctorModel::Data{};
  model.data->id = QStringLiteral("42");
  model.data->emailId = data.doctorEmail;
  doctorController().setDoctor(model);
}
}  // namespace

class TestChangePasswordFlow : public QObject {
  Q_OBJECT

 private:
  static ChangePasswordFlow* flow(const SettingsPageHarness& page) {
    // Also while hidden behind the profile.
    return page.app->findChild<ChangePasswordFlow*>(QStringLiteral("change_password_flow"));
  }
  // Profile -> e-mail step -> an accepted code request.
  static void toCodeStep(SettingsPageHarness& page) {
    signInAs(page.f.data());
    H::click(page.find(QStringLiteral("profile_change_password")));
    QVERIFY(page.find(QStringLiteral("pw-email")) != nullptr);
    H::click(page.find(QStringLiteral("pw_right_button")));
    QTRY_VERIFY_WITH_TIMEOUT(page.find(QStringLiteral("pw-otp")) != nullptr, 5000);
  }
  static void toResetStep(SettingsPageHarness& page) {
    toCodeStep(page);
    // Stops here if the code step was not reached; otherwise the next lines would look for a field
    // that is not there.
    if (QTest::currentTestFailed()) return;
    // No button is pressed: the last digit of the code starts the verification by itself.
    H::type(page.find(QStringLiteral("pw_otp_field")), page.f.data().otp);
    QTRY_VERIFY_WITH_TIMEOUT(page.find(QStringLiteral("pw-reset")) != nullptr, 5000);
  }

 private slots:
  // Runs after every test and every data row, failed ones included. The two values are static, so
  // a shortened one would otherwise carry over into the next test.
  void cleanup() {
    PasswordFlow::kCountdownTickMs = 1000;
    PasswordFlow::kDoneDelayMs = 2000;
  }

  // An empty "typed" means the field is left as the page filled it. The second row therefore sends
  // an empty address, while the third must be stopped before any request.
  void emailStep_data() {
    QTest::addColumn<bool>("withRecord");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("sent");
    QTest::newRow("the doctor's own address") << true << "" << true;
    QTest::newRow("no record: sent with an empty address") << false << "" << true;
    QTest::newRow("not an address") << false << "doctor.clinic" << false;
  }
  void emailStep() {
    QFETCH(bool, withRecord);
    QFETCH(QString, typed);
    QFETCH(bool, sent);
    SettingsPageHarness page;
    if (withRecord) signInAs(page.f.data());
    H::click(page.find(QStringLiteral("profile_change_password")));
    QCOMPARE(H::textOf(page.find(QStringLiteral("pw_email"))), withRecord ? page.f.data().doctorEmail : QString());
    QCOMPARE(page.text("pw_title"), QStringLiteral("Change Password"));
    if (!typed.isEmpty()) H::replaceText(page.find(QStringLiteral("pw_email")), typed);
    H::click(page.find(QStringLiteral("pw_right_button")));
    if (!sent) {
      QCOMPARE(page.f.api.snacks.texts(), QStringList{"Error! Please enter a valid email address"});
      QCOMPARE(H::fieldError(page.find(QStringLiteral("pw_email"))), QStringLiteral("Please enter a valid email address"));
      // Lets timers that are already due run first, so that a request started a moment late would
      // be seen by the two zero counts.
      QVERIFY(earlierTimersFired(std::chrono::milliseconds(0)));
      QCOMPARE(page.f.api.sent().filter(kForgotPath).size(), 0);
      QCOMPARE(page.requestCount("POST", kForgotPath), 0);
      return;
    }
    QTRY_COMPARE_WITH_TIMEOUT(page.requestCount("POST", kForgotPath), 1, 5000);
    // The default "?" separates a missing key from an empty value: without a record the body must
    // still hold "email" with an empty string.
    const std::string email = withRecord ? page.f.data().doctorEmail.toStdString() : std::string();
    QCOMPARE(page.f.backend().requestsTo("POST", kForgotPath)[0].json().value("email", "?"), email);
    // Answered too: a request still on its way when the client goes is cancelled, and told in the next row.
    QTRY_VERIFY_WITH_TIMEOUT(page.f.api.settled(), 5000);
  }

  // Runs at the normal tick of 1000 ms, so 2500 ms leaves room for the first one. The resend text
  // is compared without a further wait, because both countdowns must drop in the same tick.
  void bothCountdownsStartAtSixtyAndTickTogether() {
    SettingsPageHarness page;
    toCodeStep(page);
    QCOMPARE(page.text("pw_status_banner"), QStringLiteral("OTP sent to your email"));
    QCOMPARE(buttonText(page, "pw_left_button"), QStringLiteral("Wait 60s"));
    QVERIFY(!page.find(QStringLiteral("pw_left_button"))->isEnabled());
    QCOMPARE(resendText(page), QStringLiteral("Resend OTP in 60s"));
    // One real tick of the countdowns.
    QTRY_COMPARE_WITH_TIMEOUT(buttonText(page, "pw_left_button"), QStringLiteral("Wait 59s"), 2500);
    QCOMPARE(resendText(page), QStringLiteral("Resend OTP in 59s"));
  }

  void countdownsEndTogetherAndResendRestartsOnlyItsOwn() {
    // At 5 ms a tick, the 60 steps take roughly 0.3 seconds instead of a minute.
    PasswordFlow::kCountdownTickMs = 5;
    SettingsPageHarness page;
    toCodeStep(page);
    QTRY_COMPARE_WITH_TIMEOUT(buttonText(page, "pw_left_button"), QStringLiteral("Back"), 3000);
    QTRY_COMPARE(resendText(page), QStringLiteral("Resend OTP"));
    QVERIFY(page.find(QStringLiteral("pw_left_button"))->isEnabled());
    QCOMPARE(flow(page)->otpCooldown(), 0);
    QCOMPARE(flow(page)->resendCooldown(), 0);

    // The normal tick returns before the resend; at 5 ms the "60s" text would be gone almost at
    // once and the check could miss it.
    PasswordFlow::kCountdownTickMs = 1000;
    // Two digits are left in the field so that the resend has something to clear.
    H::type(page.find(QStringLiteral("pw_otp_field")), QStringLiteral("12"));
    H::click(page.find(QStringLiteral("pw_resend")));
    QTRY_COMPARE_WITH_TIMEOUT(resendText(page), QStringLiteral("Resend OTP in 60s"), 5000);
    // One request from reaching this step and one from the resend.
    QCOMPARE(page.requestCount("POST", kForgotPath), 2);
    // The left button keeps saying "Back": a resend restarts the resend wait but does not lock the
    // way back again.
    QCOMPARE(buttonText(page, "pw_left_button"), QStringLiteral("Back"));
    QVERIFY(page.f.api.snacks.texts().contains(QStringLiteral("Success! OTP sent successfully")));
    QCOMPARE(page.find<OtpCodeField>(QStringLiteral("pw_otp_field"))->text(), QString());
    QCOMPARE(page.text("pw_status_banner"), QStringLiteral("OTP sent to your email"));

    // "Back" once the wait is over returns to the e-mail step with an empty banner.
    H::click(page.find(QStringLiteral("pw_left_button")));
    QVERIFY(page.find(QStringLiteral("pw-email")) != nullptr);
    QCOMPARE(flow(page)->message(), QString());
  }

  // Checks both sides of the limit: five digits send nothing, and the sixth sends one request with
  // the whole code.
  void sixthDigitVerifiesExactlyOnce() {
    SettingsPageHarness page;
    toCodeStep(page);
    auto* entry = page.find<OtpCodeField>(QStringLiteral("pw_otp_field"));
    H::type(entry, QStringLiteral("12345"));
    QVERIFY(earlierTimersFired(std::chrono::milliseconds(0)));
    QCOMPARE(page.f.api.sent().filter(kVerifyPath).size(), 0);
    QCOMPARE(page.requestCount("POST", kVerifyPath), 0);
    H::type(entry, QStringLiteral("6"));
    QTRY_VERIFY_WITH_TIMEOUT(page.find(QStringLiteral("pw-reset")) != nullptr, 5000);
    // The reset step is already showing, so a second verification would be on its way by now;
    // timers and open requests are let through before counting.
    QVERIFY(earlierTimersFired(std::chrono::milliseconds(0)));
    QTRY_VERIFY(page.f.api.settled());
    QCOMPARE(page.f.api.sent().filter(kVerifyPath).size(), 1);
    QCOMPARE(page.requestCount("POST", kVerifyPath), 1);
    QCOMPARE(page.f.backend().requestsTo("POST", kVerifyPath)[0].json().value("otp", "?"), std::string("123456"));
    QCOMPARE(page.text("pw_status_banner"), QStringLiteral("OTP verified"));
    // Hardly any of the 60 seconds have passed, so the zeros show that an accepted code ends both
    // countdowns.
    QCOMPARE(flow(page)->otpCooldown(), 0);
    QCOMPARE(flow(page)->resendCooldown(), 0);
  }

  // Two causes lead to the same error look: pressing the button with five digits, which is refused
  // without a request, and a full code that the backend rejects.
  void incompleteOrRefusedCodeShowsTheErrorLook() {
    SettingsPageHarness page;
    toCodeStep(page);
    auto* entry = page.find<OtpCodeField>(QStringLiteral("pw_otp_field"));
    H::type(entry, QStringLiteral("12345"));
    H::click(page.find(QStringLiteral("pw_right_button")));
    QCOMPARE(page.f.api.snacks.lastText(), QStringLiteral("Error! Please enter complete OTP"));
    QVERIFY(entry->hasError());
    QVERIFY(page.find(QStringLiteral("pw_otp_error")) != nullptr);
    QCOMPARE(page.requestCount("POST", kVerifyPath), 0);
    // The next keystroke clears the red look; a wrong sixth digit brings it back.
    H::type(entry, QStringLiteral("0"));
    // The sixth digit makes 123450 and starts a verification. The look is checked before any
    // waiting, so it is the cleared state that is seen and not yet the backend's answer.
    QVERIFY(!entry->hasError());
    QTRY_COMPARE_WITH_TIMEOUT(page.requestCount("POST", kVerifyPath), 1, 5000);
    QTRY_VERIFY_WITH_TIMEOUT(entry->hasError(), 5000);
    // A refused code leaves the flow on the code step, ready for another try.
    QCOMPARE(flow(page)->step(), Step::otp);
  }

  // Going back keeps the digits but drops the banner. Both buttons are free at once, since the
  // accepted code had ended the countdowns.
  void resetStepBackKeepsTheCode() {
    SettingsPageHarness page;
    toResetStep(page);
    H::click(page.find(QStringLiteral("pw_left_button")));
    QVERIFY(page.find(QStringLiteral("pw-otp")) != nullptr);
    QCOMPARE(page.find<OtpCodeField>(QStringLiteral("pw_otp_field"))->text(), page.f.data().otp);
    QVERIFY(page.find(QStringLiteral("pw_status_banner")) == nullptr);
    QCOMPARE(buttonText(page, "pw_left_button"), QStringLiteral("Back"));
    QCOMPARE(resendText(page), QStringLiteral("Resend OTP"));
  }

  // "abc" breaks all four rules, so the message has to list each of them, and "abd" differs in its
  // last letter to bring up the mismatch as well.
  void weakPasswordIsNamedAndNotSent() {
    SettingsPageHarness page;
    toResetStep(page);
    H::type(page.find(QStringLiteral("pw_new_password")), QStringLiteral("abc"));
    H::type(page.find(QStringLiteral("pw_confirm_password")), QStringLiteral("abd"));
    H::click(page.find(QStringLiteral("pw_right_button")));
    QCOMPARE(page.f.api.snacks.lastText(), QStringLiteral("Error! Please fill all fields correctly"));
    QCOMPARE(H::fieldError(page.find(QStringLiteral("pw_new_password"))),
             QStringLiteral("Password must have: at least 8 characters, one capital letter, one digit, one special character"));
    QCOMPARE(H::fieldError(page.find(QStringLiteral("pw_confirm_password"))), QStringLiteral("Passwords do not match"));
    QVERIFY(earlierTimersFired(std::chrono::milliseconds(0)));
    QCOMPARE(page.f.api.sent().filter(kResetPath).size(), 0);
    QCOMPARE(page.requestCount("POST", kResetPath), 0);
  }

  // Enter held in the confirmation sends one reset, however the display
  // reports the repeats: 13 resets, all accepted, went out while the
  // accepted answer's pause ran.
  void aHeldEnterResetsOnce() {
    SettingsPageHarness page;
    toResetStep(page);
    // Meets every rule from the weak password message: 13 characters, with capitals, digits and an
    // exclamation mark.
    const QString password = QStringLiteral("Fresh!Start42");
    H::type(page.find(QStringLiteral("pw_new_password")), password);
    H::type(page.find(QStringLiteral("pw_confirm_password")), password);
    QVERIFY(H::holdEnter(page.find(QStringLiteral("pw_confirm_password"))));
    // The pause keeps its normal 2000 ms here, which gives the repeated Enter time to do harm; the
    // 5000 ms limit has to cover it.
    QTRY_VERIFY_WITH_TIMEOUT(page.find(QStringLiteral("profile_logout")) != nullptr, 5000);
    // Waits a little beyond the return to the profile, so that a late second reset would still be
    // counted.
    QVERIFY(earlierTimersFired(std::chrono::milliseconds(50)));
    QCOMPARE(page.requestCount("POST", kResetPath), 1);
  }

  void acceptedResetReturnsToAnEmptyProfile() {
    // Shortens the pause after success from 2000 to 100 ms; it stays long enough for the form to
    // be seen below before it closes.
    PasswordFlow::kDoneDelayMs = 100;
    SettingsPageHarness page;
    toResetStep(page);
    const QString password = QStringLiteral("Fresh!Start42");
    H::type(page.find(QStringLiteral("pw_new_password")), password);
    H::type(page.find(QStringLiteral("pw_confirm_password")), password);
    H::click(page.find(QStringLiteral("pw_right_button")));
    QTRY_COMPARE_WITH_TIMEOUT(page.requestCount("POST", kResetPath), 1, 5000);
    QTRY_VERIFY(page.f.api.snacks.texts().contains(QStringLiteral("Success! Password reset successful")));
    // The form stays with its message for the pause, then the profile returns.
    QVERIFY(page.find(QStringLiteral("pw-reset")) != nullptr);
    QTRY_VERIFY_WITH_TIMEOUT(page.find(QStringLiteral("profile_logout")) != nullptr, 3000);
    // The backend's own data holds the new password, so the reset took effect there and was not
    // merely announced.
    QCOMPARE(page.f.data().doctorPassword, password);
    QCOMPARE(flow(page)->step(), Step::hidden);
    // A second round through the flow must start with an empty code field; the digits of the first
    // round may not come back.
    H::click(page.find(QStringLiteral("profile_change_password")));
    H::click(page.find(QStringLiteral("pw_right_button")));
    QTRY_VERIFY_WITH_TIMEOUT(page.find(QStringLiteral("pw-otp")) != nullptr, 5000);
    QCOMPARE(page.find<OtpCodeField>(QStringLiteral("pw_otp_field"))->text(), QString());
  }

  // Pictures for a person to compare with the design: only when asked for.
  void grabForReview() {
    const QString dir = qEnvironmentVariable("OVRA_GRAB_DIR");
    // Without the target folder this slot fails instead of skipping.
    QVERIFY2(!dir.isEmpty(), "set OVRA_GRAB_DIR to save pictures of the password change");
    // Each size gets a new page and repeats the whole path, so the pictures of one size do not
    // depend on the other.
    for (const QSize size : {QSize(1920, 1080), QSize(1366, 768)}) {
      const QString suffix = QStringLiteral("_%1x%2.png").arg(size.width()).arg(size.height());
      SettingsPageHarness page(size);
      signInAs(page.f.data());
      H::click(page.find(QStringLiteral("profile_change_password")));
      // The short fixed waits before each picture let the page settle and paint first.
      QTest::qWait(100);
      QVERIFY(page.app->grab().save(dir + QStringLiteral("/change_email") + suffix));

      H::replaceText(page.find(QStringLiteral("pw_email")), QStringLiteral("doctor.clinic"));
      H::click(page.find(QStringLiteral("pw_right_button")));
      QTest::qWait(50);
      QVERIFY(page.app->grab().save(dir + QStringLiteral("/change_email_invalid") + suffix));

      H::replaceText(page.find(QStringLiteral("pw_email")), page.f.data().doctorEmail);
      H::click(page.find(QStringLiteral("pw_right_button")));
      QTRY_VERIFY_WITH_TIMEOUT(page.find(QStringLiteral("pw-otp")) != nullptr, 5000);
      QTest::qWait(50);
      QVERIFY(page.app->grab().save(dir + QStringLiteral("/change_otp") + suffix));

      H::type(page.find(QStringLiteral("pw_otp_field")), QStringLiteral("12"));
      H::click(page.find(QStringLiteral("pw_right_button")));
      QTest::qWait(50);
      QVERIFY(page.app->grab().save(dir + QStringLiteral("/change_otp_incomplete") + suffix));

      // Completes the two digits already there to 129999, a full code that the backend is expected
      // to refuse.
      H::type(page.find(QStringLiteral("pw_otp_field")), QStringLiteral("9999"));
      // The overlay must be gone first, or it would cover the error look in the picture.
      QTRY_VERIFY_WITH_TIMEOUT(page.find(QStringLiteral("loading_overlay")) == nullptr, 5000);
      QTRY_VERIFY_WITH_TIMEOUT(flow(page)->hasOtpError(), 5000);
      QTest::qWait(50);
      QVERIFY(page.app->grab().save(dir + QStringLiteral("/change_otp_refused") + suffix));

      // Replaces the whole content, because the digits of the refused code may not be mixed with
      // the right ones.
      H::replaceText(page.find(QStringLiteral("pw_otp_field")), page.f.data().otp);
      QTRY_VERIFY_WITH_TIMEOUT(page.find(QStringLiteral("pw-reset")) != nullptr, 5000);
      H::type(page.find(QStringLiteral("pw_new_password")), QStringLiteral("a b"));
      // Clicks the eye of the confirmation field only, so the picture can show the two password
      // fields in different states.
      H::click(page.find(QStringLiteral("pw_confirm_eye")));
      H::click(page.find(QStringLiteral("pw_right_button")));
      QTest::qWait(100);
      QVERIFY(page.app->grab().save(dir + QStringLiteral("/change_reset") + suffix));
    }
  }
};

// Names the picture slot for the special main, which takes the place of the usual QTEST_MAIN. The
// moc include has to follow the class, as it is declared in this .cpp file.
OVRA_TEST_MAIN_WITH_PICTURES(TestChangePasswordFlow, "grabForReview")
#include "tst_change_password_flow.moc"
