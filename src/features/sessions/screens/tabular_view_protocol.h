#pragma once

#include <QCoro/QCoroTask>
#include <optional>

#include "features/sessions/screens/session_review_page.h"

class QPlainTextEdit;

// Page 2 of the patients section: the review of the session instance held in
// PatientController.sessionInstanceData: header facts, recordings with their
// charts, the session report, task data, the observation and the patient's rating.
class TabularViewProtocol final : public SessionReviewPage {
  Q_OBJECT
 public:
  explicit TabularViewProtocol(QWidget* parent = nullptr);

  QString sessionInstanceId() const override;
  void _handlePreEegDownload();
  void _handlePostEegDownload();
  void _handleTdcsDownload();
  // The rating answer once the feedback request has answered; none before or after a failure.
  const std::optional<SessionReviewValues::FeedbackRating>& feedbackRating() const { return _feedbackRating; }

 signals:
  void feedbackSettled();

 protected:
  QList<QList<Chip>> patientChips() const override;
  QList<QList<Chip>> sessionChips() const override;
  QWidget* buildInsightsCard() override;
  QWidget* buildObservationCard() override;
  QWidget* buildFeedbackCard() override;
  QList<TaskRow> taskRows() const override;
  void openSessionTimeline() override;
  void onBackPressed() override;

 private:
  QCoro::Task<> _loadFeedback(QString sessionInstanceId);

  // Taken once when the page opens.
  QString _observation;
  std::optional<SessionReviewValues::FeedbackRating> _feedbackRating;
};
