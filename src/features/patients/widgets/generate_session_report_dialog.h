#pragma once

#include <QCoro/QCoroTask>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>

class ClinicalObservationPanel;
class TextController;

// The card of "Add Clinical Observations" as the session tables and the
// review pages open it: the observation, then the session's report.
class GenerateSessionReportDialog final : public QWidget {
  Q_OBJECT
 public:
  static constexpr double kMaxWidth = 420;
  static constexpr double kMaxHeight = 272;
  enum class State { editing, saving, saveFailed };

  GenerateSessionReportDialog(const QString& observation, double scale);

  // The card on a barrier over the whole window; the barrier owns it.
  static GenerateSessionReportDialog* showOver(QWidget* window, const QString& observation);
  void dismiss();

  void setState(State state);
  State state() const { return _state; }
  QString text() const;
  ClinicalObservationPanel* observationPanel() const { return _panel; }

 signals:
  void closeRequested();
  void confirmRequested();

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void _followText();
  // Sizes the card's content for a window of that scale.
  void _setScale(double scale);

  double _scale;
  State _state = State::editing;
  TextController* _observation = nullptr;
  ClinicalObservationPanel* _panel = nullptr;
};

// Opens the observation dialog for a session; confirming saves the text on
// the session and then makes the session's report. Completes when the dialog
// has closed. Without both ids: "Session or patient information is missing."
// and no dialog.
QCoro::Task<> showGenerateSessionReportDialog(QWidget* context, std::optional<QString> observation,
                                             std::optional<QString> patientHashId,
                                             std::optional<QString> sessionInstanceId,
                                             std::function<void()> onGenerationStarted = {},
                                             std::function<void()> onReportGenerated = {},
                                             // Asked before the report starts; false: the opener has gone.
                                             std::function<bool()> stillWanted = {});
