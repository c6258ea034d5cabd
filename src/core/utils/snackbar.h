#pragma once

#include <QString>
#include <functional>
#include <optional>

enum class SnackType { success, warning, error, info };

struct SnackRequest {
  SnackType type = SnackType::info;
  int durationMs = 0;
  // Title (when not empty), a blank and the message.
  QString text;
  bool showProgressBar = false;
};

// A snack with content of its own and one action button (the installer-ready message).
struct ActionSnackRequest {
  int durationMs = 0;
  QString text;
  QString actionLabel;
  std::function<void()> action;
};

// A titled message at the bottom of the window with an optional action button
// that closes the message and runs the action.
struct TitledSnackRequest {
  QString title{};
  QString message{};
  int durationMs = 3000;
  QString actionLabel{};
  std::function<void()> action{};
};

namespace SnackDurations {
inline constexpr int kError = 6000;
inline constexpr int kSuccess = 5000;
inline constexpr int kWarning = 4000;
inline constexpr int kInfo = 5000;
inline constexpr int kProgress = 10000;
inline constexpr int kPlain = 6000;
inline constexpr int kInstallerReady = 600000;
}  // namespace SnackDurations

// Implemented by the user interface; tests install a recorder. Without one,
// snack calls do nothing (no screen has been shown yet).
class SnackPresenter {
 public:
  virtual ~SnackPresenter() = default;
  virtual void showSnack(const SnackRequest& request) = 0;
  // The navigation layer's own plain message at the bottom of the window.
  virtual void showPlainSnack(const QString& text, int durationMs) = 0;
  // The navigation layer's alert: title and text, white on red, at the top.
  virtual void showAlertSnack(const QString& title, const QString& text, int durationMs) = 0;
  virtual void hideCurrentSnack() = 0;
  // Replaces the snack showing, like showSnack.
  virtual void showActionSnack(const ActionSnackRequest&) {}
  // The titled message at the bottom of the window; replaces the one showing there.
  virtual void showTitledSnack(const TitledSnackRequest&) {}
};

void setSnackPresenter(SnackPresenter* presenter);
SnackPresenter* snackPresenter();

QString composeSnackText(const std::optional<QString>& title, const QString& message);

void showError(const QString& message, const std::optional<QString>& title = QStringLiteral("Error!"));
void showSuccess(const QString& message, const std::optional<QString>& title = QStringLiteral("Success!"));
void showWarning(const QString& message, const QString& title);
void showInfo(const QString& message);
void showProgressSnack(const QString& message);
void showPlainSnack(const QString& text, int durationMs = SnackDurations::kPlain);
void showAlertSnack(const QString& title, const QString& text, int durationMs = SnackDurations::kPlain);
void showTitledSnack(const TitledSnackRequest& request);
