/*
 * Drives text fields, a drop-down field, a phone number formatter and a form that groups fields,
 * and checks what the user would see: label, text, caret, message and border. Qt Test calls init
 * before a test or data row and cleanup after it, so fields live in a fresh window that is thrown
 * away afterwards. A typical test builds a field, puts it in the window's column, shows the
 * window, sends keys or sets the controller, then reads the state back. Messages are read through
 * shownError, so those checks depend on the object name of the message label. Several focus and
 * layout results are polled, since Qt delivers them through the event loop.
 */
#include <QAbstractButton>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMap>
#include <QPlainTextEdit>
#include <QHBoxLayout>
#include <QVBoxLayout>
#include <QTest>

#include "core/constants/theme.h"
#include "core/utils/text_controller.h"
#include "core/utils/validation.h"
#include "kit/widgets/app_text_field.h"
#include "kit/widgets/app_text_field_border.h"
#include "kit/widgets/field_box.h"
#include "kit/widgets/field_label_line.h"
#include "kit/widgets/form_validation.h"
#include "kit/widgets/new_app_text_field.h"
#include "kit/widgets/phone_number_formatter.h"
#include "kit/widgets/selection_field.h"
#include "support/field_error_probe.h"
#include "support/display_keys.h"
#include "support/layout_checks.h"

namespace {
// Searches the field's whole child tree by object name and gives null when no such label exists,
// so callers must check before using it.
QLabel* errorLabelOf(QWidget* field) { return field->findChild<QLabel*>(QStringLiteral("field_error")); }

// The message a user sees under the field, or none when nothing shows.
std::optional<QString> shownError(QWidget* field) {
  // A missing label and a hidden one both count as no message. isHidden() looks at the label's own
  // flag, so a label is not taken for hidden merely because its window is not on screen, as it
  // would be with isVisible().
  QLabel* label = errorLabelOf(field);
  if (label == nullptr || label->isHidden()) return std::nullopt;
  return label->text();
}

}  // namespace

// Private slots are the tests. A slot whose name ends in _data fills the table for the slot of the
// same name without the suffix, which then runs once per row and reads its columns with QFETCH;
// column names and types must match on both sides.
class TestTextFields : public QObject {
  Q_OBJECT
 private:
  // Owns the window, and through Qt's parent links the layout and the fields placed in it.
  std::unique_ptr<QWidget> _window;
  // Not owned here: the layout belongs to _window, so this pointer is good from init until cleanup
  // destroys the window.
  QVBoxLayout* _column = nullptr;

  // Adding a widget to the window's layout makes the window its parent, which is why tests create
  // fields with a bare new and do not delete them. The pointer comes back with its own type, so a
  // call can be wrapped in form.add() or assigned directly.
  template <class Field>
  Field* place(Field* field) {
    _column->addWidget(field);
    return field;
  }
  // Waits until the window is really exposed, because sizes, clicks and focus mean little before
  // that. Tests call it after placing their fields, so the first layout already includes them.
  void showWindow() {
    _window->show();
    QVERIFY(QTest::qWaitForWindowExposed(_window.get()));
  }

 private slots:
  // The 1280 by 800 size matters: fieldsFollowTheWindowScale expects 14 pixel text at this size,
  // and larger windows scale up from it.
  void init() {
    _window = std::make_unique<QWidget>();
    _window->resize(1280, 800);
    _column = new QVBoxLayout(_window.get());
  }
  // Destroying the window also destroys the fields placed in it, so no focus, text or message
  // carries over to the next row.
  void cleanup() { _window.reset(); }

  // ---- PhoneNumberFormatter ----

  void phoneFormatter_data() {
    // The first four columns are the edit offered to the formatter, as text and caret before and
    // after it. The last two are what it must answer. A refused edit answers with the old text and
    // the old caret, not with an empty field.
    QTest::addColumn<QString>("oldText");
    QTest::addColumn<int>("oldCursor");
    QTest::addColumn<QString>("newText");
    QTest::addColumn<int>("newCursor");
    QTest::addColumn<QString>("shownText");
    QTest::addColumn<int>("shownCursor");
    // The first digit decides, not the first character: the bracket and spaces are dropped, 0 is
    // what leads, and the whole paste is turned down.
    QTest::newRow("bracketed leading 0 pasted: refused") << "" << 0 << "(0) 98765 43210" << 15 << "" << 0;
    QTest::newRow("leading 0 pasted before digits: refused") << "98" << 0 << "0198" << 2 << "98" << 0;
    QTest::newRow("typed leading 0: refused") << "" << 0 << "0" << 1 << "" << 0;
    // Eleven characters come in, but the hyphen is dropped before the length counts, leaving ten
    // digits. The caret goes to 10, the end of the shown text, rather than to the offered 11.
    QTest::newRow("hyphenated ten digits: digits, caret at end")
        << "" << 0 << "98765-43210" << 11 << "9876543210" << 10;
    // Starting with the caret at 4 shows that a refusal restores the old position; a caret at the
    // end could not tell this apart from being moved there.
    QTest::newRow("eleventh digit: refused") << "9876543210" << 4 << "98765432101" << 11 << "9876543210" << 4;
    QTest::newRow("last digit deleted: empty, caret 0") << "9" << 1 << "" << 0 << "" << 0;
    QTest::newRow("only letters: empty") << "" << 0 << "abc" << 3 << "" << 0;
    // The offered caret is 3, just behind the inserted 1, yet the answer is 5: an accepted edit
    // puts the caret at the end of the five digits, wherever the typing took place.
    QTest::newRow("digit typed mid-text: caret to end") << "9876" << 2 << "98176" << 3 << "98176" << 5;
  }
  void phoneFormatter() {
    QFETCH(QString, oldText);
    QFETCH(int, oldCursor);
    QFETCH(QString, newText);
    QFETCH(int, newCursor);
    QFETCH(QString, shownText);
    QFETCH(int, shownCursor);
    // The formatter is called directly, with no field or window, so a failure here points at the
    // formatting rule and not at how a field applies it.
    const TextEditValue shown = PhoneNumberFormatter().formatEditUpdate({oldText, oldCursor}, {newText, newCursor});
    QCOMPARE(shown.text, shownText);
    QCOMPARE(shown.cursor, shownCursor);
  }

  // ---- NewAppTextField ----

  void requiredFieldLabelCountsEveryKeystroke() {
    // The label is rebuilt from the current text length: 987 gives (3/10), and a backspace brings
    // it to (2/10) while the controller follows with 98.
    TextController contact;
    auto* field = place(new NewAppTextField({.label = QStringLiteral("Contact Number"),
                                             .controller = &contact,
                                             .isRequired = true,
                                             .maxLength = 10,
                                             .isPhoneNumber = true,
                                             .validator = Validation::validatePhoneNumber}));
    showWindow();
    QCOMPARE(field->labelText(), QStringLiteral("Contact Number  (0/10) *"));
    QTest::keyClicks(field->lineEdit(), QStringLiteral("987"));
    QCOMPARE(field->labelText(), QStringLiteral("Contact Number  (3/10) *"));
    QTest::keyClick(field->lineEdit(), Qt::Key_Backspace);
    QCOMPARE(field->labelText(), QStringLiteral("Contact Number  (2/10) *"));
    QCOMPARE(contact.text(), QStringLiteral("98"));
    // The " *" is red; the label itself is not.
    const QString html = field->findChild<QLabel*>(QStringLiteral("field_label"))->text();
    // name() gives the colour as #rrggbb without alpha, so the label's rich text has to write the
    // mark's colour in that form for this to match.
    QVERIFY(html.contains(QColor::fromRgba(AppColors::kFieldRequiredMark).name()));
  }

  // Seven letters are typed into a field of five. The last two are dropped, the first five stay,
  // and the counter stops at (5/5).
  void maximumLengthStopsInput() {
    auto* field = place(new NewAppTextField({.label = QStringLiteral("Name"), .maxLength = 5}));
    showWindow();
    QTest::keyClicks(field->lineEdit(), QStringLiteral("abcdefg"));
    QCOMPARE(field->text(), QStringLiteral("abcde"));
    QCOMPARE(field->labelText(), QStringLiteral("Name  (5/5)"));
  }

  // Repeats the formatter's rules through a live field, where they also have to agree with the
  // length limit, the caret of the line edit and the controller.
  void phoneFieldRefusesWhatTheFormatterRefuses() {
    TextController contact;
    auto* field = place(new NewAppTextField(
        {.label = QStringLiteral("Contact Number"), .controller = &contact, .maxLength = 10, .isPhoneNumber = true}));
    showWindow();
    QLineEdit* edit = field->lineEdit();
    // A null and an empty QString compare equal, so the check below simply says that the 0 did not
    // get in.
    QTest::keyClicks(edit, QStringLiteral("0"));
    QCOMPARE(edit->text(), QString());
    // A paste is one edit: the hyphen goes, the ten digits stay even though
    // the pasted text is eleven characters long.
    edit->insert(QStringLiteral("98765-43210"));
    QCOMPARE(edit->text(), QStringLiteral("9876543210"));
    QCOMPARE(edit->cursorPosition(), 10);
    QCOMPARE(contact.text(), QStringLiteral("9876543210"));
    // The field already holds ten digits, so a further one typed at position 3 is refused. Text
    // and caret must both stay; a caret that jumped to the end would be 10.
    edit->setCursorPosition(3);
    QTest::keyClicks(edit, QStringLiteral("1"));
    QCOMPARE(edit->text(), QStringLiteral("9876543210"));
    QCOMPARE(edit->cursorPosition(), 3);
    // With everything selected, insert() would replace the whole number. The refusal has to bring
    // back the previous ten digits, not leave the field empty.
    edit->selectAll();
    edit->insert(QStringLiteral("(0) 98765 43210"));
    QCOMPARE(edit->text(), QStringLiteral("9876543210"));
    // Text set through the controller leaves the caret behind it, at 1, so the backspace that
    // follows removes the 9 and empties the field.
    contact.setText(QStringLiteral("9"));
    QCOMPARE(edit->cursorPosition(), 1);
    QTest::keyClick(edit, Qt::Key_Backspace);
    QCOMPARE(edit->text(), QString());
    QCOMPARE(edit->cursorPosition(), 0);
  }

  // An explicitly given list takes the place of the phone formatter even when it is empty. Both
  // characters of 0a would otherwise be stopped: the leading zero is refused and the letter is
  // dropped.
  void explicitFormattersReplaceThePhoneFormatter() {
    auto* field = place(new NewAppTextField(
        {.label = QStringLiteral("Code"), .isPhoneNumber = true, .inputFormatters = TextInputFormatters{}}));
    showWindow();
    QTest::keyClicks(field->lineEdit(), QStringLiteral("0a"));
    QCOMPARE(field->text(), QStringLiteral("0a"));
  }

  // An empty message column means that validation must pass. The rows separate two reasons for
  // checking a field: it is required, or it has been touched.
  void newFieldValidation_data() {
    QTest::addColumn<bool>("required");
    QTest::addColumn<QString>("startText");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("backspaces");
    QTest::addColumn<QString>("message");
    QTest::newRow("required, never touched") << true << ""
                                             << "" << 0 << "Field is required";
    QTest::newRow("optional, never touched: passes") << false << ""
                                                     << "" << 0 << "";
    // Typing a and deleting it leaves the same empty text as the untouched row above, but the
    // field stays touched, so the validator's message now appears.
    QTest::newRow("optional, typed then cleared") << false << ""
                                                  << "a" << 1 << "Field is required";
    // Two blanks are a non-empty start text, so the field begins as touched, and validateField
    // treats blanks as no value.
    QTest::newRow("optional, started with blanks: touched") << false << "  "
                                                            << "" << 0 << "Field is required";
    QTest::newRow("optional, typed a value") << false << ""
                                             << "Ann" << 0 << "";
  }
  void newFieldValidation() {
    QFETCH(bool, required);
    QFETCH(QString, startText);
    QFETCH(QString, typed);
    QFETCH(int, backspaces);
    QFETCH(QString, message);
    TextController controller(startText);
    auto* field = place(new NewAppTextField({.label = QStringLiteral("Notes"),
                                             .controller = &controller,
                                             .isRequired = required,
                                             .validator = Validation::validateField}));
    showWindow();
    // Must be read before the typing below, which is itself a touch. At this point only the start
    // text can have set the flag.
    QCOMPARE(field->isTouched(), !startText.isEmpty());
    QTest::keyClicks(field->lineEdit(), typed);
    for (int i = 0; i < backspaces; ++i) QTest::keyClick(field->lineEdit(), Qt::Key_Backspace);
    // Neither a bad start text nor typing shows a message by itself; it takes the validate() call
    // further down.
    QCOMPARE(shownError(field), std::nullopt);
    // Turns the table's empty text into nullopt, the form shownError uses for nothing showing. The
    // same value then gives both the expected return of validate() and the expected message.
    const std::optional<QString> expected = message.isEmpty() ? std::nullopt : std::optional<QString>(message);
    QCOMPARE(field->validate(), !expected.has_value());
    QCOMPARE(shownError(field), expected);
  }

  // The same empty field that passes untouched is not simply exempt: once ann@ has been typed,
  // validate() returns false and the message shows.
  void optionalEmailFieldStaysQuietUntilTouched() {
    auto* field =
        place(new NewAppTextField({.label = QStringLiteral("Email"), .validator = Validation::validateEmail}));
    showWindow();
    QVERIFY(field->validate());
    QTest::keyClicks(field->lineEdit(), QStringLiteral("ann@"));
    QVERIFY(!field->validate());
    QCOMPARE(shownError(field), QStringLiteral("Please enter a valid email address"));
  }

  // ---- AppTextField and AppTextFieldBorder ----

  void messageShowsUnderTheFieldAfterValidate() {
    TextController email(QStringLiteral("bob@"));
    auto* field = place(new AppTextField({.label = QStringLiteral("Email"),
                                          .controller = &email,
                                          .maxLines = 1,
                                          .hint = QStringLiteral("Enter Email Address"),
                                          .validator = Validation::validateEmail}));
    showWindow();
    // Taken before validate(), while no message is showing, so the later comparison measures the
    // room the message adds.
    const int heightBefore = field->height();
    QCOMPARE(shownError(field), std::nullopt);
    QVERIFY(!field->validate());
    QCOMPARE(shownError(field), QStringLiteral("Please enter a valid email address"));
    // The message has to start at or below the editor's lower edge, so it cannot cover the text.
    QLabel* error = errorLabelOf(field);
    QVERIFY(error->geometry().top() >= field->editor()->geometry().bottom());
    // Polled because Qt applies a changed size request when the layout event is handled, not
    // inside validate().
    QTRY_VERIFY(field->height() > heightBefore);
    // The message stays while the user types, until the next validation.
    email.setText(QStringLiteral("bob@example.com"));
    QCOMPARE(shownError(field), QStringLiteral("Please enter a valid email address"));
    QVERIFY(field->validate());
    QCOMPARE(shownError(field), std::nullopt);
  }

  // Three blanks count as empty, so the message is the same as for no text. Asking for four lines
  // must give a multi-line editor that shows four.
  void borderFieldValidatesItsMessage() {
    TextController message(QStringLiteral("   "));
    auto* field = place(new AppTextFieldBorder({.label = QStringLiteral("Write Message"),
                                                .hint = QStringLiteral("type here"),
                                                .controller = &message,
                                                .lines = 4,
                                                .validator = Validation::validateField}));
    showWindow();
    QVERIFY(field->isMultiLine());
    QCOMPARE(field->visibleLines(), 4);
    QVERIFY(!field->validate());
    QCOMPARE(shownError(field), QStringLiteral("Field is required"));
  }

  // Walks through the states in order: empty without focus, focused, empty again without focus,
  // then filled without focus. The label is down in the first and third and floats in the others.
  void labelFloatsAndHintShowsOnlyWhenFocusedOrFilled() {
    TextController email;
    auto* field = place(new AppTextField({.label = QStringLiteral("Email"),
                                          .controller = &email,
                                          .maxLines = 1,
                                          .hint = QStringLiteral("Enter Email Address")}));
    // A second widget that can take the focus, needed further down to move it out of the field.
    auto* other = place(new QLineEdit());
    showWindow();
    auto* edit = qobject_cast<QLineEdit*>(field->editor());
    // The window's first focus does not land in the field.
    QVERIFY(!field->isLabelFloating());
    QCOMPARE(edit->placeholderText(), QString());
    QTest::mouseClick(edit, Qt::LeftButton);
    QTRY_VERIFY(edit->hasFocus());
    QVERIFY(field->isLabelFloating());
    QCOMPARE(edit->placeholderText(), QStringLiteral("Enter Email Address"));
    other->setFocus();
    QTRY_VERIFY(!field->isLabelFloating());
    // The text arrives through the controller while the other widget has the focus, so it is the
    // content alone that lifts the label here.
    email.setText(QStringLiteral("a@b.co"));
    QVERIFY(field->isLabelFloating());
    QCOMPARE(edit->text(), QStringLiteral("a@b.co"));
  }

  // Three keys give two changes. The handler receives the full text after an accepted key, so 1a2
  // is reported as 1 and then 12.
  void typingReachesControllerAndChangeHandler() {
    TextController controller;
    QStringList changes;
    auto* field = place(new AppTextField({.label = QStringLiteral("Sessions"),
                                          .controller = &controller,
                                          .maxLines = 1,
                                          .onChanged = [&changes](const QString& t) { changes << t; },
                                          .numeric = true}));
    showWindow();
    QTest::keyClicks(field->editor(), QStringLiteral("1a2"));
    QCOMPARE(controller.text(), QStringLiteral("12"));
    // The refused letter is not a change.
    QCOMPARE(changes, (QStringList{QStringLiteral("1"), QStringLiteral("12")}));
  }

  // The action set on a field decides what Enter does: next hands the focus to the following
  // field, done calls the submit handler with the field's text.
  void enterMovesOnOrSubmits() {
    QStringList submitted;
    TextController email, password;
    auto* emailField = place(new AppTextField(
        {.label = QStringLiteral("Email"), .controller = &email, .maxLines = 1, .inputAction = TextInputAction::next}));
    auto* passwordField = place(new AppTextField({.label = QStringLiteral("Password"),
                                                  .controller = &password,
                                                  .maxLines = 1,
                                                  .obscure = true,
                                                  .inputAction = TextInputAction::done,
                                                  .onSubmitted = [&submitted](const QString& t) { submitted << t; }}));
    showWindow();
    QCOMPARE(qobject_cast<QLineEdit*>(passwordField->editor())->echoMode(), QLineEdit::Password);
    // A click puts the caret in the field.
    QTest::mouseClick(emailField->editor(), Qt::LeftButton);
    // Focus is polled before Enter is sent, so that the later move to the password field is
    // clearly the result of the key.
    QTRY_VERIFY(emailField->editor()->hasFocus());
    QTest::keyClick(emailField->editor(), Qt::Key_Return);
    QTRY_VERIFY(passwordField->editor()->hasFocus());
    QTest::keyClicks(passwordField->editor(), QStringLiteral("pw"));
    QTest::keyClick(passwordField->editor(), Qt::Key_Return);
    QCOMPARE(submitted, QStringList{QStringLiteral("pw")});
    // Submitting keeps the caret in the field.
    QVERIFY(passwordField->editor()->hasFocus());
    // Obscuring can be switched on a live field. The editor's echo mode has to follow at once, as
    // the next line does not wait.
    passwordField->setObscure(false);
    QCOMPARE(qobject_cast<QLineEdit*>(passwordField->editor())->echoMode(), QLineEdit::Normal);
  }

  // Enter held down acts once where it submits, however the display reports
  // the repeats (support/display_keys.h); the watch is the console's, across
  // fields: a repeat that lands in the next field after "next" submits
  // nothing there. In a notes field Enter keeps adding lines.
  void aHeldEnterActsOnce_data() {
    // submits is the total over the fields, not just the one holding the focus at the start.
    // manyLines is true for the notes row alone.
    QTest::addColumn<QString>("field");
    QTest::addColumn<int>("submits");
    QTest::addColumn<bool>("manyLines");
    QTest::newRow("one-line field that submits") << "password" << 1 << false;
    QTest::newRow("field that moves on to one that submits") << "email" << 0 << false;
    QTest::newRow("multi-line field that submits") << "remark" << 1 << false;
    QTest::newRow("notes field") << "notes" << 0 << true;
  }
  void aHeldEnterActsOnce() {
    QFETCH(QString, field);
    QFETCH(int, submits);
    QFETCH(bool, manyLines);
    int submitted = 0;
    // Password and remark share this counter, so a submit in the wrong field also shows up in the
    // total.
    const auto count = [&submitted](const QString&) { ++submitted; };
    // Keyed by the row's field column, and typed by the common base so the loop at the end can
    // read the text of all four.
    QMap<QString, FloatingLabelField*> fields;
    fields[QStringLiteral("email")] = place(new AppTextField(
        {.label = QStringLiteral("Email"), .maxLines = 1, .inputAction = TextInputAction::next}));
    fields[QStringLiteral("password")] = place(new AppTextField(
        {.label = QStringLiteral("Password"), .maxLines = 1, .inputAction = TextInputAction::done, .onSubmitted = count}));
    fields[QStringLiteral("remark")] = place(new AppTextField(
        {.label = QStringLiteral("Remark"), .maxLines = 3, .inputAction = TextInputAction::done, .onSubmitted = count}));
    fields[QStringLiteral("notes")] = place(new AppTextField({.label = QStringLiteral("Notes"), .maxLines = 3}));
    showWindow();
    // The key is sent to the window, which passes it to its focus widget, so the window has to be
    // active and the field focused before the hold begins.
    _window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(_window.get()));
    fields[field]->editor()->setFocus(Qt::MouseFocusReason);
    QVERIFY(holdKey(_window->windowHandle(), Qt::Key_Return, {.holdMs = 1000}));
    QCOMPARE(submitted, submits);
    for (auto it = fields.cbegin(); it != fields.cend(); ++it) {
      const int lines = static_cast<int>(it.value()->text().count(QLatin1Char('\n')));
      // In the notes row the notes field must gain more than ten line breaks during the one second
      // hold. In the other rows it falls to the else branch and must stay free of them, like the
      // remaining fields.
      if (it.key() == QLatin1String("notes") && manyLines) {
        QVERIFY2(lines > 10, qPrintable(QString::number(lines)));
      } else {
        QCOMPARE(lines, 0);
      }
    }
  }

  // Without maxLines the field is multi-line but starts one line high. Typing a, Enter, b, Enter
  // makes three lines, the last one empty, and the empty one counts towards the height too.
  void fieldWithoutLineLimitGrows() {
    auto* field = place(new AppTextField({.label = QStringLiteral("Email")}));
    showWindow();
    QVERIFY(field->isMultiLine());
    QCOMPARE(field->visibleLines(), 1);
    const int heightBefore = field->height();
    QTest::keyClicks(field->editor(), QStringLiteral("a"));
    QTest::keyClick(field->editor(), Qt::Key_Return);
    QTest::keyClicks(field->editor(), QStringLiteral("b"));
    QTest::keyClick(field->editor(), Qt::Key_Return);
    QCOMPARE(field->visibleLines(), 3);
    QTRY_VERIFY(field->height() > heightBefore);
  }

  // Both flags are checked, and then a key is sent straight to the editor, to show that the
  // controller's text stays as it was.
  void disabledFieldIsReadOnly() {
    TextController controller(QStringLiteral("fixed"));
    auto* field = place(new AppTextField(
        {.label = QStringLiteral("Days"), .controller = &controller, .maxLines = 1, .enabled = false}));
    showWindow();
    auto* edit = qobject_cast<QLineEdit*>(field->editor());
    QVERIFY(edit->isReadOnly());
    QVERIFY(!edit->isEnabled());
    QTest::keyClicks(edit, QStringLiteral("x"));
    QCOMPARE(controller.text(), QStringLiteral("fixed"));
  }

  // A field that cannot be changed (the contact number of a patient's record)
  // greys its label line and its value, so it does not look editable; an
  // enabled one draws both dark.
  void aDisabledFieldReadsGreyed_data() {
    QTest::addColumn<bool>("enabled");
    QTest::newRow("enabled") << true;
    QTest::newRow("disabled") << false;
  }
  void aDisabledFieldReadsGreyed() {
    QFETCH(bool, enabled);
    TextController controller(QStringLiteral("5550101"));
    auto* field = place(new NewAppTextField({.label = QStringLiteral("Contact Number"), .controller = &controller,
                                             .isRequired = true}));
    // Disabled through the widget after construction, unlike the test above that passes the
    // setting in, so the greying has to follow a later change of state.
    field->setEnabled(enabled);
    showWindow();
    LayoutChecks::settle();
    // Looked up by type. The null check comes first because the measurement below needs a real
    // label.
    auto* label = field->findChild<FieldLabelLine*>();
    QVERIFY(label != nullptr);
    // Dark ink is what reads as editable: greyed text draws none.
    QCOMPARE(LayoutChecks::inkHeight(label) > 0, enabled);
    // The value is measured separately from the label, so greying just one of the two fails the
    // disabled row.
    QCOMPARE(LayoutChecks::inkHeight(field->lineEdit()) > 0, enabled);
  }

  // ---- SelectionField ----

  void selectionValidation_data() {
    // As in newFieldValidation, an empty message means that validation passes. The rows show who
    // words the refusal: a required field has its own message when no validator is given,
    // otherwise the validator's text is used.
    QTest::addColumn<bool>("required");
    QTest::addColumn<bool>("withValidator");
    QTest::addColumn<QString>("initial");
    QTest::addColumn<QString>("message");
    QTest::newRow("required, no validator, no choice") << true << false << ""
                                                       << "Please select a valid option";
    QTest::newRow("required, no validator, chosen") << true << false << "Male"
                                                    << "";
    QTest::newRow("required, validator decides") << true << true << ""
                                                 << "Sex is required";
    QTest::newRow("not required, untouched: quiet") << false << true << ""
                                                    << "";
    // A start value counts as a touch, so the validator is consulted although the field is not
    // required. Others is the choice it turns down.
    QTest::newRow("not required, started with a value") << false << true << "Others"
                                                        << "Pick another";
  }
  void selectionValidation() {
    QFETCH(bool, required);
    QFETCH(bool, withValidator);
    QFETCH(QString, initial);
    QFETCH(QString, message);
    // Left empty when the row wants no validator; the field then has to fall back on its own
    // check.
    FieldValidator validator;
    if (withValidator) {
      validator = [](const std::optional<QString>& v) -> std::optional<QString> {
        // v is empty when nothing is chosen, so it is tested before being read. Other cases go on
        // to validateSex, which supplies the message for a missing choice.
        if (v && *v == QStringLiteral("Others")) return QStringLiteral("Pick another");
        return Validation::validateSex(v);
      };
    }
    auto* field = place(
        new SelectionField({.options = {QStringLiteral("Male"), QStringLiteral("Female"), QStringLiteral("Others")},
                            .isRequired = required,
                            .label = QStringLiteral("Sex"),
                            .validator = validator,
                            .initialValue = initial}));
    showWindow();
    const std::optional<QString> expected = message.isEmpty() ? std::nullopt : std::optional<QString>(message);
    QCOMPARE(shownError(field), std::nullopt);
    QCOMPARE(field->validate(), !expected.has_value());
    QCOMPARE(shownError(field), expected);
    // The border follows the result in both directions: error colour with a message, outline
    // colour without one.
    const QRgb border = expected ? AppColors::kFieldError : AppColors::kFieldOutline;
    QCOMPARE(field->box()->borderColor(), QColor::fromRgba(border));
  }

  void selectionLabelMarks_data() {
    QTest::addColumn<bool>("required");
    QTest::addColumn<bool>("optional");
    QTest::addColumn<QString>("label");
    QTest::newRow("plain") << false << false << "Occupation";
    QTest::newRow("required") << true << false << "Occupation *";
    QTest::newRow("optional") << false << true << "Occupation (optional)";
  }
  // The label text is ready right after construction, so the field can live on the stack and needs
  // no window.
  void selectionLabelMarks() {
    QFETCH(bool, required);
    QFETCH(bool, optional);
    QFETCH(QString, label);
    SelectionField field({.options = {QStringLiteral("Student")},
                          .isRequired = required,
                          .isOptional = optional,
                          .label = QStringLiteral("Occupation")});
    QCOMPARE(field.labelText(), label);
  }

  // An empty start value is treated as no value at all: the field is untouched, value() is nullopt
  // and the index is -1. With no valid index, the combo box shows its placeholder.
  void initialValueIsSelectedAndTouched() {
    auto* field = place(new SelectionField({.options = {QStringLiteral("Male"), QStringLiteral("Female")},
                                            .label = QStringLiteral("Sex"),
                                            .initialValue = QStringLiteral("Male")}));
    auto* blank = place(new SelectionField({.options = {QStringLiteral("Male"), QStringLiteral("Female")},
                                            .label = QStringLiteral("Sex"),
                                            .initialValue = QString()}));
    showWindow();
    QVERIFY(field->isTouched());
    QCOMPARE(field->value(), QStringLiteral("Male"));
    QCOMPARE(field->comboBox()->currentText(), QStringLiteral("Male"));
    QVERIFY(!blank->isTouched());
    QCOMPARE(blank->value(), std::nullopt);
    QCOMPARE(blank->comboBox()->currentIndex(), -1);
    QCOMPARE(blank->comboBox()->placeholderText(), QStringLiteral("Select"));
  }

  // The handler reads the controller while it runs, which makes the order visible. If it ran
  // first, seenInController would hold an empty text and Right instead of Right and Left.
  void choiceReachesControllerBeforeChangeHandler() {
    TextController handedness;
    QStringList seenInController;
    QStringList changes;
    auto* field = place(new SelectionField(
        {.controller = &handedness,
         .options = {QStringLiteral("Right"), QStringLiteral("Left"), QStringLiteral("Ambidextrous")},
         .label = QStringLiteral("Handedness"),
         .onChanged = [&](const QString& v) {
           changes << v;
           seenInController << handedness.text();
         }}));
    showWindow();
    QVERIFY(!field->isTouched());
    field->comboBox()->setFocus();
    // With nothing chosen the index is -1, so the first Down picks index 0, Right, and the second
    // picks index 1, Left. The list is not opened.
    QTest::keyClick(field->comboBox(), Qt::Key_Down);
    QTest::keyClick(field->comboBox(), Qt::Key_Down);
    QCOMPARE(changes, (QStringList{QStringLiteral("Right"), QStringLiteral("Left")}));
    QCOMPARE(seenInController, changes);
    QCOMPARE(handedness.text(), QStringLiteral("Left"));
    QVERIFY(field->isTouched());
    // A controller set by code shows in the drop-down.
    handedness.setText(QStringLiteral("Ambidextrous"));
    QCOMPARE(field->comboBox()->currentText(), QStringLiteral("Ambidextrous"));
  }

  // ---- FormValidation ----

  void formValidatesEveryFieldAndSaves() {
    FormValidation form;
    TextController first;
    // Starts with a value that is not an option, so that the nullopt checked after save() proves
    // the handler ran and is not just the initial state.
    std::optional<QString> saved = QStringLiteral("unset");
    auto* name = form.add(place(new NewAppTextField({.label = QStringLiteral("First Name"),
                                                     .controller = &first,
                                                     .isRequired = true,
                                                     .validator = Validation::validateFirstNameField})));
    auto* sex =
        form.add(place(new SelectionField({.options = {QStringLiteral("Male"), QStringLiteral("Female")},
                                           .isRequired = true,
                                           .label = QStringLiteral("Sex"),
                                           .onSaved = [&saved](const std::optional<QString>& v) { saved = v; }})));
    showWindow();
    // Both fields are wrong, and both messages must show after one call, so validation may not
    // stop at the first failure.
    QVERIFY(!form.validate());
    QCOMPARE(shownError(name), QStringLiteral("First name is required"));
    QCOMPARE(shownError(sex), QStringLiteral("Please select a valid option"));
    // save() hands over values even after a failed validation; here the drop-down reports no
    // choice. Refusing to save is up to the caller.
    form.save();
    QCOMPARE(saved, std::nullopt);

    first.setText(QStringLiteral("Ann"));
    sex->comboBox()->setFocus();
    // From no choice, one Down selects the first option, Male, which is the value save() delivers
    // at the end.
    QTest::keyClick(sex->comboBox(), Qt::Key_Down);
    QVERIFY(form.validate());
    QCOMPARE(shownError(name), std::nullopt);
    QCOMPARE(shownError(sex), std::nullopt);
    form.save();
    QCOMPARE(saved, QStringLiteral("Male"));
  }

  void formCanValidateOnUserInteraction() {
    FormValidation form;
    form.setValidateOnUserInteraction(true);
    auto* email = form.add(place(
        new AppTextField({.label = QStringLiteral("Email"), .maxLines = 1, .validator = Validation::validateEmail})));
    auto* message = form.add(place(new AppTextFieldBorder(
        {.label = QStringLiteral("Write Message"), .lines = 4, .validator = Validation::validateField})));
    showWindow();
    QTest::keyClicks(email->editor(), QStringLiteral("ann@"));
    QCOMPARE(shownError(email), QStringLiteral("Please enter a valid email address"));
    // A field the user has not edited stays quiet.
    QCOMPARE(shownError(message), std::nullopt);
    QTest::keyClicks(email->editor(), QStringLiteral("x.org"));
    QCOMPARE(shownError(email), std::nullopt);
  }

  // A text field and a drop-down side by side, both refused: their messages
  // start at the same offset under their fields, at any scale.
  void messagesOfARowLineUp_data() {
    QTest::addColumn<QSize>("window");
    QTest::newRow("reference") << QSize(1280, 800);
    QTest::newRow("large") << QSize(1920, 1200);
  }
  void messagesOfARowLineUp() {
    QFETCH(QSize, window);
    // Done before the window is shown, replacing the size set by init. The large row is 1.5 times
    // the reference in both directions.
    _window->resize(window);
    auto* row = new QHBoxLayout();
    _column->addLayout(row);
    FormValidation form;
    TextController age;
    // These fields join the form before they have a place in the window. Adding them to the row
    // below gives them the window as parent, so place() is not used.
    auto* text = form.add(new NewAppTextField({.label = QStringLiteral("Age"),
                                               .controller = &age,
                                               .isRequired = true,
                                               .validator = Validation::validateAge}));
    auto* choice = form.add(new SelectionField({.options = {QStringLiteral("Male"), QStringLiteral("Female")},
                                                .isRequired = true,
                                                .label = QStringLiteral("Sex")}));
    row->addWidget(text);
    row->addWidget(choice);
    showWindow();
    QVERIFY(!form.validate());
    // Waits until layout has moved the message away from the left edge; comparing earlier could
    // find two equal offsets that say nothing.
    QTRY_VERIFY(fieldErrorLeft(text) > 0);
    QCOMPARE(fieldErrorLeft(choice), fieldErrorLeft(text));
  }

  // The window grows while it is showing, by 1920/1280 and 1200/800, both 1.5. The text must go
  // from 14 to 14 x 1.5 = 21 pixels on the existing field, without building it again.
  void fieldsFollowTheWindowScale() {
    auto* field = place(new NewAppTextField({.label = QStringLiteral("Age")}));
    showWindow();
    const int small = field->lineEdit()->font().pixelSize();
    QCOMPARE(small, 14);
    _window->resize(1920, 1200);
    QTRY_COMPARE(field->lineEdit()->font().pixelSize(), 21);
  }
};

// Supplies main() with a QApplication, which widgets need. The moc include after it is required
// because a Q_OBJECT class is defined in this source file.
QTEST_MAIN(TestTextFields)
#include "tst_text_fields.moc"
