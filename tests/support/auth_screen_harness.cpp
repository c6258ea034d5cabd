/*
 * Opens the application window on the sign-in screen and acts on it as a user would. The input
 * helpers resolve a field to the widget that takes its keys through editorOf and then send Qt test
 * events to it, while holdEnter and tapEnter go through the native window. Form lookups start at
 * the navigator's top screen, so they give null or false once another screen is on top.
 */
#include "support/auth_screen_harness.h"

#include <QApplication>
#include <QLabel>
#include <QTest>

#include "core/utils/snackbar.h"
#include "features/auth/screens/login_screen.h"
#include "kit/widgets/floating_label_field.h"
#include "support/display_keys.h"

AuthScreenHarness::AuthScreenHarness(QSize windowSize) : app(std::make_unique<OvraApp>()) {
  // The window brings its own snack host; the recorder takes its place.
  setSnackPresenter(&f.api.snacks);
  app->run(new LoginScreen());
  app->showNormal();
  app->resize(windowSize);
  if (!QTest::qWaitForWindowExposed(app.get())) qWarning("the sign-in window was not shown");
}

// The window is destroyed while f, which holds the snack recorder, still exists.
AuthScreenHarness::~AuthScreenHarness() { app.reset(); }

LoginScreen* AuthScreenHarness::loginScreen() const { return qobject_cast<LoginScreen*>(top()); }

bool AuthScreenHarness::showsOnlyForm(const QString& key) const {
  LoginScreen* screen = loginScreen();
  if (screen == nullptr || screen->rightSection()->currentForm() == nullptr) return false;
  if (screen->rightSection()->currentForm()->objectName() != key) return false;
  // Hidden widgets count too, so an old form that still exists beside the current one makes the
  // answer false.
  int forms = 0;
  for (const char* name : {"login", "forgot-email", "forgot-otp", "forgot-reset"})
    forms += static_cast<int>(screen->findChildren<QWidget*>(QString::fromLatin1(name)).size());
  return forms == 1;
}

int AuthScreenHarness::requestCount(const QByteArray& method, const QString& path) {
  return static_cast<int>(f.backend().requestsTo(method, path).size());
}

// A wrapper without a line edit inside counts as its own editor, which is how a bare
// QPlainTextEdit or QLineEdit is handled.
QWidget* AuthScreenHarness::editorOf(QWidget* field) {
  if (auto* text = qobject_cast<FloatingLabelField*>(field)) return text->editor();
  if (auto* edit = field->findChild<QLineEdit*>()) return edit;
  return field;
}

void AuthScreenHarness::type(QWidget* field, const QString& text) {
  QWidget* editor = editorOf(field);
  editor->setFocus(Qt::MouseFocusReason);
  // Drops any selection and goes to the end, so typing appends instead of replacing.
  if (auto* line = qobject_cast<QLineEdit*>(editor)) line->end(false);
  QTest::keyClicks(editor, text);
}

void AuthScreenHarness::replaceText(QWidget* field, const QString& text) {
  QWidget* editor = editorOf(field);
  editor->setFocus(Qt::MouseFocusReason);
  QTest::keyClick(editor, Qt::Key_A, Qt::ControlModifier);
  // keyClicks sends nothing for an empty text, so the selection is deleted with a key of its own.
  if (text.isEmpty()) {
    QTest::keyClick(editor, Qt::Key_Backspace);
  } else {
    QTest::keyClicks(editor, text);
  }
}

void AuthScreenHarness::pressEnter(QWidget* field) {
  QWidget* editor = editorOf(field);
  editor->setFocus(Qt::MouseFocusReason);
  QTest::keyClick(editor, Qt::Key_Return);
}

namespace {
// The field's window active and its editor focused: what the platform's keys reach.
QWindow* _focusOnDisplay(QWidget* field) {
  QWidget* editor = AuthScreenHarness::editorOf(field);
  QWidget* window = editor->window();
  window->activateWindow();
  if (!QTest::qWaitForWindowActive(window)) return nullptr;
  editor->setFocus(Qt::MouseFocusReason);
  return window->windowHandle();
}
}  // namespace

bool AuthScreenHarness::holdEnter(QWidget* field) {
  QWindow* window = _focusOnDisplay(field);
  return window != nullptr && holdKey(window, Qt::Key_Return);
}

bool AuthScreenHarness::tapEnter(QWidget* field) {
  QWindow* window = _focusOnDisplay(field);
  return window != nullptr && tapKey(window, Qt::Key_Return);
}

QString AuthScreenHarness::textOf(QWidget* field) {
  QWidget* editor = editorOf(field);
  if (auto* line = qobject_cast<QLineEdit*>(editor)) return line->text();
  if (auto* plain = qobject_cast<QPlainTextEdit*>(editor)) return plain->toPlainText();
  return {};
}

QString AuthScreenHarness::fieldError(QWidget* field) {
  auto* label = field->findChild<QLabel*>(QStringLiteral("field_error"));
  // isHidden asks about the label itself, so a message still counts while a parent is not shown.
  if (label == nullptr || label->isHidden()) return {};
  return label->text();
}

void AuthScreenHarness::click(QWidget* widget) { QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center()); }
