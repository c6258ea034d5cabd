#pragma once

#include <QCoro/QCoroTask>
#include <QList>
#include <QWidget>

#include "core/utils/one_submission.h"

class AppButton;
class ProtocolController;
class ProtocolOptionTile;

// The instant session page: one new session after the patient's last one
// (today for a patient without sessions), saved as the whole protocol in one
// step. Made anew on each arrival.
class CustomiseEachSessionScreen final : public QWidget {
  Q_OBJECT
 public:
  static inline const QString kInvalidNumbers = QStringLiteral("Invalid day or session number");
  static inline const QString kSaveFailed = QStringLiteral("Failed to save protocol. Please try again.");

  explicit CustomiseEachSessionScreen(QWidget* parent = nullptr);

  int sessionDay() const { return _sessionDay; }
  int sessionNumber() const { return _sessionNumber; }
  const QList<ProtocolOptionTile*>& currentTiles() const { return _currentTiles; }
  const QList<ProtocolOptionTile*>& minuteTiles() const { return _minuteTiles; }
  ProtocolOptionTile* eegBox() const { return _eegBox; }
  AppButton* addSessionButton() const { return _addSession; }

  // The opening defaults and the day and number after the last known session.
  void opening();
  QCoro::Task<> addSession();

 private:
  void _refresh();

  ProtocolController& _pc;
  int _sessionDay = 1;
  int _sessionNumber = 1;
  QList<ProtocolOptionTile*> _currentTiles;
  QList<ProtocolOptionTile*> _minuteTiles;
  ProtocolOptionTile* _eegBox = nullptr;
  AppButton* _addSession = nullptr;
  OneSubmission _saving;
};
