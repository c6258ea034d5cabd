#pragma once

#include <QString>
#include <functional>

#include "data/models/session_completion_summary.h"

class QObject;
class TextController;

// Draws the session-completed dialog for the completion service; the console
// installs one at start-up. A dialog is the object made here, handed back to
// change or close it.
class SessionCompletionPresenter {
 public:
  virtual ~SessionCompletionPresenter() = default;
  // Shows the dialog over the window, editing observation, and returns it;
  // nullptr when there is no window to show it over. closeRequested and
  // generateRequested run on its close icon and its "Generate Report".
  virtual QObject* showDialog(const SessionCompletionSummary& summary, TextController* observation,
                              std::function<void()> closeRequested, std::function<void()> generateRequested) = 0;
  virtual void setDialogState(QObject* dialog, SessionCompletionDialogState state) = 0;
  // Closes that dialog alone: whatever else is on screen stays.
  virtual void dismissDialog(QObject* dialog) = 0;
  // The session's set current, when it was not on hand as the dialog opened.
  virtual void setCurrentIntensity(QObject* /*dialog*/, const QString& /*text*/) {}
};
