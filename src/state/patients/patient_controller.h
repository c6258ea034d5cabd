#pragma once

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QList>
#include <QMap>
#include <QObject>
#include <QString>
#include <QStringList>
#include <chrono>
#include <functional>
#include <optional>

#include "core/utils/csv_codec.h"
#include "core/utils/registry.h"
#include "data/models/diagnosis_models.h"
#include "data/models/doctor_resources_model.h"
#include "data/models/game_run_models.h"
#include "data/models/past_session_model.h"
#include "data/models/patient_calendar_new_model.h"
#include "data/models/patient_detail_model.h"
#include "data/models/patient_instance_model.h"
#include "data/models/patient_model.h"
#include "data/models/report_model.h"
#include "data/models/session_instance_model.h"
#include "data/models/simple_patient_model.h"
#include "data/network/http_types.h"

class ConnectivityGate;
class CsvCacheService;
class PatientRepository;
class QTimer;
class RecentDiagnosisService;
class SessionReportRepository;
struct CreateProtocolDTO;

// What the add-patient dialog hands over for a new patient.
struct CreatePatientValues {
  QString firstName;
  std::optional<QString> lastName;
  QString dob;  // ISO-8601
  QString sex;
  QString handedness;
  std::optional<QString> emailId;
  std::optional<QString> phoneNumber;
  ordered_json diagnosis;  // the diagnosis object, or null
  std::optional<QStringList> comorbidities;
  QList<CurrentMedication> currentMedication;
};

// The one holder of patient state: the doctor's patient list, the open
// patient with its protocol data, the reviewed session, session files and
// diagnosis suggestions. Screens observe it and call it rather than the
// backend. No operation throws to its caller except createPatient.
class PatientController : public QObject, public Lifecycle {
  Q_OBJECT
  Q_PROPERTY(int patientScreenPage READ patientScreenPage WRITE setPatientScreenPage NOTIFY patientScreenPageChanged)
  Q_PROPERTY(bool isPatientListLoading READ isPatientListLoading NOTIFY isPatientListLoadingChanged)
  Q_PROPERTY(bool isPatientDetailsLoading READ isPatientDetailsLoading NOTIFY isPatientDetailsLoadingChanged)
  Q_PROPERTY(bool isSessionInstanceLoading READ isSessionInstanceLoading NOTIFY isSessionInstanceLoadingChanged)
  Q_PROPERTY(bool isPastSessionsLoading READ isPastSessionsLoading NOTIFY isPastSessionsLoadingChanged)
  Q_PROPERTY(bool isDoctorResourcesLoading READ isDoctorResourcesLoading NOTIFY isDoctorResourcesLoadingChanged)
  Q_PROPERTY(bool isReportsLoading READ isReportsLoading NOTIFY isReportsLoadingChanged)
  Q_PROPERTY(bool isDiagnosisSearchLoading READ isDiagnosisSearchLoading NOTIFY isDiagnosisSearchLoadingChanged)
  Q_PROPERTY(bool hasPatientListError READ hasPatientListError NOTIFY hasPatientListErrorChanged)
  Q_PROPERTY(QString patientListErrorMessage READ patientListErrorMessage NOTIFY patientListErrorMessageChanged)
  Q_PROPERTY(bool hasReportsError READ hasReportsError NOTIFY hasReportsErrorChanged)
  Q_PROPERTY(bool isPatientListUnread READ isPatientListUnread NOTIFY patientListUnreadChanged)
  Q_PROPERTY(QString courseStatusFilter READ courseStatusFilter WRITE setCourseStatusFilter NOTIFY courseStatusFilterChanged)
  Q_PROPERTY(bool isRefreshingPatientData READ isRefreshingPatientData NOTIFY isRefreshingPatientDataChanged)

 public:
  // Tests hand in their own; empty members mean the process-wide services
  // and the network controller's connectivity question.
  struct Services {
    CsvCacheService* csvCacheService = nullptr;
    RecentDiagnosisService* recentDiagnosisService = nullptr;
    std::function<ConnectivityGate*()> connectivityGate;
  };

  static const QString kCourseStatusAll;
  static const QString kCourseStatusActive;
  static const QString kCourseStatusInactive;
  static constexpr int kSessionReviewPage = 2;
  static constexpr int kPastSessionReviewPage = 3;
  // How long after a failed list load the console tries again by itself.
  static constexpr std::chrono::milliseconds kPatientListRetryInterval{30000};

  explicit PatientController(QObject* parent = nullptr);
  explicit PatientController(Services services, QObject* parent = nullptr);
  ~PatientController() override;
  static PatientController& to();

  void onInit() override;
  void onClose() override;

  // ---- reactive fields ----
  int patientScreenPage() const { return _patientScreenPage; }
  // Switches the page without the page-change bookkeeping (some back actions do that).
  void setPatientScreenPage(int page);
  bool isPatientListLoading() const { return _isPatientListLoading; }
  bool isPatientDetailsLoading() const { return _isPatientDetailsLoading; }
  bool isSessionInstanceLoading() const { return _isSessionInstanceLoading; }
  bool isPastSessionsLoading() const { return _isPastSessionsLoading; }
  bool isDoctorResourcesLoading() const { return _isDoctorResourcesLoading; }
  bool isReportsLoading() const { return _isReportsLoading; }
  bool isDiagnosisSearchLoading() const { return _isDiagnosisSearchLoading; }
  bool hasPatientListError() const { return _hasPatientListError; }
  QString patientListErrorMessage() const { return _patientListErrorMessage; }
  bool hasReportsError() const { return _hasReportsError; }
  // The last load of the complete list failed and none has worked since: patients
  // added meanwhile, or all of them at the first sign-in, are not monitored live.
  bool isPatientListUnread() const { return _isPatientListUnread; }
  // Whether a complete list has been loaded since sign-in (and is still followed).
  bool hasLoadedPatientList() const { return _hasLoadedPatientList; }
  void setPatientListRetryInterval(std::chrono::milliseconds interval);

  const std::optional<PatientInformationData>& selectedPatient() const { return _selectedPatient; }
  void setSelectedPatient(std::optional<PatientInformationData> patient);
  int patientDetailsRequestSeq() const { return _patientDetailsRequestSeq; }
  int protocolSessionsRequestSeq() const { return _protocolSessionsRequestSeq; }

  const SessionInstance& pastSessionData() const { return _pastSessionData; }
  // The past-protocol list sets the session it opens for review.
  void setPastSessionData(SessionInstance session);
  const PatientInstanceModel& sessionInstanceData() const { return _sessionInstanceData; }
  const QList<ReportModel>& patientReports() const { return _patientReports; }
  void setPatientReports(QList<ReportModel> reports);
  const std::optional<DoctorResourcesModel>& doctorResources() const { return _doctorResources; }

  // Display order; rows share their live status with allPatientData's.
  const QList<ShortPatientData>& listPatientData() const { return _listPatientData; }
  void setListPatientData(QList<ShortPatientData> rows);
  // Sign-out: drops every patient of the doctor who left (the list itself is
  // emptied by its own step) and ignores their answers still on the way.
  void clearForSignOut();
  // The last complete list, in the backend's order; a search never touches it.
  const QList<ShortPatientData>& allPatientData() const { return _allPatientData; }
  QString courseStatusFilter() const { return _courseStatusFilter; }
  void setCourseStatusFilter(const QString& status);
  // Rows of listPatientData whose courseStatus equals the filter exactly (all of them under "ALL").
  QList<ShortPatientData> filteredPatientData() const;

  const QList<PatientCalendarNewSession>& patientSessionsV3() const { return _patientSessionsV3; }
  void setPatientSessionsV3(QList<PatientCalendarNewSession> sessions);
  // Whether the list holds the open patient's own sessions, as the last load
  // asked for them brought them (or found none): until then it may be empty,
  // or still the list of the patient open before.
  bool hasSelectedPatientSessions() const;
  const QList<PastSessionModel::Datum>& pastSessions() const { return _pastSessions; }
  const PatientSession& selectedSessionData() const { return _selectedSessionData; }
  // The whole calendar of the last protocol answer; not observed.
  const std::optional<PatientCalendarNewData>& currentProtocolData() const { return _currentProtocolData; }
  const QMap<QString, bool>& taskRunFlags() const { return _taskRunFlags; }
  QString taskRunFlagsSessionInstanceId() const { return _taskRunFlagsSessionInstanceId; }
  bool isRefreshingPatientData() const { return _isRefreshingPatientData; }

  CsvCacheService& csvCacheService() const { return *_csvCacheService; }
  // Made afresh on the registered API client and doctor for each use; the
  // caller says whether the doctor waits on what it sends.
  PatientRepository patientRepository(Loading loading);
  SessionReportRepository sessionReportRepository(Loading loading);

  // ---- the patient list ----
  QCoro::Task<> fetchPatient();
  QCoro::Task<> retryFetchPatients();
  QCoro::Task<> searchPatient(QString text);
  // Online first, then in a session, then offline; ties keep their order.
  void sortPatientListActiveOnTop();
  // Sets the filter and closes the open patient.
  void toggleCourseStatusFilter(const QString& status);
  // Makes a filtered list show the listed patient with this record id.
  void followPatientStatusFilter(const QString& id);

  // ---- the two tests the patient screens share ----
  // Whether the patient with this public id is online or in a session: a live
  // session card, or the full patient list (whatever a search shows).
  bool isPatientOnline(const QString& patientId) const;
  // Whether the patient has a treatment protocol: a "protocol_id" of some
  // text in the record's meta, or sessions of the current protocol.
  bool patientHasProtocol(const PatientInformationData& patient) const;

  // ---- the open patient ----
  void changePatientScreenPage(int page, bool reset);
  // Background loads (a refresh, the end of a live session) leave the window usable.
  QCoro::Task<> patientDetailsController(QString id, Loading loading = Loading::blocking);
  QCoro::Task<> fetchPatientProtocolSessionsV3(QString id, Loading loading = Loading::blocking);
  // The details, then the protocol's sessions. Stops as soon as another
  // patient is asked for, or this controller goes; true when this patient's
  // record and sessions are what the panel holds at the end.
  QCoro::Task<bool> reloadPatientRecord(QString id);
  // Whether the patient with this record id is the open one and no other
  // patient is on its way: what a chain started for it may still act on.
  bool isPatientOnScreen(const QString& id) const;
  QCoro::Task<> fetchSessionInstance(QString id, Loading loading = Loading::blocking);
  // A background refresh of one instance (a finished report job): reloads it
  // only while a review page shows it for the open patient, and only into that page.
  QCoro::Task<> refreshSessionInstanceIfLoaded(QString id);
  // True once the observation is saved; the open patient, if any, is then reloaded.
  QCoro::Task<bool> updatePatientSessionInstance(QString observation, QString sessionInstanceId,
                                                 bool navigateToPatientScreen = true,
                                                 std::optional<int> targetPatientScreenPage = std::nullopt);
  // After an observation was saved outside the review (the session-completed
  // dialog): opens that session's review with what was saved, when its
  // patient is the open one and leaving the page loses nothing unasked. False
  // when the doctor stays where they are.
  QCoro::Task<bool> showSavedSessionReview(QString patientId, QString sessionInstanceId);
  static bool areSameCalendarDay(const QDateTime& date, const std::optional<QDateTime>& other);
  // Throws what the request throws, after handing it to errorHandling.
  QCoro::Task<bool> createPatient(CreatePatientValues values);
  // changes: the changed record keys only; none answers true without a request.
  QCoro::Task<bool> updatePatientPartial(ordered_json changes, QString id);
  // True once the backend took the change and the patient has been reloaded.
  QCoro::Task<bool> updateProtocol(CreateProtocolDTO protocol, QString id);
  QCoro::Task<> fetchPastSessions(QString id, Loading loading = Loading::blocking);
  void initUpdateSessionModel();
  QCoro::Task<> fetchPatientReports(QString id);
  void clearPatientReports();
  QCoro::Task<> fetchDoctorResources();
  QCoro::Task<> refreshPatientData(QString patientId, QString sessionInstanceId);

  // ---- session files and task runs ----
  // The file's rows; an empty list when fetching or reading failed; none when
  // no download address could be had, or when the doctor signed out meanwhile
  // (nothing of it is then kept or cached).
  QCoro::Task<std::optional<CsvTablePtr>> downloadCSV(QString url, QString sessionInstanceId);
  QCoro::Task<std::optional<GameRunTableResult>> fetchGameTaskTable(std::optional<QString> csvUrl, bool raw,
                                                                    QString sessionInstanceId, QString sessionTaskId,
                                                                    std::optional<QString> runId = std::nullopt);
  QCoro::Task<> loadTaskRunFlags(QString sessionInstanceId);
  QCoro::Task<> clearAllCsvCache();

  // ---- diagnosis suggestions ----
  // displayType: "ICD 10" or "ICD 11".
  QCoro::Task<QList<DiagnosisSearchItem>> getInitialDiagnoses(QString displayType);
  QCoro::Task<QList<DiagnosisSearchItem>> searchDiagnosis(QString text, QString displayType);
  // Records the pick in the background.
  void saveRecentDiagnosis(const QString& displayType, const DiagnosisSearchItem& item);

 signals:
  // The whole controller changed; views built on it as a whole redraw.
  void updated();
  void patientScreenPageChanged();
  void isPatientListLoadingChanged();
  void isPatientDetailsLoadingChanged();
  void isSessionInstanceLoadingChanged();
  void isPastSessionsLoadingChanged();
  void isDoctorResourcesLoadingChanged();
  void isReportsLoadingChanged();
  void isDiagnosisSearchLoadingChanged();
  void hasPatientListErrorChanged();
  void patientListErrorMessageChanged();
  void hasReportsErrorChanged();
  void patientListUnreadChanged();
  void selectedPatientChanged();
  void pastSessionDataChanged();
  void sessionInstanceDataChanged();
  void patientReportsChanged();
  void doctorResourcesChanged();
  void listPatientDataChanged();
  void allPatientDataChanged();
  void courseStatusFilterChanged();
  void patientSessionsV3Changed();
  // A load of the open patient's sessions has ended, with or without an answer.
  void selectedPatientSessionsLoaded();
  void pastSessionsChanged();
  void selectedSessionDataChanged();
  void taskRunFlagsChanged();
  void isRefreshingPatientDataChanged();

 private:
  void _setFlag(bool PatientController::*field, bool value, void (PatientController::*changed)());
  void _setPatientListError(bool hasError, const QString& message);
  void _setAllPatientData(QList<ShortPatientData> rows);
  void _setSessionInstanceData(PatientInstanceModel model);
  void _setPastSessions(QList<PastSessionModel::Datum> sessions);
  void _setDoctorResources(std::optional<DoctorResourcesModel> resources);
  void _setTaskRunFlags(QMap<QString, bool> flags);
  void _subscribeToMqttInBackground();
  QCoro::Task<> _fetchPatientList();
  void _setPatientListUnread(bool unread);
  void _retryPatientListInBackground();
  QCoro::Task<> _loadPatientDetailsAndSessionsAfterCreate(QString id);
  QCoro::Task<> _saveRecentInBackground(QString apiType, DiagnosisSearchItem item);
  QCoro::Task<> _initializeCsvCache();

  CsvCacheService* _csvCacheService;
  RecentDiagnosisService* _recentDiagnosisService;
  std::function<ConnectivityGate*()> _connectivityGate;

  int _patientScreenPage = 0;
  bool _isPatientListLoading = false;
  bool _isPatientDetailsLoading = false;
  bool _isSessionInstanceLoading = false;
  bool _isPastSessionsLoading = false;
  bool _isDoctorResourcesLoading = false;
  bool _isReportsLoading = false;
  bool _isDiagnosisSearchLoading = false;
  bool _hasPatientListError = false;
  QString _patientListErrorMessage;
  bool _hasReportsError = false;
  bool _isPatientListUnread = false;
  bool _hasLoadedPatientList = false;
  QTimer* _patientListRetryTimer = nullptr;
  std::optional<PatientInformationData> _selectedPatient;
  int _patientDetailsRequestSeq = 0;
  int _protocolSessionsRequestSeq = 0;
  // The record id of the newest patient open still on its way.
  std::optional<QString> _pendingPatientId;
  // The list load and the search, and the session instance load, apply only
  // the answer asked for last.
  int _patientListRequestSeq = 0;
  int _sessionInstanceRequestSeq = 0;
  // Moves on at every sign-out: a session file still on its way then belongs to nobody.
  quint64 _signOuts = 0;
  // Past protocols: answers for the patient asked for last, while on screen.
  int _pastSessionsRequestSeq = 0;
  QString _pastSessionsRequestedFor;
  SessionInstance _pastSessionData;
  PatientInstanceModel _sessionInstanceData;
  QList<ReportModel> _patientReports;
  std::optional<DoctorResourcesModel> _doctorResources;
  QList<ShortPatientData> _listPatientData;
  QList<ShortPatientData> _allPatientData;
  QString _courseStatusFilter;
  QList<PatientCalendarNewSession> _patientSessionsV3;
  // The record id whose own load the list holds; empty while none has ended.
  QString _patientSessionsV3LoadedFor;
  QList<PastSessionModel::Datum> _pastSessions;
  PatientSession _selectedSessionData;
  std::optional<PatientCalendarNewData> _currentProtocolData;
  QMap<QString, bool> _taskRunFlags;
  QString _taskRunFlagsSessionInstanceId;
  bool _isRefreshingPatientData = false;
  // The reports list applies only the answer asked for last.
  int _patientReportsRequestSeq = 0;
};

// The registered PatientController, made and registered on first use.
PatientController& patientController();
