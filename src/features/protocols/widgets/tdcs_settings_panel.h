#pragma once

#include <QList>
#include <QWidget>

class ProtocolController;
class ProtocolOptionTile;

// The settings block of the entire-protocol dialogs: current tiles, minutes
// tiles and the EEG tile with its note, bound to the working protocol.
class TdcsSettingsPanel final : public QWidget {
  Q_OBJECT
 public:
  explicit TdcsSettingsPanel(ProtocolController& pc, QWidget* parent = nullptr);

  const QList<ProtocolOptionTile*>& currentTiles() const { return _currentTiles; }
  const QList<ProtocolOptionTile*>& minuteTiles() const { return _minuteTiles; }
  ProtocolOptionTile* eegTile() const { return _eegTile; }

 private:
  void _refresh();

  ProtocolController& _pc;
  QList<ProtocolOptionTile*> _currentTiles;
  QList<ProtocolOptionTile*> _minuteTiles;
  ProtocolOptionTile* _eegTile = nullptr;
};

// The information icon and the EEG note under the EEG choice.
QWidget* makeEegNote(QWidget* parent);
