/*
 * Builds a small clinic in memory around a given moment and serves it over HTTP. Static tables
 * describe sessions by day offset; ClinicBuilder turns them into patients, protocols, session
 * instances, files, reports and jobs that refer to one another by derived ids. installDemoClinic
 * then gives each doctor a backend of their own and lets the front one pass requests on by token
 * or e-mail. Handlers and hooks hold pointers into the doctors' state, so a later change, such as
 * a live session marked as completed, shows in the next answer.
 */
#include "support/demo_clinic.h"

#include <QUrl>
#include <algorithm>
#include <cmath>

#include "data/models/feedback_model.h"
#include "support/demo_files.h"
#include "support/stand_in_backend.h"

using nlohmann::json;
using Request = StandInBackend::Request;

// A derived id: "si-", the patient's rid p6, then "p10" for the tenth session of the past
// protocol. If that row of the table moves or becomes a missed session, no instance gets the long
// recording.
const char* const DemoClinic::kLongRecordingInstance = "si-p6-p10";

namespace {

constexpr int kCompletionDelaySeconds = 180;
constexpr int kIncidentEverySeconds = 180;

// Hour -1 marks the session the simulator is running when the stack starts.
constexpr int kLive = -1;

// One planned session. The day counts from the clinic's today, negative for the past, and the time
// is the clinic's local time. With kLive as the hour, day and minute are ignored and the times
// come from _liveStart.
struct SessionSpec {
  int day;
  int hour;
  int minute;
  const char* status;
  bool assessment = false;
};

// Decides how much _record fills in. Sparse leaves contact and history fields null, usual has most
// of them but no e-mail or medical history, and full adds those, a comorbidity and a second
// medicine.
enum class Profile { sparse, usual, full };

// The table row for one patient. rid is the internal key from which the other ids are built,
// publicId the one shown to people. sessions count only with a protocolType, past only with a
// pastType. A patient with a kLive session must also have a liveScenario, because _patient makes a
// string from it.
struct PatientSpec {
  const char* rid;
  const char* publicId;
  const char* first;
  const char* last;
  const char* sex;
  QDate born;  // invalid: born on today's month and day
  const char* course;
  const char* reason;
  const char* diagnosis;  // catalogue id
  Profile profile;
  const char* protocolType;  // none: on no protocol now
  std::vector<SessionSpec> sessions;
  const char* pastType;
  std::vector<SessionSpec> past;
  const char* liveScenario = nullptr;
  double current = 2.0;
  const char* phone = "";
};

struct DoctorSpec {
  const char* id;
  const char* name;
  const char* email;
  const char* password;
  const char* token;
  const char* hospital;
  std::vector<PatientSpec> patients;
};

// The rows cover different situations: p1 to p3 have a session running, p5 and q2 have no protocol
// at all, p6, p8 and q3 have only a past one, and p1 has both. Apart from birth dates there are no
// absolute dates, so the same table fits any moment. The order of the rows matters, since live
// start times and generated numbers depend on it.
const std::vector<DoctorSpec>& clinicSpec() {
  static const std::vector<DoctorSpec> spec = {
      {"42", "Dr. Mira Holt", "doctor@clinic.test", "Correct-Horse-1", "demo-token-1", "Northside Clinic",
       {
           {"p1", "PT-1001", "Ava", "Stone", "female", QDate(1991, 6, 14), "ACTIVE", nullptr, "dx-f321", Profile::full,
            "OVRA",
            {{-9, 9, 0, "COMPLETED", true}, {-8, 9, 0, "COMPLETED"}, {-7, 9, 30, "COMPLETED"},
             {-6, 10, 0, "PARTIALLY_COMPLETED"}, {-5, 9, 0, "MISSED"}, {-2, 9, 0, "COMPLETED"},
             {-1, 9, 0, "COMPLETED"}, {0, kLive, 0, "INPROGRESS"}, {1, 9, 0, "SCHEDULED"},
             {2, 9, 0, "SCHEDULED", true}},
            "CUSTOM",
            {{-80, 10, 0, "COMPLETED"}, {-79, 10, 0, "PARTIALLY_COMPLETED"}, {-78, 10, 0, "MISSED"}},
            "normal", 2.0, "5550101"},
           {"p2", "PT-1002", "Ben", "Ortiz", "male", QDate(1974, 1, 1), "ACTIVE", nullptr, "dx-6a70", Profile::usual,
            "CUSTOM",
            {{-4, 11, 0, "COMPLETED"}, {-3, 11, 0, "COMPLETED"}, {-2, 11, 0, "COMPLETED"},
             {-1, 11, 0, "COMPLETED"}, {0, kLive, 0, "INPROGRESS"}, {2, 11, 0, "SCHEDULED"},
             {4, 11, 0, "SCHEDULED"}, {6, 11, 0, "SCHEDULED"}},
            nullptr, {}, "device-error", 1.5, "5550102"},
           {"p3", "PT-1003", "Chloe", "Park", "others", QDate(1998, 9, 23), "ACTIVE", nullptr, "dx-f411",
            Profile::usual, "OVRA",
            // An evening session: past midnight UTC west of Greenwich, as morning ones are east of it.
            {{-5, 15, 0, "COMPLETED"}, {-3, 17, 30, "COMPLETED"}, {-1, 15, 0, "PARTIALLY_COMPLETED"},
             {0, kLive, 0, "INPROGRESS"}, {1, 15, 0, "SCHEDULED"}, {3, 15, 0, "SCHEDULED"}},
            nullptr, {}, "completion", 2.0, "5550103"},
           {"p4", "PT-1004", "Daniel", "Kim", "male", QDate(1983, 11, 2), "ACTIVE", nullptr, "dx-f200",
            Profile::usual, "OVRA",
            {{-1, 10, 0, "COMPLETED"}, {0, 14, 0, "SCHEDULED"}, {0, 16, 30, "SCHEDULED"}, {1, 14, 0, "SCHEDULED"},
             {2, 14, 0, "SCHEDULED"}, {3, 14, 0, "SCHEDULED"}},
            nullptr, {}, nullptr, 1.5, "5550104"},
           {"p5", "PT-1005", "Elena", "Rossi", "female", QDate(2001, 4, 30), "ACTIVE", "new", "dx-f321",
            Profile::sparse, nullptr, {}, nullptr, {}, nullptr, 2.0, "5550105"},
           {"p6", "PT-1006", "Farid", "Haddad", "male", QDate(1965, 2, 17), "INACTIVE", "Course completed",
            "dx-f321", Profile::usual, nullptr, {}, "ENTIRE",
            {{-46, 9, 0, "COMPLETED", true}, {-45, 9, 0, "COMPLETED"}, {-44, 9, 0, "COMPLETED"},
             {-43, 9, 0, "PARTIALLY_COMPLETED"}, {-42, 9, 0, "COMPLETED"}, {-39, 9, 0, "COMPLETED", true},
             {-38, 9, 0, "COMPLETED"}, {-37, 9, 0, "MISSED"}, {-36, 9, 0, "COMPLETED"},
             {-35, 9, 0, "COMPLETED", true}},
            nullptr, 2.0, "5550106"},
           {"p7", "PT-1007", "Grace", "Liu", "female", QDate(), "ACTIVE", nullptr, "dx-6b00", Profile::usual,
            "ENTIRE",
            {{-2, 12, 0, "COMPLETED", true}, {0, 12, 0, "SCHEDULED"}, {2, 12, 0, "SCHEDULED"},
             {4, 12, 0, "SCHEDULED", true}},
            nullptr, {}, nullptr, 1.0, "5550107"},
           {"p8", "PT-1008", "Hugo", "Martin", "male", QDate(1958, 8, 8), "INACTIVE", "Moved away", "dx-f411",
            Profile::usual, nullptr, {}, "OVRA",
            {{-120, 10, 0, "COMPLETED"}, {-119, 10, 0, "COMPLETED"}, {-118, 10, 0, "MISSED"},
             {-117, 10, 0, "MISSED"}},
            nullptr, 2.0, "5550108"},
           {"p9", "PT-1009", "Isla", "Novak", "female", QDate(1995, 12, 5), "ACTIVE", nullptr, "dx-f321",
            Profile::usual, "CUSTOM",
            {{-3, 8, 0, "COMPLETED"}, {0, 8, 0, "MISSED"}, {1, 9, 0, "SCHEDULED"}, {7, 9, 0, "SCHEDULED"},
             {8, 9, 0, "SCHEDULED"}},
            nullptr, {}, nullptr, 2.0, "5550109"},
           {"p10", "PT-1010", "Jonas", "Weber", "male", QDate(1990, 3, 21), "ACTIVE", "new", "dx-6a70",
            Profile::usual, "OVRA",
            {{1, 10, 0, "SCHEDULED", true}, {2, 10, 0, "SCHEDULED"}, {3, 10, 0, "SCHEDULED"},
             {4, 10, 0, "SCHEDULED"}, {5, 10, 0, "SCHEDULED"}},
            nullptr, {}, nullptr, 2.0, "5550110"},
           {"p11", "PT-1011", "Kira", "Sato", "female", QDate(1979, 7, 29), "ACTIVE", nullptr, "dx-f411",
            Profile::usual, "OVRA",
            {{-3, 13, 0, "COMPLETED"}, {-1, 13, 0, "MISSED"}, {0, 15, 0, "SCHEDULED"}, {2, 13, 0, "SCHEDULED"}},
            nullptr, {}, nullptr, 1.5, "5550111"},
           {"p12", "PT-1012", "Liam", "O'Brien", "male", QDate(1969, 10, 10), "ACTIVE", nullptr, "dx-f200",
            Profile::usual, "CUSTOM",
            {{-35, 10, 0, "COMPLETED"}, {-34, 10, 0, "COMPLETED"}, {-33, 10, 0, "PARTIALLY_COMPLETED"},
             {-32, 10, 0, "COMPLETED"}, {-28, 10, 0, "MISSED"}, {3, 10, 0, "SCHEDULED"}},
            nullptr, {}, nullptr, 2.0, "5550112"},
       }},
      {"57", "Dr. Omar Reyes", "reyes@clinic.test", "Correct-Horse-2", "demo-token-2", "Riverside Practice",
       {
           {"q1", "PT-2001", "Maya", "Singh", "female", QDate(1986, 5, 9), "ACTIVE", nullptr, "dx-f321",
            Profile::usual, "OVRA",
            {{-2, 10, 0, "COMPLETED"}, {-1, 10, 0, "COMPLETED"}, {0, 11, 0, "SCHEDULED"}, {1, 10, 0, "SCHEDULED"}},
            nullptr, {}, nullptr, 2.0, "5550201"},
           {"q2", "PT-2002", "Noah", "Fischer", "male", QDate(1999, 8, 15), "ACTIVE", "new", "dx-6b00",
            Profile::sparse, nullptr, {}, nullptr, {}, nullptr, 2.0, "5550202"},
           {"q3", "PT-2003", "Olivia", "Brandt", "female", QDate(1972, 2, 29), "INACTIVE", "Course completed",
            "dx-f411", Profile::usual, nullptr, {}, "OVRA",
            {{-60, 9, 0, "COMPLETED"}, {-59, 9, 0, "COMPLETED"}, {-58, 9, 0, "COMPLETED"}},
            nullptr, 1.5, "5550203"},
       }},
  };
  return spec;
}

// The _id values are what PatientSpec::diagnosis refers to. The list also goes out whole as each
// doctor's diagnoses, so it may hold entries that no seeded patient has.
const json& diagnosisCatalogue() {
  static const json catalogue = json::array({
      {{"_id", "dx-f321"}, {"code", "F32.1"}, {"type", "icd_10"}, {"name", "Moderate depressive episode"}},
      {{"_id", "dx-f411"}, {"code", "F41.1"}, {"type", "icd_10"}, {"name", "Generalized anxiety disorder"}},
      {{"_id", "dx-f200"}, {"code", "F20.0"}, {"type", "icd_10"}, {"name", "Paranoid schizophrenia"}},
      {{"_id", "dx-f331"}, {"code", "F33.1"}, {"type", "icd_10"}, {"name", "Recurrent depressive disorder, current episode moderate"}},
      {{"_id", "dx-6a70"}, {"code", "6A70"}, {"type", "icd_11"}, {"name", "Single episode depressive disorder"}},
      {{"_id", "dx-6b00"}, {"code", "6B00"}, {"type", "icd_11"}, {"name", "Generalised anxiety disorder"}},
      {{"_id", "dx-6a71"}, {"code", "6A71"}, {"type", "icd_11"}, {"name", "Recurrent depressive disorder"}},
  });
  return catalogue;
}

// Copies a catalogue entry into the form a patient record uses, with _id renamed to id. An unknown
// id gives null; reading "code" from that null in _patient gives null again, not an error.
json diagnosisOf(const std::string& id, const char* remarks) {
  for (const json& entry : diagnosisCatalogue()) {
    if (entry["_id"] == id) {
      return {{"id", id}, {"name", entry["name"]}, {"code", entry["code"]}, {"type", entry["type"]}, {"remarks", remarks}};
    }
  }
  return nullptr;
}

// The complete task document, which _instance embeds under sessionTaskId. The past-protocol list
// later cuts it down to its _id.
json taskDefinition(const char* id, const char* title, int minutes, bool requireCsv) {
  return {{"videos", json::array()}, {"_id", id},           {"title", title},       {"durationInMinutes", minutes},
          {"imageUrl", ""},          {"requireCsv", requireCsv}, {"isAlive", true},  {"createdAt", "2024-11-02T08:00:00.000Z"},
          {"updatedAt", "2025-01-10T08:00:00.000Z"}, {"__v", 0}};
}

struct TaskKind {
  const char* id;
  const char* title;
  const char* gameId;
};
// The index into this table is the k used by SharedFiles, _instance, _gameRuns and _timeline. The
// order counts as well: in a partial session the first task ran and the second did not.
constexpr TaskKind kTasks[] = {{"st-1", "Emotional Recognition", "emotion-recognition"},
                               {"st-2", "Go / No-Go", "go-no-go"}};

// Times leave as UTC text with milliseconds and a Z, whatever zone they were built in, so 09:00 in
// a clinic at UTC+2 is written as 07:00:00.000Z.
std::string iso(const QDateTime& t) { return t.toUTC().toString(Qt::ISODateWithMs).toStdString(); }

// Takes a year off while this year's birthday is still ahead. Someone born on 14 June 1991 is 33
// on 13 June 2025 and 34 the day after.
int ageOn(const QDate& born, const QDate& day) {
  int age = day.year() - born.year();
  if (day.month() < born.month() || (day.month() == born.month() && day.day() < born.day())) --age;
  return age;
}

// Files shared by every session instance: one copy in memory, many storage keys.
struct SharedFiles {
  // The 150 seconds agree with the durationSeconds that _timeline reports for the recordings
  // before and after stimulation.
  QByteArray preEeg = DemoFiles::eegCsv(150, 11);
  QByteArray postEeg = DemoFiles::eegCsv(150, 12);
  QHash<int, QByteArray> current;  // by tenths of a milliampere
  QByteArray tasks[2][2];          // [task][raw]

  SharedFiles() {
    // The last argument differs for each of the four files: 30 and 31 for the first task, 32 and
    // 33 for the second, with the raw file second.
    for (int k = 0; k < 2; ++k) {
      for (int raw = 0; raw < 2; ++raw) {
        tasks[k][raw] = DemoFiles::taskCsv(QString::fromLatin1(kTasks[k].title), raw == 1, 24, 30 + k * 2 + raw);
      }
    }
  }
  // Makes the file for a current on first use and hands out the same one afterwards. Keying by
  // tenths avoids comparing doubles: 1.5 mA becomes 15. The reference is good until the next
  // insertion into the hash, so callers copy the bytes at once.
  const QByteArray& currentFor(double milliamperes) {
    const int key = qRound(milliamperes * 10);
    auto found = current.find(key);
    if (found == current.end()) found = current.insert(key, DemoFiles::currentCsv(milliamperes, 20, 40 + key));
    return *found;
  }
};

// Fills a DemoClinic whose builtAt, today, zone and baseUrl are already set, since dates and
// addresses are worked out from them. Doctors are built one after another; the helpers write
// straight into the one that _doc points at.
class ClinicBuilder {
 public:
  ClinicBuilder(DemoClinic& clinic, bool withLongRecording) : _c(clinic), _withLong(withLongRecording) {}

  void build() {
    // A doctor joins the list only once complete. _doctor reads the size of the list as the number
    // of earlier doctors, so nextId starts at 1001 for the first and 2001 for the second.
    for (const DoctorSpec& spec : clinicSpec()) _c.doctors.push_back(_doctor(spec));
  }

 private:
  // Begins with the standard data and replaces identity, credentials and hospital. What is not
  // replaced, such as the department and the configuration, is the same for all doctors.
  std::shared_ptr<DemoClinicDoctor> _doctor(const DoctorSpec& spec) {
    auto d = std::make_shared<DemoClinicDoctor>();
    const QString token = QString::fromLatin1(spec.token);
    d->doctor = DemoData::standard();
    d->doctor.doctorEmail = QString::fromLatin1(spec.email);
    d->doctor.doctorPassword = QString::fromLatin1(spec.password);
    d->doctor.token = token;
    d->doctor.doctor["id"] = spec.id;
    d->doctor.doctor["name"] = spec.name;
    d->doctor.doctor["emailId"] = spec.email;
    d->doctor.doctor["hospitalName"] = spec.hospital;
    // The standard sample rows belong to no patient of this clinic. The schedule and the log are
    // computed from protocols and session instances instead.
    d->doctor.schedule = json::array();
    d->doctor.sessions = json::array();
    d->patients.token = token;
    d->patients.diagnoses = diagnosisCatalogue();
    d->patients.resources = _documents();
    // Patient ids are the clinic's, not one doctor's: each doctor's new patients
    // take numbers of their own, clear of every seeded id (PT-1xxx, PT-2xxx).
    d->patients.nextId = 1001 + 1000 * static_cast<int>(_c.doctors.size());
    d->protocols.token = token;
    d->protocols.nextId = 500;
    d->sessions.authorization = QStringLiteral("Doctor ") + token;
    // Must be set before the first _patient call, because the helpers write through it. The raw
    // pointer stays good when the shared_ptr is returned, as the object itself does not move.
    _doc = d.get();
    for (const PatientSpec& patient : spec.patients) _patient(QString::fromLatin1(spec.id), patient);
    _reportHooks(*d);
    return d;
  }

  // The last part of each address must be a file name listed in documentTexts. The document route
  // looks the name up there and answers 404 for one it does not find.
  json _documents() const {
    json list = json::array();
    const auto add = [&](const char* id, const char* title, const char* file, const char* folder) {
      list.push_back({{"_id", id},
                      {"title", title},
                      {"url", (_c.baseUrl + QStringLiteral("/doctor-blogs/") + QString::fromLatin1(file)).toStdString()},
                      {"sub_type", folder},
                      {"type", "doctor-blogs"}});
    };
    add("doc-1", "tDCS Protocols", "tDCS-Protocols-2.pdf", "protocols");
    add("doc-2", "Device Safety Guidelines", "Burn-Prevention-2.pdf", "safety_guidelines");
    add("doc-3", "Electrode Placement", "Electrode-Placement.pdf", "clinical_guides");
    add("doc-4", "Home Session Checklist", "Home-Session-Checklist.pdf", "clinical_guides");
    add("doc-5", "Depression Outcomes Review", "Depression-Outcomes-Review.pdf", "research_papers");
    return list;
  }

  // Resolves the empty birth date in the table, which p7 has. Built on 4 March 2025 it gives 4
  // March 1988, so that patient turns 37 on the day the clinic is built.
  QDate _birthday(const PatientSpec& p) const {
    // Born on today's date in a leap year, so the birthday exists even on 29 February.
    return p.born.isValid() ? p.born : QDate(1988, _c.today.month(), _c.today.day());
  }

  // When the session the simulator plays began: a little before now, never before today.
  QDateTime _notBeforeToday(const QDateTime& t) const {
    // The clinic's own midnight, not the UTC one; the two can lie on different sides of the
    // current moment.
    const QDateTime midnight = QDateTime(_c.today, QTime(0, 0), _c.zone).toUTC();
    return t < midnight ? midnight : t;
  }
  // Indexes 0, 1 and 2 start 6, 10 and 14 minutes before the clinic was built. Built at 00:08
  // local time, the first starts at 00:02 and the other two are held at 00:00.
  QDateTime _liveStart(int index) const { return _notBeforeToday(_c.builtAt.addSecs(-60 * (6 + 4 * index))); }

  // Writes one patient into the doctor's stores: current protocol, past protocol, session
  // instances, record and list row. The row goes in last, because its last session date is known
  // only after both protocols have been walked.
  void _patient(const QString& doctorId, const PatientSpec& p) {
    const std::string rid = p.rid;
    const QDate born = _birthday(p);
    // A patient with a live scenario starts with patientStatus 2, the value
    // markLiveSessionCompleted requires before it ends a run. The others start with 0.
    json row = {{"id", rid},
                {"patientId", p.publicId},
                {"firstName", p.first},
                {"lastName", p.last},
                {"sex", p.sex},
                {"age", ageOn(born, _c.today)},
                {"courseStatus", p.course},
                {"courseStatusReason", p.reason ? json(p.reason) : json(nullptr)},
                {"lastSessionDate", nullptr},
                {"diagnosisCode", diagnosisOf(p.diagnosis, "")["code"]},
                {"patientStatus", p.liveScenario ? 2 : 0}};
    json record = _record(p, row, born);

    // The latest scheduled time among sessions that took place and are no longer running, over
    // both protocols. It stays empty for patients such as p5 and p10, whose lastSessionDate then
    // remains null.
    std::optional<QDateTime> lastSession;
    if (p.protocolType) {
      const std::string protocolId = "proto-" + rid;
      // Links the record to the protocol stored under the same rid below. The currentChanged hook
      // keeps this link up to date afterwards.
      record["meta"] = {{"protocol_id", protocolId}};
      json sessions = json::array();
      // Collects local dates, so two sessions on one day count once: p4 has six sessions on five
      // days.
      QSet<QDate> days;
      for (std::size_t i = 0; i < p.sessions.size(); ++i) {
        const SessionSpec& s = p.sessions[i];
        // Positions are counted from one and padded to two digits, so p1's first session becomes
        // ps-p1-01 and its instance si-p1-01.
        const QString number = QStringLiteral("%1").arg(i + 1, 2, 10, QLatin1Char('0'));
        const std::string sessionId = "ps-" + rid + "-" + number.toStdString();
        const bool live = s.hour == kLive;
        // The index runs over the whole clinic, not one patient. It has to be read before this
        // session is appended to the live list further down.
        const std::optional<QDateTime> started = live ? std::optional(_liveStart(_c.live.size())) : std::nullopt;
        // A live session was due two minutes before it began, the same gap that _instance assumes
        // for the others in the opposite direction. Near midnight both times are held at 00:00 so
        // that it still belongs to today.
        const QDateTime scheduled = live ? _notBeforeToday(started->addSecs(-120)) : _c.at(s.day, s.hour, s.minute);
        days.insert(scheduled.toTimeZone(_c.zone).date());
        json instanceId = nullptr;
        json reportId = nullptr;
        // Missed and scheduled sessions skip this block, so both of their ids go out as null.
        if (_hasInstance(s.status)) {
          const std::string si = "si-" + rid + "-" + number.toStdString();
          json instance = _instance(p, si, protocolId, sessionId, scheduled, static_cast<int>(i) + 1, s, started);
          instanceId = si;
          reportId = instance["session_report_id"];
          // Two stores get their own copy of the instance, one for the patient routes and one for
          // the session routes. A change to one must be carried to the other, as the
          // sessionInstanceChanged hook does.
          _doc->patients.sessionInstances.insert(QString::fromStdString(si), instance);
          _doc->sessions.sessionInstances[si] = instance;
          if (std::string(s.status) != "INPROGRESS") lastSession = std::max(lastSession.value_or(scheduled), scheduled);
          if (live) {
            // Exactly one of the two times is set. "completion" gets a completion delay of 180
            // seconds and no incidents; the other scenarios get an incident interval of 180
            // seconds and a completion delay of 0.
            const bool completes = std::string(p.liveScenario) == "completion";
            _c.live.append({doctorId, QString::fromLatin1(p.publicId), QString::fromStdString(rid),
                            QString::fromLatin1(p.liveScenario), QString::fromStdString(si), static_cast<int>(i) + 1,
                            static_cast<int>(p.sessions.size()), true, completes ? kCompletionDelaySeconds : 0,
                            completes ? 0 : kIncidentEverySeconds});
          }
        }
        // scheduleOf looks sessions up here by id to fill isAssessment. Sessions of a past
        // protocol are not entered, as the schedule does not list them.
        if (s.assessment) _doc->assessments.insert(QString::fromStdString(sessionId));
        sessions.push_back({{"sessionInstanceId", instanceId},
                            {"id", sessionId},
                            {"scheduledAt", iso(scheduled)},
                            {"status", s.status},
                            {"tdcsCurrent", p.current},
                            {"duration", 20},
                            {"preEEG", true},
                            {"postEEG", true},
                            {"metadata", nullptr},
                            {"sessionReportId", reportId}});
      }
      // The protocol is set three days before its first session, or three days before today when
      // that session is still ahead. p1 begins on day -9, which gives -12; p10 begins on day 1,
      // which gives min(1, 0) - 3 = -3.
      const int firstDay = p.sessions.empty() ? 0 : p.sessions.front().day;
      _doc->protocols.current[QString::fromStdString(rid)] = {
          {"_id", protocolId},
          {"totalSessions", static_cast<int>(p.sessions.size())},
          {"totalDays", static_cast<int>(days.size())},
          {"type", p.protocolType},
          {"setDate", iso(_c.at(std::min(firstDay, 0) - 3, 10, 15))},
          {"sessions", sessions}};
    }

    if (p.pastType) {
      // The suffix keeps the past protocol apart from the current one: p1 has both proto-p1-1 and
      // proto-p1.
      const std::string protocolId = "proto-" + rid + "-1";
      json plan = json::array();
      QSet<QDate> days;
      for (std::size_t i = 0; i < p.past.size(); ++i) {
        const SessionSpec& s = p.past[i];
        // The extra p keeps past ids clear of current ones. p1's first past instance is si-p1-p01,
        // while its first current one is si-p1-01.
        const QString number = QStringLiteral("p%1").arg(i + 1, 2, 10, QLatin1Char('0'));
        const QDateTime scheduled = _c.at(s.day, s.hour, s.minute);
        days.insert(scheduled.toTimeZone(_c.zone).date());
        json instance = nullptr;
        if (_hasInstance(s.status)) {
          const std::string si = "si-" + rid + "-" + number.toStdString();
          const std::string sessionId = "ps-" + rid + "-" + number.toStdString();
          json doc = _instance(p, si, protocolId, sessionId, scheduled, static_cast<int>(i) + 1, s);
          // The stores receive the full document. Only the copy embedded in the plan is reshaped
          // below.
          _doc->patients.sessionInstances.insert(QString::fromStdString(si), doc);
          _doc->sessions.sessionInstances[si] = doc;
          // The past-protocol list names a task by its id alone, with its title
          // beside it, and gives every task its times (a task that never ran
          // starts and ends with the session).
          instance = doc;
          for (json& task : instance["tasks"]) {
            // The title has to be taken first, because the next line replaces the embedded task
            // document with its bare id.
            task["title"] = task["sessionTaskId"]["title"];
            task["sessionTaskId"] = task["sessionTaskId"]["_id"];
            for (const char* key : {"startedAt", "endedAt"}) {
              if (!task[key].is_string()) task[key] = iso(scheduled);
            }
          }
          lastSession = std::max(lastSession.value_or(scheduled), scheduled);
        }
        plan.push_back({{"date", iso(scheduled)}, {"status", s.status}, {"session_instance", instance}});
      }
      const QDateTime set = _c.at(p.past.front().day - 4, 10, 20);
      _doc->protocols.past[QString::fromStdString(rid)] = json::array({{{"_id", protocolId},
                                                                        {"total_sessions", static_cast<int>(p.past.size())},
                                                                        {"totalDays", static_cast<int>(days.size())},
                                                                        {"session_plan", plan},
                                                                        {"sessionType", p.pastType},
                                                                        {"setDate", iso(set)},
                                                                        {"createdAt", iso(set)}}});
      // Only a course with enough finished sessions can have had its treatment report made.
      const auto finished = std::count_if(p.past.begin(), p.past.end(), [](const SessionSpec& s) {
        return std::string(s.status) == "COMPLETED" || std::string(s.status) == "PARTIALLY_COMPLETED";
      });
      // p6 finished nine of ten past sessions and gets a report; p1 and p8 with two and q3 with
      // three do not. The report is dated 18:00 on the day of the last planned session.
      if (finished >= 5) _treatmentReport(rid, protocolId, static_cast<int>(finished), _c.at(p.past.back().day, 18, 0));
    }

    if (lastSession) row["lastSessionDate"] = iso(*lastSession);
    _doc->patients.patients.push_back(row);
    _doc->patients.records.insert(QString::fromStdString(rid), record);
    // Gives a patient without reports an empty list. The check keeps the entries that
    // _sessionReport and _treatmentReport have already added for the others.
    if (!_doc->sessions.reports.contains(rid)) _doc->sessions.reports[rid] = json::array();
  }

  // Tells whether the session ever began. Only then are there an instance, a timeline and files;
  // missed and scheduled sessions have none of these.
  static bool _hasInstance(const char* status) {
    const std::string s = status;
    return s == "COMPLETED" || s == "PARTIALLY_COMPLETED" || s == "INPROGRESS";
  }

  // Builds the detailed record. Ids and age are taken from the list row, so the two views of a
  // patient agree at the start.
  json _record(const PatientSpec& p, const json& row, const QDate& born) const {
    const std::string name = std::string(p.first) + " " + p.last;
    // The birth date is written as midnight UTC, so the text carries that very date. Midnight in a
    // clinic ahead of UTC would come out as the day before.
    json record = {{"id", row["id"]},
                   {"patientId", row["patientId"]},
                   {"name", name},
                   {"firstName", p.first},
                   {"lastName", p.last},
                   {"age", row["age"]},
                   {"dob", iso(QDateTime(born, QTime(0, 0), QTimeZone::utc()))},
                   {"sex", p.sex},
                   {"phoneNumber", p.phone},
                   {"diagnosis", diagnosisOf(p.diagnosis, p.profile == Profile::full ? "since 2023" : "")},
                   {"comorbidities", json::array()},
                   {"currentMedication", json::array()},
                   {"meta", json::object()}};
    // A sparse record has these keys with null, not left out, and an empty text for handedness.
    // The empty comorbidity and medication lists set above stay in place.
    if (p.profile == Profile::sparse) {
      for (const char* key : {"address", "emailId", "emergencyContactName", "emergencyContactNumber", "monthlyIncome",
                              "occupation", "education", "maritalStatus", "medicalHistory"}) {
        record[key] = nullptr;
      }
      record["handedness"] = "";
      return record;
    }
    const std::string lower = QString::fromLatin1(p.first).toLower().toStdString();
    // Varies the flat between 1 and 9 by age: 33 % 9 is 6, which gives flat 7.
    record["address"] = "14 Harbour Road, Flat " + std::to_string(row["age"].get<int>() % 9 + 1);
    record["emailId"] = p.profile == Profile::full ? json(lower + "@mail.test") : json(nullptr);
    record["emergencyContactName"] = "Lena Moreau";
    record["emergencyContactNumber"] = "5550142000";
    record["monthlyIncome"] = "between_5L_and_10L";
    record["occupation"] = "employed";
    record["education"] = "graduate";
    record["handedness"] = "right";
    record["maritalStatus"] = "married";
    record["medicalHistory"] = p.profile == Profile::full ? json("Two prior depressive episodes; no seizures.") : json(nullptr);
    record["currentMedication"] =
        json::array({{{"medicineName", "Sertraline"}, {"dosageInMG", 50}, {"duration", "6 months"}}});
    if (p.profile == Profile::full) {
      record["comorbidities"] = json::array({diagnosisOf("dx-f411", "mild")});
      record["currentMedication"].push_back({{"medicineName", "Melatonin"}, {"dosageInMG", 3}, {"duration", "1 month"}});
    }
    return record;
  }

  // Builds the document of one session that began and, along the way, stores its files, game runs,
  // timeline, feedback and, for some, a session report. The status decides what exists: a running
  // session has none of the files, a partial one lacks the second recording and the second task.
  // number is the position in the protocol and gives the variation between sessions.
  json _instance(const PatientSpec& p, const std::string& si, const std::string& protocolId,
                 const std::string& sessionId, const QDateTime& scheduled, int number, const SessionSpec& s,
                 std::optional<QDateTime> startedAt = std::nullopt) {
    const std::string status = s.status;
    // Means no longer running, so it holds for partial sessions as well as complete ones.
    const bool done = status != "INPROGRESS";
    const bool partial = status == "PARTIALLY_COMPLETED";
    const QDateTime started = startedAt.value_or(scheduled.addSecs(120));
    // A session due at 09:00 starts at 09:02 and ends at 09:42, or at 09:27 when it broke off
    // early.
    const QDateTime ended = started.addSecs(partial ? 25 * 60 : 40 * 60);
    const std::string pre = "eeg/" + si + "/pre.csv";
    const std::string post = "eeg/" + si + "/post.csv";
    const std::string tdcs = "tdcs/" + si + "/current.csv";
    const bool hasPost = done && !partial;
    // Storage keys and the URL fields of the returned document share these strings. A file left
    // out here must also have an empty or null field there, or the link would lead nowhere.
    auto& files = _doc->sessions.storedFiles;
    if (done) {
      // Only one instance gets the long recording, and only on request. The others point at the
      // bytes held in _files.
      const bool isLong = _withLong && si == DemoClinic::kLongRecordingInstance;
      files.insert(QString::fromStdString(pre),
                   isLong ? DemoFiles::eegCsv(DemoClinic::kLongRecordingSeconds, 13) : _files.preEeg);
      files.insert(QString::fromStdString(tdcs), _files.currentFor(p.current));
    }
    if (hasPost) files.insert(QString::fromStdString(post), _files.postEeg);

    json tasks = json::array();
    for (int k = 0; k < 2; ++k) {
      // Nothing has run yet in a live session, and in a partial one the second task is left out
      // and reported as aborted.
      const bool ran = done && !(partial && k == 1);
      const std::string base = "tasks/" + si + "/" + kTasks[k].id;
      if (ran) {
        files.insert(QString::fromStdString(base + ".csv"), _files.tasks[k][0]);
        files.insert(QString::fromStdString(base + "-raw.csv"), _files.tasks[k][1]);
      }
      // The tasks begin 11 and 19 minutes into the session and last six and a half minutes, so the
      // first ends after 17:30, inside even the 25 minutes of a partial session.
      const QDateTime taskStart = started.addSecs(11 * 60 + k * 8 * 60);
      tasks.push_back({{"sessionTaskId", taskDefinition(kTasks[k].id, kTasks[k].title, 6, k == 0)},
                       {"status", ran ? "completed" : done ? "aborted" : "pending"},
                       // The console reads a task's times as text: one that never ran starts and ends with the session.
                       {"startedAt", iso(ran ? taskStart : started)},
                       {"endedAt", iso(ran ? taskStart.addSecs(6 * 60 + 30) : started)},
                       {"rawCsvUrl", ran ? json(base + "-raw.csv") : json(nullptr)},
                       {"csvUrl", ran ? json(base + ".csv") : json(nullptr)}});
      if (ran) _gameRuns(p, si, k, taskStart, number);
    }

    // Every other finished session has its session report already.
    json reportId = nullptr;
    // Goes by the session's number, not by a count of finished ones: in p1's current protocol,
    // numbers 1, 3 and 7 have a report. It is dated a quarter of an hour after the session ended.
    if (status == "COMPLETED" && number % 2 == 1) reportId = _sessionReport(p.rid, si, ended.addSecs(15 * 60));
    if (done) {
      _doc->sessions.timelines[si] = _timeline(si, started, ended, partial, number);
      _doc->sessions.feedback[si] = _feedback(partial, number);
    } else {
      // A running session has its start event alone, and no feedback entry is made for it.
      _doc->sessions.timelines[si] = json::array(
          {{{"eventType", "session.started"}, {"timestamp", iso(started)}, {"data", {{"sessionNumber", number}}}, {"message", nullptr}}});
    }

    // What is missing takes two forms: preEEGUrl, postEEGUrl and tdcsUrl are empty texts, while
    // the filter URLs, endedAt and the report id are null. lastCompletedTaskIndex is -1 while
    // running, 0 after a partial session and 1 after a full one. The scores fall with the session
    // number down to a floor: for number 10, madrs is max(8, 16) = 16 and cgi is 4 - 10 / 4 = 2 in
    // integer division.
    return {{"_id", si},
            {"patientId", p.rid},
            {"protocolId", protocolId},
            {"sessionId", sessionId},
            {"preEEGUrl", done ? json(pre) : json("")},
            {"postEEGUrl", hasPost ? json(post) : json("")},
            {"preEEG", true},
            {"postEEG", true},
            {"preEEGStatus", done ? "COMPLETED" : "IN_PROGRESS"},
            {"postEEGStatus", hasPost ? "COMPLETED" : done ? "FAILED" : "PENDING"},
            {"tdcsUrl", done ? json(tdcs) : json("")},
            {"postEEGFilterUrl", hasPost ? json(post) : json(nullptr)},
            {"preEEGFilterUrl", done ? json(pre) : json(nullptr)},
            {"startedAt", iso(started)},
            {"endedAt", done ? json(iso(ended)) : json(nullptr)},
            {"scheduledAt", iso(scheduled)},
            {"tasks", tasks},
            {"lastCompletedTaskIndex", done ? (partial ? 0 : 1) : -1},
            {"status", status},
            {"questions", json::array({{{"title", "How rested do you feel today?"}, {"response", 2 + number % 4}},
                                       {{"title", "Any headache after stimulation?"},
                                        {"response", number % 3 == 0 ? "Slight, it passed" : "No"}}})},
            {"testScores", {{"madrs", std::max(8, 26 - number)}, {"cgi", 4 - number / 4 > 1 ? 4 - number / 4 : 1}, {"ymrs", 3}}},
            {"observation", done && number % 2 == 0 ? json("Tolerated well; mild tingling at the anode.") : json("")},
            {"isAlive", !done},
            {"day", number},
            {"sessionNumber", number},
            {"current", p.current},
            {"protocol_duration", 20},
            {"session_report_id", reportId},
            {"metadata", {{"appVersion", "3.4.1"}, {"deviceSerial", std::string("HB-") + p.publicId}}},
            // The record of a run is made as the run starts.
            {"createdAt", iso(started)},
            {"updatedAt", iso(done ? ended.addSecs(60) : started)},
            {"__v", 0}};
  }

  // Adds the game runs behind one task that ran. The finished run points at the same two CSV keys
  // under which _instance stored the task's files, so both must build them alike.
  void _gameRuns(const PatientSpec& p, const std::string& si, int k, const QDateTime& start, int number) {
    const std::string base = "tasks/" + si + "/" + kTasks[k].id;
    // Adds one run. Without an end time endedAtUtc is null, and without trials the summary is an
    // empty object, which also keeps the accuracy from being divided by zero.
    const auto run = [&](int attempt, const char* status, const char* reason, const QDateTime& from,
                         std::optional<QDateTime> to, int trials) {
      json trialList = json::array();
      int correct = 0;
      for (int t = 1; t <= trials; ++t) {
        // A fixed pattern instead of random numbers, so builds are repeatable. One trial in five
        // is wrong: for session 1 and the first task these are trials 2, 7 and 12, an accuracy of
        // 9 / 12 = 0.75.
        const bool right = (t * 7 + number + k) % 5 != 0;
        correct += right ? 1 : 0;
        // Reaction times stay between 450 and 949 ms. Trial 1 of session 1 gets 450 + 48 % 500 =
        // 498.
        trialList.push_back({{"trialIndex", t},
                             {"stimulus", k == 0 ? (t % 2 ? "happy" : "sad") : (t % 3 ? "go" : "no-go")},
                             {"correct", right},
                             {"reactionTimeMs", 450 + (t * 37 + number * 11) % 500}});
      }
      const bool finished = std::string(status) == "completed";
      // eventCount is two per trial plus two: 26 for the finished run with 12 trials and 2 for an
      // abandoned one. Only a completed run names its files.
      _doc->sessions.gameRuns.push_back(
          {{"runId", "run-" + si + "-" + kTasks[k].id + "-" + std::to_string(attempt)},
           {"gameId", kTasks[k].gameId},
           {"gameVersion", "2.1.0"},
           {"schemaVersion", 2},
           {"status", status},
           {"endReason", reason},
           {"patientId", p.rid},
           {"sessionInstanceId", si},
           {"sessionTaskId", kTasks[k].id},
           {"startedAtUtc", iso(from)},
           {"endedAtUtc", to ? json(iso(*to)) : json(nullptr)},
           {"trialCount", trials},
           {"summary", trials == 0 ? json::object()
                                   : json{{"accuracy", static_cast<double>(correct) / trials},
                                          {"meanReactionTimeMs", 640 + number * 3},
                                          {"correct", correct}}},
           {"trials", trialList},
           {"mode", "standard"},
           {"eventCount", trials * 2 + 2},
           {"csvUrl", finished ? json(base + ".csv") : json(nullptr)},
           {"rawCsvUrl", finished ? json(base + "-raw.csv") : json(nullptr)}});
    };
    // Some tasks took a second attempt: the first one was left and superseded.
    int attempt = 1;
    // Session 3 has two runs of the first task, numbered 1 and 2, because (3 + 0) % 3 is 0. The
    // increment happens only here, so a task done in one go has a single run numbered 1.
    if ((number + k) % 3 == 0) run(attempt++, "partial", "superseded", start, std::nullopt, 0);
    // Begins 40 seconds into the task, after any abandoned attempt, and ends at the same moment as
    // the task itself.
    run(attempt, "completed", "finished", start.addSecs(40), start.addSecs(6 * 60 + 30), 12);
  }

  // Every kind of row the timeline draws, in the form the backend sends it.
  nlohmann::ordered_json _timeline(const std::string& si, const QDateTime& started, const QDateTime& ended, bool partial,
                                   int number) const {
    using nlohmann::ordered_json;
    // ordered_json keeps keys in the order they are written. The plain json type would sort them
    // and put channel F8 ahead of Fp1. An event without a message carries null there.
    const auto event = [](const char* type, const QDateTime& at, ordered_json data, ordered_json message = nullptr) {
      return ordered_json{{"eventType", type}, {"timestamp", iso(at)}, {"data", std::move(data)}, {"message", message}};
    };
    const auto task = [](int k) {
      return ordered_json{{"taskId", kTasks[k].id}, {"taskName", kTasks[k].title}, {"taskType", kTasks[k].gameId}};
    };
    // Adds fields to a copy of the base event data, so the completed event repeats the task's id,
    // name and type next to its score.
    const auto with = [](ordered_json base, const ordered_json& more) {
      for (const auto& [key, value] : more.items()) base[key] = value;
      return base;
    };
    const std::string device = "HB-" + std::to_string(1000 + number);
    // Channels as the headband lists them, which is not their sorted order.
    const ordered_json headset = {{"F7", {{"quality", "good"}, {"kohm", 4.2}}},
                                  {"Fp1", {{"quality", number % 2 ? "marginal" : "good"}, {"kohm", 11.8}}},
                                  {"Fp2", {{"quality", "good"}, {"kohm", 5.1}}},
                                  {"F8", {{"quality", partial ? "poor" : "good"}, {"kohm", partial ? 24.6 : 6.3}}}};
    const ordered_json eeg = {{"F7", "good"}, {"Fp1", number % 2 ? "marginal" : "good"}, {"Fp2", "good"}, {"F8", "good"}};
    ordered_json list = ordered_json::array({
        event("session.started", started, {{"sessionNumber", number}}),
        event("device.connected", started.addSecs(5), {{"deviceId", device}, {"batteryPercent", 88 - number % 20}}),
        event("device.signal_quality", started.addSecs(20), {{"phase", "pre"}, {"channels", headset}}),
        event("eeg.pre_started", started.addSecs(40), ordered_json::object()),
        event("eeg.signal_quality", started.addSecs(100),
              {{"channels", eeg}, {"overallQuality", number % 2 ? "marginal" : "good"}}),
        event("eeg.pre_completed", started.addSecs(190), {{"durationSeconds", 150}}),
        // The backend stores some events late: the list is not in time order.
        event("tdcs.started", started.addSecs(300), {{"currentMa", 2.0}}, "Stimulation started"),
        event("task.started", started.addSecs(660), task(0)),
        event("task.score", started.addSecs(780), {{"taskId", kTasks[0].id}, {"score", 55 + number % 10}}),
        event("task.score", started.addSecs(900), {{"taskId", kTasks[0].id}, {"score", 68 + number % 10}}),
        event("tdcs.progress", started.addSecs(900), {{"progressPercent", 50}}),
        event("task.score", started.addSecs(1020), {{"taskId", kTasks[0].id}, {"score", 80 + number % 10}}),
        event("task.completed", started.addSecs(1050), with(task(0), {{"score", 80 + number % 10}, {"durationSeconds", 390}})),
        event("task.started", started.addSecs(1080), task(1)),
        event("task.skipped", started.addSecs(1100), task(1), "Skipped by the patient"),
        event("error.connection_drop", started.addSecs(1200), {{"durationSeconds", 42}}, "Connection lost"),
    });
    // Both endings fall after the shared events, the last of which is at 1200 seconds. A partial
    // session ends at 1500, so its extra events come at 1260, 1300, 1440 and 1500; a full one ends
    // at 2400.
    if (partial) {
      list.push_back(event("device.battery_low", ended.addSecs(-240), {{"deviceId", device}, {"batteryPercent", 9}}));
      list.push_back(event("device.disconnected", ended.addSecs(-200),
                           {{"deviceId", device}, {"batteryPercent", 4}, {"reason", "battery"}, {"phase", "post"}}));
      list.push_back(event("error.data_upload_failed", ended.addSecs(-60),
                           {{"stream", "eeg_post"},
                            {"errorMessage",
                             "Upload of eeg_post.csv failed: the storage service did not answer after 30000 ms; retries "
                             "exhausted (3 of 3). The recording is kept on the headband and is sent again at its next "
                             "connection."}},
                           "Post-EEG upload failed"));
      list.push_back(event("session.completed", ended, {{"incomplete", true}}, "Session ended early"));
    } else {
      list.push_back(event("tdcs.ended", started.addSecs(1500), {{"reason", "completed"}}));
      list.push_back(event("eeg.post_completed", ended.addSecs(-120), {{"durationSeconds", 150}}));
      list.push_back(event("session.completed", ended, ordered_json::object(), "Session completed"));
    }
    (void)si;
    return list;
  }

  static json _feedback(bool partial, int number) {
    // Partial sessions get 2 stars. The others go round 4, 5 and 3 for session numbers 1, 2 and 3,
    // and the number is sent as text.
    const int stars = partial ? 2 : 3 + number % 3;
    return json::array(
        // The rating question is the one the console reads the rating from.
        {{{"questionId", {{"_id", FeedbackResponse::kRatingQuestionId}, {"question", "How would you rate this session?"}}},
          {"answer", std::to_string(stars)}},
         {{"questionId", {{"_id", "fq-note"}, {"question", "Anything you want your doctor to know?"}}},
          {"answer", partial ? "The app stopped during the last recording." : number % 2 ? "Felt calm afterwards" : ""}}});
  }

  // Stores the PDF under a key made from the report id and notes its address under the same id.
  // The address is returned so that callers can put the identical one into their own documents.
  // The publishReport hook builds its key the same way.
  std::string _publishPdf(const std::string& reportId, const QString& title, const QStringList& lines) {
    const QString key = QStringLiteral("reports/") + QString::fromStdString(reportId) + QStringLiteral(".pdf");
    _doc->sessions.storedFiles.insert(key, DemoFiles::pdf(title, lines));
    const std::string address = storageAddress(_c.baseUrl, key).toStdString();
    _doc->sessions.reportUrls[reportId] = address;
    return address;
  }

  // Makes everything a finished session report leaves behind: the file, the document found by
  // instance, a row in the patient's list and a completed job. The returned id goes into the
  // instance as session_report_id.
  json _sessionReport(const std::string& rid, const std::string& si, const QDateTime& at) {
    const std::string reportId = "rep-" + si;
    const std::string address = _publishPdf(
        reportId, QStringLiteral("Session report"),
        {QStringLiteral("Patient: ") + QString::fromStdString(rid), QStringLiteral("Session: ") + QString::fromStdString(si),
         QStringLiteral("Generated: ") + QString::fromStdString(iso(at))});
    _doc->sessions.reportDocuments[si] = {{"_id", reportId},  {"sessionInstanceId", si}, {"patientId", rid},
                                          {"pdfUrl", address}, {"generatedAt", iso(at)}};
    // The first report creates the patient's list, which is why _patient checks for it before
    // adding an empty one.
    _doc->sessions.reports[rid].push_back(
        {{"reportId", reportId}, {"date", iso(at)}, {"reportType", "Session Report"}, {"sessionsIncluded", 1}});
    // How the job that made it ended, as the job request reports it.
    const std::string jobId = "job-" + si;
    _doc->sessions.reportJobs[jobId] = {{"jobId", jobId},         {"status", "completed"}, {"progress", 100},
                                        {"sessionInstanceId", si}, {"completedAt", iso(at)}, {"patientId", rid}};
    return reportId;
  }

  // The counterpart for a whole protocol. It adds no per-instance document, and its job goes into
  // multiJobs. For p6 the ids are trep-proto-p6-1 and mjob-proto-p6-1, with nine sessions
  // included.
  void _treatmentReport(const std::string& rid, const std::string& protocolId, int sessions, const QDateTime& at) {
    const std::string reportId = "trep-" + protocolId;
    const std::string address =
        _publishPdf(reportId, QStringLiteral("Treatment report"),
                    {QStringLiteral("Patient: ") + QString::fromStdString(rid),
                     QStringLiteral("Protocol: ") + QString::fromStdString(protocolId),
                     QStringLiteral("Sessions included: %1").arg(sessions)});
    _doc->sessions.reports[rid].push_back(
        {{"reportId", reportId}, {"date", iso(at)}, {"reportType", "Treatment Report"}, {"sessionsIncluded", sessions}});
    const std::string jobId = "mjob-" + protocolId;
    // The job was created a minute before the report's date, started five seconds later and
    // finished on it.
    _doc->sessions.multiJobs[jobId] = {{"_id", "mj-" + protocolId}, {"sessionInstanceIds", json::array()},
                                       {"patientId", rid},          {"jobId", jobId},
                                       {"status", "COMPLETED"},     {"progress", 100},
                                       {"attemptsMade", 1},         {"maxAttempts", 3},
                                       {"isAlive", false},          {"createdAt", iso(at.addSecs(-60))},
                                       {"updatedAt", iso(at)},      {"__v", 0},
                                       {"startedAt", iso(at.addSecs(-55))}, {"completedAt", iso(at)},
                                       {"result", {{"reportId", reportId}, {"pdfUrl", address}}}};
  }

  // Sets the callbacks that keep the doctor's separate stores in step once routes change them.
  // They outlive the builder, so they capture the doctor's pointer and a copy of the base URL and
  // not the builder itself.
  void _reportHooks(DemoClinicDoctor& d) {
    DemoClinicDoctor* doctor = &d;
    const QString baseUrl = _c.baseUrl;
    // Creates the file before handing out the address, so the link works as soon as the caller
    // passes it on.
    d.sessions.publishReport = [doctor, baseUrl](const std::string& reportId, const std::string& patientId) {
      const QString key = QStringLiteral("reports/") + QString::fromStdString(reportId) + QStringLiteral(".pdf");
      doctor->sessions.storedFiles.insert(
          key, DemoFiles::pdf(QStringLiteral("Report"), {QStringLiteral("Patient: ") + QString::fromStdString(patientId),
                                                         QStringLiteral("Report: ") + QString::fromStdString(reportId)}));
      const std::string address = storageAddress(baseUrl, key).toStdString();
      doctor->sessions.reportUrls[reportId] = address;
      return address;
    };
    // A treatment report covers the finished sessions of the protocol it names.
    d.sessions.treatmentSessions = [doctor](const json& body) {
      // A missing protocolId, or one that is not text, becomes an empty text. No seeded instance
      // has that, so the result is an empty list and not an error.
      const std::string protocolId = body.value("protocolId", json()).is_string() ? body["protocolId"].get<std::string>() : "";
      json ids = json::array();
      for (const json& instance : doctor->patients.sessionInstances) {
        const std::string status = instance.value("status", "");
        if (instance.value("protocolId", "") == protocolId && (status == "COMPLETED" || status == "PARTIALLY_COMPLETED")) {
          ids.push_back(instance["_id"]);
        }
      }
      return ids;
    };
    // The past-protocol list embeds its session instances: a saved observation shows there too.
    d.patients.sessionInstanceChanged = [doctor](const QString& id, const json& instance) {
      // The session routes read their own copy, so it is replaced as a whole first. The embedded
      // copies in past protocols are treated differently below.
      doctor->sessions.sessionInstances[id.toStdString()] = instance;
      for (json& protocols : doctor->protocols.past) {
        for (json& protocol : protocols) {
          for (json& planned : protocol["session_plan"]) {
            json& copy = planned["session_instance"];
            // Only the observation is carried over. The embedded copy has its tasks in a shorter
            // form that a full overwrite would undo, and planned sessions that never took place
            // hold null and are passed by.
            if (copy.is_object() && copy.value("_id", "") == id.toStdString()) copy["observation"] = instance["observation"];
          }
        }
      }
    };
    // The patient's record names their current protocol, as the real backend's does.
    d.protocols.currentChanged = [doctor](const QString& patient, const json& protocolId) {
      // A patient without a record is ignored.
      const auto record = doctor->patients.records.find(patient);
      if (record == doctor->patients.records.end()) return;
      json& meta = (*record)["meta"];
      // A record whose meta is null or of another type gets a fresh object, since erasing or
      // setting a key needs one.
      if (!meta.is_object()) meta = json::object();
      if (protocolId.is_null()) {
        meta.erase("protocol_id");
      } else {
        meta["protocol_id"] = protocolId;
      }
    };
  }

  DemoClinic& _c;
  bool _withLong;
  DemoClinicDoctor* _doc = nullptr;
  // Lives as long as the builder, so all doctors draw on the same set of files.
  SharedFiles _files;
};

// ---- routes computed from the clinic's state ----

std::optional<QDateTime> parseInstant(const QString& text, const QTimeZone& zone) {
  // Gives nothing for a text Qt cannot read. Text without an offset is first taken as the
  // process's local time; it is then rebuilt with the same clock reading in the clinic's zone, so
  // 09:00 stays 09:00 there.
  QDateTime t = QDateTime::fromString(text, Qt::ISODateWithMs);
  if (!t.isValid()) return std::nullopt;
  // A text without a zone is the clinic's local time.
  if (t.timeSpec() == Qt::LocalTime) t = QDateTime(t.date(), t.time(), zone);
  return t;
}

// Gives an empty text when the key is absent, null or not a string. The json value() call would
// throw for a null field, so this is the one to use for fields that may be null.
QString text(const json& object, const char* key) {
  const auto found = object.find(key);
  return found != object.end() && found->is_string() ? QString::fromStdString(found->get<std::string>()) : QString();
}

// Searches by the internal id, not the public one. The pointer leads into the patient list and is
// good only until that list changes.
const json* rowOf(const DemoClinicDoctor& d, const std::string& rid) {
  for (const json& row : d.patients.patients) {
    if (row.value("id", "") == rid) return &row;
  }
  return nullptr;
}

std::string nameOf(const json& row) {
  return row.value("firstName", std::string()) + " " + row.value("lastName", std::string());
}

// The doctor's day schedule spells a partial session in two words, where the protocol writes it with an underscore.
std::string scheduleStatus(const std::string& status) {
  return status == "PARTIALLY_COMPLETED" ? std::string("partially completed") : status;
}

// Lists the sessions of all current protocols that fall on one day in the clinic's zone, earliest
// first. It is worked out on each request, so protocol changes show at once; past protocols are
// not looked at.
json scheduleOf(const DemoClinicDoctor& d, const QDate& day, const QTimeZone& zone) {
  struct Entry {
    QDateTime at;
    json row;
  };
  std::vector<Entry> entries;
  for (auto it = d.protocols.current.cbegin(); it != d.protocols.current.cend(); ++it) {
    const json* patient = rowOf(d, it.key().toStdString());
    // A protocol whose patient is no longer in the list is left out, as there is no name to show.
    if (!patient) continue;
    for (const json& s : (*it)["sessions"]) {
      const auto at = parseInstant(text(s, "scheduledAt"), zone);
      // The stored times are UTC, so the date has to be taken after conversion. In a clinic at
      // UTC+12, a session at 21:00Z belongs to the following day.
      if (!at || at->toTimeZone(zone).date() != day) continue;
      const json instance = s.value("sessionInstanceId", json());
      entries.push_back({*at,
                         {{"duration", s.value("duration", 0)},
                          {"status", scheduleStatus(s.value("status", ""))},
                          {"patientName", nameOf(*patient)},
                          {"patientId", (*patient)["patientId"]},
                          {"patientHashId", it.key().toStdString()},
                          {"sessionInstanceId", instance.is_string() ? instance : json("")},
                          {"eegIncluded", s.value("preEEG", false) || s.value("postEEG", false)},
                          {"isAssessment", d.assessments.contains(text(s, "id"))}}});
    }
  }
  // Protocols are walked in the order of their container, so the rows need sorting. The stable
  // sort leaves sessions at the same time in the order they were found.
  std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.at < b.at; });
  json rows = json::array();
  for (Entry& e : entries) rows.push_back(std::move(e.row));
  return rows;
}

// Every session instance of the doctor, as the session log lists them.
json sessionLogOf(const DemoClinicDoctor& d, const QString& status, std::optional<QDateTime> from,
                  std::optional<QDateTime> to, const QTimeZone& zone) {
  // Rows keep the order in which the store yields the instances; nothing is sorted here.
  json rows = json::array();
  for (const json& instance : d.patients.sessionInstances) {
    const json* patient = rowOf(d, instance.value("patientId", ""));
    if (!patient) continue;
    const QString state = text(instance, "status").toUpper();
    // An empty status lets all sessions through, and the comparison ignores case.
    if (!status.isEmpty() && state != status.toUpper()) continue;
    const QString endedText = text(instance, "endedAt");
    // A session counts at the time it ended, or at its start while it is still running.
    const auto when = parseInstant(endedText.isEmpty() ? text(instance, "startedAt") : endedText, zone);
    // Both limits are inclusive, and an instance without a readable time is dropped.
    if (!when || (from && *when < *from) || (to && *when > *to)) continue;
    const QString tdcs = text(instance, "tdcsUrl");
    // patientId is the public id and patientHashId the internal one. A running session has null
    // for its completion date and, since its tdcsUrl is an empty text, null for that too.
    rows.push_back({{"patientName", nameOf(*patient)},
                    {"patientId", (*patient)["patientId"]},
                    {"patientHashId", instance["patientId"]},
                    {"completedOnDate", endedText.isEmpty() ? json(nullptr) : json(endedText.toStdString())},
                    {"status", state.toStdString()},
                    {"resumed", state == QLatin1String("PARTIALLY_COMPLETED")},
                    {"eegRequired", true},
                    {"preEegUrl", instance.value("preEEGUrl", json(nullptr))},
                    {"postEegUrl", instance.value("postEEGUrl", json(nullptr))},
                    {"current", instance.value("current", 0.0)},
                    {"tdcsDuration", instance.value("protocol_duration", 0)},
                    {"tdcsUrl", tdcs.isEmpty() ? json(nullptr) : json(tdcs.toStdString())},
                    {"createdAt", instance["createdAt"]},
                    {"protocolId", instance.value("protocolId", "")}});
  }
  return rows;
}

// Derives the figures from the session instances on each request. Only COMPLETED ones count;
// partial sessions add neither to the counts nor to the minutes.
json statsOf(const DemoClinicDoctor& d, const QDate& day, const QTimeZone& zone) {
  const QDate thisMonth(day.year(), day.month(), 1);
  // Counting back from the first of the month also works in January, where it gives 1 December of
  // the year before.
  const QDate prevMonth = thisMonth.addMonths(-1);
  int total = 0, thisCompleted = 0, prevCompleted = 0, totalMinutes = 0, thisMinutes = 0, prevMinutes = 0;
  QSet<QString> thisActive, prevActive, everTreated;
  for (const json& instance : d.patients.sessionInstances) {
    if (text(instance, "status") != QLatin1String("COMPLETED")) continue;
    const auto ended = parseInstant(text(instance, "endedAt"), zone);
    if (!ended) continue;
    const QDate on = ended->toTimeZone(zone).date();
    const int minutes = instance.value("protocol_duration", 0);
    const QString patient = text(instance, "patientId");
    ++total;
    totalMinutes += minutes;
    everTreated.insert(patient);
    // For 10 March, this month means 1 to 10 March and the previous one all of February. Older
    // sessions, and any after the day asked for, go into the totals alone.
    if (on >= thisMonth && on <= day) {
      ++thisCompleted;
      thisMinutes += minutes;
      thisActive.insert(patient);
    } else if (on >= prevMonth && on < thisMonth) {
      ++prevCompleted;
      prevMinutes += minutes;
      prevActive.insert(patient);
    }
  }
  int newPatients = 0;
  // New patients are recognised by the reason "new", not by a date, so all of them count for this
  // month and the previous month is given as 0. The first doctor has two, p5 and p10.
  for (const json& row : d.patients.patients) newPatients += row.value("courseStatusReason", json()) == "new" ? 1 : 0;
  const auto average = [](int sessions, qsizetype patients) {
    // Rounds to one decimal: 7 sessions over 3 patients give round(23.33) / 10 = 2.3. Without
    // patients the average is 0.
    return patients == 0 ? 0.0 : std::round(10.0 * sessions / static_cast<double>(patients)) / 10.0;
  };
  return {{"totalCompletedSessions", total},
          {"thisMonthCompletedSessions", thisCompleted},
          {"prevMonthCompletedSessions", prevCompleted},
          {"totalPatients", static_cast<int>(d.patients.patients.size())},
          {"thisMonthActivePatients", static_cast<int>(thisActive.size())},
          {"prevMonthActivePatients", static_cast<int>(prevActive.size())},
          {"thisMonthNewPatients", newPatients},
          {"prevMonthNewPatients", 0},
          {"averageSessionsPerPatient", average(total, everTreated.size())},
          {"thisMonthAverageSessionsPerPatient", average(thisCompleted, thisActive.size())},
          {"prevMonthAverageSessionsPerPatient", average(prevCompleted, prevActive.size())},
          {"tdcsTotalMinutes", totalMinutes},
          {"tdcsThisMonthMinutes", thisMinutes},
          {"tdcsPrevMonthMinutes", prevMinutes}};
}

// Adds the schedule, session log and statistics routes that read the clinic's state. The handlers
// keep a pointer to the doctor, who must outlive the backend, and a copy of the zone.
void installComputedRoutes(StandInBackend& backend, DemoClinicDoctor& doctor, const QTimeZone& zone) {
  DemoClinicDoctor* d = &doctor;
  // Wraps a handler so that it runs only with this doctor's token and answers 401 otherwise. The
  // token is read at each request, so a changed one takes effect at once.
  const auto guarded = [d](StandInBackend::Handler handler) {
    return [d, handler](const Request& r) {
      const bool signedIn = r.header("authorization") == std::optional<QByteArray>(("Doctor " + d->doctor.token).toUtf8());
      return signedIn ? handler(r) : StandInBackend::failure(401, "Unauthorized");
    };
  };
  backend.route("GET", "/api/v3/doctor/calender/:day", guarded([d, zone](const Request& r) {
    const QString day = r.params.value(QStringLiteral("day"));
    // The path may hold an instant with or without an offset; either way the clinic's calendar day
    // at that instant is used.
    const auto instant = parseInstant(day, zone);
    if (!instant) return StandInBackend::failure(400, "Invalid date");
    return StandInBackend::ok(scheduleOf(*d, instant->toTimeZone(zone).date(), zone));
  }));
  backend.route("GET", "/api/v3/doctor/sessions", guarded([d, zone](const Request& r) {
    const auto item = [&r](const char* name) {
      // Full decoding matters for offsets: a plus sign sent as %2B must reach parseInstant as a
      // plus.
      return r.query.queryItemValue(QString::fromLatin1(name), QUrl::FullyDecoded);
    };
    const QString start = item("startDate");
    const QString end = item("endDate");
    const auto from = start.isEmpty() ? std::nullopt : parseInstant(start, zone);
    const auto to = end.isEmpty() ? std::nullopt : parseInstant(end, zone);
    // An absent date means no limit on that side. One that is present but unreadable is refused,
    // so that a typing error does not silently widen the list.
    if ((!start.isEmpty() && !from) || (!end.isEmpty() && !to)) return StandInBackend::failure(400, "Invalid date");
    return StandInBackend::ok(sessionLogOf(*d, item("status"), from, to, zone));
  }));
  backend.route("GET", "/api/v3/doctor/stats", guarded([d, zone](const Request& r) {
    QDate day = QDate::fromString(r.query.queryItemValue(QStringLiteral("date")), Qt::ISODate);
    // Without a usable date the figures are for the real current day, not for the day the clinic
    // was built.
    if (!day.isValid()) day = QDateTime::currentDateTimeUtc().toTimeZone(zone).date();
    return StandInBackend::ok(statsOf(*d, day, zone));
  }));
}

// The first line of each entry is the PDF's title and the rest its body. The file names must match
// those in _documents.
QList<QPair<QString, QStringList>> documentTexts() {
  return {
      {QStringLiteral("tDCS-Protocols-2.pdf"),
       {QStringLiteral("tDCS Protocols"), QStringLiteral("Standard montages and doses by condition and stage.")}},
      {QStringLiteral("Burn-Prevention-2.pdf"),
       {QStringLiteral("Device Safety Guidelines"), QStringLiteral("Check the skin before and after every session.")}},
      {QStringLiteral("Electrode-Placement.pdf"),
       {QStringLiteral("Electrode Placement"), QStringLiteral("F7, Fp1, Fp2 and F8 contact points.")}},
      {QStringLiteral("Home-Session-Checklist.pdf"),
       {QStringLiteral("Home Session Checklist"), QStringLiteral("Charge the headband; moisten the sponges.")}},
      {QStringLiteral("Depression-Outcomes-Review.pdf"),
       {QStringLiteral("Depression Outcomes Review"), QStringLiteral("Summary of published outcomes.")}},
  };
}

}  // namespace

// The offset moves by calendar days, so 09:00 stays 09:00 on the clinic's clock across a change to
// summer time. In a clinic at UTC+2, day -1 at 09:00 is yesterday 07:00 UTC.
QDateTime DemoClinic::at(int dayOffset, int hour, int minute) const {
  return QDateTime(today.addDays(dayOffset), QTime(hour, minute), zone).toUTC();
}

// Creates the data without serving it. now may be in any zone; today is the clinic's date at that
// instant. baseUrl is written into document and report links, so it must be the address at which
// the clinic will really be served.
DemoClinic DemoClinic::build(const QDateTime& now, const QTimeZone& zone, const QString& baseUrl,
                             bool withLongRecording) {
  DemoClinic clinic;
  clinic.builtAt = now.toUTC();
  clinic.zone = zone;
  clinic.today = now.toTimeZone(zone).date();
  clinic.baseUrl = baseUrl;
  // The fields above must be filled in first, as the builder reads them from its first doctor on.
  ClinicBuilder(clinic, withLongRecording).build();
  return clinic;
}

// Ends a running session in all the places that show it. patientId is the public id and is looked
// for among all doctors. The result is true only if this call ended the run: an unknown patient,
// or one who is not in a session, gives false.
bool markLiveSessionCompleted(DemoClinic& clinic, const QString& patientId, bool incomplete,
                              const QDateTime& endedAt) {
  constexpr int kOnline = 1;
  constexpr int kInSession = 2;
  // A run the doctor ended (or the patient left) before its end is partly done.
  const std::string status = incomplete ? "PARTIALLY_COMPLETED" : "COMPLETED";
  for (const auto& doctor : clinic.doctors) {
    for (json& row : doctor->patients.patients) {
      if (row.value("patientId", std::string()) != patientId.toStdString()) continue;
      // Makes a repeated call harmless: the first one has set the status to 1, so the second stops
      // here and keeps the first end time.
      if (row.value("patientStatus", 0) != kInSession) return false;
      row["patientStatus"] = kOnline;
      for (const DemoLiveSession& live : clinic.live) {
        if (live.patientId != patientId) continue;
        // The day's schedule reads the session as done too.
        for (auto it = doctor->protocols.current.begin(); it != doctor->protocols.current.end(); ++it) {
          for (json& session : (*it)["sessions"]) {
            if (text(session, "sessionInstanceId") == live.sessionInstanceId) session["status"] = status;
          }
        }
        // And so does the session instance, in the session log and the patient's record.
        const std::string si = live.sessionInstanceId.toStdString();
        // The two stores hold separate copies, so both are updated. contains is asked first
        // because operator[] would add an empty entry for an unknown id.
        for (json* instance : {doctor->patients.sessionInstances.contains(live.sessionInstanceId)
                                   ? &doctor->patients.sessionInstances[live.sessionInstanceId]
                                   : nullptr,
                               doctor->sessions.sessionInstances.contains(si) ? &doctor->sessions.sessionInstances[si]
                                                                              : nullptr}) {
          if (instance == nullptr) continue;
          (*instance)["status"] = status;
          (*instance)["isAlive"] = false;
          (*instance)["endedAt"] = endedAt.toUTC().toString(Qt::ISODateWithMs).toStdString();
        }
      }
      return true;
    }
  }
  return false;
}

// Puts one inner backend per doctor behind the front. The front must already know its address,
// which is copied into the inner ones here. Requests that reach the fallback are matched by token,
// then by e-mail, then offered to each inner backend in turn.
void installDemoClinic(StandInBackend& front, DemoClinic& clinic) {
  QList<StandInBackend*> inner;
  QHash<QString, QByteArray> documents;
  // The PDFs are made once and shared by all doctors.
  for (const auto& [name, lines] : documentTexts()) documents.insert(name, DemoFiles::pdf(lines.front(), lines.mid(1)));

  for (const auto& doctor : clinic.doctors) {
    // Each doctor's routes live on a backend that never listens; the front hands requests to it.
    auto* backend = new StandInBackend(&front);
    backend->setRecording(false);
    // An inner backend has no listening address of its own, so it is given the front's.
    backend->setPublicBaseUrl(front.baseUrl());
    // This also adds calender, sessions and stats routes with fixed data, and
    // installComputedRoutes adds the same paths again further down. Keep the two calls in this
    // order.
    installDoctorRoutes(*backend, doctor->doctor);
    installPatientRoutes(*backend, doctor->patients);
    installProtocolRoutes(*backend, doctor->protocols);
    installSessionRoutes(*backend, doctor->sessions);
    installComputedRoutes(*backend, *doctor, clinic.zone);
    backend->route("GET", "/doctor-blogs/:name", [documents](const Request& r) {
      const auto found = documents.constFind(r.params.value(QStringLiteral("name")));
      return found == documents.cend() ? StandInBackend::failure(404, "Document not found")
                                       : StandInBackend::raw(200, *found, "application/pdf");
    });
    // Positions here match those in clinic.doctors; the fallback uses one index for both lists.
    inner << backend;
  }

  // The copied shared_ptrs go into the fallback and keep the doctors alive as long as it exists,
  // even if the DemoClinic itself is gone.
  std::vector<std::shared_ptr<DemoClinicDoctor>> doctors = clinic.doctors;
  front.setFallback([inner, doctors](Request& r) -> std::optional<StandInBackend::Answer> {
    const auto authorization = r.header("authorization");
    for (std::size_t i = 0; i < doctors.size(); ++i) {
      // The token is compared first and read afresh at each request. A match settles the choice,
      // whatever address the body may hold.
      if (authorization == std::optional<QByteArray>(("Doctor " + doctors[i]->doctor.token).toUtf8())) {
        return inner[static_cast<qsizetype>(i)]->answer(r);
      }
    }
    // Sign-in and password recovery name the doctor by e-mail.
    const json body = r.json();
    if (body.is_object()) {
      // Login sends the address as emailId and password recovery as email.
      for (const char* key : {"emailId", "email"}) {
        const QString email = text(body, key);
        for (std::size_t i = 0; i < doctors.size() && !email.isEmpty(); ++i) {
          // Case is ignored only in choosing the backend. The login handler behind it compares the
          // address exactly.
          if (doctors[i]->doctor.doctorEmail.compare(email, Qt::CaseInsensitive) == 0) {
            return inner[static_cast<qsizetype>(i)]->answer(r);
          }
        }
      }
    }
    // Anything else (configuration, storage, documents, a stranger's token): the first that knows it.
    std::optional<StandInBackend::Answer> first;
    for (StandInBackend* backend : inner) {
      // A 404 or no answer moves on to the next backend, so a file stored for the second doctor is
      // still found. Any other status ends the search: a stranger's token gets the 401 of the
      // first backend that has the route.
      auto answer = backend->answer(r);
      if (answer && answer->status != 404) return answer;
      // Keeps the first refusal, so a path that no backend knows is answered with that 404, or
      // with nothing if none of them replied.
      if (!first) first = answer;
    }
    return first;
  });
}
