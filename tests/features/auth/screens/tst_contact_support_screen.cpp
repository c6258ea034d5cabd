/*
 * Drives the contact screen and the confirmation that follows an accepted message, using widget
 * events against a scripted backend. A test builds its own harness, opens the screen through
 * toContactScreen with an address typed beforehand, acts on widgets found by name, and then checks
 * the top screen, the navigator's depth, the texts and the requests the backend counted. Answers
 * come back through the event loop, so the tests poll for screens rather than look once. The
 * arrival guard and the URL opener are shared by the whole process, so cleanup puts them back
 * between tests.
 */
#include <QElapsedTimer>
#include <QLabel>
#include <QTest>
#include <QWindow>

#include "core/utils/link_opener.h"
#include "features/auth/screens/contact_support_screen.h"
#include "features/auth/screens/login_screen.h"
#include "support/auth_screen_harness.h"
#include "support/layout_checks.h"
#include "support/timer_sentinel.h"
#include "support/pictures_main.h"

using H = AuthScreenHarness;

namespace {
const QString kSupportPath = QStringLiteral("/api/v3/doctor/support");
}  // namespace

// Qt Test runs the private slots as tests, with init and cleanup around each data row. The helper
// sits in the plain private section so that it is not taken for a test.
class TestContactSupportScreen : public QObject {
  Q_OBJECT
 private:
  // The sign-in form with email typed, then "Contact Support".
  static void toContactScreen(H& h, const QString& email) {
    // The address goes into the sign-in form because the contact form starts with it; the
    // accepted-message test finds it in the request without typing it again.
    H::type(h.find("login_email"), email);
    H::click(h.find("login_contact_support"));
    QTRY_VERIFY(qobject_cast<ContactScreen*>(h.top()) != nullptr);
  }

 private slots:
  // A click arriving with the confirmation is only what the double-click
  // test is about; the others click "Go Back" as soon as it shows.
  void init() { contact_success_screen::RightSection::setArrivalGuard(std::chrono::milliseconds(0)); }
  // Runs after a failed test too. The opener set by the link test refers to a list local to that
  // test, so it must not stay installed.
  void cleanup() {
    setUrlOpener({});
    contact_success_screen::RightSection::setArrivalGuard(contact_success_screen::RightSection::kArrivalGuard);
  }

  // At 1366x768 "Go Back" lies where Send was: the second click of a double
  // click on Send must leave "Message Sent" on screen.
  void doubleClickOnSendLeavesMessageSentUp_data() {
    // The least time between the two clicks, counted from the first one.
    QTest::addColumn<int>("gapMs");
    QTest::newRow("quick") << 120;
    QTest::newRow("slow") << 600;
  }
  void doubleClickOnSendLeavesMessageSentUp() {
    QFETCH(int, gapMs);
    // init has turned the guard off; this test is about the real one.
    contact_success_screen::RightSection::setArrivalGuard(contact_success_screen::RightSection::kArrivalGuard);
    H h(QSize(1366, 768));
    toContactScreen(h, h.f.data().doctorEmail);
    H::type(h.find("contact_message"), QStringLiteral("I cannot sign in."));
    QWidget* send = h.find("contact_send");
    // Clicks sent to the window land on whatever widget lies at that point at that moment. A click
    // sent straight to the Send button could never reach the screen that replaces it.
    QWindow* window = h.app->windowHandle();
    QVERIFY(window != nullptr);
    const QPoint spot = send->mapTo(h.app.get(), send->rect().center());
    QElapsedTimer sinceFirst;
    sinceFirst.start();
    QTest::mouseClick(window, Qt::LeftButton, {}, spot);
    QTRY_VERIFY_WITH_TIMEOUT(qobject_cast<ContactSuccessScreen*>(h.top()) != nullptr, 5000);
    auto* goBack = h.find("contact_success_go_back");
    QVERIFY(goBack != nullptr);
    // Without this overlap the second click would miss "Go Back", and the test would pass without
    // proving anything.
    QVERIFY(goBack->rect().contains(goBack->mapFrom(h.app.get(), spot)));
    // In the quick row, a confirmation that shows after 80 ms leaves 40 ms to wait; one that shows
    // after 200 ms leaves none, and the second click follows at once.
    if (sinceFirst.elapsed() < gapMs) QTest::qWait(gapMs - int(sinceFirst.elapsed()));
    QTest::mouseClick(window, Qt::LeftButton, {}, spot);
    QVERIFY(qobject_cast<ContactSuccessScreen*>(h.top()) != nullptr);
    // Sign-in, contact and confirmation. A working "Go Back" would have brought this down to 1.
    QCOMPARE(h.navigator().depth(), 3);
    QCOMPARE(h.f.backend().requestsTo("POST", kSupportPath).size(), 1);
    // A deliberate click, once the confirmation has been seen, still goes back.
    QTRY_VERIFY_WITH_TIMEOUT((QTest::mouseClick(window, Qt::LeftButton, {}, spot), h.loginScreen() != nullptr),
                             3000);
  }

  void acceptedMessageShowsMessageSentThenGoesBackToSignIn() {
    H h;
    toContactScreen(h, h.f.data().doctorEmail);
    H::type(h.find("contact_message"), QStringLiteral("I cannot sign in."));
    H::click(h.find("contact_send"));
    QTRY_VERIFY_WITH_TIMEOUT(qobject_cast<ContactSuccessScreen*>(h.top()) != nullptr, 5000);
    const auto sent = h.f.backend().requestsTo("POST", kSupportPath);
    QCOMPARE(sent.size(), 1);
    const auto body = sent[0].json();
    // The "?" is the fallback for a missing key, so a field left out of the request fails the
    // comparison.
    QCOMPARE(body.value("subject", "?"), std::string("Login screen query raised"));
    QCOMPARE(body.value("emailID", "?"), h.f.data().doctorEmail.toStdString());
    QCOMPARE(body.value("body", "?"), std::string("I cannot sign in."));
    // The contact screen stays under the confirmation.
    QCOMPARE(h.navigator().depth(), 3);
    // Whole label texts are compared, so the line break in the longer message matters as well.
    QStringList texts;
    for (QLabel* label : h.top()->findChildren<QLabel*>()) texts << label->text();
    QVERIFY(texts.contains(QStringLiteral("Message Sent")));
    QVERIFY(texts.contains(QStringLiteral("Message has been sent successfully!\nWe will get back to you within 48 hours!")));

    H::click(h.find("contact_success_go_back"));
    QTRY_VERIFY(h.loginScreen() != nullptr);
    // "Go Back" leaves the contact screen along with the confirmation, and the sign-in form still
    // holds its address.
    QCOMPARE(h.navigator().depth(), 1);
    QCOMPARE(H::textOf(h.find("login_email")), h.f.data().doctorEmail);
  }

  void fieldMessagesLineUp() {
    for (const QSize size : {QSize(1920, 1080), QSize(1366, 768)}) {
      H h(size);
      // An address without an @ and a message left empty make both fields show an error on one
      // Send.
      toContactScreen(h, QStringLiteral("doctor.clinic"));
      QWidget* header = h.find("contact_back");
      // Taken before Send, while no error takes up room, to compare with the position afterwards.
      const int headerY = header->mapTo(h.app.get(), QPoint(0, 0)).y();
      H::click(h.find("contact_send"));
      QVERIFY(!H::fieldError(h.find("contact_email")).isEmpty());
      QVERIFY(!H::fieldError(h.find("contact_message")).isEmpty());
      LayoutChecks::settle();
      // The two labels have different parents, so their positions can be compared only once mapped
      // to the same window.
      const auto leftOf = [&h](const char* field) {
        auto* error = h.find(field)->findChild<QLabel*>(QStringLiteral("field_error"));
        return error->mapTo(h.app.get(), QPoint(0, 0)).x();
      };
      QCOMPARE(leftOf("contact_message"), leftOf("contact_email"));
      // The messages grow the form downwards: the header stays.
      QCOMPARE(header->mapTo(h.app.get(), QPoint(0, 0)).y(), headerY);
    }
  }

  // An empty expected error means the field shows none. The address may be left out, but one that
  // is typed must be valid; the message is required, and blanks do not count.
  void fieldRules_data() {
    QTest::addColumn<QString>("email");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("emailError");
    QTest::addColumn<QString>("messageError");
    QTest::newRow("not an address") << "doctor.clinic" << "Hello" << "Please enter a valid email address" << "";
    QTest::newRow("blanks only") << "doctor@clinic.test" << "   " << "" << "Field is required";
    QTest::newRow("empty message") << "" << "" << "" << "Field is required";
    QTest::newRow("empty address passes") << "" << "Hello" << "" << "";
  }
  void fieldRules() {
    QFETCH(QString, email);
    QFETCH(QString, message);
    QFETCH(QString, emailError);
    QFETCH(QString, messageError);
    H h;
    toContactScreen(h, email);
    H::type(h.find("contact_message"), message);
    H::click(h.find("contact_send"));
    QCOMPARE(H::fieldError(h.find("contact_email")), emailError);
    QCOMPARE(H::fieldError(h.find("contact_message")), messageError);
    // Validity follows from the expected errors: "blanks only" has no e-mail error but does have a
    // message error, so nothing may be sent.
    const bool valid = emailError.isEmpty() && messageError.isEmpty();
    if (valid) {
      QTRY_COMPARE_WITH_TIMEOUT(h.requestCount("POST", kSupportPath), 1, 5000);
      // An empty address is sent as an empty string, not left out, or the "?" would show up here.
      QCOMPARE(h.f.backend().requestsTo("POST", kSupportPath)[0].json().value("emailID", "?"), email.toStdString());
      QTRY_VERIFY(qobject_cast<ContactSuccessScreen*>(h.top()) != nullptr);
    } else {
      QCOMPARE(h.f.api.snacks.texts(), QStringList{"Error! Please fill detail correctly"});
      // A count of zero means little while work is still queued, so waiting timers get their turn
      // first. Then both sides are asked: what the client sent and what reached the backend.
      QVERIFY(earlierTimersFired(std::chrono::milliseconds(0)));
      QCOMPARE(h.f.api.sent().filter(kSupportPath).size(), 0);
      QCOMPARE(h.requestCount("POST", kSupportPath), 0);
    }
  }

  void fieldsValidateAsSoonAsEdited() {
    H h;
    toContactScreen(h, QString());
    // Send is never clicked here; typing alone must bring up the error.
    H::type(h.find("contact_email"), QStringLiteral("doc"));
    QCOMPARE(H::fieldError(h.find("contact_email")), QStringLiteral("Please enter a valid email address"));
    // The message field, untouched, says nothing yet.
    QCOMPARE(H::fieldError(h.find("contact_message")), QString());
  }

  void refusedRequestKeepsTheText() {
    H h;
    h.f.backend().script("POST", kSupportPath, StandInBackend::failure(500, "Support is down"));
    toContactScreen(h, h.f.data().doctorEmail);
    H::type(h.find("contact_message"), QStringLiteral("Hello"));
    H::click(h.find("contact_send"));
    // The snack is awaited first, as it shows that the refusal has arrived. Only then does finding
    // the contact screen still on top mean anything.
    QTRY_VERIFY_WITH_TIMEOUT(!h.f.api.snacks.texts().isEmpty(), 5000);
    QTRY_VERIFY(h.f.api.settled());
    QVERIFY(earlierTimersFired(std::chrono::milliseconds(0)));
    QVERIFY(qobject_cast<ContactScreen*>(h.top()) != nullptr);
    QCOMPARE(H::textOf(h.find("contact_message")), QStringLiteral("Hello"));
  }

  void backArrowReturnsWithoutSending() {
    H h;
    // An unfinished address must not stop the back arrow.
    toContactScreen(h, QStringLiteral("doc"));
    H::type(h.find("contact_message"), QStringLiteral("Hello"));
    H::click(h.find("contact_back"));
    QTRY_VERIFY(h.loginScreen() != nullptr);
    QCOMPARE(h.navigator().depth(), 1);
    QCOMPARE(h.requestCount("POST", kSupportPath), 0);
    // A new opening starts with an empty message.
    H::click(h.find("login_contact_support"));
    QTRY_VERIFY(qobject_cast<ContactScreen*>(h.top()) != nullptr);
    QCOMPARE(H::textOf(h.find("contact_message")), QString());
  }

  // Regression: an accepted message whose screen was closed meanwhile opens nothing.
  void closedWhileSendingOpensNothing() {
    H h;
    StandInBackend::Answer slow = StandInBackend::ok(nullptr, QStringLiteral("Ticket received"));
    // The backend keeps a held answer until release() is called, which leaves time to close the
    // screen in between.
    slow.held = true;
    h.f.backend().script("POST", kSupportPath, slow, 1);
    toContactScreen(h, h.f.data().doctorEmail);
    H::type(h.find("contact_message"), QStringLiteral("Hello"));
    H::click(h.find("contact_send"));
    // The request must have reached the backend before the screen closes, or there would be no
    // late answer to test.
    QTRY_COMPARE(h.f.backend().heldCount(), 1);
    // The loading overlay holds the pointer meanwhile; the screen closes some other way.
    QVERIFY(h.navigator().pop());
    QTRY_VERIFY(h.loginScreen() != nullptr);
    // The message is accepted now.
    h.f.backend().release("POST", kSupportPath);
    // The checks below count only once the client has dealt with the released answer and queued
    // timers have run.
    QTRY_VERIFY(h.f.api.settled());
    QVERIFY(earlierTimersFired(std::chrono::milliseconds(0)));
    QVERIFY(h.loginScreen() != nullptr);
    QCOMPARE(h.navigator().depth(), 1);
  }

  void linksOpenTheContactDocument() {
    qputenv("OVRA_CONTACT_DOC_URL", "https://docs.example.test/contact");
    QStringList opened;
    // Records the address instead of starting a browser, and returns true to report it as opened.
    setUrlOpener([&opened](const QUrl& url) {
      opened << url.toString();
      return true;
    });
    H h;
    toContactScreen(h, QString());
    H::click(h.find("contact_terms"));
    H::click(h.find("contact_privacy"));
    QTRY_COMPARE(opened, QStringList({"https://docs.example.test/contact", "https://docs.example.test/contact"}));
    qunsetenv("OVRA_CONTACT_DOC_URL");
  }

  // Pictures for a person to compare with the design: only when asked for.
  void grabForReview() {
    const QString dir = qEnvironmentVariable("OVRA_GRAB_DIR");
    // Fails rather than skips when no folder is given, so a run that saved no pictures cannot look
    // like a success.
    QVERIFY2(!dir.isEmpty(), "set OVRA_GRAB_DIR to save pictures of the contact screens");
    for (const QSize size : {QSize(1920, 1080), QSize(1366, 768)}) {
      // For the smaller size this gives names such as contact_1366x768.png.
      const QString suffix = QStringLiteral("_%1x%2.png").arg(size.width()).arg(size.height());
      H h(size);
      toContactScreen(h, QStringLiteral("doctor@clinic"));
      // Waits out the fade-in, with 100 ms to spare, so that the picture is not taken half faded.
      QTest::qWait(FadeInRoute::kFadeMs + 100);
      QVERIFY(h.app->grab().save(dir + QStringLiteral("/contact") + suffix));
      H::click(h.find("contact_send"));
      QTest::qWait(100);
      QVERIFY(h.app->grab().save(dir + QStringLiteral("/contact_invalid") + suffix));
      H::type(h.find("contact_email"), QStringLiteral(".test"));
      H::type(h.find("contact_message"), QStringLiteral("I cannot sign in since this morning."));
      H::click(h.find("contact_send"));
      QTRY_VERIFY_WITH_TIMEOUT(qobject_cast<ContactSuccessScreen*>(h.top()) != nullptr, 5000);
      QTest::qWait(FadeInRoute::kFadeMs + 100);
      QVERIFY(h.app->grab().save(dir + QStringLiteral("/contact_sent") + suffix));
    }
  }
};

// The slot is named by a string that the compiler does not check against the class, so renaming
// grabForReview means changing it here too.
OVRA_TEST_MAIN_WITH_PICTURES(TestContactSupportScreen, "grabForReview")
#include "tst_contact_support_screen.moc"
