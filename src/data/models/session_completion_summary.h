#pragma once

#include <QString>

// What the session-completed dialog shows, worked out once when it opens.
struct SessionCompletionSummary {
  QString title;
  QString patientId;
  QString currentIntensity;
  QString protocolDuration;
  QString eeg;
  bool canGenerate = false;
};

// Where the dialog's observation stands.
enum class SessionCompletionDialogState { editing, saving, saveFailed };
