/*
 * Appends each session-completion request to a list in memory, in call order, and reports it as
 * taken.
 */
#include "infrastructure/controllers/session_completion_service.h"

SessionCompletionService::SessionCompletionService(QObject* parent) : QObject(parent) {}

SessionCompletionService& SessionCompletionService::to() {
  return Registry::instance().ensure<SessionCompletionService>();
}

SessionCompletionService& sessionCompletionService() { return SessionCompletionService::to(); }

bool SessionCompletionService::showSessionCompletionDialogue(const QString& firstName, const QString& id,
                                                             const QString& patientId, const QString& lastName,
                                                             const std::optional<SessionData>& sessionData,
                                                             const QString& sessionInstanceId) {
  // Nothing is merged: two calls for the same session leave two entries, and absent session data
  // stays absent in the stored request.
  _requests.append({firstName, id, patientId, lastName, sessionData, sessionInstanceId});
  return true;
}

void SessionCompletionService::_closeDialogue() {
  // A call while the flag is already down emits nothing, so repeated closing is harmless.
  if (!_isDialogueOpen) return;
  _isDialogueOpen = false;
  emit isDialogueOpenChanged();
}
