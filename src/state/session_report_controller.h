#pragma once

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>
#include <chrono>
#include <functional>
#include <optional>

#include "core/utils/registry.h"
#include "data/network/http_types.h"

class SessionReportRepository;

// The report job of one session: asks the backend for the session's PDF,
// follows the job, fetches the finished document and opens its address. One
// job at a time in the whole console; screens watch generatingSessionId to
// put a spinner on that session.
class SessionReportController : public QObject, public Lifecycle {
  Q_OBJECT
  Q_PROPERTY(QString generatingSessionId READ generatingSessionIdText NOTIFY generatingSessionIdChanged)

 public:
  static constexpr std::chrono::milliseconds kPollInterval{2000};
  static constexpr int kMaxPolls = 60;
  // "Still generating" shows after every this many further polls.
  static constexpr int kStillGeneratingEvery = 5;

  explicit SessionReportController(QObject* parent = nullptr);
  // The registered instance.
  static SessionReportController& to();

  void onInit() override;
  void onClose() override;

  // The trimmed id of the session whose report is being made; none when idle.
  const std::optional<QString>& generatingSessionId() const { return _generatingSessionId; }
  QString generatingSessionIdText() const { return _generatingSessionId.value_or(QString()); }
  bool isGenerating() const;
  bool isGeneratingFor(const QString& sessionInstanceId) const;

  // Reports every outcome through snack messages and never throws.
  // patientHashId: the patient's record id.
  QCoro::Task<> generateAndOpenReport(QString sessionInstanceId, QString patientHashId);
  // Opens a stored report; works while a job runs.
  QCoro::Task<> openReportByReportId(QString reportId);

  // Sign-out: a running job and a pending report fetch end at their next
  // check without a word; later requests work as usual.
  void cancelForSignOut();
  // Goes up with every sign-out, so that work started before one can tell.
  quint64 signOutCount() const { return _signOutCount; }

  // Tests shorten the wait between two polls.
  void setPollInterval(std::chrono::milliseconds interval) { _pollInterval = interval; }
  // What refreshes the session once its report was opened; by default the patient state's session instance.
  void setSessionRefresher(std::function<QCoro::Task<>(QString)> refresher) { _refresher = std::move(refresher); }

 signals:
  void generatingSessionIdChanged();

 private:
  SessionReportRepository _repository(Loading loading);
  void _setGeneratingSessionId(std::optional<QString> id);
  // Ends job number `job` with its message, if it is still the running one.
  void _fail(quint64 job, const QString& message);
  bool _stopped(quint64 job) const;

  std::optional<QString> _generatingSessionId;
  bool _isDisposed = false;
  bool _isCancelled = false;
  // Each job has a number; a job that is no longer the newest stops, so a
  // job cancelled while waiting never comes back when a later one clears the flag.
  quint64 _job = 0;
  quint64 _signOutCount = 0;
  std::chrono::milliseconds _pollInterval = kPollInterval;
  std::function<QCoro::Task<>(QString)> _refresher;
};

// The registered SessionReportController.
SessionReportController& sessionReportController();
