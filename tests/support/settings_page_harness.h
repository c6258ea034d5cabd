#pragma once

#include <QLabel>
#include <QSize>
#include <QTest>
#include <memory>

#include "app/ovra_app.h"
#include "support/sign_in_fixture.h"

class ErrorSoundService;

// The settings page alone in the window, against the stand-in backend, with
// an alarm of its own on the fixture's store and recorded snacks. Widgets are
// found by their keys.
class SettingsPageHarness final {
 public:
  explicit SettingsPageHarness(QSize size = QSize(1920, 1080));
  ~SettingsPageHarness();

  template <class T = QWidget>
  T* find(const QString& name) const {
    T* found = nullptr;
    for (T* candidate : app->findChildren<T*>(name)) {
      if (candidate->isVisibleTo(app.get())) found = candidate;
    }
    return found;
  }
  // The visible label's text, or "<none>".
  QString text(const char* name) const;
  int requestCount(const QByteArray& method, const QString& path);

  SignInFixture f;
  std::unique_ptr<ErrorSoundService> sound;
  std::unique_ptr<OvraApp> app;
};
