/*
 * Drives the password reset state object through its steps, e-mail, code, new password and hidden,
 * with no widgets attached. The backend handed to the flow forwards to the doctor controller, and
 * ApiFixture answers the requests, counts them and records the snack messages. Each test creates
 * the fixture before the flow, so the flow is destroyed first. Answers arrive asynchronously, so a
 * step change is always awaited with a QTRY macro before the next input is given. The tick and
 * delay times are static and are put back after every test.
 */
#include <QSignalSpy>
#include <QTest>

#include "core/utils/text_controller.h"
#include "kit/password_flow/password_flow.h"
#include "state/controllers.h"
#include "state/doctor_controller.h"
#include "support/api_fixture.h"
#include "support/timer_sentinel.h"

using Step = PasswordFlow::Step;

namespace {
// Used to count requests only; the flow itself never sees the paths, it reaches the server through
// the backend's functions.
const QString kForgotPath = QStringLiteral("/api/v3/doctor/forgot-password");
const QString kResetPath = QStringLiteral("/api/v3/doctor/reset-password");

// Looks the controller up at each call instead of capturing it, so the functions hold no pointer
// to a controller of an earlier fixture. The strings arrive by value and are moved on.
PasswordFlow::Backend doctorBackend() {
  return {.requestCode = [](QString email) { return doctorController().forgotPassword(std::move(email)); },
          .verifyCode = [](QString email,
                           QString code) { return doctorController().verifyOtp(std::move(email), std::move(code)); },
          .resetPassword = [](QString email, QString code, QString password, QString confirmation) {
            return doctorController().resetPassword(std::move(email), std::move(code), std::move(password),
                                                    std::move(confirmation));
          }};
}

// Counts POST requests to one path since the fixture was made, so tests compare a count before
// with a count after.
int requests(ApiFixture& api, const QString& path) {
  return static_cast<int>(api.backend().requestsTo("POST", path).size());
}
}  // namespace

// The state both password screens share, without their widgets: what the two
// uses set differently and what every use relies on.
class TestPasswordFlow : public QObject {
  Q_OBJECT

 private:
  // The e-mail step, then an accepted code request.
  static void toCodeStep(PasswordFlow& flow, ApiFixture& api) {
    // With no widgets there are no fields to ask, and without a check that agrees the flow would
    // refuse to submit the e-mail.
    flow.setFormCheck([] { return true; });
    flow.emailController()->setText(api.data.doctorEmail);
    flow.start();
    flow.submitEmail();
    QTRY_COMPARE_WITH_TIMEOUT(flow.step(), Step::otp, 5000);
  }

 private slots:
  // Qt Test runs this after each test and each data row, also after a failed one, so shortened
  // times never reach the next test.
  void cleanup() {
    PasswordFlow::kCountdownTickMs = 1000;
    PasswordFlow::kDoneDelayMs = 2000;
  }

  // A step's fields that fail (or no step on show to ask) send nothing.
  void submitsWaitForTheFields_data() {
    QTest::addColumn<bool>("stepShown");
    QTest::addColumn<bool>("atReset");
    QTest::addColumn<QString>("snack");
    QTest::newRow("e-mail, no step on show") << false << false << "Error! Please enter a valid email address";
    QTest::newRow("e-mail refused by its field") << true << false << "Error! Please enter a valid email address";
    QTest::newRow("passwords refused by their fields") << true << true << "Error! Please fill all fields correctly";
  }
  void submitsWaitForTheFields() {
    QFETCH(bool, stepShown);
    QFETCH(bool, atReset);
    QFETCH(QString, snack);
    ApiFixture api;
    PasswordFlow flow(doctorBackend(), {});
    if (atReset) {
      // The reset step is reached through an accepted code, the way a user gets there, and not by
      // setting the step directly.
      toCodeStep(flow, api);
      flow.otpController()->setText(api.data.otp);
      flow.submitCode();
      QTRY_COMPARE_WITH_TIMEOUT(flow.step(), Step::reset, 5000);
    } else {
      flow.emailController()->setText(api.data.doctorEmail);
      flow.start();
    }
    // Counted only now because toCodeStep() has itself sent a forgot-password request. Both paths
    // are added up, so a request to the wrong one would show as well.
    const int before = requests(api, kForgotPath) + requests(api, kResetPath);
    api.snacks.shown.clear();
    // A check that returns false stands for fields that refuse their input; an empty function
    // stands for no step on show. Both must stop the submit, even though the e-mail in the
    // controller is a valid one.
    if (stepShown) flow.setFormCheck([] { return false; });
    else flow.setFormCheck({});
    if (atReset) flow.submitPassword();
    else flow.submitEmail();
    QCOMPARE(api.snacks.texts(), QStringList{snack});
    // Gives a request that was only queued the time to go out before the counts are compared;
    // otherwise the test could pass too early.
    QVERIFY(earlierTimersFired(std::chrono::milliseconds(0)));
    QTRY_VERIFY(api.settled());
    QCOMPARE(requests(api, kForgotPath) + requests(api, kResetPath), before);
    QCOMPARE(flow.step(), atReset ? Step::reset : Step::email);
  }

  // The sign-in card's note tells of the reset; the settings page's keeps the verification.
  void acceptedResetEndsTheFlow_data() {
    QTest::addColumn<bool>("noteShowsResetAnswer");
    QTest::addColumn<QString>("note");
    QTest::newRow("note shows the answer") << true << "Password reset successful";
    QTest::newRow("note keeps the verification") << false << "OTP verified";
  }
  void acceptedResetEndsTheFlow() {
    QFETCH(bool, noteShowsResetAnswer);
    QFETCH(QString, note);
    // Short enough for the end of the flow to arrive within the wait below, long enough to check
    // the note and the step before the flow hides.
    PasswordFlow::kDoneDelayMs = 200;
    ApiFixture api;
    PasswordFlow flow(doctorBackend(), {.noteShowsResetAnswer = noteShowsResetAnswer});
    toCodeStep(flow, api);
    flow.otpController()->setText(api.data.otp);
    flow.submitCode();
    QTRY_COMPARE_WITH_TIMEOUT(flow.step(), Step::reset, 5000);
    QCOMPARE(flow.message(), QStringLiteral("OTP verified"));
    flow.newPasswordController()->setText(QStringLiteral("Fresh!Start42"));
    flow.confirmPasswordController()->setText(QStringLiteral("Fresh!Start42"));
    flow.submitPassword();
    // The snack carries the prefix "Success! " while the note holds the bare text, so the two are
    // compared with different strings.
    QTRY_VERIFY_WITH_TIMEOUT(api.snacks.texts().contains(QStringLiteral("Success! Password reset successful")), 5000);
    QCOMPARE(flow.message(), note);
    QCOMPARE(flow.step(), Step::reset);

    QTRY_COMPARE_WITH_TIMEOUT(flow.step(), Step::hidden, 2000);
    QCOMPARE(flow.message(), QString());
    QCOMPARE(flow.otpController()->text(), QString());
    QCOMPARE(flow.newPasswordController()->text(), QString());
    QCOMPARE(flow.confirmPasswordController()->text(), QString());
    // Codes and passwords are wiped when the flow ends; the e-mail is the one entry that stays.
    QCOMPARE(flow.emailController()->text(), api.data.doctorEmail);
  }

  // The refusal of a wrong code goes once the right one opens the next step;
  // a code accepted at once takes down no message of anything else.
  void refusalOfAnEarlierCodeGoesWithTheCodeStep_data() {
    QTest::addColumn<bool>("wrongFirst");
    QTest::newRow("wrong code, then the right one") << true;
    QTest::newRow("right code at once") << false;
  }
  void refusalOfAnEarlierCodeGoesWithTheCodeStep() {
    QFETCH(bool, wrongFirst);
    ApiFixture api;
    PasswordFlow flow(doctorBackend(), {});
    toCodeStep(flow, api);
    if (wrongFirst) {
      flow.otpController()->setText(QStringLiteral("000000"));
      flow.submitCode();
      QTRY_VERIFY_WITH_TIMEOUT(flow.hasOtpError(), 5000);
      QVERIFY(!api.snacks.shown.isEmpty());
      // The refusal is still on show at this point. Only the accepted code may take it down, which
      // brings the count to 1 at the end.
      QCOMPARE(api.snacks.hides, 0);
    }
    flow.otpController()->setText(api.data.otp);
    flow.submitCode();
    QTRY_COMPARE_WITH_TIMEOUT(flow.step(), Step::reset, 5000);
    QCOMPARE(api.snacks.hides, wrongFirst ? 1 : 0);
  }

  // Leaving the flow while both countdowns run stops them: no tick changes
  // anything afterwards, and the next code request starts them at 60 again.
  void finishStopsBothCountdowns() {
    // At 20 ms a countdown that was still running would tick about twice within the 40 ms waited
    // below.
    PasswordFlow::kCountdownTickMs = 20;
    ApiFixture api;
    PasswordFlow flow(doctorBackend(), {});
    toCodeStep(flow, api);
    QVERIFY(flow.otpCooldown() > 0);
    QVERIFY(flow.resendCooldown() > 0);
    flow.finish();
    QCOMPARE(flow.otpCooldown(), 0);
    QCOMPARE(flow.resendCooldown(), 0);
    // Created after finish(), so that a change signalled by finish() itself is not counted as a
    // late tick.
    QSignalSpy changes(&flow, &PasswordFlow::changed);
    // Past the next ticks.
    QVERIFY(earlierTimersFired(std::chrono::milliseconds(2 * PasswordFlow::kCountdownTickMs)));
    QCOMPARE(changes.size(), 0);
    QCOMPARE(flow.otpCooldown(), 0);

    // Back to a full second before the countdowns start again. At 20 ms they could already have
    // dropped below their starting value by the time they are compared.
    PasswordFlow::kCountdownTickMs = 1000;
    toCodeStep(flow, api);
    QCOMPARE(flow.otpCooldown(), PasswordFlow::kCountdownSeconds);
    QCOMPARE(flow.resendCooldown(), PasswordFlow::kCountdownSeconds);
  }
};

QTEST_MAIN(TestPasswordFlow)
#include "tst_password_flow.moc"
