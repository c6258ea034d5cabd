/*
 * Holds the signed-in doctor's token, record, schedule, session log and statistics, and fills them
 * through coroutines that build a DoctorRepository for each request. Sign-in runs in a fixed order
 * of token, record, app configuration and device registration, because later steps use what
 * earlier ones set. The schedule, statistics and session-log fetches each take a number from their
 * own counter before they wait, and apply the answer only while that number is still the newest.
 * Request failures are caught, handed to the error handling and turned into a false or empty
 * result.
 */
#include "state/doctor_controller.h"

#include <QPointer>

#include "core/services/key_value_store.h"
#include "core/utils/app_logger.h"
#include "core/utils/error_handling.h"
#include "data/repositories/doctor_repository.h"
#include "platform/token_vault.h"
#include "state/api_client_controller.h"
#include "state/clarity_controller.h"
#include "state/controllers.h"
#include "state/global_controller.h"

DoctorController::DoctorController(QObject* parent) : QObject(parent) {}

DoctorController::~DoctorController() = default;

DoctorController& DoctorController::to() { return Registry::instance().ensure<DoctorController>(); }

void DoctorController::setToken(const QString& token) {
  // An equal value emits nothing, so tokenChanged() stands for a real change.
  if (_token == token) return;
  _token = token;
  emit tokenChanged();
}

void DoctorController::setDoctor(const DoctorModel& doctor) {
  _doctor = doctor;
  emit doctorChanged();
}

// Clears memory only. The sign-in kept in the vault is untouched; removeStoredToken() is the call
// that forgets it.
void DoctorController::clearSignedInDoctor() {
  setToken(QString());
  _setSignInProblem(QString());
  setDoctor(DoctorModel());
  // Moving both counters on makes requests still in flight find that their number is no longer the
  // newest, so the leaving doctor's answers are dropped. setAllSessions() below does the same for
  // the session log.
  ++_scheduleRequest;
  ++_statsRequest;
  setSchedule(std::nullopt);
  setScheduleState(false, false);
  setAllSessions(std::nullopt);
  _statsErrorMessage.clear();
  _hasStatsError = false;
  _statsFailureCount = 0;
  // Has to be cleared here, because an outdated statistics request skips its own
  // setStatsLoading(false). The setStats() call that follows emits the one statsChanged() for
  // these plain writes.
  _isStatsLoading = false;
  setStats(std::nullopt);
}

QString DoctorController::doctorId() const { return _doctor.data ? _doctor.data->id : QString(); }

void DoctorController::setSchedule(std::optional<DoctorScheduleModel> schedule) {
  _schedule = std::move(schedule);
  emit scheduleChanged();
}

void DoctorController::setScheduleState(bool loading, bool error) {
  _isScheduleLoading = loading;
  _hasScheduleError = error;
  emit scheduleChanged();
}

void DoctorController::setAllSessions(std::optional<DoctorAllSessions> sessions) {
  ++_allSessionsRequest;
  _allSessions = std::move(sessions);
  _isAllSessionsLoading = false;
  emit allSessionsChanged();
}

void DoctorController::_setAllSessionsLoading(bool loading) {
  _isAllSessionsLoading = loading;
  emit allSessionsChanged();
}

void DoctorController::setStats(std::optional<DoctorStat> stats) {
  _stats = std::move(stats);
  _hasStatsError = false;
  _statsErrorMessage.clear();
  // The count covers failures in a row: two failed loads give 2, and the next good one puts it
  // back to 0.
  _statsFailureCount = 0;
  emit statsChanged();
}

void DoctorController::setStatsLoading(bool loading) {
  _isStatsLoading = loading;
  emit statsChanged();
}

void DoctorController::recordStatsFailure(const QString& message) {
  _hasStatsError = true;
  _statsErrorMessage = message;
  ++_statsFailureCount;
  emit statsChanged();
}

void DoctorController::setTokenVault(std::unique_ptr<TokenVault> vault) { _tokenVault = std::move(vault); }

TokenVault& DoctorController::_vault() {
  // Created on first use, so a vault handed in through setTokenVault() before then means the
  // default one is never made.
  if (!_tokenVault) _tokenVault = TokenVault::createDefault(KeyValueStore::instance());
  return *_tokenVault;
}

QCoro::Task<bool> DoctorController::storeToken(QString value) { co_return co_await _vault().save(value); }

QCoro::Task<std::optional<QString>> DoctorController::readStoredToken() { co_return co_await _vault().load(); }

bool DoctorController::storedTokenUnreadable() { return _vault().keptButUnreadable(); }

QCoro::Task<void> DoctorController::removeStoredToken() { co_await _vault().clear(); }

namespace {

DoctorRepository _repository(QObject* owner, Loading loading) {
  return DoctorRepository(apiClientController().clientFor(owner), loading);
}

// Picks the statistics message from the failure's text form.
QString _statsMessageFor(const QString& failure) {
  // The tests run in order, so a text with both "timeout" and "SocketException" gets the timeout
  // message. Matching is case-sensitive, which is why "TimeoutException" is looked for beside
  // "timeout".
  if (failure.contains(QLatin1String("timeout")) || failure.contains(QLatin1String("TimeoutException")))
    return QStringLiteral("Request timed out. Please check your internet connection and try again.");
  if (failure.contains(QLatin1String("SocketException")) || failure.contains(QLatin1String("HandshakeException")))
    return QStringLiteral("Network connection failed. Please check your internet connection.");
  return QStringLiteral("Network error. Please check your internet connection and try again.");
}

}  // namespace

void DoctorController::_setSignInProblem(const QString& problem) {
  if (_signInProblem == problem) return;
  _signInProblem = problem;
  emit signInProblemChanged();
}

// The arguments are taken by value because the coroutine reads them after it may have been
// suspended, when a caller's temporary would be gone. The same holds for the other coroutines
// here.
QCoro::Task<bool> DoctorController::login(QString email, QString password) {
  _setSignInProblem(QString());
  // The password lives only in this body; it is never logged or tracked.
  try {
    ordered_json body;
    body["emailId"] = email.toStdString();
    body["password"] = password.toStdString();
    const QString token = co_await _repository(this, Loading::blocking).loginRepo(std::move(body));
    // An empty token means the sign-in was not granted. Nothing has been stored or set yet, so
    // there is nothing to undo.
    if (token.isEmpty()) {
      clarityController().trackLogout(QStringLiteral("login_failed"));
      co_return false;
    }
    // The prefixed form is both stored and set, so a backend token "abc" is kept as "Doctor abc"
    // and a value read back from the vault already has its prefix.
    const QString value = QStringLiteral("Doctor ") + token;
    co_await storeToken(value);
    setToken(value);
    // Must follow setToken(), because the record is requested with the new token.
    const bool recordLoaded = co_await fetchDoctorDetails();
    if (!recordLoaded) {
      // Without the record nothing may go on in the doctor's name (the broker
      // connection names them); the token stays for the next start-up to try.
      _setSignInProblem(kRecordUnreadable);
      co_return false;
    }
    auto& global = globalController();
    // Needs the record loaded first: this call also connects the broker, and that step stops when
    // no doctor id is known.
    co_await global.fetchAppConfigRepo();
    if (global.studyPairingMismatch()) {
      // Unlike the missing record above, a mismatch also removes the stored token, so the next
      // start-up does not find this sign-in.
      co_await removeStoredToken();
      setToken(QString());
      clarityController().trackLogout(QStringLiteral("study_backend_mismatch"));
      co_return false;
    }
    co_await global.registerDeviceForAuthenticatedDoctor(QStringLiteral("manual_login"));
    co_return true;
  } catch (...) {
    errorHandling(std::current_exception());
  }
  // Reached only after an exception, since every path through the try block returns.
  clarityController().trackLogout(QStringLiteral("login_error"));
  co_return false;
}

// The three forgotten-password steps share this shape and keep nothing between them, so the caller
// passes the email and the code again at each step.
QCoro::Task<std::optional<json>> DoctorController::forgotPassword(QString email) {
  try {
    co_return co_await _repository(this, Loading::blocking).forgotPasswordRepo(email);
  } catch (...) {
    errorHandling(std::current_exception());
  }
  co_return std::nullopt;
}

QCoro::Task<std::optional<json>> DoctorController::verifyOtp(QString email, QString otp) {
  try {
    co_return co_await _repository(this, Loading::blocking).verifyOtpRepo(email, otp);
  } catch (...) {
    errorHandling(std::current_exception());
  }
  co_return std::nullopt;
}

QCoro::Task<std::optional<json>> DoctorController::resetPassword(QString email, QString otp, QString password,
                                                                 QString confirmPassword) {
  try {
    co_return co_await _repository(this, Loading::blocking).resetPasswordRepo(email, otp, password, confirmPassword);
  } catch (...) {
    errorHandling(std::current_exception());
  }
  co_return std::nullopt;
}

QCoro::Task<bool> DoctorController::fetchDoctorDetails() {
  try {
    auto model = co_await _repository(this, Loading::blocking).fetchDoctorDetailsRepo();
    if (!model) co_return false;
    // A record without an id counts as a failure, because the broker client id and the per-doctor
    // storage keys are built from it. The record held before stays in place.
    if (!model->data || model->data->id.isEmpty()) {
      AppLogger::error(QStringLiteral("DOCTOR"), QStringLiteral("GET /api/v3/doctor/me: the record has no id"));
      co_return false;
    }
    setDoctor(*model);
    co_return true;
  } catch (...) {
    errorHandling(std::current_exception());
  }
  co_return false;
}

QCoro::Task<bool> DoctorController::fetchDoctorStats() {
  // Turns null if the controller is destroyed during the wait, so it is tested before any member
  // is touched after the co_await.
  QPointer<DoctorController> self(this);
  const quint64 request = ++_statsRequest;
  // Only the flags change here; the earlier figures in _stats stay available while the new ones
  // load.
  _isStatsLoading = true;
  _hasStatsError = false;
  _statsErrorMessage.clear();
  emit statsChanged();
  bool loaded = false;
  try {
    // The home page refreshes these by itself and shows its own loading state.
    auto answer = co_await _repository(this, Loading::background).fetchDoctorStatsRepo();
    // An outdated request leaves without touching the loading flag, which now belongs to the newer
    // request or was cleared at sign-out.
    if (!self || request != _statsRequest) co_return false;
    if (answer) {
      setStats(DoctorStat::fromJson(*answer));
      loaded = true;
    } else {
      recordStatsFailure(QStringLiteral("Failed to load statistics. Please check your internet connection."));
    }
  } catch (const std::exception& error) {
    // The failure is recorded only for the newest request, but the error handling below runs even
    // for an outdated one.
    if (self && request == _statsRequest) recordStatsFailure(_statsMessageFor(QString::fromUtf8(error.what())));
    errorHandlingFor(QStringLiteral("GET /api/v3/doctor/stats"), std::current_exception());
  } catch (...) {
    if (self && request == _statsRequest) recordStatsFailure(_statsMessageFor(QString()));
    errorHandling(std::current_exception());
  }
  // Neither setStats() nor recordStatsFailure() ends the loading state, so it is done here for
  // both outcomes.
  if (self && request == _statsRequest) setStatsLoading(false);
  co_return loaded;
}

QCoro::Task<bool> DoctorController::fetchDoctorSchedule(QDateTime day, bool quietly) {
  QPointer<DoctorController> self(this);
  // A quick second day change must not leave the first day's rows under the second day's label.
  const quint64 request = ++_scheduleRequest;
  // A quiet fetch leaves both flags as they are until its answer arrives; an earlier error
  // therefore stays shown until line-up with the new result at the end.
  if (!quietly) setScheduleState(true, false);
  bool loaded = false;
  // Starts as true so that an empty answer and an exception both end as an error without further
  // code. The schedule held before is kept in either case.
  bool failed = true;
  try {
    auto model = co_await _repository(this, Loading::background).doctorScheduleRepo(day);
    if (!self) co_return false;
    if (request != _scheduleRequest) co_return false;
    if (model) {
      setSchedule(std::move(model));
      loaded = true;
      failed = false;
    }
  } catch (...) {
    errorHandling(std::current_exception());
  }
  if (self && request == _scheduleRequest) setScheduleState(false, failed);
  co_return loaded;
}

QCoro::Task<bool> DoctorController::fetchDoctorAllSessions(QString status, QString startDate, QString endDate) {
  QPointer<DoctorController> self(this);
  const quint64 request = ++_allSessionsRequest;
  _setAllSessionsLoading(true);
  bool loaded = false;
  try {
    auto answer = co_await _repository(this, Loading::background).doctorAllSessionsRepo(status, startDate, endDate);
    if (!self) co_return false;
    // A later request or list outdates this answer, even a good one.
    if (answer && request == _allSessionsRequest) {
      // Written directly because setAllSessions() would move the counter on and make this request
      // outdated. The signal comes from _setAllSessionsLoading(false) below.
      _allSessions = DoctorAllSessions::fromJson(*answer);
      loaded = true;
    }
  } catch (...) {
    errorHandlingFor(QStringLiteral("GET /api/v3/doctor/sessions"), std::current_exception());
  }
  // A failed load keeps the former list. The session log has no error flag, so the false result is
  // what tells the caller.
  if (self && request == _allSessionsRequest) _setAllSessionsLoading(false);
  co_return loaded;
}
