#pragma once

#include "features/sessions/screens/session_review_page.h"

// Page 3 of the patients section: a read-only review of the past session
// held in PatientController.pastSessionData, with its recordings, report,
// task data, observation and the patient's rating.
class PastSessionProtocolDetailView final : public SessionReviewPage {
  Q_OBJECT
 public:
  explicit PastSessionProtocolDetailView(QWidget* parent = nullptr);

  QString sessionInstanceId() const override;
  void _handlePreEegDownload();
  void _handlePostEegDownload();
  void _handleTdcsDownload();
  void _showGenerateReportDialog(const std::optional<QString>& patientHashId,
                                 const std::optional<QString>& sessionInstanceId);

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
  QWidget* _reportAction(QLabel*& status);

  // The session whose unreadable rating was last logged: once per session, not per redraw.
};
