/*
 * Walks the forgotten-password flow on the sign-in card: asking for a code, entering it, choosing
 * a new password and the delayed return to sign-in. toResetStep builds on toCodeStep, so a test
 * reaches its step through real requests and then checks the visible form, the note, the snacks
 * and the request counts. The countdown tick and the closing delay are static values of
 * PasswordFlow, which tests shorten before the flow needs them and cleanup restores. The password
 * rules are also checked directly, without a harness.
 */
#include <QApplication>
#include <QElapsedTimer>
#include <QEnterEvent>
#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>

#include "core/utils/loading_overlay.h"
#include "core/utils/validation.h"

#include "features/auth/screens/login_screen.h"
#include "kit/password_flow/password_flow.h"
#include "kit/widgets/app_button.h"
#include "kit/widgets/otp_code_field.h"
#include "kit/widgets/text_link_button.h"
#include "kit/widgets/wait_tooltip.h"
#include "support/auth_screen_harness.h"
#include "support/timer_sentinel.h"

using H = AuthScreenHarness;

namespace {
const QString kForgotPath = QStringLiteral("/api/v3/doctor/forgot-password");
const QString kVerifyPath = QStringLiteral("/api/v3/doctor/verify-otp");
const QString kResetPath = QStringLiteral("/api/v3/doctor/reset-password");

QString buttonText(const H& h, const char* name) {
  auto* button = h.find<AppButton>(QString::fromLatin1(name));
  if (button == nullptr || button->label() == nullptr) return QStringLiteral("<none>");
  return button->label()->text();
}

QString linkText(const H& h, const char* name) {
  auto* link = h.find<TextLinkButton>(QString::fromLatin1(name));
  return link == nullptr ? QStringLiteral("<none>") : link->text();
}

// A missing note and an empty one read the same here. Tests that expect no note ask the card's
// infoMessage() instead.
QString noteText(const H& h) {
  auto* note = h.find<QLabel>(QStringLiteral("login_info_note"));
  return note == nullptr ? QString() : note->text();
}

// Call it only while the sign-in screen is open: the result of loginScreen() is used without a
// check.
login_screen::RightSection* card(const H& h) { return h.loginScreen()->rightSection(); }

// An envelope that accepts the request and says nothing.
StandInBackend::Answer silentAcceptance() {
  // There is no message in this envelope, so the flow has to show its own wording.
  return StandInBackend::raw(200, QByteArrayLiteral("{\"statusCode\":200,\"error\":false,\"data\":null}"));
}
}  // namespace

class TestForgotPassword : public QObject {
  Q_OBJECT
 private:
  // Sign-in form -> e-mail step -> an accepted code request.
  static void toCodeStep(H& h) {
    H::click(h.find("login_forgot_password"));
    QTRY_VERIFY(h.showsOnlyForm(QStringLiteral("forgot-email")));
    H::type(h.find("forgot_email"), h.f.data().doctorEmail);
    H::click(h.find("forgot_send_otp"));
    QTRY_VERIFY_WITH_TIMEOUT(h.showsOnlyForm(QStringLiteral("forgot-otp")), 5000);
  }
  static void toResetStep(H& h) {
    toCodeStep(h);
    // A failed QTRY check returns only from the helper it stands in. Without this test the typing
    // below would go on with the code field not on screen.
    if (QTest::currentTestFailed()) return;
    // No click is needed: the sixth character sends the code by itself.
    H::type(h.find("otp_code_field"), h.f.data().otp);
    QTRY_VERIFY_WITH_TIMEOUT(h.showsOnlyForm(QStringLiteral("forgot-reset")), 5000);
  }

 private slots:
  // Runs after failed tests too, so a shortened tick or delay cannot leak into the next test.
  void cleanup() {
    PasswordFlow::kCountdownTickMs = 1000;
    PasswordFlow::kDoneDelayMs = 2000;
  }

  // "sent" says whether a request leaves the client, "form" which step shows afterwards. The two
  // differ for the empty address: it passes the client's rule, is sent, and is refused by the
  // backend, so the e-mail step stays.
  void emailStep_data() {
    QTest::addColumn<QString>("email");
    QTest::addColumn<bool>("byEnter");
    QTest::addColumn<bool>("sent");
    QTest::addColumn<QString>("form");
    QTest::newRow("empty passes the rule and is sent empty") << "" << false << true << "forgot-email";
    QTest::newRow("not an address") << "doctor.clinic" << false << false << "forgot-email";
    QTest::newRow("registered address, button") << "doctor@clinic.test" << false << true << "forgot-otp";
    QTest::newRow("registered address, Enter") << "doctor@clinic.test" << true << true << "forgot-otp";
  }
  void emailStep() {
    QFETCH(QString, email);
    QFETCH(bool, byEnter);
    QFETCH(bool, sent);
    QFETCH(QString, form);
    H h;
    H::click(h.find("login_forgot_password"));
    QTRY_VERIFY(h.showsOnlyForm(QStringLiteral("forgot-email")));
    H::type(h.find("forgot_email"), email);
    if (byEnter) {
      H::pressEnter(h.find("forgot_email"));
    } else {
      H::click(h.find("forgot_send_otp"));
    }
    if (!sent) {
      QCOMPARE(h.f.api.snacks.texts(), QStringList{"Error! Please enter a valid email address"});
      QCOMPARE(H::fieldError(h.find("forgot_email")), QStringLiteral("Please enter a valid email address"));
      // Queued timers run first, so that a request sent a moment late would still be counted
      // below.
      QVERIFY(earlierTimersFired(std::chrono::milliseconds(0)));
      QCOMPARE(h.f.api.sent().filter(kForgotPath).size(), 0);
      QCOMPARE(h.requestCount("POST", kForgotPath), 0);
      return;
    }
    QTRY_COMPARE_WITH_TIMEOUT(h.requestCount("POST", kForgotPath), 1, 5000);
    // The "?" would show that the key is missing; the empty row expects an empty string instead.
    QCOMPARE(h.f.backend().requestsTo("POST", kForgotPath)[0].json().value("email", "?"), email.toStdString());
    QTRY_VERIFY_WITH_TIMEOUT(h.showsOnlyForm(form), 5000);
    if (form == QLatin1String("forgot-email")) {
      // Refused by the backend: its message, and the step stays.
      QTRY_VERIFY(!h.f.api.snacks.texts().isEmpty());
      // A refused request must not start the wait for another code.
      QCOMPARE(card(h)->otpCooldownSeconds(), 0);
    } else {
      QCOMPARE(noteText(h), QStringLiteral("OTP sent to your email"));
    }
  }

  void codeStepCountsDownFromSixty() {
    // A short tick: the step is read each time the flow changes, so no tick
    // goes unseen however long the machine takes to look.
    PasswordFlow::kCountdownTickMs = 20;
    H h;
    auto* flow = card(h)->findChild<PasswordFlow*>();
    QVERIFY(flow != nullptr);
    QStringList waits;
    QStringList resends;
    bool resendOffAtFirst = false;
    bool noBackAtFirst = false;
    // The connection lives as long as this object. Declared after the lists and the flags, it is
    // destroyed before them, so a change reported while the harness is torn down cannot write into
    // variables that are gone.
    QObject recording;
    connect(flow, &PasswordFlow::changed, &recording, [&] {
      // The flow also reports changes on the e-mail step, where there is no wait button yet.
      if (h.find("otp_wait") == nullptr) return;
      const auto note = [](QStringList& seen, const QString& text) {
        // Several changes can fall within one tick, so repeats are dropped: 60, 60, 59 is kept as
        // 60, 59.
        if (seen.isEmpty() || seen.last() != text) seen << text;
      };
      note(waits, buttonText(h, "otp_wait"));
      note(resends, linkText(h, "otp_resend"));
      // Holds for each change until the second text is seen, so the flags describe the step while
      // it still shows 60 seconds.
      if (waits.size() == 1) {
        resendOffAtFirst = !h.find("otp_resend")->isEnabled();
        noBackAtFirst = h.find("otp_back") == nullptr;
      }
    });
    toCodeStep(h);
    QTRY_VERIFY(waits.size() >= 2 && resends.size() >= 2);
    // Just the first two are compared; how many more ticks have been seen by now depends on the
    // machine.
    QCOMPARE(waits.mid(0, 2), (QStringList{QStringLiteral("Wait 60s"), QStringLiteral("Wait 59s")}));
    QCOMPARE(resends.mid(0, 2), (QStringList{QStringLiteral("Resend OTP in 60s"), QStringLiteral("Resend OTP in 59s")}));
    QVERIFY(resendOffAtFirst);
    QVERIFY(noBackAtFirst);
  }

  void waitButtonExplainsItself() {
    H h;
    toCodeStep(h);
    // The click and the hover go to the area around the wait button, which is what shows the
    // tooltip.
    QWidget* area = h.find("otp_wait_area");
    QCOMPARE(area->cursor().shape(), Qt::ForbiddenCursor);
    H::click(area);
    auto* tip = h.find<WaitTooltip>("otp_wait_tooltip");
    QVERIFY(tip != nullptr);
    QCOMPARE(tip->message(), QStringLiteral("Please wait %1 seconds before requesting another OTP And Closing this window.")
                                 .arg(card(h)->otpCooldownSeconds()));
    // It lives in the window, so the card does not clip it.
    QCOMPARE(tip->parentWidget(), static_cast<QWidget*>(h.app.get()));
    // The tooltip from the click has to go first, or the last check would pass without the hover
    // doing anything. The same pointer is used afterwards, so this relies on dismissal not
    // deleting the tooltip.
    tip->dismiss();
    const QPointF inside(area->width() / 2.0, area->height() / 2.0);
    // The event is built by hand, with the same point in area, window and screen coordinates, so
    // the real pointer need not move.
    QEnterEvent enter(inside, area->mapTo(h.app.get(), inside), area->mapToGlobal(inside));
    QApplication::sendEvent(area, &enter);
    QVERIFY(tip->isVisible());
  }

  void countdownsRunDownAndResendRestartsOnlyItsOwn() {
    // Sixty ticks of 5 ms take about 300 ms, well inside the three seconds allowed below.
    PasswordFlow::kCountdownTickMs = 5;
    H h;
    toCodeStep(h);
    QTRY_COMPARE_WITH_TIMEOUT(buttonText(h, "otp_back"), QStringLiteral("Back"), 3000);
    QTRY_COMPARE(linkText(h, "otp_resend"), QStringLiteral("Resend OTP"));
    QVERIFY(h.find("otp_resend")->isEnabled());
    QVERIFY(h.find("otp_wait") == nullptr);
    // A tick later, still nothing to wait for.
    QVERIFY(earlierTimersFired(std::chrono::milliseconds(PasswordFlow::kCountdownTickMs)));
    QCOMPARE(card(h)->otpCooldownSeconds(), 0);
    QCOMPARE(card(h)->resendCooldownSeconds(), 0);

    // Slowed down again before the resend: at 5 ms the "60s" text would be gone almost before the
    // test could look.
    PasswordFlow::kCountdownTickMs = 1000;
    // Two characters are too few to be verified, but enough to show that a resend empties the
    // field.
    H::type(h.find("otp_code_field"), QStringLiteral("12"));
    H::click(h.find("otp_resend"));
    QTRY_COMPARE_WITH_TIMEOUT(linkText(h, "otp_resend"), QStringLiteral("Resend OTP in 60s"), 5000);
    // One request from toCodeStep and one from the resend.
    QCOMPARE(h.requestCount("POST", kForgotPath), 2);
    // "Back" stays available; a resend must not bring the wait button back.
    QCOMPARE(buttonText(h, "otp_back"), QStringLiteral("Back"));
    QVERIFY(h.f.api.snacks.texts().contains(QStringLiteral("Success! OTP sent successfully")));
    QCOMPARE(qobject_cast<OtpCodeField*>(h.find("otp_code_field"))->text(), QString());
    QCOMPARE(noteText(h), QStringLiteral("OTP sent to your email"));

    // The countdowns do not limit the code.
    H::type(h.find("otp_code_field"), h.f.data().otp);
    QTRY_VERIFY_WITH_TIMEOUT(h.showsOnlyForm(QStringLiteral("forgot-reset")), 5000);
  }

  void backFromTheCodeStepKeepsTheAddress() {
    PasswordFlow::kCountdownTickMs = 5;
    H h;
    toCodeStep(h);
    QTRY_VERIFY_WITH_TIMEOUT(h.find("otp_back") != nullptr, 3000);
    // Clicked as soon as it exists: the button replaces the wait button once the countdown has
    // ended.
    H::click(h.find("otp_back"));
    QTRY_VERIFY(h.showsOnlyForm(QStringLiteral("forgot-email")));
    QCOMPARE(H::textOf(h.find("forgot_email")), h.f.data().doctorEmail);
    QCOMPARE(card(h)->infoMessage(), QString());
  }

  void sixthCharacterVerifiesExactlyOnce() {
    H h;
    // A widget has the keyboard focus only while its window is active, so the focus checks below
    // depend on this.
    h.app->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(h.app.get()));
    toCodeStep(h);
    auto* entry = qobject_cast<OtpCodeField*>(h.find("otp_code_field"));
    // It waits for a click before it takes the keyboard.
    QVERIFY(!entry->editor()->hasFocus());
    // Typing takes the focus, but five characters neither enable the button nor send anything.
    H::type(entry, QStringLiteral("12345"));
    QVERIFY(entry->editor()->hasFocus());
    QVERIFY(!h.find("otp_verify")->isEnabled());
    QVERIFY(earlierTimersFired(std::chrono::milliseconds(0)));
    QCOMPARE(h.f.api.sent().filter(kVerifyPath).size(), 0);
    QCOMPARE(h.requestCount("POST", kVerifyPath), 0);

    // Makes "123456". The field gives up the keyboard at once, before the answer is in.
    H::type(entry, QStringLiteral("6"));
    QVERIFY(!entry->editor()->hasFocus());
    QTRY_VERIFY_WITH_TIMEOUT(h.showsOnlyForm(QStringLiteral("forgot-reset")), 5000);
    QTRY_VERIFY(h.f.api.settled());
    // Checked once everything has settled, so a second request following the first would be seen.
    QCOMPARE(h.f.api.sent().filter(kVerifyPath).size(), 1);
    QCOMPARE(h.requestCount("POST", kVerifyPath), 1);
    const auto verify = h.f.backend().requestsTo("POST", kVerifyPath)[0].json();
    QCOMPARE(verify.value("otp", "?"), std::string("123456"));
    QCOMPARE(verify.value("email", "?"), h.f.data().doctorEmail.toStdString());
    QCOMPARE(noteText(h), QStringLiteral("OTP verified"));
    // Accepting the code ends both countdowns, though at one second a tick they would have had
    // most of a minute left.
    QCOMPARE(card(h)->otpCooldownSeconds(), 0);
    QCOMPARE(card(h)->resendCooldownSeconds(), 0);
  }

  void refusedCodeMarksTheCellsUntilChanged() {
    H h;
    toCodeStep(h);
    auto* entry = qobject_cast<OtpCodeField*>(h.find("otp_code_field"));
    // Six characters, so it is sent, but not the code the backend expects.
    H::type(entry, QStringLiteral("654321"));
    QTRY_VERIFY_WITH_TIMEOUT(entry->hasError(), 5000);
    QCOMPARE(h.find<QLabel>("otp_error")->text(), QStringLiteral("Invalid OTP. Please try again."));
    QVERIFY(h.showsOnlyForm(QStringLiteral("forgot-otp")));
    QVERIFY(!h.f.api.snacks.texts().isEmpty());

    // Still six characters: "Verify OTP" asks again.
    QVERIFY(h.find("otp_verify")->isEnabled());
    H::click(h.find("otp_verify"));
    QTRY_COMPARE_WITH_TIMEOUT(h.requestCount("POST", kVerifyPath), 2, 5000);
    // The mark stays from the first refusal; the keyboard is the doctor's again once the check ended.
    QTRY_VERIFY_WITH_TIMEOUT(h.find("loading_overlay") == nullptr, 5000);
    QVERIFY(entry->hasError());

    // Leaves five characters. That clears the mark and its message, turns the button off, and must
    // not send a third request.
    QTest::keyClick(entry->editor(), Qt::Key_Backspace);
    QVERIFY(!entry->hasError());
    QVERIFY(h.find("otp_error") == nullptr);
    QVERIFY(!h.find("otp_verify")->isEnabled());
    QVERIFY(earlierTimersFired(std::chrono::milliseconds(0)));
    QTRY_VERIFY(h.f.api.settled());
    QCOMPARE(h.f.api.sent().filter(kVerifyPath).size(), 2);
    QCOMPARE(h.requestCount("POST", kVerifyPath), 2);
  }

  // The message lists the rules that are not met, in a fixed order. "abc" misses four of them and
  // has no space, so the space rule is not named; later failing rows break one rule each.
  // "Abcde1!" has seven characters and meets the rest.
  void newPasswordRule_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("message");
    QTest::newRow("empty") << "" << "Password is required";
    QTest::newRow("three lower-case letters")
        << "abc" << "Password must have: at least 8 characters, one capital letter, one digit, one special character";
    QTest::newRow("a space") << "Abcd efg1!" << "Password must have: no spaces";
    QTest::newRow("no capital") << "abcdefg1!" << "Password must have: one capital letter";
    QTest::newRow("no digit") << "Abcdefgh!" << "Password must have: one digit";
    QTest::newRow("hyphen is not special") << "Abcdefg1-" << "Password must have: one special character";
    QTest::newRow("accented capital is not A to Z") << "\u00C9bcdefg1!" << "Password must have: one capital letter";
    QTest::newRow("seven characters") << "Abcde1!" << "Password must have: at least 8 characters";
    QTest::newRow("all met") << "Abcdefg1!" << "";
    QTest::newRow("vertical bar counts") << "Abcdefg1|" << "";
    QTest::newRow("double quote counts") << "Abcdefg1\"" << "";
    QTest::newRow("curly bracket counts") << "Abcdefg1}" << "";
  }
  void newPasswordRule() {
    QFETCH(QString, text);
    QFETCH(QString, message);
    // The validator returns no value for an accepted password, which becomes the empty text in the
    // table.
    QCOMPARE(Validation::validateNewPassword(text).value_or(QString()), message);
  }

  void confirmationRule_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("message");
    // An empty confirmation gets its own message instead of being called a mismatch.
    QTest::newRow("empty") << "" << "Please confirm your password";
    QTest::newRow("differs") << "Abcdefg1?" << "Passwords do not match";
    QTest::newRow("differs only in case") << "abcdefg1!" << "Passwords do not match";
    QTest::newRow("same") << "Abcdefg1!" << "";
  }
  void confirmationRule() {
    QFETCH(QString, text);
    QFETCH(QString, message);
    QCOMPARE(Validation::validateConfirmPassword(text, QStringLiteral("Abcdefg1!")).value_or(QString()),
             message);
  }

  void mismatchedConfirmationIsNotSent() {
    H h;
    toResetStep(h);
    H::type(h.find("reset_new_password"), QStringLiteral("Abcdefg1!"));
    // Differs from the new password in the last character only, and the new password itself is
    // valid, so the error belongs to the confirmation field alone.
    H::type(h.find("reset_confirm_password"), QStringLiteral("Abcdefg1?"));
    H::click(h.find("reset_submit"));
    // Looks for the snack among others, as the steps on the way here may have shown some too.
    QVERIFY(h.f.api.snacks.texts().contains(QStringLiteral("Error! Please fill all fields correctly")));
    QCOMPARE(H::fieldError(h.find("reset_confirm_password")), QStringLiteral("Passwords do not match"));
    QCOMPARE(H::fieldError(h.find("reset_new_password")), QString());
    QVERIFY(earlierTimersFired(std::chrono::milliseconds(0)));
    QCOMPARE(h.f.api.sent().filter(kResetPath).size(), 0);
    QCOMPARE(h.requestCount("POST", kResetPath), 0);
  }

  // Enter held in a step's last field sends its request once, however the
  // display reports the repeats and while refusals come back between them
  // (13 resets in three seconds). A deliberate press after the hold is one
  // more request, the last.
  void aHeldEnterSendsOnce_data() {
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("path");
    QTest::newRow("e-mail step") << "forgot_email" << kForgotPath;
    QTest::newRow("new-password step") << "reset_confirm_password" << kResetPath;
  }
  void aHeldEnterSendsOnce() {
    QFETCH(QString, field);
    QFETCH(QString, path);
    H h;
    // The path also decides how to get to the step. The refusal is scripted after that, so it
    // cannot disturb the way there.
    if (path == kResetPath) {
      toResetStep(h);
      H::type(h.find("reset_new_password"), QStringLiteral("Abcdefg1!"));
      H::type(h.find("reset_confirm_password"), QStringLiteral("Abcdefg1!"));
    } else {
      H::click(h.find("login_forgot_password"));
      QTRY_VERIFY(h.showsOnlyForm(QStringLiteral("forgot-email")));
      H::type(h.find("forgot_email"), h.f.data().doctorEmail);
    }
    // A refusal keeps the step on screen, so each repeat of the held key would have the chance to
    // send again.
    h.f.backend().script("POST", path, StandInBackend::failure(400, "Not this time"));
    // Snacks are counted from here, whatever earlier steps showed. With 2 before, the hold must
    // bring it to 3 and the deliberate press to 4.
    const int before = h.f.api.snacks.texts().size();
    QVERIFY(H::holdEnter(h.find(field)));
    QTRY_VERIFY_WITH_TIMEOUT(h.f.api.snacks.texts().size() > before, 5000);
    // Leaves 50 ms for a late repeat to send something before the count is taken.
    QVERIFY(earlierTimersFired(std::chrono::milliseconds(50)));
    QCOMPARE(h.requestCount("POST", path), 1);
    QCOMPARE(h.f.api.snacks.texts().size(), before + 1);
    QVERIFY(H::tapEnter(h.find(field)));
    QTRY_COMPARE_WITH_TIMEOUT(h.f.api.snacks.texts().size(), before + 2, 5000);
    QCOMPARE(h.requestCount("POST", path), 2);
  }

  // While a step's request waits for its answer, Enter and the step's button
  // send nothing more, with or without the loading layer over the card; once
  // the answer is in, the next press sends again.
  void aStepSendsOnceWhileItsRequestRuns_data() {
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("path");
    QTest::newRow("e-mail step") << "forgot_email" << "forgot_send_otp" << kForgotPath;
    QTest::newRow("new-password step") << "reset_confirm_password" << "reset_submit" << kResetPath;
  }
  void aStepSendsOnceWhileItsRequestRuns() {
    QFETCH(QString, field);
    QFETCH(QString, button);
    QFETCH(QString, path);
    H h;
    if (path == kResetPath) {
      toResetStep(h);
      H::type(h.find("reset_new_password"), QStringLiteral("Abcdefg1!"));
      H::type(h.find("reset_confirm_password"), QStringLiteral("Abcdefg1!"));
    } else {
      H::click(h.find("login_forgot_password"));
      QTRY_VERIFY(h.showsOnlyForm(QStringLiteral("forgot-email")));
      H::type(h.find("forgot_email"), h.f.data().doctorEmail);
    }
    // The layer set aside: the flow's own rule holds wherever it sits.
    LoadingOverlay::setPresenter(&h.f.api.overlay);
    // The first answer waits for the test; any later one would come at once.
    h.f.backend().script("POST", path, StandInBackend::failure(400, "Not now either"));
    StandInBackend::Answer held = StandInBackend::failure(400, "Not now");
    held.held = true;
    h.f.backend().script("POST", path, held, 1);
    const int before = h.f.api.snacks.texts().size();
    QVERIFY(H::tapEnter(h.find(field)));
    // The presses below test the rule only if the first request is already waiting at the backend.
    QTRY_COMPARE_WITH_TIMEOUT(h.f.backend().heldCount(), 1, 5000);
    H::click(h.find(button));
    QVERIFY(H::tapEnter(h.find(field)));
    // Exactly one answer was being held, so neither the click nor the second Enter got a request
    // through.
    QCOMPARE(h.f.backend().release("POST", path), 1);
    QTRY_VERIFY_WITH_TIMEOUT(h.f.api.snacks.texts().size() > before, 5000);
    // The step sends again only after its request has ended, so the next press waits for that.
    QTRY_VERIFY_WITH_TIMEOUT(h.f.api.settled(), 5000);
    QCOMPARE(h.requestCount("POST", path), 1);
    QVERIFY(H::tapEnter(h.find(field)));
    QTRY_COMPARE_WITH_TIMEOUT(h.requestCount("POST", path), 2, 5000);
  }

  void acceptedResetReturnsToSignInAfterItsDelay() {
    PasswordFlow::kDoneDelayMs = 300;
    H h;
    toResetStep(h);
    H::type(h.find("reset_new_password"), QStringLiteral("Abcdefg1!"));
    // The confirmation is still empty at this point. The request read below is the first one to
    // that path, and its confirmPassword is filled, so this Enter sent nothing.
    H::pressEnter(h.find("reset_new_password"));
    H::type(h.find("reset_confirm_password"), QStringLiteral("Abcdefg1!"));
    // Created after the earlier steps, so it counts just the return to sign-in.
    QSignalSpy stateChanges(card(h), &login_screen::RightSection::loginStateChanged);
    // The delay runs from the answer, which comes after the request.
    QElapsedTimer sinceAsked;
    // Started before the press, so the time measured includes the request and can only be longer
    // than the delay. The check below accepts 300 * 19 / 20 = 285 ms or more.
    sinceAsked.start();
    H::pressEnter(h.find("reset_confirm_password"));
    QTRY_VERIFY_WITH_TIMEOUT(h.f.api.snacks.texts().contains(QStringLiteral("Success! Password reset successful")), 5000);
    QCOMPARE(noteText(h), QStringLiteral("Password reset successful"));
    const auto body = h.f.backend().requestsTo("POST", kResetPath)[0].json();
    QCOMPARE(body.value("email", "?"), h.f.data().doctorEmail.toStdString());
    QCOMPARE(body.value("otp", "?"), h.f.data().otp.toStdString());
    QCOMPARE(body.value("confirmPassword", "?"), std::string("Abcdefg1!"));

    // The success note is already up, but the state must not change until the delay has passed.
    QVERIFY(stateChanges.isEmpty());
    QTRY_COMPARE_WITH_TIMEOUT(stateChanges.size(), 1, 5000);
    // A timer may fire a little early, never much.
    QVERIFY2(sinceAsked.elapsed() >= PasswordFlow::kDoneDelayMs * 19 / 20, qPrintable(QString::number(sinceAsked.elapsed())));
    QCOMPARE(card(h)->loginState(), LoginState::login);
    QTRY_VERIFY(h.showsOnlyForm(QStringLiteral("login")));
    QCOMPARE(H::textOf(h.find("login_email")), h.f.data().doctorEmail);

    // The code and both new passwords were emptied.
    H::click(h.find("login_forgot_password"));
    QTRY_VERIFY(h.showsOnlyForm(QStringLiteral("forgot-email")));
    // Nothing is typed first: the address is still in the field, and the request is accepted with
    // it.
    H::click(h.find("forgot_send_otp"));
    QTRY_VERIFY_WITH_TIMEOUT(h.showsOnlyForm(QStringLiteral("forgot-otp")), 5000);
    QCOMPARE(qobject_cast<OtpCodeField*>(h.find("otp_code_field"))->text(), QString());
    H::type(h.find("otp_code_field"), h.f.data().otp);
    QTRY_VERIFY_WITH_TIMEOUT(h.showsOnlyForm(QStringLiteral("forgot-reset")), 5000);
    QCOMPARE(H::textOf(h.find("reset_new_password")), QString());
    QCOMPARE(H::textOf(h.find("reset_confirm_password")), QString());
  }

  void backFromTheResetStepKeepsTheCode() {
    H h;
    toResetStep(h);
    H::click(h.find("reset_back"));
    QTRY_VERIFY(h.showsOnlyForm(QStringLiteral("forgot-otp")));
    // Coming back leaves a full code in the field. That must not verify it again, so the request
    // count below stays at 1.
    QCOMPARE(qobject_cast<OtpCodeField*>(h.find("otp_code_field"))->text(), h.f.data().otp);
    // Verification ended the countdowns, so neither the button nor the link shows a wait.
    QCOMPARE(buttonText(h, "otp_back"), QStringLiteral("Back"));
    QCOMPARE(linkText(h, "otp_resend"), QStringLiteral("Resend OTP"));
    QVERIFY(h.find("otp_verify")->isEnabled());
    QCOMPARE(card(h)->infoMessage(), QString());
    QVERIFY(earlierTimersFired(std::chrono::milliseconds(0)));
    QTRY_VERIFY(h.f.api.settled());
    QCOMPARE(h.f.api.sent().filter(kVerifyPath).size(), 1);
    QCOMPARE(h.requestCount("POST", kVerifyPath), 1);
  }

  void notesFallBackWhenTheBackendSaysNothing() {
    H h;
    h.f.backend().script("POST", kForgotPath, silentAcceptance());
    h.f.backend().script("POST", kVerifyPath, silentAcceptance());
    h.f.backend().script("POST", kResetPath, silentAcceptance());
    toCodeStep(h);
    QCOMPARE(noteText(h), QStringLiteral("If your email is registered, you will receive an OTP shortly."));
    // Not the usual code; the scripted answer accepts whatever is sent.
    H::type(h.find("otp_code_field"), QStringLiteral("000000"));
    QTRY_VERIFY_WITH_TIMEOUT(h.showsOnlyForm(QStringLiteral("forgot-reset")), 5000);
    QCOMPARE(noteText(h), QStringLiteral("OTP verified successfully. You can now reset your password."));
    H::type(h.find("reset_new_password"), QStringLiteral("Abcdefg1!"));
    H::type(h.find("reset_confirm_password"), QStringLiteral("Abcdefg1!"));
    H::click(h.find("reset_submit"));
    // The same wording appears in the note and, after "Success! ", in the snack.
    const QString done = QStringLiteral("Password reset successfully. You can now login with your new password.");
    QTRY_COMPARE_WITH_TIMEOUT(noteText(h), done, 5000);
    QVERIFY(h.f.api.snacks.texts().contains(QStringLiteral("Success! ") + done));
  }

  // Regression: a late answer or the delayed return to sign-in must leave a
  // closed screen alone.
  void closedScreenIsLeftAlone() {
    PasswordFlow::kDoneDelayMs = 150;
    {
      // This harness lives in its own block, so its window and backend are gone before the second
      // case starts.
      H h;
      toResetStep(h);
      H::type(h.find("reset_new_password"), QStringLiteral("Abcdefg1!"));
      H::type(h.find("reset_confirm_password"), QStringLiteral("Abcdefg1!"));
      H::click(h.find("reset_submit"));
      QTRY_VERIFY_WITH_TIMEOUT(!h.f.api.snacks.texts().filter(QStringLiteral("Success!")).isEmpty(), 5000);
      // Removes the sign-in screen while the delayed return is still pending.
      h.navigator().pushAndRemoveAll(new QLabel(QStringLiteral("elsewhere")));
      // Past the delayed return.
      QVERIFY(earlierTimersFired(std::chrono::milliseconds(PasswordFlow::kDoneDelayMs)));
      // Just the label is left; a late return would have shown up as another screen.
      QCOMPARE(h.navigator().depth(), 1);
    }
    H h;
    toCodeStep(h);
    StandInBackend::Answer slow = StandInBackend::ok(nullptr, QStringLiteral("OTP verified"));
    slow.held = true;
    h.f.backend().script("POST", kVerifyPath, slow, 1);
    H::type(h.find("otp_code_field"), h.f.data().otp);
    // The code must be on its way before the screen is replaced, or the answer would not be late.
    QTRY_COMPARE(h.f.backend().heldCount(), 1);
    h.navigator().pushAndRemoveAll(new QLabel(QStringLiteral("elsewhere")));
    QCOMPARE(h.f.backend().release("POST", kVerifyPath), 1);
    // The answer has to be handled by the client first; until then an unchanged depth says nothing
    // about what a late answer does.
    QTRY_VERIFY(h.f.api.hasHandled(kVerifyPath));
    QVERIFY(earlierTimersFired(std::chrono::milliseconds(PasswordFlow::kDoneDelayMs)));
    QCOMPARE(h.navigator().depth(), 1);
  }
};

QTEST_MAIN(TestForgotPassword)
#include "tst_forgot_password.moc"
