/*
 * Folds a count of open shows and a separate progress flag into one visibility, pushed to the
 * presenter after each change. With no presenter set, both are still kept and reach the next one;
 * status texts are not.
 */
#include "core/utils/loading_overlay.h"

#include <algorithm>

namespace {
LoadingOverlayPresenter* _overlayPresenter = nullptr;
int _pending = 0;
bool _progressShown = false;

void _apply() {
  if (_overlayPresenter != nullptr) _overlayPresenter->setVisible(_pending > 0 || _progressShown);
}
}  // namespace

void LoadingOverlay::setPresenter(LoadingOverlayPresenter* presenter) {
  _overlayPresenter = presenter;
  _apply();
}

void LoadingOverlay::show() {
  ++_pending;
  _apply();
}

void LoadingOverlay::showWithStatus(const QString& status) {
  ++_pending;
  if (_overlayPresenter != nullptr) _overlayPresenter->setProgress(-1, status);
  _apply();
}

void LoadingOverlay::dismiss() {
  _pending = std::max(0, _pending - 1);
  // Progress adds nothing to the count, so one dismiss ends a lone showProgress; with two shows
  // open, the first leaves 1 and progress stays.
  if (_pending == 0) _progressShown = false;
  _apply();
}

void LoadingOverlay::showProgress(double fraction, const QString& status) {
  _progressShown = true;
  if (_overlayPresenter != nullptr) _overlayPresenter->setProgress(std::clamp(fraction, 0.0, 1.0), status);
  _apply();
}

void LoadingOverlay::dismissAll() {
  _pending = 0;
  _progressShown = false;
  _apply();
}

int LoadingOverlay::pending() { return _pending; }
