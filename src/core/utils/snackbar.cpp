/*
 * Passes message calls on to one presenter held for the whole process. The typed calls (error,
 * success, warning, info, progress) build a SnackRequest in _showSnack, with title and message
 * already joined, while the plain, alert and titled ones go straight to the presenter. Calls made
 * while no presenter is set are dropped, not queued.
 */
#include "core/utils/snackbar.h"

namespace {
// Not owned: nothing here deletes it, so whoever sets it must call setSnackPresenter(nullptr)
// before destroying it.
SnackPresenter* _snackPresenter = nullptr;

void _showSnack(SnackType type, int durationMs, const QString& message, const std::optional<QString>& title,
                bool showProgressBar = false) {
  if (_snackPresenter == nullptr) return;
  _snackPresenter->showSnack(SnackRequest{type, durationMs, composeSnackText(title, message), showProgressBar});
}
}  // namespace

void setSnackPresenter(SnackPresenter* presenter) { _snackPresenter = presenter; }

SnackPresenter* snackPresenter() { return _snackPresenter; }

QString composeSnackText(const std::optional<QString>& title, const QString& message) {
  // An absent title and an empty one both give the message alone, without a leading blank.
  if (title && !title->isEmpty()) return *title + QLatin1Char(' ') + message;
  return message;
}

void showError(const QString& message, const std::optional<QString>& title) {
  _showSnack(SnackType::error, SnackDurations::kError, message, title);
}

void showSuccess(const QString& message, const std::optional<QString>& title) {
  _showSnack(SnackType::success, SnackDurations::kSuccess, message, title);
}

void showWarning(const QString& message, const QString& title) {
  _showSnack(SnackType::warning, SnackDurations::kWarning, message, title);
}

void showInfo(const QString& message) { _showSnack(SnackType::info, SnackDurations::kInfo, message, std::nullopt); }

void showProgressSnack(const QString& message) {
  _showSnack(SnackType::info, SnackDurations::kProgress, message, std::nullopt, true);
}

void showPlainSnack(const QString& text, int durationMs) {
  if (_snackPresenter != nullptr) _snackPresenter->showPlainSnack(text, durationMs);
}

void showAlertSnack(const QString& title, const QString& text, int durationMs) {
  if (_snackPresenter != nullptr) _snackPresenter->showAlertSnack(title, text, durationMs);
}

void showTitledSnack(const TitledSnackRequest& request) {
  if (_snackPresenter != nullptr) _snackPresenter->showTitledSnack(request);
}
