#include <QClipboard>
#include <QComboBox>
#include <QEnterEvent>
#include <QFile>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <atomic>
#include <thread>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#endif

#include "app/ovra_app.h"
#include "core/utils/design_scale.h"
#include "core/utils/link_opener.h"
#include "core/utils/snackbar.h"
#include "features/help/widgets/help_floating_button.h"
#include "features/help/widgets/support_issue_dialog.h"
#include "kit/components/dismissible_overlay.h"
#include "kit/widgets/app_button.h"
#include "state/controllers.h"
#include "state/doctor_controller.h"
#include "support/auth_screen_harness.h"
#include "support/sign_in_fixture.h"
#include "support/timer_sentinel.h"

using H = AuthScreenHarness;

namespace {
// Both the ticket count and the route that refuses tickets use this path. It has to match the path
// the form posts to, or a check for zero tickets would pass whatever the form sent.
const QString kSupportPath = QStringLiteral("/api/v3/doctor/support");

// A window with the help button over it, against the stand-in backend, and
// a file picker that hands over whatever the test put in `picked`.
struct Desk {
  Desk() {
    window.resize(1366, 768);
    window.show();
    // An unexposed window only warns and the test goes on, since find() goes by the widgets' show
    // and hide state and not by what the screen displays.
    if (!QTest::qWaitForWindowExposed(&window)) qWarning("the window was not shown");
    button = new HelpFloatingButton(&window);
    // The lambda reads picked at the moment it is called, so a test can change the file between
    // two clicks; an empty optional stands for no choice. It captures this, which is why the
    // destructor has to take the picker away again.
    SupportIssueDialog::setImagePicker([this](QWidget*) -> QCoro::Task<std::optional<QString>> { co_return picked; });
    DoctorModel model;
    model.data = DoctorModel::Data{};
    // This address comes back as the emailID part in ticketIsSentAsItsParts.
    model.data->emailId = QStringLiteral("doctor@clinic.test");
    doctorController().setDoctor(model);
  }
  ~Desk() { SupportIssueDialog::setImagePicker({}); }

  // Gives the last match that is not hidden inside the window, or null. A null result therefore
  // means "not showing", even if a hidden widget of that name still exists, and callers that use
  // the result directly must know the widget is up.
  template <class T = QWidget>
  T* find(const QString& name) const {
    T* found = nullptr;
    for (T* candidate : window.findChildren<T*>(name)) {
      if (candidate->isVisibleTo(&window)) found = candidate;
    }
    return found;
  }
  // Looked up afresh on each call, because the form can close between two steps and a kept pointer
  // would then dangle.
  SupportIssueDialog* form() const { return find<SupportIssueDialog>(QStringLiteral("support_issue_dialog")); }

  // A file of exactly bytes bytes, picked next.
  void pickFileOf(qint64 bytes, const QString& name = QStringLiteral("screen.png")) {
    // A failed QVERIFY here returns from this helper only: the test is marked as failed but
    // carries on with the earlier value of picked. Resizing the new file gives it its length
    // without any image content.
    const QString path = dir.filePath(name);
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QVERIFY(file.resize(bytes));
    picked = path;
  }
  void chooseCategory(int index) {
    auto* combo = find<QComboBox>(QStringLiteral("support_issue_category"));
    // Setting the index from code does not emit activated, which Qt keeps for a choice by the
    // user, so the signal is emitted by hand. Indexes start at 0; 1 is "Hardware-related issues"
    // and 4 is "Other issues".
    combo->setCurrentIndex(index);
    emit combo->activated(index);
  }
  // Sends one key event per character at the caret, so the form's limits act as they do on real
  // typing. The named field must be showing, because the pointer is not checked.
  void typeMessage(const char* name, const QString& text) {
    auto* edit = find<QPlainTextEdit>(QString::fromLatin1(name));
    edit->setFocus();
    QTest::keyClicks(edit, text);
  }
  // Counted at the backend and not read from the form, so it shows what was really sent.
  int tickets() { return static_cast<int>(f.backend().requestsTo("POST", kSupportPath).size()); }

  // Members are destroyed in reverse order, so the window and the widgets in it go before the
  // fixture that serves them. The button is a child of the window and is deleted with it.
  SignInFixture f;
  QWidget window;
  HelpFloatingButton* button = nullptr;
  QTemporaryDir dir;
  std::optional<QString> picked;
};
}  // namespace

// Qt Test runs each private slot as a test, and a slot ending in _data supplies the rows for its
// namesake. There is no init or cleanup slot; the Desk in each test does that work.
class TestHelpFloatingButton : public QObject {
  Q_OBJECT

 private slots:
  void hoverShowsThePillAndAClickTheOptions() {
    Desk desk;
    QVERIFY(!desk.button->isHovered());
    const int collapsed = desk.button->width();
    // The enter and leave events are sent by hand, so the result does not hang on where the real
    // pointer is. Growing may take time and is awaited, but the width must be back as soon as the
    // leave event has been handled.
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), desk.button->mapToGlobal(QPointF(5, 5)));
    QApplication::sendEvent(desk.button, &enter);
    QVERIFY(desk.button->isHovered());
    QTRY_VERIFY(desk.button->width() > collapsed);
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(desk.button, &leave);
    QCOMPARE(desk.button->width(), collapsed);
    // Its right edge stands 24 design units from the window's right.
    QCOMPARE(desk.button->geometry().right() + 1, desk.window.width() - qRound(design::w(24)));

    QTest::mouseClick(desk.button, Qt::LeftButton, {}, desk.button->rect().center());
    for (const char* option : {"help_option_technical", "help_option_clinical", "help_option_raise_issue"})
      QVERIFY2(desk.find(QString::fromLatin1(option)) != nullptr, option);
  }

  void bookingWithoutAnAddressOnlyClosesTheCard() {
    qputenv("OVRA_TECHNICAL_TRAINING_URL", "");
    QStringList opened;
    // Records the address and reports success instead of launching a browser. It holds a reference
    // to the local list, so the opener has to be reset before the test returns.
    setUrlOpener([&opened](const QUrl& url) {
      opened << url.toString();
      return true;
    });
    Desk desk;
    QTest::mouseClick(desk.button, Qt::LeftButton, {}, desk.button->rect().center());
    H::click(desk.find(QStringLiteral("help_option_technical")));
    QTRY_VERIFY(desk.find(QStringLiteral("help_options_card")) == nullptr);
    // Something that must not happen cannot be waited for, so the timers already due are let run
    // first; a form or page opened with a zero delay would show up in the next two checks.
    QVERIFY(earlierTimersFired(std::chrono::milliseconds(0)));
    QVERIFY(desk.form() == nullptr);
    QVERIFY(opened.isEmpty());

    // Set after the button was built, so the test passes only if the address is looked up later
    // than that.
    qputenv("OVRA_CLINICAL_TRAINING_URL", "https://training.example.org/clinical");
    QTest::mouseClick(desk.button, Qt::LeftButton, {}, desk.button->rect().center());
    H::click(desk.find(QStringLiteral("help_option_clinical")));
    QTRY_COMPARE(opened, QStringList{"https://training.example.org/clinical"});
    qunsetenv("OVRA_CLINICAL_TRAINING_URL");
    qunsetenv("OVRA_TECHNICAL_TRAINING_URL");
    setUrlOpener({});
  }

  void raiseAnIssueOpensTheFormWhereTheCardStood() {
    Desk desk;
    QTest::mouseClick(desk.button, Qt::LeftButton, {}, desk.button->rect().center());
    QWidget* card = desk.find(QStringLiteral("help_options_card"));
    // Taken before the click, because the card is gone afterwards. The corner lies one pixel past
    // the bottom right, and the form's holder is measured the same way, so the two points compare
    // exactly.
    const QPoint cardCorner = card->mapTo(&desk.window, QPoint(card->width(), card->height()));
    H::click(desk.find(QStringLiteral("help_option_raise_issue")));
    QVERIFY(desk.find(QStringLiteral("help_options_card")) == nullptr);
    QTRY_VERIFY(desk.form() != nullptr);
    QWidget* holder = desk.form()->parentWidget();
    QCOMPARE(holder->mapTo(&desk.window, QPoint(holder->width(), holder->height())), cardCorner);
    // The drop area shows until a picture is attached; the "Other" field only for "Other issues".
    QVERIFY(desk.find(QStringLiteral("support_issue_drop_area")) != nullptr);
    QVERIFY(desk.find(QStringLiteral("support_issue_other")) == nullptr);
    desk.chooseCategory(4);
    QVERIFY(desk.find(QStringLiteral("support_issue_other")) != nullptr);
  }

  // A press beside the form closes an empty one; what the doctor typed is never dropped that way.
  void aPressBesideTheFormKeepsWhatWasTyped_data() {
    QTest::addColumn<QString>("typed");
    QTest::newRow("nothing typed: closes") << QString();
    // The text fills the message exactly to its limit, so nothing is cut off and the final
    // comparison can expect all of it.
    QTest::newRow("a full message: stays") << QString(SupportIssueDialog::kMaxMessageLength, QLatin1Char('m'));
  }
  void aPressBesideTheFormKeepsWhatWasTyped() {
    QFETCH(QString, typed);
    Desk desk;
    openRaiseAnIssueDialog(&desk.window);
    QTRY_VERIFY(desk.form() != nullptr);
    if (!typed.isEmpty()) desk.typeMessage("support_issue_message", typed);
    QWidget* overlay = desk.find(QStringLiteral("support_issue_overlay"));
    QVERIFY(overlay);
    // The press lands close to the overlay's top left corner, which has to be clear of the form
    // for this to count as a press beside it.
    QTest::mouseClick(overlay, Qt::LeftButton, {}, QPoint(5, 5));
    if (typed.isEmpty()) {
      QTRY_VERIFY(desk.form() == nullptr);
      return;
    }
    QVERIFY(desk.form() != nullptr);
    QCOMPARE(desk.find<QPlainTextEdit>(QStringLiteral("support_issue_message"))->toPlainText(), typed);
  }

  // The limit is inclusive: 5 x 1024 x 1024 = 5242880 bytes are accepted, and one byte more is
  // refused. The refused file leaves the drop area in place, so the second pick can go through it,
  // and the accepted one clears the error.
  void attachmentUpToFiveMebibytes() {
    Desk desk;
    openRaiseAnIssueDialog(&desk.window);
    desk.pickFileOf(SupportIssueDialog::kMaxAttachmentBytes + 1);
    QTest::mouseClick(desk.find(QStringLiteral("support_issue_drop_area")), Qt::LeftButton);
    QTRY_COMPARE(desk.form()->attachmentError(), std::optional<QString>(QStringLiteral("5 MB size can't be exceeded")));
    QVERIFY(desk.form()->attachments().isEmpty());
    QCOMPARE(desk.find<QLabel>(QStringLiteral("support_issue_attachment_error"))->text(),
             QStringLiteral("5 MB size can't be exceeded"));

    // Written as a number and not through the constant, so lowering the constant makes this pick
    // fail.
    desk.pickFileOf(5242880);
    QTest::mouseClick(desk.find(QStringLiteral("support_issue_drop_area")), Qt::LeftButton);
    QTRY_COMPARE(desk.form()->attachments().size(), 1);
    QVERIFY(!desk.form()->attachmentError());
    QVERIFY(desk.find(QStringLiteral("support_issue_attachment_error")) == nullptr);
    // Once attached, the drop area is gone: another picture only after removing this one.
    QVERIFY(desk.find(QStringLiteral("support_issue_drop_area")) == nullptr);
    H::click(desk.find(QStringLiteral("support_issue_remove_attachment")));
    QVERIFY(desk.form()->attachments().isEmpty());
    QVERIFY(desk.find(QStringLiteral("support_issue_drop_area")) != nullptr);
  }

  void messageStopsAtFiveHundred() {
    Desk desk;
    openRaiseAnIssueDialog(&desk.window);
    // Of the 510 typed characters the last 10 are dropped and the counter stays at 500/500.
    desk.typeMessage("support_issue_message", QString(510, QLatin1Char('x')));
    QCOMPARE(desk.find<QPlainTextEdit>(QStringLiteral("support_issue_message"))->toPlainText().size(), 500);
    QCOMPARE(desk.find<QLabel>(QStringLiteral("support_issue_counter"))->text(), QStringLiteral("500/500"));
  }

  // A paste at the start of a long message lets in what fits; the doctor's
  // own text after it stays whole and the caret stays after the paste.
  void pasteIntoALongMessageKeepsTheText() {
    Desk desk;
    openRaiseAnIssueDialog(&desk.window);
    auto* edit = desk.find<QPlainTextEdit>(QStringLiteral("support_issue_message"));
    QString mine;
    // The cycling alphabet makes any lost or shifted letter show up in the comparison. With 492
    // characters in place there is room for 500 - 492 = 8, so 8 of the 30 pasted letters get in
    // and the caret ends at position 8.
    for (int i = 0; i < 492; ++i) mine += QChar(u'a' + i % 26);
    edit->setFocus();
    edit->insertPlainText(mine);
    edit->moveCursor(QTextCursor::Start);
    QGuiApplication::clipboard()->setText(QString(30, QLatin1Char('P')));
    edit->paste();
    QCOMPARE(edit->toPlainText(), QString(8, QLatin1Char('P')) + mine);
    QCOMPARE(edit->textCursor().position(), 8);
    QCOMPARE(desk.find<QLabel>(QStringLiteral("support_issue_counter"))->text(), QStringLiteral("500/500"));
    // One undo takes the whole paste back.
    edit->undo();
    QCOMPARE(edit->toPlainText(), mine);
  }

  // Characters are counted as shown: an emoji is one, and is never cut in half.
  void emojiAtTheLimit() {
    Desk desk;
    openRaiseAnIssueDialog(&desk.window);
    auto* edit = desk.find<QPlainTextEdit>(QStringLiteral("support_issue_message"));
    auto* counter = desk.find<QLabel>(QStringLiteral("support_issue_counter"));
    const QString smile = QStringLiteral("\U0001F600");
    // Three emoji held together by two zero-width joiners, shown as one character but stored in 3
    // x 2 + 2 = 8 UTF-16 units. After 498 letters it brings the count to 499 and the smile brings
    // it to 500, although the string is then 498 + 8 + 2 = 508 units long. Counting by
    // QString::size() would refuse it.
    const QString family = QStringLiteral("\U0001F468\u200D\U0001F469\u200D\U0001F467");
    edit->setFocus();
    edit->insertPlainText(QString(498, QLatin1Char('x')));
    edit->insertPlainText(family);
    QCOMPARE(counter->text(), QStringLiteral("499/500"));
    edit->insertPlainText(smile);
    QCOMPARE(edit->toPlainText(), QString(498, QLatin1Char('x')) + family + smile);
    QCOMPARE(counter->text(), QStringLiteral("500/500"));
    // The field is full by the count of shown characters, so this smile has to be refused whole,
    // with no half of its surrogate pair left behind.
    edit->insertPlainText(smile);
    QCOMPARE(edit->toPlainText(), QString(498, QLatin1Char('x')) + family + smile);
    QCOMPARE(counter->text(), QStringLiteral("500/500"));
  }

  void submitDoesNothingWhileInputIsMissing_data() {
    QTest::addColumn<int>("category");
    QTest::addColumn<QString>("other");
    QTest::addColumn<QString>("message");
    // Each row lacks just one thing, so each condition is tested by itself. A category of -1
    // leaves the box untouched, and text made only of spaces counts as missing.
    QTest::newRow("no category") << -1 << "" << "It froze";
    QTest::newRow("message of spaces") << 0 << "" << "    ";
    QTest::newRow("other issues, blank subject") << 4 << "   " << "It froze";
  }
  void submitDoesNothingWhileInputIsMissing() {
    QFETCH(int, category);
    QFETCH(QString, other);
    QFETCH(QString, message);
    Desk desk;
    openRaiseAnIssueDialog(&desk.window);
    // The category comes first, because the field for the other subject shows only under index 4
    // and typeMessage needs it to be there.
    if (category >= 0) desk.chooseCategory(category);
    if (!other.isEmpty()) desk.typeMessage("support_issue_other", other);
    desk.typeMessage("support_issue_message", message);
    H::click(desk.find(QStringLiteral("support_issue_submit")));
    QVERIFY(!desk.form()->isSubmitting());
    // Due timers and open requests are given the chance to finish before the tickets are counted,
    // so that a late request would not be missed.
    QVERIFY(earlierTimersFired(std::chrono::milliseconds(0)));
    QTRY_VERIFY(desk.f.api.settled());
    QCOMPARE(desk.tickets(), 0);
    QVERIFY(desk.f.api.snacks.plain.isEmpty());
  }

  void ticketIsSentAsItsParts() {
    Desk desk;
    openRaiseAnIssueDialog(&desk.window);
    desk.chooseCategory(4);
    desk.typeMessage("support_issue_other", QStringLiteral("  Export stalls  "));
    desk.chooseCategory(0);
    // The "Other" text stays, and counts only while "Other issues" is chosen.
    desk.chooseCategory(4);
    QCOMPARE(desk.find<QPlainTextEdit>(QStringLiteral("support_issue_other"))->toPlainText(),
             QStringLiteral("  Export stalls  "));
    desk.typeMessage("support_issue_message", QStringLiteral("  The workbook never appears.  "));
    // The file holds no PNG data and its extension is in capitals, so the image/png expected below
    // cannot have come from the contents, and the file name must keep its case.
    desk.pickFileOf(2048, QStringLiteral("capture.PNG"));
    QTest::mouseClick(desk.find(QStringLiteral("support_issue_drop_area")), Qt::LeftButton);
    QTRY_COMPARE(desk.form()->attachments().size(), 1);
    H::click(desk.find(QStringLiteral("support_issue_submit")));
    // Checked without a wait: the flag and the button text must have changed by the time the click
    // returns.
    QVERIFY(desk.form()->isSubmitting());
    QCOMPARE(desk.find<AppButton>(QStringLiteral("support_issue_submit"))->label()->text(), QStringLiteral("Submitting..."));
    QTRY_COMPARE_WITH_TIMEOUT(desk.tickets(), 1, 5000);
    const auto parts = desk.f.backend().requestsTo("POST", kSupportPath).first().parts;
    // The parts are then read by index, so their number is settled first, and their order is part
    // of what the test fixes. Subject and body arrive without the outer spaces that were typed.
    QCOMPARE(parts.size(), 4);
    QCOMPARE(parts[0].name, QByteArray("subject"));
    QCOMPARE(parts[0].data, QByteArray("Export stalls"));
    QCOMPARE(parts[1].name, QByteArray("body"));
    QCOMPARE(parts[1].data, QByteArray("The workbook never appears."));
    QCOMPARE(parts[2].name, QByteArray("emailID"));
    QCOMPARE(parts[2].data, QByteArray("doctor@clinic.test"));
    QCOMPARE(parts[3].name, QByteArray("attachments"));
    QCOMPARE(parts[3].fileName, QByteArray("capture.PNG"));
    QCOMPARE(parts[3].contentType, QByteArray("image/png"));
    QCOMPARE(parts[3].data.size(), 2048);

    QTRY_VERIFY(desk.form() == nullptr);
    // The extra parentheses keep the commas inside the braces from being taken as separators of
    // macro arguments.
    QCOMPARE(desk.f.api.snacks.plain, (QList<QPair<QString, int>>{{"Issue submitted successfully", 4000}}));
    openRaiseAnIssueDialog(&desk.window);
    // A form opened after a sent ticket starts empty, with nothing carried over from the last one.
    QVERIFY(!desk.form()->selectedCategory());
    QCOMPARE(desk.find<QPlainTextEdit>(QStringLiteral("support_issue_message"))->toPlainText(), QString());
  }

#ifdef Q_OS_UNIX
  // The picked file is read away from the window: a file that takes its time
  // (a pipe whose writer waits until the window has turned) holds up nothing.
  void attachmentIsReadAwayFromTheWindow() {
    Desk desk;
    openRaiseAnIssueDialog(&desk.window);
    desk.chooseCategory(1);
    desk.typeMessage("support_issue_message", QStringLiteral("Pictures from a slow share"));
    const QString pipe = desk.dir.filePath(QStringLiteral("slow.png"));
    // Opening a pipe for reading blocks until someone opens it for writing. No writer exists yet
    // when the picture is attached, so attaching must not read the file; only submitting may.
    QCOMPARE(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    desk.picked = pipe;
    QTest::mouseClick(desk.find(QStringLiteral("support_issue_drop_area")), Qt::LeftButton);
    QTRY_COMPARE(desk.form()->attachments().size(), 1);

    std::atomic<bool> windowTurned{false};
    std::atomic<bool> gaveUp{false};
    std::thread writer([&] {
      // Waits at most 300 x 10 ms = 3 s for the window to turn, then writes anyway, so a blocked
      // window ends in a failed check and not in a hang. Closing the file at the end of the thread
      // gives the reader its end of file.
      for (int i = 0; i < 300 && !windowTurned; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
      gaveUp = !windowTurned;
      QFile out(pipe);
      if (out.open(QIODevice::WriteOnly)) out.write("picture");
    });
    // Destroying a thread that was not joined ends the program, and a failed check returns early,
    // so the guard joins on every way out. It is declared after the flags and the thread and so
    // runs while they still exist.
    const auto joined = qScopeGuard([&writer] { writer.join(); });
    H::click(desk.find(QStringLiteral("support_issue_submit")));
    // This fires only if the event loop runs, which proves that the window was not held up by the
    // read. The 8 s allowed below leave room for the writer's 3 s.
    QTimer::singleShot(20, &desk.window, [&windowTurned] { windowTurned = true; });
    QTRY_COMPARE_WITH_TIMEOUT(desk.tickets(), 1, 8000);
    QVERIFY2(!gaveUp, "the window stood still while the file was read");
    QCOMPARE(desk.f.backend().requestsTo("POST", kSupportPath).first().parts.last().data, QByteArray("picture"));
  }
#endif

  void refusedTicketKeepsTheInput() {
    Desk desk;
    // Replaces the answer for this path before the form is used, so the submission meets a server
    // error.
    desk.f.backend().route("POST", kSupportPath,
                           [](const StandInBackend::Request&) { return StandInBackend::failure(500, "Unavailable"); });
    openRaiseAnIssueDialog(&desk.window);
    desk.chooseCategory(1);
    desk.typeMessage("support_issue_message", QStringLiteral("No lights on the headband."));
    H::click(desk.find(QStringLiteral("support_issue_submit")));
    // The message is what marks the end of the failed attempt; only after it can the form be
    // expected to have left its submitting state.
    QTRY_COMPARE_WITH_TIMEOUT(desk.f.api.snacks.plain.size(), 1, 5000);
    QCOMPARE(desk.f.api.snacks.plain.first(), qMakePair(QStringLiteral("Could not submit your issue. Please try again."), 4000));
    QVERIFY(desk.form() != nullptr);
    QVERIFY(!desk.form()->isSubmitting());
    QCOMPARE(desk.form()->selectedCategory(), std::optional<QString>(QStringLiteral("Hardware-related issues")));
    QCOMPARE(desk.find<QPlainTextEdit>(QStringLiteral("support_issue_message"))->toPlainText(),
             QStringLiteral("No lights on the headband."));
  }
};

// Creates the QApplication that widgets need. The moc output is included below because the class
// with Q_OBJECT is declared in a .cpp file.
QTEST_MAIN(TestHelpFloatingButton)
#include "tst_help_floating_button.moc"
