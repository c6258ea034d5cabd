/*
 * Covers the patient side of the backend: lists, details, creation and updates, diagnoses,
 * protocols, session notes, resources and CSV downloads. NewPatientForm and PatientUpdateBody
 * produce the JSON that callers pass to the create and update calls; _request and _jsonRequest add
 * the method, headers and token. Most calls then go through ApiCall::fetch and return nothing or
 * false on failure. Creation, the calendar and past protocols call the client directly because
 * they sort failures their own way, and creation can throw. Downloads use a separate client that
 * shares neither headers nor options with the backend's.
 */
#include "data/repositories/patient_repository.h"

#include <QDateTime>
#include <QTimeZone>
#include <QUrl>

#include "core/utils/app_logger.h"
#include "core/utils/bounded_json.h"
#include "core/utils/error_handling.h"
#include "core/utils/json_text_form.h"
#include "core/utils/loading_overlay.h"
#include "core/utils/wire_time.h"
#include "data/network/api_call.h"
#include "data/network/api_interceptors.h"

namespace {
const QString kTag = QStringLiteral("PATIENT-REPO");
const QString kApi = QStringLiteral("/api/v3");
// Both diagnosis lookups send this as their limit, so neither asks for more than 20 entries.
constexpr int kDiagnosisLimit = 20;

// Absent, empty and whitespace-only text all become JSON null, so the backend does not get a blank
// string as a value; "  abc " becomes "abc".
json _nullIfBlank(const std::optional<QString>& value) {
  if (!value) return nullptr;
  const QString trimmed = value->trimmed();
  return trimmed.isEmpty() ? json(nullptr) : json(trimmed.toStdString());
}

QString _diagnosisQuery(const QString& type) {
  return QStringLiteral("type=") + encodeUrlPart(type) + QStringLiteral("&limit=") + QString::number(kDiagnosisLimit);
}
}  // namespace

// ---- request bodies ----

ordered_json NewPatientForm::toJson(int currentYear) const {
  // The payload is built once and read twice below. It is const, so it must hold both "diagnosis"
  // and "comorbidities": reading a missing key of a const JSON object is undefined behaviour.
  const ordered_json payload = diagnosis.toPayload();
  // Only an age is known, so the birth date is set to 1 January of the year it points to: age 40
  // in 2025 gives 1985-01-01T00:00:00.000Z. Building it in UTC keeps a local offset from moving it
  // into the year before.
  const QDateTime dob(QDate(currentYear - age, 1, 1), QTime(0, 0), QTimeZone::utc());
  ordered_json out;
  out["firstName"] = firstName.trimmed().toStdString();
  out["lastName"] = _nullIfBlank(lastName);
  out["dob"] = WireTime::fromDateTime(dob).toIso().toStdString();
  out["sex"] = sex.trimmed().toLower().toStdString();
  out["handedness"] = handedness.trimmed().toLower().toStdString();
  // This key and the others set to nullptr below go out as explicit nulls whatever the form holds.
  out["address"] = nullptr;
  out["emailId"] = _nullIfBlank(emailId);
  out["phoneNumber"] = _nullIfBlank(phoneNumber);
  out["emergencyContactName"] = nullptr;
  out["emergencyContactNumber"] = nullptr;
  out["monthlyIncome"] = nullptr;
  out["occupation"] = nullptr;
  out["education"] = nullptr;
  out["maritalStatus"] = nullptr;
  out["medicalHistory"] = nullptr;
  out["diagnosis"] = payload["diagnosis"];
  out["comorbidities"] = payload["comorbidities"];
  // Starts as an empty array, so a patient without medication sends [] and not null.
  out["currentMedication"] = ordered_json::array();
  for (const CurrentMedication& row : currentMedication) out["currentMedication"].push_back(row.toJson());
  out["referrerDetails"] = nullptr;
  out["supportPersonDetails"] = nullptr;
  return out;
}

// Setting the same key again replaces the earlier value. Returning the object is what lets the
// setters be chained. A key used here must also stand in kOrder in toJson, or its value is
// silently left out of the request.
PatientUpdateBody& PatientUpdateBody::_set(const char* key, ordered_json value) {
  _values.insert(QString::fromLatin1(key), std::move(value));
  return *this;
}

PatientUpdateBody& PatientUpdateBody::setFirstName(const QString& value) {
  return _set("firstName", value.trimmed().toStdString());
}
// A blank text goes out as "" here, while NewPatientForm sends null for a blank last name.
PatientUpdateBody& PatientUpdateBody::setLastName(const QString& value) {
  return _set("lastName", value.trimmed().toStdString());
}
// Follows the same 1 January rule as NewPatientForm but sends the date alone: age 40 in 2025 gives
// "1985-01-01", with no time part.
PatientUpdateBody& PatientUpdateBody::setAge(int age, int currentYear) {
  return _set("dob", (QString::number(currentYear - age) + QStringLiteral("-01-01")).toStdString());
}
PatientUpdateBody& PatientUpdateBody::setSex(EnumGender value) { return _set("sex", toWire(value).toStdString()); }
PatientUpdateBody& PatientUpdateBody::setHandedness(EnumHandedness value) {
  return _set("handedness", toWire(value).toStdString());
}
PatientUpdateBody& PatientUpdateBody::setEmailId(const QString& value) {
  return _set("emailId", value.trimmed().toStdString());
}
PatientUpdateBody& PatientUpdateBody::setOccupation(EnumOccupation value) {
  return _set("occupation", toWire(value).toStdString());
}
PatientUpdateBody& PatientUpdateBody::setEducation(EnumEducation value) {
  return _set("education", toWire(value).toStdString());
}
PatientUpdateBody& PatientUpdateBody::setMonthlyIncome(EnumMonthlyIncome value) {
  return _set("monthlyIncome", toWire(value).toStdString());
}
PatientUpdateBody& PatientUpdateBody::setMaritalStatus(EnumMaritalStatus value) {
  return _set("maritalStatus", toWire(value).toStdString());
}
PatientUpdateBody& PatientUpdateBody::setAddress(const QString& value) {
  return _set("address", value.trimmed().toStdString());
}
PatientUpdateBody& PatientUpdateBody::setEmergencyContactName(const QString& value) {
  return _set("emergencyContactName", value.trimmed().toStdString());
}
PatientUpdateBody& PatientUpdateBody::setEmergencyContactNumber(const QString& value) {
  // Keeps the ASCII digits only, so "+44 (0)20" becomes "44020". The plus sign is lost, digits of
  // other scripts are dropped, and a text without digits sends "".
  QString digits;
  for (const QChar c : value) {
    if (c >= QLatin1Char('0') && c <= QLatin1Char('9')) digits.append(c);
  }
  return _set("emergencyContactNumber", digits.toStdString());
}
PatientUpdateBody& PatientUpdateBody::setMedicalHistory(const QString& value) {
  return _set("medicalHistory", value.trimmed().toStdString());
}
// The list is sent whole, and an empty one goes out as [], which is different from never calling
// this setter: then the key is absent.
PatientUpdateBody& PatientUpdateBody::setCurrentMedication(const QList<CurrentMedication>& rows) {
  ordered_json list = ordered_json::array();
  for (const CurrentMedication& row : rows) list.push_back(row.toJson());
  return _set("currentMedication", std::move(list));
}
PatientUpdateBody& PatientUpdateBody::setDiagnosis(const DiagnosisFormData& form) {
  // The form yields both parts, but this takes only the diagnosis. A change to the comorbidities
  // needs setComorbidities as well.
  return _set("diagnosis", form.toPayload()["diagnosis"]);
}
PatientUpdateBody& PatientUpdateBody::setComorbidities(const DiagnosisFormData& form) {
  return _set("comorbidities", form.toPayload()["comorbidities"]);
}

ordered_json PatientUpdateBody::toJson() const {
  // Fixes the order of the keys in the request, whatever order the setters ran in. The list must
  // name every key that a setter uses, because the loop looks up these names and no others.
  static const char* const kOrder[] = {
      "firstName",  "lastName", "dob",           "sex",           "handedness",
      "emailId",    "occupation", "education",   "monthlyIncome", "maritalStatus",
      "address",    "emergencyContactName",      "emergencyContactNumber",
      "medicalHistory", "currentMedication",     "diagnosis",     "comorbidities",
  };
  ordered_json out = ordered_json::object();
  for (const char* key : kOrder) {
    const auto found = _values.constFind(QString::fromLatin1(key));
    // Fields that were never set stay out of the body instead of going as null. With no setter
    // called the result is {}, because out starts as an object.
    if (found != _values.cend()) out[key] = found.value();
  }
  return out;
}

// ---- requests ----

PatientRepository::PatientRepository(HttpClient& client, std::function<QString()> token,
                                     std::function<ConnectivityGate*()> gate, Loading loading)
    : _client(client), _token(std::move(token)), _gate(std::move(gate)), _loading(loading) {}

// Builds the request that the backend calls here share, without a body. The header sets differ in
// which fields they carry and in the capitals of the names; HTTP itself treats those names as
// case-insensitive.
HttpRequest PatientRepository::_request(const QByteArray& method, const QString& path, Headers headers) const {
  HttpRequest request;
  request.method = method;
  request.path = path;
  request.setLoading(_loading);
  // Asked for at each request, so a token renewed since construction is used. Without a token
  // function the authorization header is still added, with an empty value.
  const QByteArray token = _token ? _token().toUtf8() : QByteArray();
  switch (headers) {
    case Headers::standard:
    case Headers::versioned:
      request.headers = {{"Accept", "application/json"}, {"Content-type", "application/json"}, {"authorization", token}};
      // The calendar call is the one that uses this set; the extra header is all that separates it
      // from the standard one.
      if (headers == Headers::versioned) request.headers.append(qMakePair(QByteArray("ver"), QByteArray("api/v3")));
      break;
    case Headers::details:
      request.headers = {{"Accept", "application/json"}, {"Content-Type", "application/json"}, {"Authorization", token}};
      break;
    case Headers::diagnosis:
      request.headers = {{"Accept", "application/json"}, {"Content-Type", "application/json"}, {"authorization", token}};
      break;
    // Carries no Accept or Content-type; the past protocols call uses it.
    case Headers::tokenOnly:
      request.headers = {{"authorization", token}};
      break;
  }
  return request;
}

HttpRequest PatientRepository::_jsonRequest(const QByteArray& method, const QString& path,
                                            const ordered_json& body) const {
  HttpRequest request = _request(method, path, Headers::standard);
  // The keys keep the order in which the body was built. dump() throws if a string is not valid
  // UTF-8, so bodies should get their text through toStdString(), as the builders above do.
  request.body = QByteArray::fromStdString(body.dump());
  return request;
}

QCoro::Task<std::optional<ShortPatientModel>> PatientRepository::fetchPatientRepo() {
  const QString path = kApi + QStringLiteral("/patient/all");
  const auto body = co_await ApiCall::fetch(_client, _request("GET", path, Headers::standard));
  if (!body) co_return std::nullopt;
  co_return ApiCall::parse<ShortPatientModel>(*body, QStringLiteral("GET ") + path);
}

QCoro::Task<std::optional<ShortPatientModel>> PatientRepository::searchPatientRepo(QString search) {
  // The text is part of the path, so it is encoded to keep a slash or question mark in it from
  // changing the address.
  const QString path = kApi + QStringLiteral("/patient/search/") + encodeUrlPart(search);
  const auto body = co_await ApiCall::fetch(_client, _request("GET", path, Headers::standard));
  if (!body) co_return std::nullopt;
  // The searched text stays out of the log.
  co_return ApiCall::parse<ShortPatientModel>(*body, QStringLiteral("GET ") + kApi + QStringLiteral("/patient/search"));
}

QCoro::Task<std::optional<PatientDetailModel>> PatientRepository::patientDetailsRepo(QString id) {
  const QString path = kApi + QStringLiteral("/patient/doc/") + encodeUrlPart(id);
  const auto body = co_await ApiCall::fetch(_client, _request("GET", path, Headers::details));
  if (!body) co_return std::nullopt;
  co_return ApiCall::parse<PatientDetailModel>(*body, QStringLiteral("GET ") + path);
}

// Has three outcomes, and callers must handle each: a model when the patient was created, nothing
// when the backend answered with a refusal, and an exception when the request failed or the answer
// could not be used. The exceptions are kept apart because after some of them the patient may
// already exist, so a blind second try could create a duplicate.
QCoro::Task<std::optional<CreatePatientResponseModel>> PatientRepository::createPatientRepo(ordered_json body) {
  HttpResponse response;
  try {
    response = co_await _client.send(_jsonRequest("POST", kApi + QStringLiteral("/patient"), body));
  } catch (const HttpException& failure) {
    // The dialog words its own message from the failure.
    ApiFailures::handleRequestException(failure, false);
    errorHandling(failure);
    throw;
  }
  const json answer = ApiFailures::bodyOf(response);
  // This check must come before the general one below. A cut-off answer is not an object either,
  // and would otherwise be thrown as a plain JsonReadError, losing the fact that the request had
  // been accepted.
  if (!answer.is_object() && response.statusCode >= 200 && response.statusCode <= 299 &&
      BoundedJson::endsEarly(response.body)) {
    // Accepted, then cut off: the patient may well exist.
    const HttpException cut = HttpException::afterSending(ApiFailures::unreadableAnswer(response.body));
    ApiFailures::handleRequestException(cut, false);
    errorHandling(cut);
    throw cut;
  }
  if (!answer.is_object()) {
    const JsonReadError error("the patient creation answer is not a JSON object");
    errorHandling(error);
    throw error;
  }
  // From here on the answer is an object, so a refusal can be read from its envelope. It returns
  // nothing instead of throwing.
  if (!ApiFailures::isSuccess(response.statusCode, answer)) {
    ApiFailures::handleFailure(answer);
    co_return std::nullopt;
  }
  try {
    co_return CreatePatientResponseModel::fromJson(answer);
  } catch (const std::exception& e) {
    errorHandling(e);
    // Rethrown, since the backend has already reported success: returning nothing would look like
    // a refusal to the caller.
    throw;
  }
}

// The result tells only whether an accepted answer came back; its content is dropped. Build the
// body with PatientUpdateBody so that untouched fields are left out.
QCoro::Task<bool> PatientRepository::updatePatientRepo(ordered_json body, QString id) {
  const QString path = kApi + QStringLiteral("/patient/update/") + encodeUrlPart(id);
  const auto answer = co_await ApiCall::fetch(_client, _jsonRequest("PATCH", path, body));
  co_return answer.has_value();
}

QCoro::Task<std::optional<DiagnosisSearch>> PatientRepository::getPopularDiagnosesRepo(QString type) {
  const QString path = kApi + QStringLiteral("/diagnosis/popular?") + _diagnosisQuery(type);
  // The two diagnosis lookups are the calls here that choose the lenient success rule; the other
  // fetches keep the default.
  const auto body = co_await ApiCall::fetch(_client, _request("GET", path, Headers::diagnosis),
                                            {.rule = ApiFailures::SuccessRule::lenient});
  if (!body) co_return std::nullopt;
  // The label keeps only the part before the question mark, here "GET /api/v3/diagnosis/popular".
  co_return ApiCall::parse<DiagnosisSearch>(*body, QStringLiteral("GET ") + path.section(QLatin1Char('?'), 0, 0));
}

QCoro::Task<std::optional<DiagnosisSearch>> PatientRepository::searchDiagnosisRepo(QString search, QString type) {
  // Only the search text is trimmed. It is encoded separately from the type, which _diagnosisQuery
  // encodes itself.
  const QString path = kApi + QStringLiteral("/diagnosis/search?search=") + encodeUrlPart(search.trimmed()) +
                       QLatin1Char('&') + _diagnosisQuery(type);
  const auto body = co_await ApiCall::fetch(_client, _request("GET", path, Headers::diagnosis),
                                            {.rule = ApiFailures::SuccessRule::lenient});
  if (!body) co_return std::nullopt;
  co_return ApiCall::parse<DiagnosisSearch>(*body, QStringLiteral("GET ") + path.section(QLatin1Char('?'), 0, 0));
}

// Looks like a successful answer with nothing in it: status 200, no error, zero counts and an
// empty list. Callers can then show an empty calendar, where an absent result would mean that the
// calendar could not be loaded.
PatientCalendarNewModel PatientRepository::_emptyPatientCalendarNewModel() {
  PatientCalendarNewModel model;
  model.data = PatientCalendarNewData(0, 0, QString(), WireTime::fromDateTime(QDateTime::currentDateTime()), {});
  model.statusCode = 200;
  model.error = false;
  model.message = QString();
  return model;
}

// Sends directly instead of through ApiCall::fetch because one kind of failure, a 400, can be a
// normal state. Other failures caught here are written to the log and return nothing, with no call
// to the shared failure handlers.
QCoro::Task<std::optional<PatientCalendarNewModel>> PatientRepository::fetchPatientProtocolSessionsV3(QString id) {
  const QString path = kApi + QStringLiteral("/protocol/sessions/") + encodeUrlPart(id);
  HttpResponse response;
  try {
    response = co_await _client.send(_request("GET", path, Headers::versioned));
  } catch (const HttpException& failure) {
    const auto& refused = failure.response();
    if (refused && refused->statusCode == 400) {
      // An answer that is not an object gives an empty message, and an empty message counts as
      // having no protocol. A 400 with any other text is a failure. The comparison ignores case,
      // so "Not on a Protocol" matches too.
      const json answer = ApiFailures::bodyOf(*refused);
      const QString message = answer.is_object() ? JsonTextForm::textOr(answer, "message") : QString();
      // The backend answers 400 for a patient who has no current protocol yet.
      if (message.isEmpty() || message.toLower().contains(QLatin1String("not on a protocol"))) {
        co_return _emptyPatientCalendarNewModel();
      }
    }
    AppLogger::error(kTag, QStringLiteral("fetchCalendar: ") + QString::fromUtf8(failure.what()));
    co_return std::nullopt;
  }
  try {
    const json answer = ApiFailures::bodyOf(response);
    if (!answer.is_object()) throw JsonReadError("the calendar answer is not a JSON object");
    // A refusal inside a readable answer returns nothing and, unlike the catch blocks, leaves no
    // log line here.
    if (!ApiFailures::isSuccess(response.statusCode, answer)) co_return std::nullopt;
    co_return PatientCalendarNewModel::fromJson(answer);
  } catch (const std::exception& e) {
    AppLogger::error(kTag, failureText(QStringLiteral("fetchCalendar"), e));
  }
  co_return std::nullopt;
}

// The request, the reading and the model share one try, so any standard exception among them ends
// as a log line and nothing. A refusal by the backend takes another way: it is handed to
// ApiFailures::handleFailure, which the calendar call does not do.
QCoro::Task<std::optional<PastSessionModel>> PatientRepository::fetchPastSessions(QString id) {
  const QString path = kApi + QStringLiteral("/protocol/") + encodeUrlPart(id);
  try {
    const HttpResponse response = co_await _client.send(_request("GET", path, Headers::tokenOnly));
    const json answer = ApiFailures::bodyOf(response);
    if (!answer.is_object()) throw JsonReadError("the past protocols answer is not a JSON object");
    if (!ApiFailures::isSuccess(response.statusCode, answer)) {
      ApiFailures::handleFailure(answer);
      co_return std::nullopt;
    }
    co_return PastSessionModel::fromJson(answer);
  } catch (const std::exception& e) {
    AppLogger::error(kTag, failureText(QStringLiteral("fetchPastSessions"), e));
  }
  co_return std::nullopt;
}

QCoro::Task<bool> PatientRepository::updateProtocolRepo(ordered_json body) {
  const auto answer = co_await ApiCall::fetch(_client, _jsonRequest("PATCH", kApi + QStringLiteral("/protocol"), body));
  co_return answer.has_value();
}

QCoro::Task<std::optional<PatientInstanceModel>> PatientRepository::patientSessionInstance(QString id) {
  const QString path = kApi + QStringLiteral("/session-instance/doc/") + encodeUrlPart(id);
  const auto body = co_await ApiCall::fetch(_client, _request("GET", path, Headers::standard));
  if (!body) co_return std::nullopt;
  co_return ApiCall::parse<PatientInstanceModel>(*body, QStringLiteral("GET ") + path);
}

QCoro::Task<bool> PatientRepository::updatePatientInstance(QString observation, QString id) {
  const QString path = kApi + QStringLiteral("/session-instance/doc/") + encodeUrlPart(id);
  ordered_json body;
  // Sent as typed, without trimming. An empty text goes out as "", not as a missing key.
  body["observation"] = observation.toStdString();
  // Saved only when the envelope says so, as every other save: a 2xx page that
  // is no answer of the backend (a portal's, a proxy's) must not read as saved.
  const auto answer = co_await ApiCall::fetch(_client, _jsonRequest("PATCH", path, body));
  co_return answer.has_value();
}

QCoro::Task<std::optional<DoctorResourcesModel>> PatientRepository::fetchDoctorResourcesRepo() {
  const QString path = kApi + QStringLiteral("/resources/doctor-blogs");
  const auto body = co_await ApiCall::fetch(_client, _request("GET", path, Headers::standard));
  if (!body) co_return std::nullopt;
  co_return ApiCall::parse<DoctorResourcesModel>(*body, QStringLiteral("GET ") + path);
}

// Decides by scheme and host before anything is sent. With an https backend only https passes;
// with an http backend both do. QUrl lower-cases the scheme, so "HTTPS" is accepted as well.
bool PatientRepository::_mayDownload(const QUrl& url) const {
  if (!url.isValid() || url.host().isEmpty()) return false;
  if (url.scheme() == QLatin1String("https")) return true;
  // Plain http only where the backend itself is plain http (a local stack).
  return url.scheme() == QLatin1String("http") &&
         QUrl(_client.options().baseUrl).scheme() == QLatin1String("http");
}

// Checks the address, waits for the connection check if there is a gate, then fetches with a
// client made for this one download. Returns the raw bytes, or nothing after a refusal or a
// failure.
QCoro::Task<std::optional<QByteArray>> PatientRepository::downloadCSVRepo(QString url, qint64 maxBytes) {
  // Strict parsing makes a malformed address invalid, and _mayDownload then refuses it. The parsed
  // form serves only this check: the request below gets the text as it was given.
  const QUrl address = QUrl::fromEncoded(url.toUtf8(), QUrl::StrictMode);
  if (!_mayDownload(address)) {
    errorHandling(QStringLiteral("Refused to download from a non-https address"));
    co_return std::nullopt;
  }
  // Both the function and the gate it returns may be null, and the check is then skipped. A gate
  // that is returned must stay alive through both waits.
  if (ConnectivityGate* gate = _gate ? _gate() : nullptr) {
    // Tried anyway once the dialog is closed: the address is short-lived.
    if (!co_await gate->checkConnectivity()) co_await gate->showNoInternetDialog();
  }

  // No base address, no interceptors (so no token ever reaches the storage
  // host) and no redirects: the presigned address is the only one trusted.
  HttpOptions options;
  options.followRedirects = false;
  // The caller's limit on the size of the answer, which keeps an unexpectedly large file from
  // filling memory.
  options.maxAnswerBytes = maxBytes;
  // Lives in this coroutine's frame, so it lasts until the awaited send has ended.
  HttpClient downloader(options);
  HttpRequest request;
  request.method = "GET";
  request.path = url;
  try {
    // Progress belongs to the overlay, which only a download the doctor waits on raises.
    ProgressCallback progress;
    // Otherwise the callback stays empty and a background download raises no overlay.
    if (_loading == Loading::blocking) progress = &PatientRepository::showDownloadProgress;
    const HttpResponse response = co_await downloader.send(std::move(request), std::move(progress));
    co_return response.body;
  } catch (const HttpException& failure) {
    ApiFailures::handleRequestException(failure);
    errorHandling(failure);
  } catch (const std::exception& e) {
    errorHandling(e);
  }
  co_return std::nullopt;
}

void PatientRepository::showDownloadProgress(qint64 received, qint64 total) {
  // Without an announced length there is no fraction to show.
  if (total <= 0) return;
  // 512 of 2048 bytes give 0.25 and the text "25%". The division is done in double, since whole
  // numbers would give 0 until the end.
  const double fraction = static_cast<double>(received) / static_cast<double>(total);
  LoadingOverlay::showProgress(fraction, QString::number(qRound(fraction * 100)) + QLatin1Char('%'));
}
