/*
 * Opens a chart, a task's table or the timeline drawer in answer to a press on a review page. A
 * chart press goes through debounceChart, which waits under the opener's key and then calls
 * openChart; the other two start their request at once. The page can be retired or deleted while a
 * request runs, so the chart and timeline paths hold it by QPointer and ask _isShown again after
 * the wait. The callers drop the returned tasks, which is why failures are turned into messages
 * inside the coroutines.
 */
#include "features/sessions/screens/session_review_openers.h"

#include "core/utils/keyed_debounce.h"
#include "core/utils/snackbar.h"
#include "data/repositories/session_instance_repository.h"
#include "features/sessions/screens/csv_data_table_screen.h"
#include "features/sessions/screens/session_chart_screens.h"
#include "features/sessions/screens/session_review_page.h"
#include "features/sessions/screens/session_timeline_drawer.h"
#include "kit/widgets/screen_routes.h"
#include "state/patients/patient_controller.h"

namespace {
// The pointer turns null when the page is deleted, and isShownPage turns false when it is retired
// but still exists. The pointer must be tested first.
bool _isShown(const QPointer<SessionReviewPage>& page) { return page && page->isShownPage(); }

QString _textOf(const std::exception& error) { return QString::fromUtf8(error.what()); }
}  // namespace

// The values are positional and follow the field order of ChartOpener, so a field added in the
// middle shifts them in all six openers. The key differs from preEeg's, which keeps the two from
// being debounced together.
ChartOpener ChartOpener::pastPreEeg() {
  return {QStringLiteral("past_pre_eeg"), QStringLiteral("PRE EEG"), false,
          QStringLiteral("Pre-EEG data not available"), QStringLiteral("Failed to load Pre-EEG data"),
          QStringLiteral("Error downloading Pre-EEG data: "), true};
}
ChartOpener ChartOpener::pastPostEeg() {
  return {QStringLiteral("past_post_eeg"), QStringLiteral("POST EEG"), false,
          QStringLiteral("Post-EEG data not available"), QStringLiteral("Failed to load Post-EEG data"),
          QStringLiteral("Error downloading Post-EEG data: "), true};
}
// The true after the title makes openChart build the tDCS screen and pass it the current.
ChartOpener ChartOpener::pastTdcs() {
  return {QStringLiteral("past_tdcs"), QStringLiteral("TDCS"), true, QStringLiteral("tDCS data not available"),
          QStringLiteral("Failed to load tDCS data"), QStringLiteral("Error downloading tDCS data: "), true};
}
// The closing false means that rows arriving after the page has gone are dropped without a
// message.
ChartOpener ChartOpener::preEeg() {
  return {QStringLiteral("pre_eeg_download"), QStringLiteral("PRE EEG"), false,
          QStringLiteral("Pre-EEG filtered data not available"), QStringLiteral("Failed to load Pre-EEG data"),
          QStringLiteral("Error downloading Pre-EEG data: "), false};
}
ChartOpener ChartOpener::postEeg() {
  return {QStringLiteral("post_eeg_download"), QStringLiteral("POST EEG"), false,
          QStringLiteral("Post-EEG filtered data not available"), QStringLiteral("Failed to load Post-EEG data"),
          QStringLiteral("Error downloading Post-EEG data: "), false};
}
ChartOpener ChartOpener::tdcs() {
  return {QStringLiteral("tdcs_download"), QStringLiteral("TDCS"), true, QStringLiteral("tDCS data not available"),
          QStringLiteral("Failed to load tDCS data"), QStringLiteral("Error downloading tDCS data: "), false};
}

namespace SessionReviewOpeners {

void debounceChart(QPointer<SessionReviewPage> page, ChartOpener opener,
                   std::function<std::optional<QString>()> address, double current) {
  if (!_isShown(page)) return;
  const QString key = opener.key;
  // The closure owns copies because it runs after this call has returned. The address is asked for
  // only then, so a value that changed during the quiet time is the one used.
  KeyedDebounce::instance().debounce(key, kChartDebounceMs, [page, opener, address, current] {
    // The page may have gone during the wait, and its session id is read through the pointer next.
    if (!_isShown(page)) return;
    // An empty address function counts as no address, which openChart answers with notAvailable.
    openChart(page, opener, address ? address() : std::nullopt, page->sessionInstanceId(), current);
  });
}

// Parameters are taken by value, since the coroutine goes on after its caller has returned.
QCoro::Task<> openChart(QPointer<SessionReviewPage> page, ChartOpener opener, std::optional<QString> address,
                        QString sessionInstanceId, double current) {
  // A missing, an empty and a blank address all become the empty string, so one test covers them.
  const QString url = address.value_or(QString()).trimmed();
  if (url.isEmpty()) {
    showError(opener.notAvailable);
    co_return;
  }
  try {
    const std::optional<CsvTablePtr> rows = co_await patientController().downloadCSV(url, sessionInstanceId);
    // No download address: the presign step has said so.
    if (!rows) co_return;
    // The optional holds a pointer that may itself be null, so both it and the table are tested.
    const bool hasRows = *rows && !(*rows)->isEmpty();
    if (!hasRows) {
      showError(opener.failedToLoad);
      co_return;
    }
    // Tested after the rows, so an empty answer is reported even when the page has gone.
    if (!_isShown(page)) {
      if (opener.failWhenGone) showError(opener.failedToLoad);
      co_return;
    }
    QWidget* screen = opener.current ? SessionChartScreens::makeTdcs(opener.title, *rows, current)
                                     : SessionChartScreens::makeEeg(opener.title, *rows);
    ScreenRoutes::push(screen);
  } catch (const std::exception& error) {
    showError(opener.errorPrefix + _textOf(error));
  }
}

QCoro::Task<> openGameTaskData(std::optional<QString> csvUrl, bool raw, QString sessionInstanceId,
                               QString sessionTaskId, QString title) {
  try {
    const std::optional<GameRunTableResult> result =
        co_await patientController().fetchGameTaskTable(csvUrl, raw, sessionInstanceId, sessionTaskId);
    if (!result) {
      showError(QStringLiteral("No data recorded for this task yet"));
      co_return;
    }
    // No download address for the task's file: the presign step has said so.
    if (result->rows.isEmpty() && !result->runId) co_return;
    // Switching runs repeats the first request with a run id added. The closure holds copies
    // because the screen outlives this coroutine.
    CsvDataTableScreen::SwitchAttempt switchAttempt = [csvUrl, raw, sessionInstanceId,
                                                       sessionTaskId](QString runId) {
      return patientController().fetchGameTaskTable(csvUrl, raw, sessionInstanceId, sessionTaskId, runId);
    };
    auto* screen = new CsvDataTableScreen(title, result->rows, raw,
                                          result->runId ? std::optional<GameRunTableResult>(*result) : std::nullopt,
                                          std::move(switchAttempt));
    // The screen is both sender and context, so the connection ends with it.
    QObject::connect(screen, &CsvDataTableScreen::backRequested, screen, [screen] { ScreenRoutes::pop(screen); });
    ScreenRoutes::push(screen);
  } catch (const std::exception& error) {
    showError(QStringLiteral("Error loading data: ") + _textOf(error));
  }
}

QCoro::Task<> openSessionTimeline(QPointer<SessionReviewPage> page,
                                  std::shared_ptr<SessionInstanceRepository> repository, QString sessionInstanceId,
                                  TimelineTimes times) {
  const QString id = sessionInstanceId.trimmed();
  // These exits come before the flag is set, so there is nothing to clear.
  if (id.isEmpty() || !_isShown(page) || !repository) co_return;
  page->setTimelineLoading(true);
  try {
    // The shared pointer in the coroutine keeps the repository alive even if the page is deleted
    // during the request.
    QList<SessionTimelineEvent> events = co_await repository->getSessionTimelineEvents(id);
    if (!_isShown(page)) co_return;
    SessionTimelineDrawer::show(page, std::move(events), times.sessionDate, times.endedAt, times.startedAt,
                                times.updatedAt);
  } catch (const std::exception&) {
    if (_isShown(page)) showError(QStringLiteral("Failed to load session timeline"));
  }
  // Reached after success and after a caught error alike, so the button does not stay in its
  // loading state on a page still shown.
  if (_isShown(page)) page->setTimelineLoading(false);
}

}  // namespace SessionReviewOpeners
