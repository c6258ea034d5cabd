/*
 * Keeps the doctor's profile, schedule, sessions, statistics and token in memory; the setters
 * write first and then signal, so listeners read the new values. The stored token is separate: its
 * coroutines use the vault and leave the token in memory as it is.
 */
#include "infrastructure/controllers/doctor_controller.h"

#include "core/services/key_value_store.h"
#include "platform/token_vault.h"

DoctorController::DoctorController(QObject* parent) : QObject(parent) {}

DoctorController::~DoctorController() = default;

DoctorController& DoctorController::to() { return Registry::instance().ensure<DoctorController>(); }

void DoctorController::setToken(const QString& token) {
  // An equal token is ignored; the other setters signal even for equal values.
  if (_token == token) return;
  _token = token;
  emit tokenChanged();
}

void DoctorController::setDoctor(const DoctorModel& doctor) {
  _doctor = doctor;
  emit doctorChanged();
}

// Empty until a doctor with data has been set.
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
  _allSessions = std::move(sessions);
  emit allSessionsChanged();
}

void DoctorController::setAllSessionsLoading(bool loading) {
  _isAllSessionsLoading = loading;
  emit allSessionsChanged();
}

// Also ends a run of failures: after two failures the count is 2, and this sets it back to 0. The
// loading flag is left to setStatsLoading().
void DoctorController::setStats(std::optional<DoctorStat> stats) {
  _stats = std::move(stats);
  _hasStatsError = false;
  _statsErrorMessage.clear();
  _statsFailureCount = 0;
  emit statsChanged();
}

void DoctorController::setStatsLoading(bool loading) {
  _isStatsLoading = loading;
  emit statsChanged();
}

// Earlier statistics are kept, so they can still be read beside the error.
void DoctorController::recordStatsFailure(const QString& message) {
  _hasStatsError = true;
  _statsErrorMessage = message;
  ++_statsFailureCount;
  emit statsChanged();
}

void DoctorController::setTokenVault(std::unique_ptr<TokenVault> vault) { _tokenVault = std::move(vault); }

TokenVault& DoctorController::_vault() {
  // Made on first use, so a vault given through setTokenVault() beforehand is used instead of the
  // default.
  if (!_tokenVault) _tokenVault = TokenVault::createDefault(KeyValueStore::instance());
  return *_tokenVault;
}

// The value is taken by copy, so it lives in the coroutine until the save has finished.
QCoro::Task<bool> DoctorController::storeToken(QString value) { co_return co_await _vault().save(value); }

QCoro::Task<std::optional<QString>> DoctorController::readStoredToken() { co_return co_await _vault().load(); }

QCoro::Task<void> DoctorController::removeStoredToken() { co_await _vault().clear(); }
