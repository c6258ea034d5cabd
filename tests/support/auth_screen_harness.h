#pragma once

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSize>
#include <QTest>
#include <memory>

#include "app/ovra_app.h"
#include "kit/widgets/navigator.h"
#include "support/sign_in_fixture.h"

class LoginScreen;

// The root window showing the sign-in screen against the stand-in backend,
// with recorded analytics and snacks. Widgets are found by their keys.
class AuthScreenHarness final {
 public:
  explicit AuthScreenHarness(QSize windowSize = QSize(1920, 1080));
  ~AuthScreenHarness();

  SignInFixture f;
  std::unique_ptr<OvraApp> app;

  Navigator& navigator() const { return *app->navigator(); }
  QWidget* top() const { return navigator().top(); }
  // The sign-in screen while it is the one on show, else nullptr.
  LoginScreen* loginScreen() const;
  // The one visible widget called name on the top screen (or in the window,
  // for what lives above the screens); nullptr when none is.
  template <class T = QWidget>
  T* find(const QString& name) const {
    T* found = nullptr;
    for (T* candidate : app->findChildren<T*>(name)) {
      if (candidate->isVisibleTo(app.get())) found = candidate;
    }
    return found;
  }

  // The sign-in card shows the form of key alone (a form it left has faded out).
  bool showsOnlyForm(const QString& key) const;
  // Requests the backend saw for method and path.
  int requestCount(const QByteArray& method, const QString& path);

  // Types text at the end of a field's editor, as a user would.
  static void type(QWidget* field, const QString& text);
  // Selects everything in the field and types text over it.
  static void replaceText(QWidget* field, const QString& text);
  static void pressEnter(QWidget* field);
  // Enter pressed and released in the field the way the platform delivers
  // keys: through its window, which the console's held-key watch follows.
  static bool tapEnter(QWidget* field);
  // Enter held down in the field for about two seconds, as a display
  // delivers it (support/display_keys.h); returns once it was released.
  static bool holdEnter(QWidget* field);
  static QWidget* editorOf(QWidget* field);
  static QString textOf(QWidget* field);
  // The message under a field, or empty text when none shows.
  static QString fieldError(QWidget* field);
  static void click(QWidget* widget);
};
