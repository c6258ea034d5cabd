#pragma once

#include <QString>

// The one loading overlay of the window. Calls nest: every show needs its
// dismiss, and the overlay stays while any is outstanding.
class LoadingOverlayPresenter {
 public:
  virtual ~LoadingOverlayPresenter() = default;
  virtual void setVisible(bool visible) = 0;
  // fraction in 0..1 with a status text; a negative fraction keeps the
  // indicator turning under the text.
  virtual void setProgress(double fraction, const QString& status) = 0;
};

class LoadingOverlay final {
 public:
  static void setPresenter(LoadingOverlayPresenter* presenter);
  static void show();
  // show() with a status text under the turning indicator.
  static void showWithStatus(const QString& status);
  static void dismiss();
  static void showProgress(double fraction, const QString& status);
  // Drops every outstanding show, for paths that must leave the window usable.
  static void dismissAll();
  static int pending();
};
