#include "core/utils/snackbar.h"

namespace {
SnackPresenter* _presenter = nullptr;

void _showSnack(SnackType type, int durationMs, const QString& message, const std::optional<QString>& title,
                bool showProgressBar = false) {
  if (_presenter == nullptr) return;
  _presenter->showSnack(SnackRequest{type, durationMs, composeSnackText(title, message), showProgressBar});
}
}  // namespace

void setSnackPresenter(SnackPresenter* presenter) { _presenter = presenter; }

SnackPresenter* snackPresenter() { return _presenter; }

QString composeSnackText(const std::optional<QString>& title, const QString& message) {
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
  if (_presenter != nullptr) _presenter->showPlainSnack(text, durationMs);
}

void showAlertSnack(const QString& title, const QString& text, int durationMs) {
  if (_presenter != nullptr) _presenter->showAlertSnack(title, text, durationMs);
}

void showTitledSnack(const TitledSnackRequest& request) {
  if (_presenter != nullptr) _presenter->showTitledSnack(request);
}
