#include "state/patients/patient_controller.h"


#include <QElapsedTimer>
#include <QPointer>
#include <QSet>
#include <QTimer>
#include <algorithm>
#include <stdexcept>
#include <vector>

#include "core/services/csv_cache_service.h"
#include "data/repositories/recent_diagnosis_service.h"
#include "core/utils/app_logger.h"
#include "core/utils/error_handling.h"
#include "core/utils/loading_overlay.h"
#include "data/dto/create_protocol_dto.h"
#include "data/models/diagnosis_search.h"
#include "data/repositories/game_run_repository.h"
#include "data/repositories/patient_repository.h"
#include "data/repositories/session_instance_repository.h"
#include "data/repositories/session_report_repository.h"
#include "state/patients/patient_panel_values.h"
#include "core/utils/csv_codec.h"
#include "data/models/game_run_table.h"
#include "core/utils/worker.h"
#include "state/home/home_controller.h"
#include "state/api_client_controller.h"
#include "state/clarity_controller.h"
#include "state/controllers.h"
#include "state/doctor_controller.h"
#include "state/network_controller.h"
#include "live/patient_telemetry_subscriber.h"
#include "data/network/api_interceptors.h"
#include "data/network/http_types.h"

const QString PatientController::kCourseStatusAll = QStringLiteral("ALL");
const QString PatientController::kCourseStatusActive = QStringLiteral("ACTIVE");
const QString PatientController::kCourseStatusInactive = QStringLiteral("INACTIVE");

namespace {
const QString kTag = QStringLiteral("PATIENT");

// The network controller answers whether a download should ask first.
class NetworkGate final : public ConnectivityGate {
 public:
  QCoro::Task<bool> checkConnectivity() override { co_return co_await networkController().checkConnectivity(); }
  QCoro::Task<bool> showNoInternetDialog() override { co_return co_await ::showNoInternetDialog(); }
};

QString _token() { return doctorController().token(); }

GameRunRepository _gameRunRepository(QObject* owner, Loading loading) {
  return GameRunRepository(apiClientController().clientFor(owner), &_token, loading);
}

SessionInstanceRepository _sessionInstanceRepository(QObject* owner, Loading loading) {
  return SessionInstanceRepository(apiClientController().clientFor(owner), &_token, loading);
}

// Keeps one show of the shared overlay until it goes out of scope.
class OverlayHold final {
 public:
  OverlayHold() { LoadingOverlay::show(); }
  ~OverlayHold() { release(); }
  OverlayHold(const OverlayHold&) = delete;
  OverlayHold& operator=(const OverlayHold&) = delete;
  void release() {
    if (!_held) return;
    _held = false;
    LoadingOverlay::dismiss();
  }

 private:
  bool _held = true;
};

SessionInstance _emptySessionInstance() {
  SessionInstance session;
  session.preEEG = true;
  session.postEEG = true;
  return session;
}

PatientInstanceModel _placeholderInstanceModel() {
  PatientInstanceModel model;
  model.statusCode = 200;
  model.error = false;
  return model;
}

int _liveRank(EnumPatientStatus status) {
  switch (status) {
    case EnumPatientStatus::online:
      return 0;
    case EnumPatientStatus::inSession:
      return 1;
    case EnumPatientStatus::offline:
      break;
  }
  return 2;
}

QString _screenNameOf(int page) {
  switch (page) {
    case 0:
      return QStringLiteral("patient_list");
    case 1:
      return QStringLiteral("add_patient");
    case 2:
      return QStringLiteral("view_protocol");
    case 3:
      return QStringLiteral("past_protocol");
    default:
      return {};
  }
}

const QString kNoInternet = QStringLiteral("No internet connection. Please check your network and try again.");
const QString kTimedOut = QStringLiteral("Request timed out. Please try again.");
const QString kInvalidData = QStringLiteral("Invalid data received. Please try again.");
const QString kLoadFailed = QStringLiteral("Failed to load patients. Please try again.");

// The list panel's message for a load that threw, by the kind of failure.
QString _patientListMessageFor(std::exception_ptr failure) {
  try {
    std::rethrow_exception(failure);
  } catch (const HttpException& e) {
    switch (e.kind()) {
      case HttpFailureKind::connectionError:
      case HttpFailureKind::badCertificate:
        return kNoInternet;
      case HttpFailureKind::connectionTimeout:
      case HttpFailureKind::sendTimeout:
      case HttpFailureKind::receiveTimeout:
        return kTimedOut;
      default:
        return kLoadFailed;
    }
  } catch (const JsonReadError&) {
    return kInvalidData;
  } catch (const std::exception& e) {
    const QString text = QString::fromUtf8(e.what());
    for (const char* network : {"SocketException", "HandshakeException", "Connection refused"}) {
      if (text.contains(QLatin1String(network))) return kNoInternet;
    }
    if (text.contains(QLatin1String("TimeoutException"))) return kTimedOut;
    if (text.contains(QLatin1String("FormatException"))) return kInvalidData;
  } catch (...) {
  }
  return kLoadFailed;
}

// The body of a patient creation: every key, in the backend's order, blanks as null.
ordered_json _createPatientBody(const CreatePatientValues& v) {
  const auto nullIfBlank = [](const std::optional<QString>& value) -> ordered_json {
    const QString trimmed = value.value_or(QString()).trimmed();
    return trimmed.isEmpty() ? ordered_json(nullptr) : ordered_json(trimmed.toStdString());
  };
  ordered_json comorbidities = ordered_json::array();
  for (const QString& id : v.comorbidities.value_or(QStringList())) comorbidities.push_back(id.toStdString());
  ordered_json medication = ordered_json::array();
  for (const CurrentMedication& row : v.currentMedication) medication.push_back(row.toJson());

  ordered_json body = ordered_json::object();
  body["firstName"] = v.firstName.trimmed().toStdString();
  body["lastName"] = nullIfBlank(v.lastName);
  body["dob"] = v.dob.toStdString();
  body["sex"] = v.sex.trimmed().toLower().toStdString();
  body["handedness"] = v.handedness.trimmed().toLower().toStdString();
  body["address"] = nullptr;
  body["emailId"] = nullIfBlank(v.emailId);
  body["phoneNumber"] = nullIfBlank(v.phoneNumber);
  body["emergencyContactName"] = nullptr;
  body["emergencyContactNumber"] = nullptr;
  body["monthlyIncome"] = nullptr;
  body["occupation"] = nullptr;
  body["education"] = nullptr;
  body["maritalStatus"] = nullptr;
  body["medicalHistory"] = nullptr;
  body["diagnosis"] = v.diagnosis;
  body["comorbidities"] = std::move(comorbidities);
  body["currentMedication"] = std::move(medication);
  body["referrerDetails"] = nullptr;
  body["supportPersonDetails"] = nullptr;
  return body;
}

QList<DiagnosisSearchItem> _suggestionsOf(const DiagnosisSearch& answer) {
  QList<DiagnosisSearchItem> items;
  items.reserve(answer.data.size());
  for (const DiagnosisSearch::Datum& entry : answer.data) {
    DiagnosisSearchItem item;
    item.description = entry.name;
    item.code = entry.code;
    if (!entry.id.isEmpty()) item.id = entry.id;
    items << item;
  }
  return items;
}

// The past-session record made from a reviewed instance, with the keys the
// instance record lacks filled in.
SessionInstance _pastSessionFrom(const PatientInstanceModel::Data& data) {
  json map = json(data.toJson());
  if (data.startedAt) {
    map["startedAt"] = data.startedAt->toIso().toStdString();
  } else {
    map.erase("startedAt");
  }
  for (const char* key : {"patientId", "protocolId", "sessionId"}) {
    if (!map.contains(key) || map[key].is_null()) map[key] = "";
  }
  if (!map.contains("scheduledAt") || map["scheduledAt"].is_null()) {
    map["scheduledAt"] = WireTime::fromDateTime(QDateTime::currentDateTime()).toIso().toStdString();
  }
  if (!map.contains("lastCompletedTaskIndex") || map["lastCompletedTaskIndex"].is_null()) map["lastCompletedTaskIndex"] = 0;
  if (!map.contains("isAlive") || map["isAlive"].is_null()) map["isAlive"] = false;
  // The past form names a task's definition by its id and carries its title beside it.
  if (map.contains("tasks") && map["tasks"].is_array()) {
    for (json& task : map["tasks"]) {
      if (!task.is_object() || !task.contains("sessionTaskId") || !task["sessionTaskId"].is_object()) continue;
      const json definition = task["sessionTaskId"];
      task["title"] = definition.value("title", "");
      task["sessionTaskId"] = definition.value("_id", "");
    }
  }
  return SessionInstance::fromJson(map);
}
}  // namespace

PatientController::PatientController(QObject* parent) : PatientController(Services{}, parent) {}

PatientController::PatientController(Services services, QObject* parent)
    : QObject(parent),
      _csvCacheService(services.csvCacheService ? services.csvCacheService : &CsvCacheService::instance()),
      _recentDiagnosisService(services.recentDiagnosisService ? services.recentDiagnosisService
                                                              : &RecentDiagnosisService::instance()),
      _connectivityGate(std::move(services.connectivityGate)),
      _pastSessionData(_emptySessionInstance()),
      _sessionInstanceData(_placeholderInstanceModel()),
      _courseStatusFilter(kCourseStatusActive) {
  if (!_connectivityGate) {
    _connectivityGate = [] {
      static NetworkGate gate;
      return &gate;
    };
  }
  // The repositories stand on these two; made now when start-up has not made them.
  apiClientController();
  doctorController();
  _patientListRetryTimer = new QTimer(this);
  _patientListRetryTimer->setSingleShot(true);
  _patientListRetryTimer->setInterval(kPatientListRetryInterval);
  connect(_patientListRetryTimer, &QTimer::timeout, this, &PatientController::_retryPatientListInBackground);
}

PatientController::~PatientController() = default;

PatientController& PatientController::to() { return Registry::instance().ensure<PatientController>(); }

PatientController& patientController() { return PatientController::to(); }

PatientRepository PatientController::patientRepository(Loading loading) {
  return PatientRepository(apiClientController().clientFor(this), &_token, _connectivityGate, loading);
}

SessionReportRepository PatientController::sessionReportRepository(Loading loading) {
  return SessionReportRepository(apiClientController().clientFor(this), &_token, loading);
}

void PatientController::onInit() {
  Lifecycle::onInit();
  _initializeCsvCache();
}

void PatientController::onClose() { setListPatientData({}); }

QCoro::Task<> PatientController::_initializeCsvCache() {
  try {
    co_await _csvCacheService->initialize();
  } catch (...) {
    errorHandling(std::current_exception());
  }
}

// ---- field writers ----

void PatientController::_setFlag(bool PatientController::*field, bool value, void (PatientController::*changed)()) {
  if (this->*field == value) return;
  this->*field = value;
  emit(this->*changed)();
}

void PatientController::setPatientScreenPage(int page) {
  if (_patientScreenPage == page) return;
  _patientScreenPage = page;
  emit patientScreenPageChanged();
}

void PatientController::_setPatientListError(bool hasError, const QString& message) {
  _setFlag(&PatientController::_hasPatientListError, hasError, &PatientController::hasPatientListErrorChanged);
  if (_patientListErrorMessage != message) {
    _patientListErrorMessage = message;
    emit patientListErrorMessageChanged();
  }
}

void PatientController::_setPatientListUnread(bool unread) {
  if (unread) {
    if (!_patientListRetryTimer->isActive()) _patientListRetryTimer->start();
  } else {
    _patientListRetryTimer->stop();
  }
  if (_isPatientListUnread == unread) return;
  _isPatientListUnread = unread;
  emit patientListUnreadChanged();
}

void PatientController::setPatientListRetryInterval(std::chrono::milliseconds interval) {
  _patientListRetryTimer->setInterval(interval);
}

void PatientController::_retryPatientListInBackground() {
  if (!_isPatientListUnread) return;
  // A load or search on its way decides for itself; try again after it.
  if (_isPatientListLoading) {
    _patientListRetryTimer->start();
    return;
  }
  _fetchPatientList();
}

void PatientController::setSelectedPatient(std::optional<PatientInformationData> patient) {
  const bool anotherPatient = !patient || !_selectedPatient || _selectedPatient->data.id != patient->data.id;
  _selectedPatient = std::move(patient);
  // The last patient's past protocols must never be offered under this one while its own load.
  if (anotherPatient && !_pastSessions.isEmpty()) _setPastSessions({});
  emit selectedPatientChanged();
}

void PatientController::setPastSessionData(SessionInstance session) {
  _pastSessionData = std::move(session);
  emit pastSessionDataChanged();
}

void PatientController::_setSessionInstanceData(PatientInstanceModel model) {
  _sessionInstanceData = std::move(model);
  emit sessionInstanceDataChanged();
}

void PatientController::setPatientReports(QList<ReportModel> reports) {
  _patientReports = std::move(reports);
  emit patientReportsChanged();
}

void PatientController::_setDoctorResources(std::optional<DoctorResourcesModel> resources) {
  _doctorResources = std::move(resources);
  emit doctorResourcesChanged();
}

void PatientController::setListPatientData(QList<ShortPatientData> rows) {
  _listPatientData = std::move(rows);
  emit listPatientDataChanged();
}

void PatientController::clearForSignOut() {
  ++_signOuts;
  ++_patientListRequestSeq;
  ++_sessionInstanceRequestSeq;
  ++_patientDetailsRequestSeq;
  ++_protocolSessionsRequestSeq;
  ++_pastSessionsRequestSeq;
  _pastSessionsRequestedFor.clear();
  _setFlag(&PatientController::_isPastSessionsLoading, false, &PatientController::isPastSessionsLoadingChanged);
  _pendingPatientId.reset();
  setSelectedPatient(std::nullopt);
  setPastSessionData(SessionInstance());
  setPatientScreenPage(0);
  clearPatientReports();
  _setAllPatientData({});
  _setSessionInstanceData(PatientInstanceModel());
  _patientSessionsV3LoadedFor.clear();
  setPatientSessionsV3({});
  _setPastSessions({});
  _currentProtocolData.reset();
  _selectedSessionData = PatientSession();
  emit selectedSessionDataChanged();
  _taskRunFlagsSessionInstanceId.clear();
  _setTaskRunFlags({});
  _setDoctorResources(std::nullopt);
  _setPatientListError(false, QString());
  _hasLoadedPatientList = false;
  _setPatientListUnread(false);
  emit updated();
}

void PatientController::_setAllPatientData(QList<ShortPatientData> rows) {
  _allPatientData = std::move(rows);
  emit allPatientDataChanged();
}

void PatientController::setCourseStatusFilter(const QString& status) {
  if (_courseStatusFilter == status) return;
  _courseStatusFilter = status;
  emit courseStatusFilterChanged();
}

void PatientController::setPatientSessionsV3(QList<PatientCalendarNewSession> sessions) {
  _patientSessionsV3 = std::move(sessions);
  emit patientSessionsV3Changed();
}

bool PatientController::hasSelectedPatientSessions() const {
  return _selectedPatient && !_patientSessionsV3LoadedFor.isEmpty() &&
         _patientSessionsV3LoadedFor == _selectedPatient->data.id && isPatientOnScreen(_patientSessionsV3LoadedFor);
}

void PatientController::_setPastSessions(QList<PastSessionModel::Datum> sessions) {
  _pastSessions = std::move(sessions);
  emit pastSessionsChanged();
}

void PatientController::_setTaskRunFlags(QMap<QString, bool> flags) {
  _taskRunFlags = std::move(flags);
  emit taskRunFlagsChanged();
}

// ---- the patient list ----

QList<ShortPatientData> PatientController::filteredPatientData() const {
  if (_courseStatusFilter == kCourseStatusAll) return _listPatientData;
  QList<ShortPatientData> rows;
  for (const ShortPatientData& row : _listPatientData) {
    if (row.courseStatus == _courseStatusFilter) rows << row;
  }
  return rows;
}

QCoro::Task<> PatientController::fetchPatient() { co_await _fetchPatientList(); }

QCoro::Task<> PatientController::_fetchPatientList() {
  QElapsedTimer elapsed;
  elapsed.start();
  QPointer<PatientController> self(this);
  const int request = ++_patientListRequestSeq;
  try {
    _setFlag(&PatientController::_isPatientListLoading, true, &PatientController::isPatientListLoadingChanged);
    _setPatientListError(false, QString());
    setListPatientData({});
    // The list shows its own loading state; it is reloaded after saves, live events and by itself.
    PatientRepository patients = patientRepository(Loading::background);
    const auto model = co_await patients.fetchPatientRepo();
    if (!self) co_return;
    if (model) {
      // A search started meanwhile keeps its hits on screen; the complete
      // list is still the newest one.
      if (request == _patientListRequestSeq) setListPatientData(model->data);
      _setAllPatientData(model->data);
      if (request == _patientListRequestSeq) sortPatientListActiveOnTop();
      _subscribeToMqttInBackground();
      _hasLoadedPatientList = true;
      _setPatientListUnread(false);
    } else {
      // The request layer has shown why; the panel offers a retry rather
      // than claiming the doctor has no patients. The last good list stays
      // subscribed, and the console keeps trying until a list arrives.
      if (request == _patientListRequestSeq) _setPatientListError(true, kLoadFailed);
      _setPatientListUnread(true);
    }
  } catch (...) {
    const std::exception_ptr failure = std::current_exception();
    AppLogger::error(kTag, QStringLiteral("fetchPatient failed after ") + QString::number(elapsed.elapsed()) +
                               QStringLiteral("ms"));
    if (self) {
      _setPatientListError(true, _patientListMessageFor(failure));
      _setPatientListUnread(true);
    }
    errorHandling(failure);
  }
  if (self && request == _patientListRequestSeq) {
    _setFlag(&PatientController::_isPatientListLoading, false, &PatientController::isPatientListLoadingChanged);
  }
}

QCoro::Task<> PatientController::retryFetchPatients() { co_await fetchPatient(); }

QCoro::Task<> PatientController::searchPatient(QString text) {
  QPointer<PatientController> self(this);
  const int request = ++_patientListRequestSeq;
  try {
    _setFlag(&PatientController::_isPatientListLoading, true, &PatientController::isPatientListLoadingChanged);
    setListPatientData({});
    // Sent while the doctor types: the overlay would take the keys.
    PatientRepository patients = patientRepository(Loading::background);
    const auto model = co_await patients.searchPatientRepo(text);
    // Typing starts a search per change: only the newest answer matches the field.
    if (!self || request != _patientListRequestSeq) co_return;
    if (model) {
      setListPatientData(model->data);
      sortPatientListActiveOnTop();
      if (_courseStatusFilter != kCourseStatusAll && !_listPatientData.isEmpty() && filteredPatientData().isEmpty()) {
        setCourseStatusFilter(kCourseStatusAll);
      }
      _subscribeToMqttInBackground();
    }
  } catch (...) {
    errorHandling(std::current_exception());
  }
  if (self && request == _patientListRequestSeq) {
    _setFlag(&PatientController::_isPatientListLoading, false, &PatientController::isPatientListLoadingChanged);
  }
}

void PatientController::_subscribeToMqttInBackground() {
  try {
    auto* subscriber = Registry::instance().find<PatientTelemetrySubscriber>();
    if (subscriber == nullptr) return;
    // Every patient of the complete list stays subscribed during a search:
    // dropping the others would let their running sessions go stale.
    QStringList ids;
    QSet<QString> seen;
    for (const QList<ShortPatientData>* rows : {&_allPatientData, &_listPatientData}) {
      for (const ShortPatientData& row : *rows) {
        if (!seen.contains(row.patientId)) {
          seen.insert(row.patientId);
          ids << row.patientId;
        }
      }
    }
    subscriber->syncWith(ids);
  } catch (...) {
    AppLogger::error(kTag, QStringLiteral("MQTT subscription stacktrace: ") + currentStackTrace());
  }
}

void PatientController::sortPatientListActiveOnTop() {
  if (_listPatientData.isEmpty()) return;
  const auto byLiveRank = [](const ShortPatientData& a, const ShortPatientData& b) {
    return _liveRank(a.patientStatus.value()) < _liveRank(b.patientStatus.value());
  };
  // Live messages ask for this many times a second; a list already in order stays as it is.
  if (std::is_sorted(_listPatientData.cbegin(), _listPatientData.cend(), byLiveRank)) return;
  // Three ranks only: one pass per rank keeps each rank's order, with one copy of each row
  // rather than the many moves of a general sort.
  QList<ShortPatientData> rows;
  rows.reserve(_listPatientData.size());
  for (const int rank : {0, 1, 2}) {
    for (const ShortPatientData& row : std::as_const(_listPatientData)) {
      if (_liveRank(row.patientStatus.value()) == rank) rows.append(row);
    }
  }
  setListPatientData(std::move(rows));
}

void PatientController::toggleCourseStatusFilter(const QString& status) {
  setCourseStatusFilter(status);
  _pendingPatientId.reset();
  setSelectedPatient(std::nullopt);
  setPatientSessionsV3({});
  _currentProtocolData.reset();
}

void PatientController::followPatientStatusFilter(const QString& id) {
  if (_courseStatusFilter == kCourseStatusAll) return;
  const auto row = std::find_if(_listPatientData.cbegin(), _listPatientData.cend(),
                                [&](const ShortPatientData& r) { return r.id == id; });
  if (row == _listPatientData.cend() || row->courseStatus == _courseStatusFilter) return;
  setCourseStatusFilter(row->courseStatus);
}

bool PatientController::isPatientOnline(const QString& patientId) const {
  if (patientId.isEmpty()) return false;
  // A live session card means the patient is connected, whatever the list says.
  if (const HomeController* home = Registry::instance().find<HomeController>()) {
    if (home->indexOfPatient(patientId) >= 0) return true;
  }
  // The full list, not the shown one: a search must not hide a connected patient.
  const auto row = std::find_if(_allPatientData.cbegin(), _allPatientData.cend(),
                                [&](const ShortPatientData& r) { return r.patientId == patientId; });
  // A patient in a session counts as online.
  return row != _allPatientData.cend() && row->patientStatus.value() != EnumPatientStatus::offline;
}

bool PatientController::patientHasProtocol(const PatientInformationData& patient) const {
  const json& meta = patient.meta();
  if (meta.is_object()) {
    const auto id = meta.find("protocol_id");
    if (id != meta.end() && !id->is_null() && !(id->is_string() ? id->get<std::string>() : id->dump()).empty()) {
      return true;
    }
  }
  return !_patientSessionsV3.isEmpty();
}

// ---- the open patient ----

void PatientController::changePatientScreenPage(int page, bool reset) {
  setPatientScreenPage(page);
  const QString screen = _screenNameOf(page);
  if (!screen.isEmpty()) clarityController().trackPageView(screen);
  if (!reset) return;
  setPastSessionData(_emptySessionInstance());
  _pendingPatientId.reset();
  setSelectedPatient(std::nullopt);
  clearPatientReports();
  clarityController().trackPatientEvent();
}

QCoro::Task<> PatientController::patientDetailsController(QString id, Loading loading) {
  QPointer<PatientController> self(this);
  const int request = ++_patientDetailsRequestSeq;
  if (id.isEmpty()) {
    _pendingPatientId.reset();
    _setFlag(&PatientController::_isPatientDetailsLoading, false, &PatientController::isPatientDetailsLoadingChanged);
    co_return;
  }
  // The open patient's reports stay while the record reloads: the reports tab keeps showing them.
  const bool anotherPatient = !_selectedPatient || _selectedPatient->data.id != id;
  _pendingPatientId = id;
  _setFlag(&PatientController::_isPatientDetailsLoading, true, &PatientController::isPatientDetailsLoadingChanged);
  if (anotherPatient) clearPatientReports();
  try {
    PatientRepository patients = patientRepository(loading);
    const auto model = co_await patients.patientDetailsRepo(id);
    if (!self || request != _patientDetailsRequestSeq) co_return;
    if (model) {
      PatientInformationData patient = PatientInformationData::fromData(model->data);
      const bool samePatient = _selectedPatient && _selectedPatient->patientId() == patient.patientId();
      setSelectedPatient(std::move(patient));
      // Another patient's sessions must never be read as this one's while its own load.
      QList<PatientCalendarNewSession> sessions = samePatient ? _patientSessionsV3 : QList<PatientCalendarNewSession>{};
      if (!samePatient) {
        _currentProtocolData.reset();
        _patientSessionsV3LoadedFor.clear();
      }
      std::stable_sort(sessions.begin(), sessions.end(),
                       [](const PatientCalendarNewSession& a, const PatientCalendarNewSession& b) { return a.day < b.day; });
      setPatientSessionsV3(std::move(sessions));
      emit updated();
    }
  } catch (...) {
    errorHandling(std::current_exception());
  }
  if (self && request == _patientDetailsRequestSeq) {
    // Answered or failed: the patient on screen is the selected one again.
    _pendingPatientId.reset();
    _setFlag(&PatientController::_isPatientDetailsLoading, false, &PatientController::isPatientDetailsLoadingChanged);
  }
}

QCoro::Task<> PatientController::fetchPatientProtocolSessionsV3(QString id, Loading loading) {
  QPointer<PatientController> self(this);
  const int request = ++_protocolSessionsRequestSeq;
  if (id.isEmpty()) co_return;
  try {
    // A reload of the open patient's calendar keeps its sessions until the answer: emptied,
    // a patient whose plan shows only in its sessions would lose the calendar, whose new
    // page asks again, and so on for ever.
    if (!isPatientOnScreen(id)) {
      _patientSessionsV3LoadedFor.clear();
      setPatientSessionsV3({});
    }
    PatientRepository patients = patientRepository(loading);
    const auto calendar = co_await patients.fetchPatientProtocolSessionsV3(id);
    if (!self || request != _protocolSessionsRequestSeq) co_return;
    // Another patient's calendar must never show under the open one.
    if ((_selectedPatient && _selectedPatient->data.id != id) || (_pendingPatientId && *_pendingPatientId != id)) {
      co_return;
    }
    if (calendar) {
      setPatientSessionsV3(calendar->data.sessions);
      _currentProtocolData = calendar->data;
    } else if (!_patientSessionsV3.isEmpty()) {
      // A failed load leaves the list empty, as it does for a first load.
      setPatientSessionsV3({});
    }
  } catch (const std::exception& e) {
    AppLogger::error(kTag, failureText(QStringLiteral("protocol sessions of patient ") + id, e));
  }
  // Only the newest load for the patient it was asked for says the list is that patient's.
  if (!self || request != _protocolSessionsRequestSeq) co_return;
  if ((_selectedPatient && _selectedPatient->data.id != id) || (_pendingPatientId && *_pendingPatientId != id)) {
    co_return;
  }
  _patientSessionsV3LoadedFor = id;
  emit selectedPatientSessionsLoaded();
}

QCoro::Task<bool> PatientController::reloadPatientRecord(QString id) {
  QPointer<PatientController> self(this);
  co_await patientDetailsController(id);
  // A superseded open stops here: its follow-up would replace the newer patient's sessions.
  if (!self || !isPatientOnScreen(id)) co_return false;
  co_await fetchPatientProtocolSessionsV3(id);
  co_return self && isPatientOnScreen(id);
}

bool PatientController::isPatientOnScreen(const QString& id) const {
  if (id.isEmpty() || !_selectedPatient || _selectedPatient->data.id != id) return false;
  return !_pendingPatientId || *_pendingPatientId == id;
}

QCoro::Task<> PatientController::fetchSessionInstance(QString id, Loading loading) {
  QPointer<PatientController> self(this);
  const int request = ++_sessionInstanceRequestSeq;
  if (id.isEmpty()) {
    _setFlag(&PatientController::_isSessionInstanceLoading, false, &PatientController::isSessionInstanceLoadingChanged);
    co_return;
  }
  const QString wanted = id.trimmed();
  try {
    _setFlag(&PatientController::_isSessionInstanceLoading, true, &PatientController::isSessionInstanceLoadingChanged);
    // Another instance's record must not show while this one loads.
    if (_sessionInstanceData.data.id.trimmed() != wanted) _setSessionInstanceData(_placeholderInstanceModel());
    PatientRepository patients = patientRepository(loading);
    const auto model = co_await patients.patientSessionInstance(id);
    // The review pages show the instance asked for last.
    if (!self || request != _sessionInstanceRequestSeq) co_return;
    if (model) {
      _setSessionInstanceData(*model);
      if (!wanted.isEmpty() && wanted == model->data.id) setPastSessionData(_pastSessionFrom(model->data));
    }
  } catch (const std::exception& e) {
    AppLogger::error(kTag, failureText(QStringLiteral("session instance ") + wanted, e));
  }
  if (self && request == _sessionInstanceRequestSeq) {
    _setFlag(&PatientController::_isSessionInstanceLoading, false, &PatientController::isSessionInstanceLoadingChanged);
  }
}

QCoro::Task<> PatientController::refreshSessionInstanceIfLoaded(QString id) {
  const QString wanted = id.trimmed();
  if (wanted.isEmpty()) co_return;
  // The review page on screen now, of this session and patient, is the one the answer is for;
  // the record held for the other page may well be another patient's session.
  const int page = _patientScreenPage;
  const QString patientId = _selectedPatient ? _selectedPatient->data.id : QString();
  const auto stillShown = [this, wanted, page, patientId] {
    if (_patientScreenPage != page || !isPatientOnScreen(patientId)) return false;
    if (page == kSessionReviewPage) return _sessionInstanceData.data.id.trimmed() == wanted;
    if (page == kPastSessionReviewPage) return _pastSessionData.id.trimmed() == wanted;
    return false;
  };
  if (!stillShown()) co_return;
  QPointer<PatientController> self(this);
  const int instanceLoads = _sessionInstanceRequestSeq;
  try {
    PatientRepository patients = patientRepository(Loading::background);
    const auto model = co_await patients.patientSessionInstance(wanted);
    // A load asked for since brings what the doctor chose; a page left meanwhile gets nothing.
    if (!self || !model || instanceLoads != _sessionInstanceRequestSeq || !stillShown() ||
        model->data.id.trimmed() != wanted) {
      co_return;
    }
    if (page == kSessionReviewPage) {
      _setSessionInstanceData(*model);
    } else {
      setPastSessionData(_pastSessionFrom(model->data));
    }
  } catch (const std::exception& e) {
    AppLogger::error(kTag, failureText(QStringLiteral("session instance ") + wanted, e));
  }
}

QCoro::Task<bool> PatientController::updatePatientSessionInstance(QString observation, QString sessionInstanceId,
                                                                  bool navigateToPatientScreen,
                                                                  std::optional<int> targetPatientScreenPage) {
  QPointer<PatientController> self(this);
  bool saved = false;
  try {
    PatientRepository patients = patientRepository(Loading::blocking);
    saved = co_await patients.updatePatientInstance(observation, sessionInstanceId);
    if (!saved || !self) co_return saved;
    // The save stands on its own; only the reload needs an open patient.
    const QString patientId = _selectedPatient ? _selectedPatient->data.id : QString();
    if (!patientId.isEmpty()) {
      const bool onScreen = co_await reloadPatientRecord(patientId);
      if (!self) co_return saved;
      // Another patient opened meanwhile: the doctor stays with them.
      if (onScreen && navigateToPatientScreen && targetPatientScreenPage &&
          _patientScreenPage != *targetPatientScreenPage) {
        changePatientScreenPage(*targetPatientScreenPage, false);
      }
    }
    emit updated();
  } catch (...) {
    errorHandling(std::current_exception());
  }
  co_return saved;
}

QCoro::Task<bool> PatientController::showSavedSessionReview(QString patientId, QString sessionInstanceId) {
  const QString wanted = sessionInstanceId.trimmed();
  if (wanted.isEmpty() || !isPatientOnScreen(patientId)) co_return false;
  QPointer<PatientController> self(this);
  // Leaving the page must not throw away what the doctor typed there.
  const bool mayLeave = co_await confirmLeaveIfEditingPatientDetails();
  if (!self || !mayLeave || !isPatientOnScreen(patientId)) co_return false;
  co_await fetchSessionInstance(wanted);
  if (!self || !isPatientOnScreen(patientId) || _sessionInstanceData.data.id.trimmed() != wanted) co_return false;
  changePatientScreenPage(kSessionReviewPage, false);
  co_return true;
}

bool PatientController::areSameCalendarDay(const QDateTime& date, const std::optional<QDateTime>& other) {
  if (!other) return false;
  // Each date in its own zone: no conversion between UTC and local time.
  return date.date() == other->date();
}

QCoro::Task<bool> PatientController::createPatient(CreatePatientValues values) {
  QPointer<PatientController> self(this);
  try {
    PatientRepository patients = patientRepository(Loading::blocking);
    const auto answer = co_await patients.createPatientRepo(_createPatientBody(values));
    if (!answer || answer->data.id.isEmpty() || answer->data.patientId.isEmpty()) co_return false;
    if (!self) co_return true;
    co_await fetchPatient();
    if (!self) co_return true;
    // The dialog closes now; the new patient opens in the panel shortly after.
    _loadPatientDetailsAndSessionsAfterCreate(answer->data.id);
    co_return true;
  } catch (const HttpException& failure) {
    // The list shows whether the patient was made before the doctor tries again.
    if (failure.answerLost() && self) _fetchPatientList();
    errorHandling(std::current_exception());
    throw;
  } catch (...) {
    errorHandling(std::current_exception());
    throw;
  }
}

QCoro::Task<> PatientController::_loadPatientDetailsAndSessionsAfterCreate(QString id) {
  if (id.isEmpty()) co_return;
  QPointer<PatientController> self(this);
  // Opening the new patient leaves whatever the panel holds (a plan being built, an edit):
  // the guard asks first. Kept, the doctor stays with that work and the new patient waits
  // in the list, already created.
  const bool mayLeave = co_await confirmLeaveIfEditingPatientDetails();
  if (!self || !mayLeave) co_return;
  changePatientScreenPage(0, false);
  try {
    co_await reloadPatientRecord(id);
  } catch (const std::exception& e) {
    AppLogger::error(kTag, failureText(QStringLiteral("_loadPatientDetailsAndSessionsAfterCreate"), e));
  }
}

QCoro::Task<bool> PatientController::updatePatientPartial(ordered_json changes, QString id) {
  if (changes.is_null() || changes.empty()) co_return true;
  QPointer<PatientController> self(this);
  try {
    PatientRepository patients = patientRepository(Loading::blocking);
    const bool saved = co_await patients.updatePatientRepo(std::move(changes), id);
    // Another patient opened meanwhile stays on screen: the saved one is not loaded back over them.
    const bool anotherOpened = self && ((_selectedPatient && _selectedPatient->data.id != id) ||
                                        (_pendingPatientId && *_pendingPatientId != id));
    if (saved && self && !anotherOpened) co_await patientDetailsController(id);
    co_return saved;
  } catch (...) {
    errorHandling(std::current_exception());
  }
  co_return false;
}

QCoro::Task<bool> PatientController::updateProtocol(CreateProtocolDTO protocol, QString id) {
  QPointer<PatientController> self(this);
  try {
    PatientRepository patients = patientRepository(Loading::blocking);
    const bool saved = co_await patients.updateProtocolRepo(protocol.toJson());
    if (!saved || !self) co_return false;
    co_await fetchPatientProtocolSessionsV3(id);
    if (!self) co_return true;
    co_await patientDetailsController(id);
    if (!self) co_return true;
    co_await fetchPatient();
    if (!self) co_return true;
    followPatientStatusFilter(id);
    if (_patientScreenPage != 0) changePatientScreenPage(0, false);
    emit updated();
    co_return true;
  } catch (...) {
    errorHandling(std::current_exception());
  }
  co_return false;
}

QCoro::Task<> PatientController::fetchPastSessions(QString id, Loading loading) {
  if (id.isEmpty()) co_return;
  QPointer<PatientController> self(this);
  const int request = ++_pastSessionsRequestSeq;
  _pastSessionsRequestedFor = id;
  const auto current = [self, request] { return self && self->_pastSessionsRequestSeq == request; };
  // Several screens ask for the open patient's list at once: any of their answers is that patient's.
  const auto forThisPatient = [this, self, id] {
    return self && _pastSessionsRequestedFor == id && isPatientOnScreen(id);
  };
  _setFlag(&PatientController::_isPastSessionsLoading, true, &PatientController::isPastSessionsLoadingChanged);
  try {
    PatientRepository patients = patientRepository(loading);
    const auto model = co_await patients.fetchPastSessions(id);
    // Only for the patient asked for last, and only while that patient is on screen.
    if (model && forThisPatient()) _setPastSessions(model->data);
  } catch (...) {
    errorHandling(std::current_exception());
  }
  if (current()) {
    _setFlag(&PatientController::_isPastSessionsLoading, false, &PatientController::isPastSessionsLoadingChanged);
  }
}

void PatientController::initUpdateSessionModel() {
  if (_selectedSessionData.tasks.isEmpty() || _selectedSessionData.questions.isEmpty()) {
    AppLogger::warn(kTag, QStringLiteral("Tasks or Questions are empty in selectedSessionData"));
  }
}

void PatientController::clearPatientReports() {
  setPatientReports({});
  _setFlag(&PatientController::_isReportsLoading, false, &PatientController::isReportsLoadingChanged);
  _setFlag(&PatientController::_hasReportsError, false, &PatientController::hasReportsErrorChanged);
}

QCoro::Task<> PatientController::fetchPatientReports(QString id) {
  const QString patientId = id.trimmed();
  if (patientId.isEmpty()) {
    setPatientReports({});
    _setFlag(&PatientController::_hasReportsError, false, &PatientController::hasReportsErrorChanged);
    co_return;
  }
  QPointer<PatientController> self(this);
  // Only the answer asked for last is kept: the list holds the reports of
  // the patient selected now, not of one left while their answer was on the way.
  const int request = ++_patientReportsRequestSeq;
  const auto current = [self, request] { return self && self->_patientReportsRequestSeq == request; };
  _setFlag(&PatientController::_hasReportsError, false, &PatientController::hasReportsErrorChanged);
  _setFlag(&PatientController::_isReportsLoading, true, &PatientController::isReportsLoadingChanged);
  setPatientReports({});
  try {
    // The reports list shows its own loading state; it also reloads when a report job ends.
    SessionReportRepository reportsRepository = sessionReportRepository(Loading::background);
    QList<ReportModel> reports = co_await reportsRepository.getReportsByPatientId(patientId);
    if (current()) setPatientReports(std::move(reports));
  } catch (...) {
    errorHandling(std::current_exception());
    if (current()) {
      setPatientReports({});
      _setFlag(&PatientController::_hasReportsError, true, &PatientController::hasReportsErrorChanged);
    }
  }
  if (current()) _setFlag(&PatientController::_isReportsLoading, false, &PatientController::isReportsLoadingChanged);
}

QCoro::Task<> PatientController::fetchDoctorResources() {
  QPointer<PatientController> self(this);
  _setFlag(&PatientController::_isDoctorResourcesLoading, true, &PatientController::isDoctorResourcesLoadingChanged);
  try {
    PatientRepository patients = patientRepository(Loading::background);
    auto resources = co_await patients.fetchDoctorResourcesRepo();
    if (resources && self) _setDoctorResources(std::move(resources));
  } catch (...) {
    errorHandling(std::current_exception());
  }
  if (self) {
    _setFlag(&PatientController::_isDoctorResourcesLoading, false, &PatientController::isDoctorResourcesLoadingChanged);
  }
}

QCoro::Task<> PatientController::refreshPatientData(QString patientId, QString sessionInstanceId) {
  const QString id = patientId.trimmed();
  const QString instanceId = sessionInstanceId.trimmed();
  if (_isRefreshingPatientData || id.isEmpty()) co_return;
  QPointer<PatientController> self(this);
  _setFlag(&PatientController::_isRefreshingPatientData, true, &PatientController::isRefreshingPatientDataChanged);
  try {
    // Charts opened after a refresh download their files again.
    co_await clearAllCsvCache();
    if (!self) co_return;
    // The loads run side by side: each task starts as it is made.
    std::vector<QCoro::Task<>> loads;
    // The refresh button turns meanwhile; the rest of the window stays usable.
    loads.push_back(fetchPastSessions(id, Loading::background));
    loads.push_back(fetchPatientProtocolSessionsV3(id, Loading::background));
    loads.push_back(patientDetailsController(id, Loading::background));
    if (!instanceId.isEmpty()) {
      loads.push_back(fetchSessionInstance(instanceId, Loading::background));
      loads.push_back(loadTaskRunFlags(instanceId));
    }
    for (QCoro::Task<>& load : loads) co_await std::move(load);
  } catch (...) {
    errorHandling(std::current_exception());
  }
  if (self) {
    _setFlag(&PatientController::_isRefreshingPatientData, false, &PatientController::isRefreshingPatientDataChanged);
  }
}

// ---- session files and task runs ----

QCoro::Task<std::optional<CsvTablePtr>> PatientController::downloadCSV(QString url, QString sessionInstanceId) {
  // Nothing below needs this controller, so it may go away meanwhile; the
  // leaving doctor's recording must not reach the next one's cache or screen.
  QPointer<PatientController> self(this);
  const quint64 signOuts = _signOuts;
  const auto abandoned = [&self, signOuts] { return !self || self->_signOuts != signOuts; };
  CsvCacheService* cache = _csvCacheService;
  PatientRepository patients = patientRepository(Loading::blocking);
  try {
    if (cache->isCacheValid(url)) {
      auto cached = co_await cache->getCachedData(url);
      if (abandoned()) co_return std::nullopt;
      if (cached) co_return cached;
    }
    OverlayHold overlay;
    SessionInstanceRepository instances = _sessionInstanceRepository(this, Loading::blocking);
    const auto address = co_await instances.getPresignedUrl(sessionInstanceId, url);
    if (!address || abandoned()) co_return std::nullopt;
    auto bytes = co_await patients.downloadCSVRepo(*address);
    if (abandoned()) co_return std::nullopt;
    if (!bytes) throw std::runtime_error("the session file could not be downloaded");
    // An hour of EEG takes longer than a frame to read, so it is read on the
    // recording worker while the overlay stays up; the downloaded bytes go
    // with the worker's part, before the cached form is written.
    CsvTablePtr rows;
    {
      auto parsing = runOnRecordingWorker([downloaded = std::move(*bytes)]() {
        return std::make_shared<const CsvTable>(CsvCodec::parse(downloaded));
      });
      rows = co_await parsing;
    }
    if (abandoned()) co_return std::nullopt;
    co_await cache->storeCachedData(url, rows);
    co_return rows;
  } catch (...) {
    if (abandoned()) co_return std::nullopt;
    errorHandling(std::current_exception());
  }
  co_return std::make_shared<const CsvTable>();
}

QCoro::Task<std::optional<GameRunTableResult>> PatientController::fetchGameTaskTable(
    std::optional<QString> csvUrl, bool raw, QString sessionInstanceId, QString sessionTaskId,
    std::optional<QString> runId) {
  OverlayHold overlay;
  GameRunRepository runs = _gameRunRepository(this, Loading::blocking);
  try {
    const QList<GameRunModel> listed = (co_await runs.listBySessionInstance(sessionInstanceId)).value_or(QList<GameRunModel>());
    QList<GameRunModel> ofTask;
    for (const GameRunModel& run : listed) {
      if (sessionTaskId.isEmpty() || run.sessionTaskId.value_or(QString()) == sessionTaskId) ofTask << run;
    }
    QList<GameRunModel> real;
    for (const GameRunModel& run : ofTask) {
      if (!run.isPhantom()) real << run;
    }
    // Phantoms are shown only when nothing else was recorded.
    const QList<GameRunModel> attempts = sortAttemptsByEnd(real.isEmpty() ? ofTask : real);
    if (!attempts.isEmpty()) {
      const GameRunModel shown = selectViewAttempt(attempts, raw, runId);
      GameRunTableResult result;
      result.status = shown.status;
      result.attempts = attempts;
      result.runId = shown.runId;
      result.exportRows = CsvRows{};
      if (!raw) {
        if (shown.hasViewPayload(false)) {
          result.rows = GameRunTable::summaryTable(shown, true);
          result.exportRows = GameRunTable::summaryTable(shown, false);
        }
        co_return result;
      }
      const auto complete = co_await runs.getByRunId(shown.runId);
      if (complete) {
        if (!complete->trials.isEmpty()) {
          result.rows = GameRunTable::trialsTable(*complete, true);
          result.exportRows = GameRunTable::trialsTable(*complete, false);
        }
        co_return result;
      }
    }
  } catch (...) {
    errorHandling(std::current_exception());
  }

  // No run to show: the task's own CSV file, when it has one.
  const QString address = csvUrl.value_or(QString()).trimmed();
  if (!address.isEmpty()) {
    const auto rows = co_await downloadCSV(address, sessionInstanceId);
    if (!rows) {
      GameRunTableResult failed;
      failed.status = QStringLiteral("error");
      co_return failed;
    }
    if (!(*rows)->isEmpty()) {
      GameRunTableResult fromFile;
      fromFile.rows = (*rows)->toRows();
      fromFile.status = QStringLiteral("csv");
      co_return fromFile;
    }
  }
  co_return std::nullopt;
}

QCoro::Task<> PatientController::loadTaskRunFlags(QString sessionInstanceId) {
  const QString id = sessionInstanceId.trimmed();
  if (id.isEmpty()) co_return;
  QPointer<PatientController> self(this);
  _taskRunFlagsSessionInstanceId = id;
  try {
    // Marks on the task list, filled in when they come.
    GameRunRepository runsRepository = _gameRunRepository(this, Loading::background);
    const auto runs = co_await runsRepository.listBySessionInstance(id);
    // Only the instance asked for last may fill the flags.
    if (!self || !runs || _taskRunFlagsSessionInstanceId != id) co_return;
    QMap<QString, bool> flags;
    for (const GameRunModel& run : *runs) {
      const QString taskId = run.sessionTaskId.value_or(QString()).trimmed();
      if (taskId.isEmpty() || run.isPhantom()) continue;
      flags.insert(taskId, true);
    }
    _setTaskRunFlags(std::move(flags));
  } catch (...) {
    errorHandling(std::current_exception());
  }
}

QCoro::Task<> PatientController::clearAllCsvCache() {
  try {
    co_await _csvCacheService->clearAllCache();
  } catch (...) {
    errorHandling(std::current_exception());
  }
}

// ---- diagnosis suggestions ----

QCoro::Task<QList<DiagnosisSearchItem>> PatientController::getInitialDiagnoses(QString displayType) {
  const QString type = diagnosisDisplayToApiType(displayType);
  QPointer<PatientController> self(this);
  try {
    if (_recentDiagnosisService->hasEnough(type)) co_return _recentDiagnosisService->getRecent(type);
    // The form's panel shows its own spinner.
    PatientRepository patients = patientRepository(Loading::background);
    const auto popular = co_await patients.getPopularDiagnosesRepo(type);
    if (popular && !popular->data.isEmpty()) co_return _suggestionsOf(*popular);
  } catch (...) {
    errorHandling(std::current_exception());
  }
  // The recent picks are given to the controller and may go with it.
  if (!self) co_return QList<DiagnosisSearchItem>();
  co_return _recentDiagnosisService->getRecent(type);
}

QCoro::Task<QList<DiagnosisSearchItem>> PatientController::searchDiagnosis(QString text, QString displayType) {
  const QString search = text.trimmed();
  if (search.isEmpty()) co_return QList<DiagnosisSearchItem>();
  QPointer<PatientController> self(this);
  QList<DiagnosisSearchItem> items;
  _setFlag(&PatientController::_isDiagnosisSearchLoading, true, &PatientController::isDiagnosisSearchLoadingChanged);
  try {
    // Sent while the doctor types: the overlay would take the keys.
    PatientRepository patients = patientRepository(Loading::background);
    const auto found = co_await patients.searchDiagnosisRepo(search, diagnosisDisplayToApiType(displayType));
    if (found) items = _suggestionsOf(*found);
  } catch (...) {
    errorHandling(std::current_exception());
  }
  if (self) {
    _setFlag(&PatientController::_isDiagnosisSearchLoading, false, &PatientController::isDiagnosisSearchLoadingChanged);
  }
  co_return items;
}

void PatientController::saveRecentDiagnosis(const QString& displayType, const DiagnosisSearchItem& item) {
  _saveRecentInBackground(diagnosisDisplayToApiType(displayType), item);
}

QCoro::Task<> PatientController::_saveRecentInBackground(QString apiType, DiagnosisSearchItem item) {
  RecentDiagnosisService* recent = _recentDiagnosisService;
  try {
    co_await recent->saveRecent(apiType, item);
  } catch (...) {
    errorHandling(std::current_exception());
  }
}
