/*
 * Test doubles that put themselves into the app's global hooks and keep what reaches them in
 * public members, which a test reads afterwards. The snack recorder gives the hook back to the
 * presenter it found, so nested recorders must be destroyed in reverse order of creation. The
 * overlay recorder does not remember an earlier presenter: it dismisses what is open and leaves
 * none installed. The show counter uses no global hook and watches one object through an event
 * filter.
 */
#pragma once

#include <QEvent>
#include <QList>
#include <QObject>
#include <QStringList>

#include "core/utils/loading_overlay.h"
#include "core/utils/snackbar.h"

// Records snack messages instead of drawing them; installs itself while alive.
class RecordingSnackPresenter final : public SnackPresenter {
 public:
  RecordingSnackPresenter() : _previous(snackPresenter()) { setSnackPresenter(this); }
  ~RecordingSnackPresenter() override { setSnackPresenter(_previous); }

  void showSnack(const SnackRequest& request) override { shown << request; }
  void showPlainSnack(const QString& text, int durationMs) override { plain << qMakePair(text, durationMs); }
  void showAlertSnack(const QString& title, const QString& text, int durationMs) override {
    // Title and text are kept as one string: "Error" and "No link" become "Error No link".
    alerts << qMakePair(title + QLatin1Char(' ') + text, durationMs);
  }
  void hideCurrentSnack() override { ++hides; }
  void showActionSnack(const ActionSnackRequest& request) override { actions << request; }
  void showTitledSnack(const TitledSnackRequest& request) override { titled << request; }

  QStringList texts() const {
    QStringList out;
    for (const auto& r : shown) out << r.text;
    return out;
  }
  QString lastText() const { return shown.isEmpty() ? QString() : shown.last().text; }

  QList<SnackRequest> shown;
  QList<QPair<QString, int>> plain;
  QList<QPair<QString, int>> alerts;
  QList<ActionSnackRequest> actions;
  QList<TitledSnackRequest> titled;
  int hides = 0;

 private:
  // Not owned, and installed again by the destructor, so it must outlive this recorder.
  SnackPresenter* _previous;
};

// Records every change of the loading overlay's visibility.
class RecordingOverlayPresenter final : public LoadingOverlayPresenter {
 public:
  RecordingOverlayPresenter() { LoadingOverlay::setPresenter(this); }
  ~RecordingOverlayPresenter() override {
    // Must run before the presenter is cleared, while this object is still the one installed.
    LoadingOverlay::dismissAll();
    LoadingOverlay::setPresenter(nullptr);
  }
  void setVisible(bool visible) override {
    // Repeated calls with the same value are dropped: true, true, false leaves [true, false], so
    // timesShown() is 1. A first call with false leaves nothing, as the overlay starts hidden.
    if (visible != _visible) changes << visible;
    _visible = visible;
  }
  void setProgress(double, const QString&) override {}
  bool visible() const { return _visible; }
  int timesShown() const { return static_cast<int>(changes.count(true)); }
  int timesHidden() const { return static_cast<int>(changes.count(false)); }

  QList<bool> changes;

 private:
  bool _visible = false;
};

// Counts the times a widget (any object) comes on screen.
class ShowCounter final : public QObject {
 public:
  // Qt drops the filter by itself when either object is destroyed, so they may go in any order.
  explicit ShowCounter(QObject* watched) { watched->installEventFilter(this); }
  int count = 0;

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Show) ++count;
    // Returning true would keep the event from the watched object.
    return false;
  }
};
