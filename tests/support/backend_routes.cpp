/*
 * Supplies the sample data of one doctor and the routes that serve it. The handlers work on the
 * DemoData passed in, not on a copy, so what a test changes there shows in the next answer, and a
 * password reset made over HTTP changes what the next login accepts. Routes with a doctor's own
 * data first compare the authorization header with the current token.
 */
#include "support/backend_routes.h"

#include "support/stand_in_backend.h"

using nlohmann::json;
using Request = StandInBackend::Request;

// The login address is copied into the profile once; changing doctorEmail afterwards leaves the
// profile's emailId as it was.
DemoData DemoData::standard() {
  DemoData d;
  d.doctor = {{"id", "42"},           {"name", "Dr. Mira Holt"}, {"emailId", d.doctorEmail.toStdString()},
              {"phoneNumber", "5550100"}, {"hospitalName", "Northside Clinic"}, {"department", "Neurology"},
              {"sex", "female"},      {"age", 44},               {"designation", "Consultant"}};
  d.config = {{"mqttHost", "127.0.0.1"}, {"mqttPort", 1883},   {"mqttUsername", "console"},
              {"mqttPassword", "local-only"}, {"latestAppVersion", 1}, {"forceUpdate", false},
              {"appUrl", nullptr},       {"studyMode", false}};
  d.stats = {{"totalCompletedSessions", 18},    {"thisMonthCompletedSessions", 6}, {"prevMonthCompletedSessions", 5},
             {"totalPatients", 9},              {"thisMonthActivePatients", 4},    {"prevMonthActivePatients", 3},
             {"thisMonthNewPatients", 2},       {"prevMonthNewPatients", 1},       {"averageSessionsPerPatient", 2.5},
             {"thisMonthAverageSessionsPerPatient", 1.5}, {"prevMonthAverageSessionsPerPatient", 1.7},
             {"tdcsTotalMinutes", 540},         {"tdcsThisMonthMinutes", 180},     {"tdcsPrevMonthMinutes", 150}};
  // The first duration is a number and the second a text, so a reader of this list has to cope
  // with both.
  d.schedule = json::array({
      {{"duration", 25}, {"status", "SCHEDULED"}, {"patientName", "Ava Stone"}, {"patientId", "P-001"},
       {"patientHashId", "p1"}, {"sessionInstanceId", ""}, {"eegIncluded", true}, {"isAssessment", false}},
      {{"duration", "30"}, {"status", "COMPLETED"}, {"patientName", "Ben Ortiz"}, {"patientId", "P-002"},
       {"patientHashId", "p2"}, {"sessionInstanceId", "si-7"}, {"eegIncluded", false}, {"isAssessment", true}},
  });
  d.sessions = json::array();
  return d;
}

void installDoctorRoutes(StandInBackend& backend, DemoData& data) {
  // The handlers keep this pointer, so data must outlive the routes and stay at the same address.
  DemoData* d = &data;
  // The whole header value must match, scheme word included: with the token abc, that is "Doctor
  // abc".
  const auto signedIn = [d](const Request& r) {
    return r.header("authorization") == std::optional<QByteArray>(("Doctor " + d->token).toUtf8());
  };
  const auto unauthorised = [] { return StandInBackend::failure(401, "Unauthorized"); };

  backend.route("POST", "/api/v3/doctor/login", [d](const Request& r) {
    const json body = r.json();
    if (body.value("emailId", "") == d->doctorEmail.toStdString() &&
        body.value("password", "") == d->doctorPassword.toStdString()) {
      return StandInBackend::ok({{"token", d->token.toStdString()}}, QStringLiteral("Login successful"));
    }
    return StandInBackend::failure(401, "Invalid email or password");
  });
  backend.route("GET", "/api/v3/doctor/me", [d, signedIn, unauthorised](const Request& r) {
    return signedIn(r) ? StandInBackend::ok(d->doctor) : unauthorised();
  });
  // Answered without a token check, unlike the profile route above.
  backend.route("GET", "/api/v3/doctor/config", [d](const Request&) { return StandInBackend::ok(d->config); });
  backend.route("POST", "/api/v3/device/doctor", [signedIn, unauthorised](const Request& r) {
    return signedIn(r) ? StandInBackend::ok(nullptr, QStringLiteral("Device registered")) : unauthorised();
  });
  backend.route("POST", "/api/v3/doctor/support",
                [](const Request&) { return StandInBackend::ok(nullptr, QStringLiteral("Ticket received")); });
  // The address comes under email here, while login expects it under emailId. An unknown address
  // gets 404.
  backend.route("POST", "/api/v3/doctor/forgot-password", [d](const Request& r) {
    if (r.json().value("email", "") != d->doctorEmail.toStdString()) return StandInBackend::failure(404, "Doctor not found");
    return StandInBackend::ok(nullptr, QStringLiteral("OTP sent to your email"));
  });
  backend.route("POST", "/api/v3/doctor/verify-otp", [d](const Request& r) {
    if (r.json().value("otp", "") != d->otp.toStdString()) return StandInBackend::failure(400, "Invalid OTP");
    return StandInBackend::ok(nullptr, QStringLiteral("OTP verified"));
  });
  backend.route("POST", "/api/v3/doctor/reset-password", [d](const Request& r) {
    const json body = r.json();
    // The code is not used up: the one that passed verify-otp is checked again here and would pass
    // a second time.
    if (body.value("otp", "") != d->otp.toStdString()) return StandInBackend::failure(400, "Invalid OTP");
    // The two defaults differ on purpose of the comparison: a body with neither field compares ""
    // with "-" and is refused, where equal defaults would set an empty password.
    if (body.value("password", "") != body.value("confirmPassword", "-")) {
      return StandInBackend::failure(400, "Passwords do not match");
    }
    d->doctorPassword = QString::fromStdString(body.value("password", ""));
    return StandInBackend::ok(nullptr, QStringLiteral("Password reset successful"));
  });
  backend.route("GET", "/api/v3/doctor/stats", [d, signedIn, unauthorised](const Request& r) {
    return signedIn(r) ? StandInBackend::ok(d->stats) : unauthorised();
  });
  // The day in the path is not looked at; whichever day is asked for gets the same schedule.
  backend.route("GET", "/api/v3/doctor/calender/:day", [d, signedIn, unauthorised](const Request& r) {
    return signedIn(r) ? StandInBackend::ok(d->schedule) : unauthorised();
  });
  backend.route("GET", "/api/v3/doctor/sessions", [d, signedIn, unauthorised](const Request& r) {
    return signedIn(r) ? StandInBackend::ok(d->sessions) : unauthorised();
  });
}
