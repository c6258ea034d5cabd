// Every answer model the backend's JSON is read into: the first byte picks
// the model, the rest is the answer's text. A value that is not the model's
// shape must end in JsonReadError; anything else escaping is a finding.
#include <iterator>

#include "core/utils/bounded_json.h"
#include "core/utils/json_reader.h"
#include "data/models/app_config_model.h"
#include "data/models/create_patient_response_model.h"
#include "data/models/diagnosis_models.h"
#include "data/models/diagnosis_search.h"
#include "data/models/doctor_all_sessions_model.h"
#include "data/models/doctor_model.h"
#include "data/models/doctor_resources_model.h"
#include "data/models/doctor_schedule_model.h"
#include "data/models/doctor_stat_model.h"
#include "data/models/feedback_model.h"
#include "data/models/game_run_models.h"
#include "data/models/installer_version_data.h"
#include "data/models/multi_session_job.h"
#include "data/models/past_session_model.h"
#include "data/models/patient_calendar_new_model.h"
#include "data/models/patient_detail_model.h"
#include "data/models/patient_instance_model.h"
#include "data/models/presigned_url_models.h"
#include "data/models/report_model.h"
#include "data/models/session_instance_model.h"
#include "data/models/session_report_models.h"
#include "data/models/session_timeline_model.h"
#include "data/models/simple_patient_model.h"
#include "fuzz_support.h"

namespace {

template <class Model>
void readBack(const json& value) {
  // A JsonReadError thrown here passes straight through to the target's catch, so a refused answer
  // never reaches the write-back below.
  const Model model = Model::fromJson(value);
  // Models that are written back (caches, bodies) must survive that too.
  if constexpr (requires { model.toJson(); }) (void)model.toJson();
}

using Reader = void (*)(const json&);
// The position in this table is what the first input byte selects, modulo its 25 entries: byte 30
// gives 30 % 25 = 5, the DoctorModel reader. Inserting, removing or appending an entry changes
// that mapping, so a saved input may then exercise another model.
const Reader kReaders[] = {
    &readBack<AppConfigModel>,
    &readBack<CreatePatientResponseModel>,
    &readBack<DiagnosisSearch>,
    &readBack<DiagnosisSearchItem>,
    &readBack<DoctorAllSessions>,
    &readBack<DoctorModel>,
    &readBack<DoctorResourcesModel>,
    &readBack<DoctorScheduleModel>,
    &readBack<DoctorStat>,
    &readBack<FeedbackResponse>,
    &readBack<GameRunModel>,
    &readBack<InstallerVersionData>,
    &readBack<MultisessionJob>,
    &readBack<PastSessionModel>,
    &readBack<PatientCalendarNewModel>,
    &readBack<PatientDetailModel>,
    &readBack<PatientInstanceModel>,
    &readBack<PresignedUrlResponse>,
    &readBack<ReportModel>,
    &readBack<SessionInstance>,
    &readBack<GenerateSessionReportResponse>,
    &readBack<SessionReportJobStatusResponse>,
    &readBack<SessionReportDocumentResponse>,
    &readBack<SessionTimelineResponse>,
    &readBack<ShortPatientModel>,
};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // Runs once before the first input, so the handler is in place when the models start logging.
  FuzzSupport::quietLogs();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Without a first byte there is no model to pick, and size - 1 would wrap round to a huge
  // length.
  if (size == 0) return 0;
  // A one-byte input leaves an empty text, which still goes through the parser. Text the parser
  // discards ends the run before any model sees it.
  const json value = BoundedJson::parse(FuzzSupport::bytesOf(data + 1, size - 1));
  if (value.is_discarded()) return 0;
  try {
    // The catch covers toJson as well as fromJson, since both run inside the reader. Other
    // exception types leave the function and stop the fuzzer.
    kReaders[data[0] % (sizeof kReaders / sizeof kReaders[0])](value);
  } catch (const JsonReadError&) {
  }
  return 0;
}
