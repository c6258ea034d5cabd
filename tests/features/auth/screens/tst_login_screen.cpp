#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTest>

#include "core/utils/link_opener.h"
#include "core/utils/loading_overlay.h"
#include "features/auth/auth_navigation.h"
#include "features/auth/screens/contact_support_screen.h"
#include "features/auth/screens/login_screen.h"
#include "state/controllers.h"
#include "state/global_controller.h"
#include "support/auth_screen_harness.h"
#include "support/info_page_routes.h"
#include "support/layout_checks.h"
#include "support/stand_in_backend.h"
#include "support/timer_sentinel.h"
#include "support/pictures_main.h"

using H = AuthScreenHarness;

namespace {
// One constant serves the scripted answers, the filter on sent requests and the backend's counts,
// so they cannot drift apart and make a "nothing was sent" check pass for the wrong path.
const QString kLoginPath = QStringLiteral("/api/v3/doctor/login");
}  // namespace

// Qt Test calls the private slots in the order they are declared. A slot ending in _data fills the
// table for the slot of the same name, which then runs once per row, with init() and cleanup()
// around every row.
class TestLoginScreen : public QObject {
  Q_OBJECT
 private:
  // Counts calls of the fetcher that init() installs. A sign-in that opens the dashboard must
  // raise it to exactly 1; a refused or abandoned one must leave it at 0.
  int _patientFetches = 0;

 private slots:
  // Puts a counter in place of the patient-list fetch. The lambda captures this, so it must not
  // outlive the test object; cleanup() takes it out after every run.
  void init() {
    _patientFetches = 0;
    AuthNavigation::setPatientListFetcher([this] { ++_patientFetches; });
  }
  // Runs even when a test stops early at a failed check. That matters for the URL opener: the link
  // tests give it a lambda holding a reference to a local list, which is gone once the slot
  // returns.
  void cleanup() {
    AuthNavigation::setPatientListFetcher({});
    setUrlOpener({});
  }

  // The last two columns are expectations: sent says whether a request may leave the console,
  // signedIn whether the backend accepts it. signedIn has no effect when sent is false, because
  // the test returns before reading it.
  void signInOutcomes_data() {
    QTest::addColumn<QString>("email");
    QTest::addColumn<QString>("password");
    QTest::addColumn<bool>("byEnter");
    QTest::addColumn<bool>("sent");
    QTest::addColumn<bool>("signedIn");
    QTest::newRow("address without at sign: refused here") << "doctor.clinic.test" << "Correct-Horse-1" << false
                                                            << false << false;
    // Two empty fields are not stopped by the form's own rule, unlike an address without an at
    // sign. The request goes out and the refusal must come from the backend, so sent is true and
    // signedIn false.
    QTest::newRow("both empty: passes the rules, the backend refuses") << "" << "" << false << true << false;
    QTest::newRow("wrong password") << "doctor@clinic.test" << "Wrong-Horse-9" << false << true << false;
    QTest::newRow("right, Login button") << "doctor@clinic.test" << "Correct-Horse-1" << false << true << true;
    QTest::newRow("right, Enter in the password") << "doctor@clinic.test" << "Correct-Horse-1" << true << true
                                                  << true;
  }
  // A row ends in one of three ways: refused by the form with no request, refused by the backend
  // with the form left as it was, or accepted with the dashboard on top. The first two record the
  // same analytics event, so the message text and the request counts tell them apart.
  void signInOutcomes() {
    QFETCH(QString, email);
    QFETCH(QString, password);
    QFETCH(bool, byEnter);
    QFETCH(bool, sent);
    QFETCH(bool, signedIn);
    H h;
    // Taken by reference on purpose: the list grows while the test runs, and a copy made here
    // would stay as it was before the press.
    auto& events = h.f.analytics.recorder.events;
    H::type(h.find("login_email"), email);
    H::type(h.find("login_password"), password);
    if (byEnter) {
      H::pressEnter(h.find("login_password"));
    } else {
      H::click(h.find("login_submit"));
    }

    // "doctor.clinic.test" ends here. The general message, the line under the field and the
    // failure event are expected as soon as the click returns, since no answer has to be waited
    // for.
    if (!sent) {
      QCOMPARE(h.f.api.snacks.texts(), QStringList{"Error! Please fill detail correctly"});
      QCOMPARE(H::fieldError(h.find("login_email")), QStringLiteral("Please enter a valid email address"));
      QCOMPARE(events.filter(QStringLiteral("doctor_login_")), QStringList{"doctor_login_failed"});
      // Gives a request started from a zero timer the chance to go out. Counting straight after
      // the click could find 0 just because the work had not run yet.
      QVERIFY(earlierTimersFired(std::chrono::milliseconds(0)));
      QCOMPARE(h.f.api.sent().filter(kLoginPath).size(), 0);
      QCOMPARE(h.requestCount("POST", kLoginPath), 0);
      return;
    }
    // Success and refusal both record an event starting with doctor_login_, so one wait covers
    // both and a wrong outcome shows at once in the comparison below instead of as a timeout.
    QTRY_VERIFY_WITH_TIMEOUT(!events.filter(QStringLiteral("doctor_login_")).isEmpty(), 10000);
    const auto logins = h.f.backend().requestsTo("POST", kLoginPath);
    // QCOMPARE leaves the test on a mismatch, so logins[0] below is not read from an empty list.
    QCOMPARE(logins.size(), 1);
    // Sent exactly as typed.
    QCOMPARE(logins[0].json().value("emailId", "?"), email.toStdString());
    // The fallback "?" makes a missing key fail. With an empty fallback, the row that types
    // nothing would pass even if the body had no password at all.
    QCOMPARE(logins[0].json().value("password", "?"), password.toStdString());
    if (signedIn) {
      QCOMPARE(events.filter(QStringLiteral("doctor_login_")), QStringList{"doctor_login_success"});
      QVERIFY(h.f.analytics.recorder.screens.contains(QStringLiteral("dashboard")));
      // The success event may come before the screen change is finished, so the top screen is
      // polled. A depth of 1 then means that going back cannot return to the sign-in form.
      QTRY_COMPARE(h.top()->objectName(), QStringLiteral("dashboard_screen"));
      // The sign-in screen is gone from the history.
      QCOMPARE(h.navigator().depth(), 1);
      QCOMPARE(_patientFetches, 1);
    } else {
      // The full list is compared, so a second failure event for the same press would fail too.
      QCOMPARE(events.filter(QStringLiteral("doctor_login_")), QStringList{"doctor_login_failed"});
      QVERIFY(!h.f.api.snacks.texts().isEmpty());
      // This text belongs to the form's own rule. Seeing it here would mean the press was refused
      // locally, although a request was sent.
      QVERIFY(!h.f.api.snacks.texts().contains(QStringLiteral("Error! Please fill detail correctly")));
      // After a refusal the same form stays with both values untouched, so the user can correct
      // one character instead of typing everything again.
      QVERIFY(h.showsOnlyForm(QStringLiteral("login")));
      QCOMPARE(H::textOf(h.find("login_email")), email);
      QCOMPARE(H::textOf(h.find("login_password")), password);
      QCOMPARE(_patientFetches, 0);
    }
    // The password is never what analytics or a message carries.
    if (!password.isEmpty()) {
      const auto& r = h.f.analytics.recorder;
      // The texts are joined with a line break so that the end of one and the start of the next
      // cannot form the password by accident. The row with an empty password is left out, because
      // every string contains the empty string.
      QVERIFY(!(r.events + r.screens + QStringList(r.userId) + h.f.api.snacks.texts())
                   .join(QLatin1Char('\n'))
                   .contains(password));
      for (const auto& tag : r.tags) QVERIFY(!tag.second.contains(password));
    }
  }

  // Enter held in the password field signs in once. A display reports most
  // of a held key's repeats as a release and a fresh press, and the refusals
  // come back between them: each repeat that reached the field sent the form
  // again (22 to 35 requests in three seconds). A deliberate press after the
  // hold is one more request, and the last.
  void aHeldEnterSubmitsOnce() {
    H h;
    H::type(h.find("login_email"), QStringLiteral("doctor@clinic.test"));
    // A wrong password keeps the form open after the answer, so repeats of the held key still have
    // a form to submit. With the right one the screen would go away and hide them.
    H::type(h.find("login_password"), QStringLiteral("Wrong-Horse-9"));
    QVERIFY(H::holdEnter(h.find("login_password")));
    // What the console sent, counted as it sends: a request late in the hold
    // need not have reached the backend yet.
    QCOMPARE(h.f.api.sent().filter(kLoginPath).size(), 1);
    // The refusal message marks the end of the first round trip. Only then is the backend's own
    // count worth comparing with what the console sent.
    QTRY_VERIFY_WITH_TIMEOUT(!h.f.api.snacks.texts().isEmpty(), 10000);
    // Leaves a further 50 ms for a repeat that is still queued to turn into a second request
    // before the counts are taken.
    QVERIFY(earlierTimersFired(std::chrono::milliseconds(50)));
    QCOMPARE(h.requestCount("POST", kLoginPath), 1);
    QCOMPARE(h.f.api.snacks.texts().size(), 1);
    // The key has been let go, so this is a new press. Waiting for the second message before
    // counting shows that its round trip ended: one request from the hold plus one from the tap
    // gives 2.
    QVERIFY(H::tapEnter(h.find("login_password")));
    QTRY_COMPARE_WITH_TIMEOUT(h.f.api.snacks.texts().size(), 2, 10000);
    QCOMPARE(h.f.api.sent().filter(kLoginPath).size(), 2);
    QCOMPARE(h.requestCount("POST", kLoginPath), 2);
  }

  // While a form's request waits for its answer, Enter and its button send
  // nothing more, with or without the loading layer over the form; once the
  // answer is in, the next press sends again.
  void aFormSendsOnceWhileItsRequestRuns_data() {
    QTest::addColumn<QString>("form");
    QTest::newRow("sign-in: Enter, Login, Enter") << "sign-in";
    QTest::newRow("contact support: Send, Send") << "contact";
  }
  // Holds back the first answer, presses again, and expects the count to stay at 1; after the
  // answer is released, one more press must make it 2. The sign-in row presses three times before
  // the release, the contact row twice.
  void aFormSendsOnceWhileItsRequestRuns() {
    QFETCH(QString, form);
    H h;
    // The layer set aside: the form's own rule holds wherever it sits.
    LoadingOverlay::setPresenter(&h.f.api.overlay);
    const bool signIn = form == QLatin1String("sign-in");
    const QString path = signIn ? kLoginPath : QStringLiteral("/api/v3/doctor/support");
    // Wraps the way a form is submitted, so the steps from the held answer onwards are the same
    // code for both rows.
    std::function<void()> send;
    if (signIn) {
      H::type(h.find("login_email"), h.f.data().doctorEmail);
      H::type(h.find("login_password"), QStringLiteral("Wrong-Horse-9"));
      send = [&h] { QVERIFY(H::tapEnter(h.find("login_password"))); };
    } else {
      // The contact form takes over the address typed on the sign-in card, so it is entered here
      // before the form is opened and just the message is left to fill in.
      H::type(h.find("login_email"), h.f.data().doctorEmail);
      H::click(h.find("login_contact_support"));
      QTRY_VERIFY(h.find("contact_message") != nullptr);
      H::type(h.find("contact_message"), QStringLiteral("The headband will not pair."));
      send = [&h] { H::click(h.find("contact_send")); };
    }
    // The first answer waits for the test; any later one would come at once.
    StandInBackend::Answer held = StandInBackend::failure(400, "Not now");
    held.held = true;
    // The answer has to be scripted before the first press. The final 1 limits it to one request,
    // so the press after the release is answered by the backend's normal route and is not held.
    h.f.backend().script("POST", path, held, 1);
    send();
    // Makes sure the first request is really waiting at the backend. Without this, the next
    // presses would not prove that a running request blocks them.
    QTRY_COMPARE_WITH_TIMEOUT(h.f.backend().heldCount(), 1, 5000);
    // Sign-in can be sent in two ways, by Enter and by its button, and both must obey the same
    // block.
    if (signIn) H::click(h.find("login_submit"));
    send();
    QCOMPARE(h.f.backend().release("POST", path), 1);
    QTRY_VERIFY_WITH_TIMEOUT(!h.f.api.snacks.texts().isEmpty(), 5000);
    // The message can appear before the request has wound up. Pressing again too early could be
    // ignored as part of the first request, and the count would stay at 1.
    QTRY_VERIFY_WITH_TIMEOUT(h.f.api.settled(), 5000);
    QCOMPARE(h.requestCount("POST", path), 1);
    send();
    QTRY_COMPARE_WITH_TIMEOUT(h.requestCount("POST", path), 2, 5000);
  }

  // Regression: after a request the keyboard went to the e-mail field with its
  // text selected, so the next password attempt replaced the address.
  void focusStaysWhereTheUserWas_data() {
    QTest::addColumn<QString>("how");
    QTest::newRow("refused sign-in, Enter") << "enter";
    QTest::newRow("refused sign-in, Login clicked") << "click";
    QTest::newRow("back from contact support") << "contact";
  }
  // Two rows end in a refused sign-in and one leaves the screen and returns. In all three the
  // keyboard must be back in the password field with its text unselected, which is shown by typing
  // one more character.
  void focusStaysWhereTheUserWas() {
    QFETCH(QString, how);
    H h;
    // Qt gives keyboard focus to a widget only in an active window, so hasFocus() below would stay
    // false without this.
    h.app->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(h.app.get()));
    H::type(h.find("login_email"), h.f.data().doctorEmail);
    H::type(h.find("login_password"), QStringLiteral("Wrong-Horse-9"));
    // Fetched before the contact screen opens and used after the return. That holds because the
    // contact screen is pushed on top of the sign-in screen, which stays in the history with its
    // widgets.
    QWidget* password = H::editorOf(h.find("login_password"));
    if (how == QLatin1String("contact")) {
      H::click(h.find("login_contact_support"));
      QTRY_VERIFY(qobject_cast<ContactScreen*>(h.top()) != nullptr);
      H::click(h.find("contact_back"));
      QTRY_VERIFY(h.loginScreen() != nullptr);
    } else {
      if (how == QLatin1String("enter")) {
        H::pressEnter(h.find("login_password"));
      } else {
        H::click(h.find("login_submit"));
      }
      QTRY_VERIFY_WITH_TIMEOUT(h.f.analytics.recorder.events.contains(QStringLiteral("doctor_login_failed")), 10000);
    }
    QTRY_VERIFY(password->hasFocus());
    auto* email = qobject_cast<QLineEdit*>(H::editorOf(h.find("login_email")));
    // Selected text would be replaced by the next key if focus came back to this field, so the
    // absence of a selection is checked apart from the focus.
    QVERIFY(!email->hasSelectedText());
    // The next keys go on the end of the password; the address is untouched.
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("x"));
    QCOMPARE(H::textOf(h.find("login_password")), QStringLiteral("Wrong-Horse-9x"));
    QCOMPARE(H::textOf(h.find("login_email")), h.f.data().doctorEmail);
  }

  // Typing leaves the focus in the e-mail field. Seven Tabs must then visit the seven names listed
  // below in that order, and seven Shift+Tabs must lead back to the start.
  void tabReachesEveryControlInOrderWithoutSelecting() {
    H h;
    h.app->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(h.app.get()));
    H::type(h.find("login_email"), QStringLiteral("doc@clinic.test"));
    QStringList order;
    for (int i = 0; i < 7; ++i) {
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
      QWidget* focused = QApplication::focusWidget();
      // A field's editor stands for its field.
      while (focused != nullptr && focused->objectName() == QLatin1String("field_editor")) focused = focused->parentWidget();
      // An empty name is stored when nothing has the focus, so a break in the chain shows up as a
      // gap at its position in the comparison.
      order << (focused != nullptr ? focused->objectName() : QString());
    }
    QCOMPARE(order, QStringList({"login_password", "login_password_eye", "login_contact_support", "login_submit",
                                 "login_forgot_password", "login_terms", "login_privacy"}));
    // Back to the address with Shift+Tab: nothing selected, typing appends.
    for (int i = 0; i < 7; ++i) QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
    auto* email = qobject_cast<QLineEdit*>(H::editorOf(h.find("login_email")));
    QTRY_VERIFY(email->hasFocus());
    QVERIFY(!email->hasSelectedText());
  }

  // Compares two pictures of the same button, without and with keyboard focus, so the test demands
  // a visible difference but not a particular look.
  void focusedButtonShowsARingAndEnterPressesIt() {
    H h;
    h.app->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(h.app.get()));
    QWidget* forgot = h.find("login_forgot_password");
    QWidget* login = h.find("login_submit");
    // Has to be taken before the button gets the focus, as it is the reference for the comparison.
    const QImage plain = login->grab().toImage();
    // A click does not take the keyboard: the ring is for keyboard focus.
    H::type(h.find("login_email"), QStringLiteral("doc@clinic.test"));
    // Qt::TabFocus lets a button take the focus by keyboard but not by a click, so clicking leaves
    // the text cursor in the field the user was typing in.
    QCOMPARE(login->focusPolicy(), Qt::TabFocus);
    QCOMPARE(forgot->focusPolicy(), Qt::TabFocus);
    login->setFocus(Qt::TabFocusReason);
    QVERIFY(login->hasFocus());
    QVERIFY(login->grab().toImage() != plain);
    // Return is sent to the other button because its effect, the change to the forgot-email form,
    // is easy to see and needs no request.
    forgot->setFocus(Qt::TabFocusReason);
    QTest::keyClick(forgot, Qt::Key_Return);
    QTRY_VERIFY(h.showsOnlyForm(QStringLiteral("forgot-email")));
  }

  void layoutHoldsStill() {
    for (const QSize size : {QSize(1920, 1080), QSize(1366, 768)}) {
      H h(size);
      LayoutChecks::settle();
      // Positions are taken in window coordinates. A position relative to the parent could stay
      // the same while the whole card moved.
      const auto yOf = [&h](const char* name) { return h.find(name)->mapTo(h.app.get(), QPoint(0, 0)).y(); };
      const int logo = yOf("login_maker_logo");
      const int password = yOf("login_password");
      // An error line under the e-mail moves nothing above it.
      H::type(h.find("login_email"), QStringLiteral("doctor.clinic"));
      H::click(h.find("login_submit"));
      QVERIFY(!H::fieldError(h.find("login_email")).isEmpty());
      LayoutChecks::settle();
      QCOMPARE(yOf("login_maker_logo"), logo);
      // The password field has to move down, which proves that the error line really took up
      // space. Otherwise the unmoved logo above would say nothing.
      QVERIFY(yOf("login_password") > password);
      // Nor does the logo move from one step to another.
      H::click(h.find("login_forgot_password"));
      QTRY_VERIFY(h.showsOnlyForm(QStringLiteral("forgot-email")));
      QCOMPARE(yOf("login_maker_logo"), logo);
    }
  }

  // Reaches the reset form by the real path: address, code request, code, new password. No button
  // follows the code, since entering it complete is enough to move on.
  void aLongPasswordRuleWrapsWhole() {
    for (const QSize size : {QSize(1920, 1080), QSize(1366, 768)}) {
      H h(size);
      H::replaceText(h.find("login_email"), h.f.data().doctorEmail);
      H::click(h.find("login_forgot_password"));
      QTRY_VERIFY(h.showsOnlyForm(QStringLiteral("forgot-email")));
      H::click(h.find("forgot_send_otp"));
      QTRY_VERIFY_WITH_TIMEOUT(h.showsOnlyForm(QStringLiteral("forgot-otp")), 5000);
      H::type(h.find("otp_code_field"), h.f.data().otp);
      QTRY_VERIFY_WITH_TIMEOUT(h.showsOnlyForm(QStringLiteral("forgot-reset")), 5000);
      // Breaks every part of the rule, so the message has its full length: "a b" has 3 characters
      // instead of 8, contains a space, and has no capital, digit or special character.
      H::type(h.find("reset_new_password"), QStringLiteral("a b"));
      H::click(h.find("reset_submit"));
      QWidget* field = h.find("reset_new_password");
      const QString expected = QStringLiteral(
          "Password must have: at least 8 characters, no spaces, one capital letter, one digit, one special character");
      QCOMPARE(H::fieldError(field), expected);
      auto* error = field->findChild<QLabel*>(QStringLiteral("field_error"));
      LayoutChecks::settle();
      // All of it shows: the lines it needs fit inside the label and the field.
      const QRect needed =
          error->fontMetrics().boundingRect(QRect(0, 0, error->width(), 10000), Qt::TextWordWrap, expected);
      // Guards the test itself: if the text fitted one line at this width, the checks below would
      // pass without any wrapping.
      QVERIFY2(needed.height() > error->fontMetrics().height(), "the rule fits one line: the test proves nothing");
      QVERIFY(error->height() >= needed.height());
      // QRect::bottom() is top + height - 1, hence the strict comparison: a label at y 60 with
      // height 40 has its bottom at 99 and just fits a field 100 high.
      QVERIFY(error->geometry().bottom() < field->height());
      // geometry() is relative to the parent widget, so this comparison needs both fields to share
      // one parent.
      QVERIFY(field->geometry().bottom() < h.find("reset_confirm_password")->geometry().top());
    }
  }

  void waitTooltipLeavesTheResendCountdownVisible() {
    for (const QSize size : {QSize(1920, 1080), QSize(1366, 768)}) {
      H h(size);
      H::replaceText(h.find("login_email"), h.f.data().doctorEmail);
      H::click(h.find("login_forgot_password"));
      QTRY_VERIFY(h.showsOnlyForm(QStringLiteral("forgot-email")));
      H::click(h.find("forgot_send_otp"));
      QTRY_VERIFY_WITH_TIMEOUT(h.showsOnlyForm(QStringLiteral("forgot-otp")), 5000);
      // The tooltip is opened by a click on the waiting area, so it is looked up afterwards.
      H::click(h.find("otp_wait_area"));
      QWidget* tooltip = h.find("otp_wait_tooltip");
      QVERIFY(tooltip != nullptr);
      QWidget* resend = h.find("otp_resend");
      // The tooltip and the link may have different parents, so both rectangles are brought into
      // window coordinates before they are compared.
      const QRect tip(tooltip->mapTo(h.app.get(), QPoint(0, 0)), tooltip->size());
      const QRect link(resend->mapTo(h.app.get(), QPoint(0, 0)), resend->size());
      QVERIFY2(!tip.intersects(link), "the tooltip covers the resend countdown");
      QVERIFY(h.app->rect().contains(tip));
    }
  }

  // Enter in the address moves the focus to the password and must not submit: no request, and no
  // message about the password that is still empty.
  void enterInTheEmailOnlyMovesOn() {
    H h;
    h.app->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(h.app.get()));
    H::type(h.find("login_email"), QStringLiteral("doctor@clinic.test"));
    H::pressEnter(h.find("login_email"));
    QTRY_VERIFY(H::editorOf(h.find("login_password"))->hasFocus());
    QVERIFY(earlierTimersFired(std::chrono::milliseconds(0)));
    QCOMPARE(h.f.api.sent().filter(kLoginPath).size(), 0);
    QCOMPARE(h.requestCount("POST", kLoginPath), 0);
    QVERIFY(h.f.api.snacks.shown.isEmpty());
  }

  // The eye changes just the echo mode of the same editor. The text is compared at the end to show
  // that two switches did not alter it.
  void eyeButtonShowsAndHidesThePassword() {
    H h;
    H::type(h.find("login_password"), QStringLiteral("Secret-1"));
    auto* editor = qobject_cast<QLineEdit*>(H::editorOf(h.find("login_password")));
    QCOMPARE(editor->echoMode(), QLineEdit::Password);
    H::click(h.find("login_password_eye"));
    QCOMPARE(editor->echoMode(), QLineEdit::Normal);
    H::click(h.find("login_password_eye"));
    QCOMPARE(editor->echoMode(), QLineEdit::Password);
    QCOMPARE(editor->text(), QStringLiteral("Secret-1"));
  }

  void forgotPasswordAndBackKeepTheFields() {
    H h;
    H::type(h.find("login_email"), QStringLiteral("doc@clinic.test"));
    H::type(h.find("login_password"), QStringLiteral("half-typed"));
    H::click(h.find("login_forgot_password"));
    // The state changes with the click, while the old form is still fading out. That is why the
    // state is compared at once and the visible form is polled.
    QCOMPARE(h.loginScreen()->rightSection()->loginState(), LoginState::forgotPasswordEmail);
    QTRY_VERIFY(h.showsOnlyForm(QStringLiteral("forgot-email")));
    QCOMPARE(H::textOf(h.find("forgot_email")), QStringLiteral("doc@clinic.test"));
    H::type(h.find("forgot_email"), QStringLiteral("x"));
    H::click(h.find("forgot_back_to_login"));
    QTRY_VERIFY(h.showsOnlyForm(QStringLiteral("login")));
    // One e-mail value serves both forms.
    QCOMPARE(H::textOf(h.find("login_email")), QStringLiteral("doc@clinic.testx"));
    QCOMPARE(H::textOf(h.find("login_password")), QStringLiteral("half-typed"));
  }

  void formChangeCrossFades() {
    H h;
    // The plain pointer is for looking at the old form while it still exists; the QPointer beside
    // it turns null when the form is deleted. After the wait below, the plain pointer must not be
    // used.
    QWidget* old = h.loginScreen()->rightSection()->currentForm();
    QPointer<QWidget> oldGuard(old);
    H::click(h.find("login_forgot_password"));
    // Both are there while the old one fades out, then only the new one.
    QVERIFY(oldGuard);
    // The old form lies in the same place during the fade. Letting mouse events through keeps a
    // late click from pressing one of its buttons.
    QVERIFY(old->testAttribute(Qt::WA_TransparentForMouseEvents));
    QTRY_VERIFY_WITH_TIMEOUT(oldGuard.isNull(), 1000);
    QVERIFY(h.showsOnlyForm(QStringLiteral("forgot-email")));
  }

  void contactSupportGetsWhatWasTyped_data() {
    QTest::addColumn<QString>("email");
    QTest::newRow("nothing") << "";
    QTest::newRow("not an address") << "not an address";
    QTest::newRow("an address") << "doctor@clinic.test";
  }
  // The text is handed over without any check, so an empty field and a malformed address must
  // arrive unchanged. Depth 2 shows that the sign-in screen is kept below for the way back.
  void contactSupportGetsWhatWasTyped() {
    QFETCH(QString, email);
    H h;
    H::type(h.find("login_email"), email);
    H::click(h.find("login_contact_support"));
    auto* contact = qobject_cast<ContactScreen*>(h.top());
    QVERIFY(contact != nullptr);
    QCOMPARE(contact->email(), email);
    QTRY_VERIFY(h.find("contact_email") != nullptr);
    QCOMPARE(H::textOf(h.find("contact_email")), email);
    QCOMPARE(h.navigator().depth(), 2);
  }

  void linksOpenTheirAddresses() {
    // Both variables must be set before the harness builds the sign-in screen, which reads them at
    // that moment.
    qputenv("OVRA_TERMS_URL", "https://terms.example.test/t");
    qputenv("OVRA_PRIVACY_URL", "https://privacy.example.test/p");
    QStringList opened;
    // Records the address instead of starting a browser, and returns true to report that it was
    // opened.
    setUrlOpener([&opened](const QUrl& url) {
      opened << url.toString();
      return true;
    });
    H h;
    H::click(h.find("login_terms"));
    H::click(h.find("login_privacy"));
    QTRY_COMPARE(opened, QStringList({"https://terms.example.test/t", "https://privacy.example.test/p"}));
    qunsetenv("OVRA_TERMS_URL");
    qunsetenv("OVRA_PRIVACY_URL");
  }

  // The local stack points the links at pages the stand-in serves.
  void linksReachTheLocalStacksPages() {
    H h;
    installInfoPageRoutes(h.f.backend());
    // The backend's base address is known only once the harness exists, and by then its first
    // sign-in screen has been built. So the variables are set here and a new screen is pushed to
    // pick them up.
    qputenv("OVRA_TERMS_URL", (h.f.backend().baseUrl() + QLatin1String(InfoPages::kTermsPath)).toUtf8());
    qputenv("OVRA_PRIVACY_URL", (h.f.backend().baseUrl() + QLatin1String(InfoPages::kPrivacyPath)).toUtf8());
    QList<QUrl> opened;
    setUrlOpener([&opened](const QUrl& url) {
      opened << url;
      return true;
    });
    // A sign-in screen reads the addresses when it is built.
    h.navigator().pushAndRemoveAll(new LoginScreen());
    QTRY_VERIFY(h.find("login_terms") != nullptr);
    H::click(h.find("login_terms"));
    H::click(h.find("login_privacy"));
    // Both clicks must have been recorded before opened[0] and opened[1] are read below; their
    // order is the order of the clicks.
    QTRY_COMPARE(opened.size(), 2);
    qunsetenv("OVRA_TERMS_URL");
    qunsetenv("OVRA_PRIVACY_URL");
    QNetworkAccessManager network;
    for (const auto& [url, title] : {std::pair{opened[0], "Terms"}, std::pair{opened[1], "Privacy Policy"}}) {
      // The caller owns the reply that get() returns. It is destroyed at the end of each pass,
      // before the network manager declared outside the loop.
      std::unique_ptr<QNetworkReply> reply(network.get(QNetworkRequest(url)));
      QTRY_VERIFY(reply->isFinished());
      QCOMPARE(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 200);
      QVERIFY(reply->header(QNetworkRequest::ContentTypeHeader).toString().startsWith(QLatin1String("text/html")));
      QVERIFY(reply->readAll().contains(title));
    }
  }

  void versionLabelReadsTheVersionOnce() {
    H h;
    auto* label = h.find<QLabel>("login_version");
    QVERIFY(label != nullptr);
    // The whole text is compared, so a doubled "v" or version fails. For a version 1.2.3 the label
    // must read a line break, "v1.2.3" and one space.
    QCOMPARE(label->text(), QStringLiteral("\nv") + globalController().appVersion() + QLatin1Char(' '));
  }

  // Regression: a sign-in that completes after the screen was closed must not
  // open the dashboard from the closed screen.
  void signInCompletingAfterTheScreenClosedOpensNothing() {
    H h;
    StandInBackend::Answer slow = StandInBackend::ok({{"token", h.f.data().token.toStdString()}});
    // The 300 ms leave time to replace the screen below while the sign-in is still waiting for its
    // answer.
    slow.delayMs = 300;
    h.f.backend().script("POST", kLoginPath, slow, 1);
    H::type(h.find("login_email"), h.f.data().doctorEmail);
    H::type(h.find("login_password"), h.f.data().doctorPassword);
    H::click(h.find("login_submit"));
    auto* elsewhere = new QLabel(QStringLiteral("elsewhere"));
    elsewhere->setObjectName(QStringLiteral("elsewhere"));
    // Clears the whole history, so the sign-in screen is closed and not merely covered.
    h.navigator().pushAndRemoveAll(elsewhere);
    // The sign-in itself still succeeds and is recorded. What must not follow is the navigation
    // and the patient fetch that belong to the closed screen.
    QTRY_VERIFY_WITH_TIMEOUT(h.f.analytics.recorder.events.contains(QStringLiteral("doctor_login_success")), 10000);
    // What the sign-in still had to do is done.
    QTRY_VERIFY(h.f.api.settled());
    QVERIFY(earlierTimersFired(std::chrono::milliseconds(0)));
    QCOMPARE(h.top()->objectName(), QStringLiteral("elsewhere"));
    QCOMPARE(_patientFetches, 0);
  }

  // Pictures for a person to compare with the design: only when asked for.
  void grabForReview() {
    const QString dir = qEnvironmentVariable("OVRA_GRAB_DIR");
    QVERIFY2(!dir.isEmpty(), "set OVRA_GRAB_DIR to save pictures of the sign-in card");
    for (const QSize size : {QSize(1920, 1080), QSize(1366, 768)}) {
      // Gives file names such as login_1920x1080.png, so the two sizes do not overwrite each
      // other.
      const QString suffix = QStringLiteral("_%1x%2.png").arg(size.width()).arg(size.height());
      H h(size);
      QTest::qWait(200);
      QVERIFY(h.app->grab().save(dir + QStringLiteral("/login") + suffix));

      H::type(h.find("login_email"), QStringLiteral("doctor.clinic"));
      H::click(h.find("login_submit"));
      QTest::qWait(100);
      QVERIFY(h.app->grab().save(dir + QStringLiteral("/login_invalid") + suffix));
      // The keyboard reason stands for a Tab press, since a click would not give the button the
      // focus.
      h.find("login_submit")->setFocus(Qt::TabFocusReason);
      QVERIFY(h.app->grab().save(dir + QStringLiteral("/login_focus_ring") + suffix));

      H::click(h.find("login_forgot_password"));
      QTRY_VERIFY(h.showsOnlyForm(QStringLiteral("forgot-email")));
      QVERIFY(h.app->grab().save(dir + QStringLiteral("/forgot_email") + suffix));

      H::replaceText(h.find("forgot_email"), h.f.data().doctorEmail);
      H::click(h.find("forgot_send_otp"));
      QTRY_VERIFY_WITH_TIMEOUT(h.showsOnlyForm(QStringLiteral("forgot-otp")), 5000);
      H::type(h.find("otp_code_field"), QStringLiteral("12"));
      QVERIFY(h.app->grab().save(dir + QStringLiteral("/forgot_otp") + suffix));
      H::click(h.find("otp_wait_area"));
      QVERIFY(h.app->grab().save(dir + QStringLiteral("/forgot_otp_tooltip") + suffix));

      // These digits follow the "12" already in the field and complete a wrong code, so that the
      // refused state can be pictured.
      H::type(h.find("otp_code_field"), QStringLiteral("9999"));
      QTRY_VERIFY_WITH_TIMEOUT(h.loginScreen()->rightSection()->hasOtpError(), 5000);
      QVERIFY(h.app->grab().save(dir + QStringLiteral("/forgot_otp_refused") + suffix));

      // The refused digits are still in the field, so the right code has to replace them instead
      // of being added.
      H::replaceText(h.find("otp_code_field"), h.f.data().otp);
      QTRY_VERIFY_WITH_TIMEOUT(h.showsOnlyForm(QStringLiteral("forgot-reset")), 5000);
      H::type(h.find("reset_new_password"), QStringLiteral("a b"));
      H::click(h.find("reset_submit"));
      QTest::qWait(100);
      QVERIFY(h.app->grab().save(dir + QStringLiteral("/forgot_reset") + suffix));
    }
  }
};

// The picture slot is named by a string, so renaming grabForReview() needs the same change here.
// The .moc file is included below because a class with Q_OBJECT is defined in this source file.
OVRA_TEST_MAIN_WITH_PICTURES(TestLoginScreen, "grabForReview")
#include "tst_login_screen.moc"
