#pragma once

#include <QCoro/QCoroTask>
#include <QDate>
#include <QHash>
#include <QString>
#include <functional>
#include <optional>

#include "core/utils/enums.h"
#include "core/utils/json_reader.h"
#include "data/models/create_patient_response_model.h"
#include "data/models/diagnosis_models.h"
#include "data/models/diagnosis_search.h"
#include "data/models/doctor_resources_model.h"
#include "data/models/past_session_model.h"
#include "data/models/patient_calendar_new_model.h"
#include "data/models/patient_detail_model.h"
#include "data/models/patient_instance_model.h"
#include "data/models/patient_model.h"
#include "data/models/simple_patient_model.h"
#include "data/network/http_types.h"

class ConnectivityGate;
class HttpClient;
class QUrl;

// What the add-patient dialog collects, turned into the creation body.
struct NewPatientForm {
  QString firstName;
  std::optional<QString> lastName;
  int age = 0;
  QString sex;  // an EnumGender name, any case
  QString handedness;  // an EnumHandedness name, any case
  std::optional<QString> emailId;
  std::optional<QString> phoneNumber;
  DiagnosisFormData diagnosis;
  QList<CurrentMedication> currentMedication;

  // All twenty keys, blanks as null; "dob" is 1 January (UTC) of the year the age points to.
  ordered_json toJson(int currentYear = QDate::currentDate().year()) const;
};

// The partial update of a patient record: only the keys set, always in the
// backend's key order whatever order they were set in. Never carries the phone number.
class PatientUpdateBody {
 public:
  PatientUpdateBody& setFirstName(const QString& value);
  PatientUpdateBody& setLastName(const QString& value);
  // "dob" becomes "<currentYear - age>-01-01".
  PatientUpdateBody& setAge(int age, int currentYear = QDate::currentDate().year());
  PatientUpdateBody& setSex(EnumGender value);
  PatientUpdateBody& setHandedness(EnumHandedness value);
  PatientUpdateBody& setEmailId(const QString& value);
  PatientUpdateBody& setOccupation(EnumOccupation value);
  PatientUpdateBody& setEducation(EnumEducation value);
  PatientUpdateBody& setMonthlyIncome(EnumMonthlyIncome value);
  PatientUpdateBody& setMaritalStatus(EnumMaritalStatus value);
  PatientUpdateBody& setAddress(const QString& value);
  PatientUpdateBody& setEmergencyContactName(const QString& value);
  // Only the digits of the entered number are sent.
  PatientUpdateBody& setEmergencyContactNumber(const QString& value);
  PatientUpdateBody& setMedicalHistory(const QString& value);
  PatientUpdateBody& setCurrentMedication(const QList<CurrentMedication>& rows);
  PatientUpdateBody& setDiagnosis(const DiagnosisFormData& form);
  PatientUpdateBody& setComorbidities(const DiagnosisFormData& form);

  bool isEmpty() const { return _values.isEmpty(); }
  ordered_json toJson() const;

 private:
  PatientUpdateBody& _set(const char* key, ordered_json value);
  QHash<QString, ordered_json> _values;
};

// Every backend call about patients. Failures are shown or logged as each
// endpoint needs and end in nothing or false; only createPatientRepo throws.
class PatientRepository final {
 public:
  // token: the stored sign-in value ("Doctor " and the token), read at each request.
  // gate: asked before a session file is downloaded; none skips the question.
  PatientRepository(HttpClient& client, std::function<QString()> token,
                    std::function<ConnectivityGate*()> gate = {}, Loading loading = Loading::blocking);

  // skipLoading: a load the console starts by itself, without the blocking overlay.
  QCoro::Task<std::optional<ShortPatientModel>> fetchPatientRepo();
  QCoro::Task<std::optional<ShortPatientModel>> searchPatientRepo(QString search);
  QCoro::Task<std::optional<PatientDetailModel>> patientDetailsRepo(QString id);
  // Throws what went wrong (HttpException, JsonReadError) after logging it, so
  // that the dialog can word its own message; a refusal in the envelope is
  // shown and gives nothing.
  QCoro::Task<std::optional<CreatePatientResponseModel>> createPatientRepo(ordered_json body);
  QCoro::Task<bool> updatePatientRepo(ordered_json body, QString id);
  // type: "icd_10" or "icd_11".
  QCoro::Task<std::optional<DiagnosisSearch>> getPopularDiagnosesRepo(QString type);
  QCoro::Task<std::optional<DiagnosisSearch>> searchDiagnosisRepo(QString search, QString type);
  // Shows nothing on failure; a patient who is on no protocol gets the empty calendar.
  QCoro::Task<std::optional<PatientCalendarNewModel>> fetchPatientProtocolSessionsV3(QString id);
  // Failures are only logged.
  QCoro::Task<std::optional<PastSessionModel>> fetchPastSessions(QString id);
  // body: CreateProtocolDTO::toJson().
  QCoro::Task<bool> updateProtocolRepo(ordered_json body);
  QCoro::Task<std::optional<PatientInstanceModel>> patientSessionInstance(QString id);
  // Any 2xx answer counts, whatever its body.
  QCoro::Task<bool> updatePatientInstance(QString observation, QString id);
  QCoro::Task<std::optional<DoctorResourcesModel>> fetchDoctorResourcesRepo();
  // The file's text from a presigned storage address, on a client of its own
  // that sends no headers and follows no redirect. Only https addresses are
  // fetched (http too when the backend itself is reached over http). A file
  // larger than maxBytes fails like any other download.
  QCoro::Task<std::optional<QByteArray>> downloadCSVRepo(QString url, qint64 maxBytes = kMaxSessionFileBytes);
  // An hour's EEG recording is some tens of megabytes; this leaves room for
  // several hours and none for a server that never stops sending.
  static constexpr qint64 kMaxSessionFileBytes = 512LL * 1024 * 1024;

  // Download progress in the loading overlay, as a whole percentage.
  static void showDownloadProgress(qint64 received, qint64 total);

 private:
  static PatientCalendarNewModel _emptyPatientCalendarNewModel();
  enum class Headers { standard, details, diagnosis, tokenOnly, versioned };
  HttpRequest _request(const QByteArray& method, const QString& path, Headers headers) const;
  HttpRequest _jsonRequest(const QByteArray& method, const QString& path, const ordered_json& body) const;
  bool _mayDownload(const QUrl& url) const;

  HttpClient& _client;
  std::function<QString()> _token;
  std::function<ConnectivityGate*()> _gate;
  Loading _loading;
};
