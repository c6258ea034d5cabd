/*
 * Answers patient, diagnosis, session and storage requests from an in-memory PatientDemoData, so a
 * create or update made through one route shows in later reads through the others. standard()
 * fills the data and installPatientRoutes() registers handlers that keep a pointer to it: they see
 * what a test changes between requests, and the data must outlive them. Patient writes pass
 * through _resolveRecord(), which turns references into full entries, and then _refreshRow(),
 * which carries the result to the list row. The API routes check the sign-in before anything else;
 * the storage routes stand outside it.
 */
#include "support/patient_routes.h"

#include <QDate>

#include "support/stand_in_backend.h"

using nlohmann::json;
using Request = StandInBackend::Request;

namespace {
// lastSession is json rather than a string so that a row can hold null where there is no session
// date, as for p3 and for newly created patients.
json _row(const char* id, const char* patientId, const char* first, const char* last, const char* sex, int age,
          const char* course, json lastSession, const char* code, int status) {
  return {{"id", id},         {"patientId", patientId},   {"firstName", first},
          {"lastName", last}, {"sex", sex},               {"age", age},
          {"courseStatus", course}, {"courseStatusReason", nullptr}, {"lastSessionDate", lastSession},
          {"diagnosisCode", code},  {"patientStatus", status}};
}

// Has the same keys as the entries _resolveRecord() builds from the catalogue, remarks included,
// so seeded and updated diagnoses read alike.
json _diagnosis(const char* id, const char* name, const char* code, const char* type, const char* remarks) {
  return {{"id", id}, {"name", name}, {"code", code}, {"type", type}, {"remarks", remarks}};
}

// Ids, names, age and sex are taken from the list row, so a seeded record starts out agreeing with
// its row. The row must hold both names as strings, since converting a null to std::string throws.
json _record(const json& row, const char* dob, const char* phone, json diagnosis, json comorbidities, json meta) {
  const std::string first = row["firstName"];
  const std::string last = row["lastName"];
  return {{"id", row["id"]},
          {"patientId", row["patientId"]},
          {"name", first + " " + last},
          {"firstName", first},
          {"lastName", last},
          {"age", row["age"]},
          {"dob", dob},
          {"sex", row["sex"]},
          {"address", "14 Harbour Road"},
          {"phoneNumber", phone},
          {"emailId", nullptr},
          {"emergencyContactName", "Lena Moreau"},
          {"emergencyContactNumber", "5550142000"},
          {"monthlyIncome", "between_5L_and_10L"},
          {"occupation", "employed"},
          {"education", "graduate"},
          {"handedness", "right"},
          {"maritalStatus", "married"},
          {"medicalHistory", "  Two prior depressive episodes.  "},
          {"diagnosis", std::move(diagnosis)},
          {"comorbidities", std::move(comorbidities)},
          {"currentMedication", json::array({{{"medicineName", "Sertraline"}, {"dosageInMG", 50}, {"duration", "6 months"}}})},
          {"meta", std::move(meta)}};
}

// Null and other non-string values count as no match instead of throwing. An empty needle is found
// in any string.
bool _contains(const json& value, const QString& needle) {
  return value.is_string() && QString::fromStdString(value.get<std::string>()).contains(needle, Qt::CaseInsensitive);
}

// The backend keeps what a create or update body names by reference as the
// full entries: diagnosis ids become catalogue entries, the birth date gives
// the age, the names give the full name.
void _resolveRecord(json& record, const json& changes, const json& catalogue) {
  // A string id decides alone; the code is tried only when no string id came. "dx-f200" finds
  // F20.0, a lone code "6A70" finds dx-6a70, and an unknown id beside a known code finds nothing.
  // The catalogue's "_id" becomes "id" in the entry.
  const auto entryOf = [&](const json& id, const json& code) -> json {
    for (const json& entry : catalogue) {
      if ((id.is_string() && entry["_id"] == id) || (!id.is_string() && code.is_string() && entry["code"] == code)) {
        return {{"id", entry["_id"]}, {"name", entry["name"]}, {"code", entry["code"]}, {"type", entry["type"]}};
      }
    }
    return nullptr;
  };
  // Presence in changes decides what is touched: a body without the key keeps the stored
  // diagnosis, while an explicit null or a reference that matches nothing stores null.
  if (changes.contains("diagnosis")) {
    const json& asked = changes["diagnosis"];
    json stored = nullptr;
    if (asked.is_object()) {
      stored = entryOf(asked.value("diagnosisId", json()), asked.value("code", json()));
      // asked is const, so [] may only read a key that exists; the value() test before it makes
      // sure of that. Missing or non-string remarks become "".
      if (stored.is_object()) stored["remarks"] = asked.value("remarks", json()).is_string() ? asked["remarks"] : json("");
    }
    record["diagnosis"] = stored;
  }
  if (changes.contains("comorbidities")) {
    json stored = json::array();
    // Ids that match nothing are dropped, so the stored list can be shorter than the one sent. A
    // null here gives an empty list.
    for (const json& id : changes["comorbidities"]) {
      json entry = entryOf(id, json());
      if (entry.is_object()) {
        entry["remarks"] = "";
        stored.push_back(entry);
      }
    }
    record["comorbidities"] = stored;
  }
  if (changes.contains("dob") && changes["dob"].is_string()) {
    // Ten characters are the date part of a timestamp such as "1991-01-01T00:00:00.000Z". A date
    // that doesn't parse leaves the age as it was.
    const QDate born = QDate::fromString(QString::fromStdString(changes["dob"].get<std::string>()).left(10), Qt::ISODate);
    if (born.isValid()) {
      const QDate today = QDate::currentDate();
      // The year difference is one too many until the birthday has come: born 1991-06-15 and seen
      // on 2025-03-10 gives 34, the birthday falls on 2025-06-15, so the age is 33. addYears()
      // moves 29 February to the 28th in years without one.
      int age = today.year() - born.year();
      if (today < born.addYears(age)) --age;
      record["age"] = age;
    }
  }
  const auto text = [&](const char* key) {
    return record.value(key, json()).is_string() ? record[key].get<std::string>() : std::string();
  };
  // Rebuilt on each call, whatever changed, so a name in the body never outlasts its parts. With
  // no last name, "Ava" stays "Ava" without a trailing space.
  record["name"] = text("lastName").empty() ? text("firstName") : text("firstName") + " " + text("lastName");
}

// The list row follows the record's listed fields.
void _refreshRow(json& row, const json& record) {
  // A field missing from the record keeps the row's value, which for a new patient is the blank
  // set by the create route.
  for (const char* field : {"firstName", "lastName", "sex", "age"}) {
    if (record.contains(field)) row[field] = record[field];
  }
  const json& diagnosis = record.value("diagnosis", json());
  // The row holds only the code, and a record without a diagnosis clears it to "" rather than
  // leaving the old one.
  row["diagnosisCode"] = diagnosis.is_object() ? diagnosis.value("code", json("")) : json("");
}
}  // namespace

PatientDemoData PatientDemoData::standard() {
  PatientDemoData d;
  // The diagnosis codes here are written again in the records and the catalogue below. Nothing
  // derives one from another at this point, so a changed code must be changed in each place.
  d.patients = json::array({
      _row("p1", "PT-1001", "Ava", "Stone", "female", 34, "ACTIVE", "2025-03-03T09:30:00.000Z", "F32.1", 0),
      _row("p2", "PT-1002", "Ben", "Ortiz", "male", 51, "ACTIVE", "2025-03-04T10:00:00.000Z", "6A70", 1),
      _row("p3", "PT-1003", "Chloe", "Park", "others", 27, "INACTIVE", nullptr, "F41.1", 2),
  });
  // Rows are picked by position, so reordering the array above would file another patient's names
  // under this key. The key must equal the row's "id", because the update route finds the row by
  // it.
  d.records.insert(QStringLiteral("p1"),
                   _record(d.patients[0], "1991-01-01T00:00:00.000Z", "5550101",
                           _diagnosis("dx-f321", "Moderate depressive episode", "F32.1", "icd_10", "since 2023"),
                           json::array({_diagnosis("dx-f411", "Generalized anxiety disorder", "F41.1", "icd_10", "")}),
                           {{"protocol_id", "proto-11"}}));
  d.records.insert(QStringLiteral("p2"),
                   _record(d.patients[1], "1974-01-01T00:00:00.000Z", "5550102",
                           _diagnosis("dx-6a70", "Single episode depressive disorder", "6A70", "icd_11", ""),
                           json::array(), {{"protocol_id", "proto-12"}}));
  d.records.insert(QStringLiteral("p3"),
                   _record(d.patients[2], "1998-01-01T00:00:00.000Z", "5550103",
                           _diagnosis("dx-f411", "Generalized anxiety disorder", "F41.1", "icd_10", ""), json::array(),
                           json::object()));
  // Order matters: the popular route returns the first matches up to its limit. The id key is
  // "_id" here, as _resolveRecord() expects.
  d.diagnoses = json::array({
      {{"_id", "dx-f321"}, {"code", "F32.1"}, {"type", "icd_10"}, {"name", "Moderate depressive episode"}},
      {{"_id", "dx-f411"}, {"code", "F41.1"}, {"type", "icd_10"}, {"name", "Generalized anxiety disorder"}},
      {{"_id", "dx-f200"}, {"code", "F20.0"}, {"type", "icd_10"}, {"name", "Paranoid schizophrenia"}},
      {{"_id", "dx-6a70"}, {"code", "6A70"}, {"type", "icd_11"}, {"name", "Single episode depressive disorder"}},
      {{"_id", "dx-6b00"}, {"code", "6B00"}, {"type", "icd_11"}, {"name", "Generalised anxiety disorder"}},
  });
  // The map key is what the session routes look up. Of these fields, only observation is written
  // by a route.
  d.sessionInstances.insert(
      QStringLiteral("si-301"),
      {{"_id", "si-301"},
       {"preEEGUrl", "eeg/si-301-pre.csv"},
       {"postEEGUrl", "eeg/si-301-post.csv"},
       {"preEEG", true},
       {"postEEG", true},
       {"preEEGStatus", "COMPLETED"},
       {"postEEGStatus", "COMPLETED"},
       {"tdcsUrl", "tdcs/si-301.csv"},
       {"startedAt", "2025-03-03T09:30:00.000Z"},
       {"endedAt", "2025-03-03T10:05:12.000Z"},
       {"tasks", json::array()},
       {"status", "COMPLETED"},
       {"questions", json::array({{{"title", "How do you feel today?"}, {"response", "Better"}}})},
       {"testScores", {{"madrs", 18}, {"cgi", 3}, {"ymrs", 4}}},
       {"observation", ""},
       {"day", 3},
       {"sessionNumber", 3},
       {"current", 2.0},
       {"protocol_duration", 20}});
  d.resources = json::array({
      {{"_id", "r-1"}, {"title", "Electrode placement"}, {"url", "https://docs.test/placement.pdf"},
       {"sub_type", "guides"}, {"type", "doctor-blogs"}},
  });
  d.csv = "time,F7,AF7,AF8,F8\n0.000,12.1,-3.4,5.0,0.2\n0.004,11.8,-3.1,4.7,0.4\n0.008,11.2,-2.9,4.1,0.9\n";
  return d;
}

// The path must bring no query of its own, because the "?" is added here. The csv route tests only
// that X-Signature is present, so one fixed value serves every path.
QString presignedAddress(const StandInBackend& backend, const QString& path) {
  return backend.baseUrl() + path + QStringLiteral("?X-Signature=3f9a1c&Expires=1741000000");
}

void installPatientRoutes(StandInBackend& backend, PatientDemoData& data) {
  PatientDemoData* d = &data;
  // header() gives an optional, so a missing header simply compares unequal. The token is read on
  // each request: changing it in the data turns the earlier sign-in into a 401.
  const auto signedIn = [d](const Request& r) {
    return r.header("authorization") == std::optional<QByteArray>(("Doctor " + d->token).toUtf8());
  };
  const auto unauthorised = [] { return StandInBackend::failure(401, "Unauthorized"); };
  // The catalogue endpoints leave "error" out of a successful answer.
  const auto catalogue = [](const json& rows) {
    StandInBackend::Answer a;
    a.body = QByteArray::fromStdString(json({{"statusCode", 200}, {"message", "Success"}, {"data", rows}}).dump());
    return a;
  };

  backend.route("GET", "/api/v3/patient/all", [d, signedIn, unauthorised](const Request& r) {
    return signedIn(r) ? StandInBackend::ok(d->patients) : unauthorised();
  });
  backend.route("GET", "/api/v3/patient/search/:text", [d, signedIn, unauthorised](const Request& r) {
    if (!signedIn(r)) return unauthorised();
    const QString text = r.params.value(QStringLiteral("text"));
    json found = json::array();
    // "pt-100" finds all three standard rows through the patient id, and "or" finds Ortiz. No
    // match is still a success, with an empty array.
    for (const json& row : d->patients) {
      if (_contains(row["firstName"], text) || _contains(row["lastName"], text) || _contains(row["patientId"], text)) {
        found.push_back(row);
      }
    }
    return StandInBackend::ok(found);
  });
  backend.route("GET", "/api/v3/patient/doc/:id", [d, signedIn, unauthorised](const Request& r) {
    if (!signedIn(r)) return unauthorised();
    // Looks in records and not in patients, so a list row without a record answers 404 here.
    const auto record = d->records.constFind(r.params.value(QStringLiteral("id")));
    return record == d->records.cend() ? StandInBackend::failure(404, "Patient not found")
                                       : StandInBackend::ok(record.value());
  });
  backend.route("POST", "/api/v3/patient", [d, signedIn, unauthorised](const Request& r) {
    if (!signedIn(r)) return unauthorised();
    const json body = r.json();
    // The order of the tests keeps body["firstName"] from being read until it is known to be a
    // string. Refusals come before nextId is used, so they take no number.
    if (!body.is_object() || !body.value("firstName", json()).is_string() || body["firstName"] == "") {
      return StandInBackend::failure(400, json::array({"firstName should not be empty"}));
    }
    for (const json& record : d->records) {
      if (body.value("phoneNumber", json()) == record["phoneNumber"]) {
        return StandInBackend::failure(409, "A patient with this phone number already exists");
      }
    }
    // Never an id a listed patient already has.
    const auto taken = [d](const std::string& patientId) {
      for (const json& row : d->patients) {
        if (row.value("patientId", json()) == patientId) return true;
      }
      return false;
    };
    // With nextId at 1 the first try is PT-2001; if a row already has it, the next number gives
    // PT-2002 and the id "new-2". Both ids share one number.
    int number = d->nextId++;
    while (taken("PT-" + std::to_string(2000 + number))) number = d->nextId++;
    const std::string id = "new-" + std::to_string(number);
    const std::string patientId = "PT-" + std::to_string(2000 + number);
    // The body is kept whole, including fields no route reads. The id, patientId and meta are set
    // afterwards so that they win over values sent in the body.
    json record = body;
    record["id"] = id;
    record["patientId"] = patientId;
    if (!record.value("lastName", json()).is_string()) record["lastName"] = "";
    record["meta"] = json::object();
    // Has to follow the copy of the body, whose raw references it replaces, and come before
    // _refreshRow(), which reads the code from the resolved diagnosis.
    _resolveRecord(record, body, d->diagnoses);
    // _row() takes C strings, so blanks hold the places until the ids and listed fields are filled
    // in. ACTIVE, no session date and status 0 are the starting values.
    json row = _row("", "", "", "", "", 0, "ACTIVE", nullptr, "", 0);
    row["id"] = id;
    row["patientId"] = patientId;
    _refreshRow(row, record);
    // List and record must be added together: the list and search routes read one, the document
    // route the other.
    d->patients.push_back(row);
    d->records.insert(QString::fromStdString(id), record);
    return StandInBackend::ok({{"patientId", patientId}, {"id", id}}, QStringLiteral("Patient created"));
  });
  backend.route("PATCH", "/api/v3/patient/update/:id", [d, signedIn, unauthorised](const Request& r) {
    if (!signedIn(r)) return unauthorised();
    const auto record = d->records.find(r.params.value(QStringLiteral("id")));
    if (record == d->records.end()) return StandInBackend::failure(404, "Patient not found");
    const json changes = r.json();
    if (!changes.is_object()) return StandInBackend::failure(400, json::array({"body must be an object"}));
    // update() replaces top-level keys whole: a new array takes the old one's place, and a key
    // sent as null is stored as null, not removed. The raw diagnosis references it puts in are
    // resolved on the next line.
    record.value().update(changes);
    _resolveRecord(record.value(), changes, d->diagnoses);
    // The list shows some of the record's fields: later list reads show the change too.
    for (json& row : d->patients) {
      if (row["id"] == record.key().toStdString()) _refreshRow(row, record.value());
    }
    return StandInBackend::ok(nullptr, QStringLiteral("Patient updated"));
  });
  backend.route("GET", "/api/v3/diagnosis/popular", [d, signedIn, unauthorised, catalogue](const Request& r) {
    if (!signedIn(r)) return unauthorised();
    const std::string type = r.query.queryItemValue(QStringLiteral("type")).toStdString();
    const int limit = r.query.queryItemValue(QStringLiteral("limit")).toInt();
    json rows = json::array();
    for (const json& entry : d->diagnoses) {
      // Type is filtered before the limit counts, so icd_11 with limit 2 gives 6A70 and 6B00. A
      // missing or unreadable limit becomes 0 and yields an empty list.
      if (entry["type"] == type && static_cast<int>(rows.size()) < limit) rows.push_back(entry);
    }
    return catalogue(rows);
  });
  backend.route("GET", "/api/v3/diagnosis/search", [d, signedIn, unauthorised, catalogue](const Request& r) {
    if (!signedIn(r)) return unauthorised();
    // FullyDecoded turns escapes such as %20 back into characters, without which a search of two
    // words would not match a name.
    const QString text = r.query.queryItemValue(QStringLiteral("search"), QUrl::FullyDecoded);
    const std::string type = r.query.queryItemValue(QStringLiteral("type")).toStdString();
    json rows = json::array();
    for (const json& entry : d->diagnoses) {
      if (entry["type"] == type && (_contains(entry["name"], text) || _contains(entry["code"], text))) rows.push_back(entry);
    }
    return catalogue(rows);
  });
  // Acknowledges the update without reading the body or storing anything.
  backend.route("PATCH", "/api/v3/protocol", [signedIn, unauthorised](const Request& r) {
    return signedIn(r) ? StandInBackend::ok(nullptr, QStringLiteral("Protocol updated")) : unauthorised();
  });
  backend.route("GET", "/api/v3/session-instance/doc/:id", [d, signedIn, unauthorised](const Request& r) {
    if (!signedIn(r)) return unauthorised();
    const auto instance = d->sessionInstances.constFind(r.params.value(QStringLiteral("id")));
    return instance == d->sessionInstances.cend() ? StandInBackend::failure(404, "Session instance not found")
                                                  : StandInBackend::ok(instance.value());
  });
  backend.route("PATCH", "/api/v3/session-instance/doc/:id", [d, signedIn, unauthorised](const Request& r) {
    if (!signedIn(r)) return unauthorised();
    const auto instance = d->sessionInstances.find(r.params.value(QStringLiteral("id")));
    if (instance == d->sessionInstances.end()) return StandInBackend::failure(404, "Session instance not found");
    const json body = r.json();
    // Only the observation is taken from the body; other fields are ignored, and a body without
    // one clears the stored text.
    instance.value()["observation"] = body.is_object() ? body.value("observation", json("")) : json("");
    // Called after the write and before the answer, so copies elsewhere have followed by the time
    // the client sees the reply. An empty std::function would throw if called, hence the test.
    if (d->sessionInstanceChanged) d->sessionInstanceChanged(instance.key(), instance.value());
    return StandInBackend::ok(nullptr, QStringLiteral("Observation saved"));
  });
  backend.route("GET", "/api/v3/resources/doctor-blogs", [d, signedIn, unauthorised](const Request& r) {
    return signedIn(r) ? StandInBackend::ok(d->resources) : unauthorised();
  });

  // The path is read once, at registration, while csv is read on each request: set csvPath before
  // installing, change csv at will.
  backend.route("GET", d->csvPath, [d](const Request& r) {
    // Tested before the signature, so a request carrying both still gets the 400.
    if (r.header("authorization")) {
      return StandInBackend::raw(400, "<Error><Code>InvalidArgument</Code></Error>", "application/xml");
    }
    if (!r.query.hasQueryItem(QStringLiteral("X-Signature"))) {
      return StandInBackend::raw(403, "<Error><Code>AccessDenied</Code></Error>", "application/xml");
    }
    return StandInBackend::raw(200, d->csv, "text/csv");
  });
  backend.route("GET", d->movedCsvPath, [d](const Request&) {
    StandInBackend::Answer a = StandInBackend::raw(302, QByteArray(), "text/plain");
    // Drops the body altogether, leaving a redirect that consists of status and headers.
    a.body.reset();
    a.headers.append({"Location", d->csvPath.toUtf8()});
    return a;
  });
}
