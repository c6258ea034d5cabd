#pragma once

#include <QPointer>
#include <QWidget>

class ClinicalReportScreen;
class BuildPatientViewLeftSection;
class QStackedWidget;
class SessionReviewPage;
class QVBoxLayout;

// Page 1 of the dashboard. Pages 2, 3 and 4 of the patients section are the
// running session's view, the past session's view and the treatment-report
// form; any other page is the directory: the patient list on the left and
// the open patient's panel (or the empty state) beside it.
class PatientsSection final : public QWidget {
  Q_OBJECT
 public:
  static constexpr double kListPanelWidth = 380;

  explicit PatientsSection(QWidget* parent = nullptr);

  BuildPatientViewLeftSection* leftSection() const { return _left; }
  // What the right column shows now (the right section, the empty state), or nullptr.
  QWidget* rightColumn() const { return _right; }
  // The full-page view shown now, or the directory.
  QWidget* currentPage() const;

 protected:
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void _refreshPage();
  void _refreshRightColumn();
  // Makes the review page of the page shown, and retires one that is no longer shown.
  void _followReviewPages();

  QStackedWidget* _pages = nullptr;
  QWidget* _directory = nullptr;
  BuildPatientViewLeftSection* _left = nullptr;
  QVBoxLayout* _rightHolder = nullptr;
  QPointer<QWidget> _right;
  bool _firstShown = false;
  QWidget* _reportPage = nullptr;
  QPointer<ClinicalReportScreen> _reportScreen;
  QWidget* _reviewHolder = nullptr;
  QWidget* _pastReviewHolder = nullptr;
  QPointer<SessionReviewPage> _review;
  QPointer<SessionReviewPage> _pastReview;
};
