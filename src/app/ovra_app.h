#pragma once

#include <QWidget>
#include <functional>

class LoadingOverlayWidget;
class Navigator;
class SnackHost;

// The root window: adapts the design canvas to the window, hosts the screen
// stack, the snack messages and the loading overlay above every screen.
class OvraApp final : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kMinimumWidth = 1366;
  static constexpr int kMinimumHeight = 768;

  // When the shipped fonts are registered: at once, or (at start-up, whose
  // first frame has no text) right after the window is shown by run().
  enum class Fonts { atOnce, onceShown };

  explicit OvraApp(QWidget* parent = nullptr, Fonts fonts = Fonts::atOnce);
  ~OvraApp() override;

  // Shows the window with home as its first screen and gives it the focus.
  void run(QWidget* home);

  // Asked whenever the user closes the window; true lets it close. Without
  // one the window closes at once. Kept for the rest of the run.
  static void setCloseHandler(std::function<bool()> handler);
  static bool hasCloseHandler();

  Navigator* navigator() const { return _navigator; }
  SnackHost* snackHost() const { return _snackHost; }
  LoadingOverlayWidget* loadingOverlay() const { return _overlay; }

 signals:
  // The window was closed: its close was asked and let through.
  void closed();

 protected:
  bool event(QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  QWidget* _screens = nullptr;
  Navigator* _navigator = nullptr;
  SnackHost* _snackHost = nullptr;
  LoadingOverlayWidget* _overlay = nullptr;
  bool _frameNotifyQueued = false;
  Fonts _fonts;
};
