#pragma once

#include <QCoro/QCoroTask>
#include <QObject>
#include <memory>
#include <optional>
#include <nlohmann/json.hpp>

#include "core/utils/registry.h"
#include "data/models/doctor_all_sessions_model.h"
#include "data/models/doctor_model.h"
#include "data/models/doctor_schedule_model.h"
#include "data/models/doctor_stat_model.h"

class TokenVault;

// Everything about the doctor who is signed in: the authorisation value every
// request carries, the record, and the per-doctor views other pages show.
class DoctorController : public QObject, public Lifecycle {
  Q_OBJECT
  Q_PROPERTY(QString token READ token WRITE setToken NOTIFY tokenChanged)
  Q_PROPERTY(bool isScheduleLoading READ isScheduleLoading NOTIFY scheduleChanged)
  Q_PROPERTY(bool hasScheduleError READ hasScheduleError NOTIFY scheduleChanged)
  Q_PROPERTY(bool isAllSessionsLoading READ isAllSessionsLoading NOTIFY allSessionsChanged)
  Q_PROPERTY(bool isStatsLoading READ isStatsLoading NOTIFY statsChanged)
  Q_PROPERTY(bool hasStatsError READ hasStatsError NOTIFY statsChanged)
  Q_PROPERTY(QString statsErrorMessage READ statsErrorMessage NOTIFY statsChanged)
  Q_PROPERTY(int statsFailureCount READ statsFailureCount NOTIFY statsChanged)
  Q_PROPERTY(QString signInProblem READ signInProblem NOTIFY signInProblemChanged)
 public:
  static inline const QString kRecordUnreadable =
      QStringLiteral("Your account details could not be loaded. Please try again.");
  static inline const QString kStoreReset =
      QStringLiteral("The console's saved settings could not be read and were reset. Please sign in.");
  static inline const QString kStoredSignInUnreadable =
      QStringLiteral("Your saved sign-in could not be read from this computer's keyring. Please sign in.");

  explicit DoctorController(QObject* parent = nullptr);
  ~DoctorController() override;
  static DoctorController& to();

  // "Doctor " + the backend's token; empty while nobody is signed in.
  QString token() const { return _token; }
  void setToken(const QString& token);

  const DoctorModel& doctor() const { return _doctor; }
  void setDoctor(const DoctorModel& doctor);
  // The record's "id", or empty text when there is no record or no id.
  QString doctorId() const;
  // Sign-out: the token, the record and every per-doctor view are forgotten.
  void clearSignedInDoctor();

  const std::optional<DoctorScheduleModel>& schedule() const { return _schedule; }
  bool isScheduleLoading() const { return _isScheduleLoading; }
  bool hasScheduleError() const { return _hasScheduleError; }
  void setSchedule(std::optional<DoctorScheduleModel> schedule);
  void setScheduleState(bool loading, bool error);

  const std::optional<DoctorAllSessions>& allSessions() const { return _allSessions; }
  bool isAllSessionsLoading() const { return _isAllSessionsLoading; }
  // A list set here outdates every session-log request still running: their
  // answers are dropped and the loading flag clears.
  void setAllSessions(std::optional<DoctorAllSessions> sessions);

  const std::optional<DoctorStat>& stats() const { return _stats; }
  bool isStatsLoading() const { return _isStatsLoading; }
  bool hasStatsError() const { return _hasStatsError; }
  QString statsErrorMessage() const { return _statsErrorMessage; }
  int statsFailureCount() const { return _statsFailureCount; }
  void setStats(std::optional<DoctorStat> stats);
  void setStatsLoading(bool loading);
  void recordStatsFailure(const QString& message);

  // The sign-in chain: true once signed in with the record loaded. Never throws.
  QCoro::Task<bool> login(QString email, QString password);
  // Why the last sign-in stopped, for the sign-in card, when the failure's snack
  // alone would not say it; empty otherwise.
  QString signInProblem() const { return _signInProblem; }
  // Forgotten-password steps: the answer's object, or nothing on any failure.
  QCoro::Task<std::optional<nlohmann::json>> forgotPassword(QString email);
  QCoro::Task<std::optional<nlohmann::json>> verifyOtp(QString email, QString otp);
  QCoro::Task<std::optional<nlohmann::json>> resetPassword(QString email, QString otp, QString password,
                                                           QString confirmPassword);
  QCoro::Task<bool> fetchDoctorDetails();
  // The automatic sign-in could not load the record: the sign-in card says so, as after a typed sign-in.
  void noteRecordUnreadable() { _setSignInProblem(kRecordUnreadable); }
  // The store was unreadable at this start and replaced, a kept sign-in with it: the sign-in card says so.
  void noteStoreReset() { _setSignInProblem(kStoreReset); }
  // The stored sign-in is there but could not be read this time: the sign-in card says so.
  void noteStoredSignInUnreadable() { _setSignInProblem(kStoredSignInUnreadable); }
  QCoro::Task<bool> fetchDoctorStats();
  // Only the newest request's answer fills the schedule, and the loading flag
  // follows that request; an outdated one answers false.
  // quietly: the rows shown stay until the answer, without the loading placeholder.
  QCoro::Task<bool> fetchDoctorSchedule(QDateTime day, bool quietly = false);
  // Only the newest request's answer fills allSessions, and the loading flag
  // follows that request; an outdated one answers false.
  QCoro::Task<bool> fetchDoctorAllSessions(QString status, QString startDate, QString endDate);

  // The stored sign-in value, protected at rest by the platform's vault.
  QCoro::Task<bool> storeToken(QString value);
  QCoro::Task<std::optional<QString>> readStoredToken();
  // After readStoredToken() answered nothing: a sign-in is kept but could not be
  // read this time; it is to stay for a later start.
  bool storedTokenUnreadable();
  QCoro::Task<void> removeStoredToken();
  // Tests and platforms without a keystore hand in their own vault.
  void setTokenVault(std::unique_ptr<TokenVault> vault);

 signals:
  void tokenChanged();
  void doctorChanged();
  void scheduleChanged();
  void allSessionsChanged();
  void statsChanged();
  void signInProblemChanged();

 private:
  void _setSignInProblem(const QString& problem);
  TokenVault& _vault();
  void _setAllSessionsLoading(bool loading);

  QString _token;
  DoctorModel _doctor;
  std::optional<DoctorScheduleModel> _schedule;
  bool _isScheduleLoading = false;
  bool _hasScheduleError = false;
  quint64 _scheduleRequest = 0;
  // Moved on at sign-out: the leaving doctor's statistics request then applies to nobody.
  quint64 _statsRequest = 0;
  std::optional<DoctorAllSessions> _allSessions;
  bool _isAllSessionsLoading = false;
  quint64 _allSessionsRequest = 0;
  std::optional<DoctorStat> _stats;
  bool _isStatsLoading = false;
  bool _hasStatsError = false;
  QString _statsErrorMessage;
  int _statsFailureCount = 0;
  std::unique_ptr<TokenVault> _tokenVault;
  QString _signInProblem;
};
