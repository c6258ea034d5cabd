#pragma once

#include <QList>
#include <QPointer>
#include <QRgb>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <memory>
#include <optional>

#include "core/utils/responsive.h"
#include "state/sessions/session_review_values.h"

class QLabel;
class QScrollArea;
class SessionInstanceRepository;

// What the two session review pages share: the frame (top bar, header panels,
// cards in one or two columns), the task table, the timeline flag and the
// page's lifetime. A page is shown until the patients section retires it;
// after that no answer changes it and its chart openers are cancelled.
class SessionReviewPage : public QWidget {
  Q_OBJECT
 public:
  ~SessionReviewPage() override;

  // The patients section has left the page: pending openers are cancelled and late answers ignored.
  void retire();
  bool isShownPage() const { return !_retired; }
  bool isTimelineLoading() const { return _isTimelineLoading; }
  void setTimelineLoading(bool loading);
  virtual QString sessionInstanceId() const = 0;
  std::shared_ptr<SessionInstanceRepository> repository() const { return _repository; }
  QStringList debounceKeys() const { return _debounceKeys; }

 protected:
  struct Chip {
    QString label;
    QString value;
    std::optional<QRgb> color;
    QString key;
  };
  struct TaskRow {
    QString title;
    QString sessionTaskId;
    std::optional<QString> rawCsvUrl;
    std::optional<QString> csvUrl;
  };

  SessionReviewPage(QStringList debounceKeys, double patientShare, double sessionShare, QWidget* parent);

  // One redraw after the current event, however many values changed.
  void scheduleRebuild();
  void rebuild();

  virtual QList<QList<Chip>> patientChips() const = 0;
  virtual QList<QList<Chip>> sessionChips() const = 0;
  virtual QWidget* buildInsightsCard() = 0;
  virtual QWidget* buildObservationCard() = 0;
  // Nothing: the page has no feedback card now.
  virtual QWidget* buildFeedbackCard() = 0;
  virtual QList<TaskRow> taskRows() const = 0;
  virtual bool taskHasRun(const QString& sessionTaskId) const;
  virtual void openSessionTimeline() = 0;
  virtual void onBackPressed() = 0;

  // The back action of both pages: the patient's sessions tab, or its past protocols.
  void backToSchedule(bool showPastProtocols);
  QWidget* buildCetDataCard();
  QWidget* feedbackCard(int stars);
  // The same card with a text where the stars would be.
  QWidget* unratedFeedbackCard(const QString& text);
  // The card for a patient's rating, the same on both pages: its stars, "No rating" without an
  // answer, a dash (and a log line, once per session) for an answer that is no star count.
  QWidget* ratingCard(const SessionReviewValues::FeedbackRating& rating, const QString& sessionId);
  Responsive responsive() const;

  void resizeEvent(QResizeEvent* event) override;

 private:
  QWidget* _feedbackCardAround(QWidget* rating, QWidget* box);
  QString _loggedRatingOf;
  QWidget* _buildHeader(QWidget* parent);
  QWidget* _headerPanel(const QList<QList<Chip>>& rows, QWidget* parent);
  QWidget* _buildContent(QWidget* parent);

  QStringList _debounceKeys;
  double _patientShare;
  double _sessionShare;
  std::shared_ptr<SessionInstanceRepository> _repository;
  QScrollArea* _scroll = nullptr;
  bool _retired = false;
  bool _isTimelineLoading = false;
  bool _rebuildPending = false;
  std::optional<DesktopTier> _builtTier;
  // The control the keyboard was on when the content was last replaced.
  QString _keptFocus;
};
