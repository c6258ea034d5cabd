#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <optional>

#include "core/utils/registry.h"
#include "data/models/session_data_model.h"

// One request to show the session-completed dialog, as it was made.
struct SessionCompletionRequest {
  QString firstName;
  QString id;
  QString patientId;
  QString lastName;
  std::optional<SessionData> sessionData;
  QString sessionInstanceId;
};

// Where a finished session is handed over for the doctor's observation. The
// dialog itself is not built yet: requests are kept and nothing is shown, so
// the dialog is never open.
class SessionCompletionService : public QObject, public Lifecycle {
  Q_OBJECT
  Q_PROPERTY(bool isDialogueOpen READ isDialogueOpen NOTIFY isDialogueOpenChanged)

 public:
  explicit SessionCompletionService(QObject* parent = nullptr);
  // The registered instance, made and registered on first use.
  static SessionCompletionService& to();

  bool isDialogueOpen() const { return _isDialogueOpen; }

  // id: the patient's record id; patientId: the public one. True when the
  // request was taken.
  bool showSessionCompletionDialogue(const QString& firstName, const QString& id, const QString& patientId,
                                     const QString& lastName, const std::optional<SessionData>& sessionData,
                                     const QString& sessionInstanceId);
  void _closeDialogue();

  const QList<SessionCompletionRequest>& requests() const { return _requests; }

 signals:
  void isDialogueOpenChanged();

 private:
  bool _isDialogueOpen = false;
  QList<SessionCompletionRequest> _requests;
};

// The registered SessionCompletionService.
SessionCompletionService& sessionCompletionService();
