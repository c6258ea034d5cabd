#pragma once

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <optional>

#include "core/utils/json_reader.h"
#include "data/models/doctor_model.h"
#include "data/models/doctor_schedule_model.h"
#include "data/network/http_types.h"

class HttpClient;

// One method per endpoint of the doctor's own account. None throws: results tell failure.
class DoctorRepository final {
 public:
  // Shorter than the shared client's; tests may shorten them further.
  static inline int kStatsConnectTimeoutMs = 10000;
  static inline int kStatsSendTimeoutMs = 10000;
  static inline int kStatsReceiveTimeoutMs = 15000;

  explicit DoctorRepository(HttpClient& client, Loading loading = Loading::blocking)
      : _client(client), _loading(loading) {}

  // The token inside "data", or "" on any failure.
  QCoro::Task<QString> loginRepo(ordered_json credentials);
  QCoro::Task<std::optional<json>> forgotPasswordRepo(QString email);
  QCoro::Task<std::optional<json>> verifyOtpRepo(QString email, QString otp);
  QCoro::Task<std::optional<json>> resetPasswordRepo(QString email, QString otp, QString password,
                                                     QString confirmPassword);
  QCoro::Task<std::optional<DoctorModel>> fetchDoctorDetailsRepo();
  // Today's statistics; a time-out ends it quietly with nothing.
  QCoro::Task<std::optional<json>> fetchDoctorStatsRepo(QDate today = QDate::currentDate());
  QCoro::Task<std::optional<DoctorScheduleModel>> doctorScheduleRepo(QDateTime day);
  QCoro::Task<std::optional<json>> doctorAllSessionsRepo(QString status, QString startDate, QString endDate);

  // ISO-8601 with milliseconds, "Z" for a UTC value.
  static QString isoText(const QDateTime& dateTime);

 private:
  QCoro::Task<std::optional<json>> _postJson(QString path, ordered_json body);
  HttpRequest _get(const QString& path) const;

  HttpClient& _client;
  Loading _loading;
};
