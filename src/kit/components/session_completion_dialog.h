#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>

#include "data/models/session_completion_summary.h"

class ClinicalObservationPanel;
class ModalBarrier;
class QBoxLayout;
class QLabel;
class TextController;

// The card of the session-completed dialog: the session's summary on the
// left, the observation side on the right. It only shows; whoever opened it
// decides what its controls do.
class SessionCompletionDialog final : public QWidget {
  Q_OBJECT
 public:
  static constexpr double kMaxWidth = 797;
  static constexpr double kMaxHeight = 272;
  using State = SessionCompletionDialogState;

  SessionCompletionDialog(const SessionCompletionSummary& summary, TextController* observation, double scale);

  // Puts the card on a barrier over the whole window; the barrier owns it. It
  // follows the window's size from then on.
  static SessionCompletionDialog* showOver(QWidget* window, const SessionCompletionSummary& summary,
                                           TextController* observation);
  // Closes the barrier this card sits on (or the card alone).
  void dismiss();

  void setState(State state);
  State state() const { return _state; }
  // The summary's current, learnt after the card opened.
  void setCurrentIntensity(const QString& text);
  ClinicalObservationPanel* observationPanel() const { return _panel; }

 signals:
  void closeRequested();
  void generateRequested();

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QWidget* _buildSummary();
  // Sizes the card at another scale: the summary is made again, the observation
  // side keeps its widgets (and so what the doctor typed, with its cursor).
  void _setScale(double scale);
  // The close icon: straight away when nothing is typed, else after the doctor agrees.
  void _askThenClose();

  SessionCompletionSummary _summary;
  double _scale;
  bool _canGenerate;
  QBoxLayout* _row = nullptr;
  QWidget* _summarySide = nullptr;
  QPointer<QLabel> _intensity;
  bool _asking = false;
  State _state = State::editing;
  ClinicalObservationPanel* _panel = nullptr;
};
