#pragma once

#include <QList>
#include <QWidget>
#include <chrono>
#include <optional>

#include "data/models/error_model.h"

class NewAppButton;
struct PatientInformationData;
class QLabel;
class QStackedWidget;
class QTimer;

// One page of the error pager over a session card: one error with its place
// among the card's errors, its title and message or the auto-terminate
// countdown, and the actions its kind allows. Commands count only once the
// broker has acknowledged them.
class ErrorDialogComponent final : public QWidget {
  Q_OBJECT
 public:
  // How long the Resume button stays disabled after an answer to a resume.
  static constexpr std::chrono::milliseconds kResumeLockout{3000};
  // Tests shorten the lockout.
  static void setResumeLockout(std::chrono::milliseconds lockout);

  explicit ErrorDialogComponent(QWidget* parent = nullptr);

  // Shows errorIndex of errors for the card at patientIndex; the page's own
  // state (a resume just sent, the open confirmation) stays while that place
  // holds the same patient's same session.
  void setError(const QList<SessionErrorModel>& errors, int patientIndex, int errorIndex);

  bool isSending() const { return _isSending; }
  bool isConfirmShown() const { return _showConfirm; }

  // The large number of a countdown title ("…" when it has none).
  static QString countdownNumber(const QString& title);

 private:
  struct Place {
    int key = -1;
    std::optional<QString> session;
    bool operator==(const Place&) const = default;
  };

  // The card this page stands on, or none once the list has shrunk past it.
  const PatientInformationData* _card() const;
  std::optional<QString> _patientId() const;
  std::optional<QString> _sessionInstanceId() const;
  void _refresh();
  void _sendResume();
  int _cardKey() const;
  void _afterSend(bool delivered, const Place& sentFor);
  void _sendTerminate();
  void _doTerminate();
  void _remove();

  QList<SessionErrorModel> _errors;
  int _patientIndex = -1;
  int _errorIndex = 0;
  bool _isSending = false;
  bool _showConfirm = false;
  // Whose page this is: the card's key and the session last seen there.
  Place _shown;
  QTimer* _lockout = nullptr;

  QStackedWidget* _faces = nullptr;
  QLabel* _header = nullptr;
  QWidget* _countdown = nullptr;
  QLabel* _countdownNumber = nullptr;
  QLabel* _countdownMessage = nullptr;
  QLabel* _title = nullptr;
  QLabel* _message = nullptr;
  NewAppButton* _resume = nullptr;
  NewAppButton* _terminate = nullptr;
  NewAppButton* _terminateBackgrounded = nullptr;
  NewAppButton* _removeButton = nullptr;
};
