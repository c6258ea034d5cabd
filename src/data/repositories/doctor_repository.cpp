/*
 * Builds the requests for a doctor's sign-in, password reset, profile, statistics, schedule and
 * sessions, and hands them to ApiCall::fetch with the repository's loading setting. The profile
 * and schedule calls then turn the body into a model through ApiCall::parse, while the others,
 * sign-in apart, return the JSON itself. An absent result stands for failure. Nothing is
 * remembered from one call to the next.
 */
#include "data/repositories/doctor_repository.h"

#include "core/utils/wire_time.h"
#include "data/network/api_call.h"

// The arguments are taken by value because a coroutine can outlive its caller's variables, and a
// reference could dangle after a suspension.
QCoro::Task<std::optional<json>> DoctorRepository::_postJson(QString path, ordered_json body) {
  HttpRequest request = ApiCall::jsonRequest("POST", path, body);
  request.setLoading(_loading);
  co_return co_await ApiCall::fetch(_client, std::move(request));
}

HttpRequest DoctorRepository::_get(const QString& path) const {
  HttpRequest request = ApiCall::getRequest(path);
  request.setLoading(_loading);
  return request;
}

QString DoctorRepository::isoText(const QDateTime& dateTime) { return WireTime::fromDateTime(dateTime).toIso(); }

QCoro::Task<QString> DoctorRepository::loginRepo(ordered_json credentials) {
  const auto body = co_await _postJson(QStringLiteral("/api/v3/doctor/login"), std::move(credentials));
  if (!body) co_return QString();
  // Whatever the two readers throw ends in the same empty string as a failed request, so the
  // caller has one thing to check.
  try {
    const json& data = JsonRead::requiredObject(*body, "data");
    co_return JsonRead::requiredString(data, "token");
  } catch (const std::exception& e) {
    errorHandling(e);
  }
  co_return QString();
}

QCoro::Task<std::optional<json>> DoctorRepository::forgotPasswordRepo(QString email) {
  ordered_json body;
  body["email"] = email.toStdString();
  co_return co_await _postJson(QStringLiteral("/api/v3/doctor/forgot-password"), body);
}

QCoro::Task<std::optional<json>> DoctorRepository::verifyOtpRepo(QString email, QString otp) {
  ordered_json body;
  body["email"] = email.toStdString();
  body["otp"] = otp.toStdString();
  co_return co_await _postJson(QStringLiteral("/api/v3/doctor/verify-otp"), body);
}

QCoro::Task<std::optional<json>> DoctorRepository::resetPasswordRepo(QString email, QString otp, QString password,
                                                                     QString confirmPassword) {
  // The email and the code go out again, since nothing is kept from verifyOtpRepo. The two
  // passwords are not compared here.
  ordered_json body;
  body["email"] = email.toStdString();
  body["otp"] = otp.toStdString();
  body["password"] = password.toStdString();
  body["confirmPassword"] = confirmPassword.toStdString();
  co_return co_await _postJson(QStringLiteral("/api/v3/doctor/reset-password"), body);
}

QCoro::Task<std::optional<DoctorModel>> DoctorRepository::fetchDoctorDetailsRepo() {
  const QString path = QStringLiteral("/api/v3/doctor/me");
  const auto body = co_await ApiCall::fetch(_client, _get(path));
  if (!body) co_return std::nullopt;
  co_return ApiCall::parse<DoctorModel>(*body, QStringLiteral("GET ") + path);
}

QCoro::Task<std::optional<json>> DoctorRepository::fetchDoctorStatsRepo(QDate today) {
  // Starts from the shared client's options and changes just the three time-outs, so other calls
  // keep theirs. The copied client stays in this coroutine's frame because the fetch uses it until
  // it ends.
  HttpOptions options = _client.options();
  options.connectTimeoutMs = kStatsConnectTimeoutMs;
  options.sendTimeoutMs = kStatsSendTimeoutMs;
  options.receiveTimeoutMs = kStatsReceiveTimeoutMs;
  const auto statsClient = _client.copyWith(options);
  const QString path = QStringLiteral("/api/v3/doctor/stats?date=") + today.toString(QStringLiteral("yyyy-MM-dd"));

  ApiCall::Options quietTimeouts;
  // A slow statistics service is common and not worth a message: the home page shows its own state.
  quietTimeouts.quietFailures = {HttpFailureKind::connectionTimeout, HttpFailureKind::sendTimeout,
                                 HttpFailureKind::receiveTimeout};
  co_return co_await ApiCall::fetch(*statsClient, _get(path), quietTimeouts);
}

QCoro::Task<std::optional<DoctorScheduleModel>> DoctorRepository::doctorScheduleRepo(QDateTime day) {
  // The full moment goes into the path, not only the date: midnight UTC on 5 March 2024 is
  // 2024-03-05T00:00:00.000Z before encoding.
  const QString path = QStringLiteral("/api/v3/doctor/calender/") + encodeUrlPart(isoText(day));
  const auto body = co_await ApiCall::fetch(_client, _get(path));
  if (!body) co_return std::nullopt;
  co_return ApiCall::parse<DoctorScheduleModel>(*body, QStringLiteral("GET ") + path);
}

QCoro::Task<std::optional<json>> DoctorRepository::doctorAllSessionsRepo(QString status, QString startDate,
                                                                         QString endDate) {
  // Each value is encoded by itself, so an ampersand inside one cannot start another parameter. An
  // empty value still leaves its name in the query.
  const QString path = QStringLiteral("/api/v3/doctor/sessions?status=") + encodeUrlPart(status) +
                       QStringLiteral("&startDate=") + encodeUrlPart(startDate) + QStringLiteral("&endDate=") +
                       encodeUrlPart(endDate);
  co_return co_await ApiCall::fetch(_client, _get(path));
}
