#pragma once

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QPointer>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

class SessionInstanceRepository;
class SessionReviewPage;

// One chart opener of a review page: its debounce key, its screen and its messages.
struct ChartOpener {
  QString key;
  QString title;
  bool current = false;  // the current chart, else the EEG chart
  QString notAvailable;
  QString failedToLoad;
  QString errorPrefix;
  // The past page words rows that arrive after it has gone as a failure.
  bool failWhenGone = false;

  static ChartOpener pastPreEeg();
  static ChartOpener pastPostEeg();
  static ChartOpener pastTdcs();
  static ChartOpener preEeg();
  static ChartOpener postEeg();
  static ChartOpener tdcs();
};

namespace SessionReviewOpeners {
// Presses under one key within this long of each other make one request.
inline constexpr int kChartDebounceMs = 500;

// Debounces the press under the opener's key; when the quiet time is over and
// the page is still shown, reads the address and opens the chart.
void debounceChart(QPointer<SessionReviewPage> page, ChartOpener opener,
                   std::function<std::optional<QString>()> address, double current);
// The opener after its debounce: fetches the rows and opens the chart on top.
QCoro::Task<> openChart(QPointer<SessionReviewPage> page, ChartOpener opener, std::optional<QString> address,
                        QString sessionInstanceId, double current);

// The task's run table (or its CSV file's rows) on the table screen, or a message.
QCoro::Task<> openGameTaskData(std::optional<QString> csvUrl, bool raw, QString sessionInstanceId,
                               QString sessionTaskId, QString title);

struct TimelineTimes {
  std::optional<QDate> sessionDate;  // the day the session was held
  std::optional<QDateTime> endedAt;
  std::optional<QDateTime> startedAt;
  std::optional<QDateTime> updatedAt;
};
// Fetches the session's events and opens the drawer over the page; the page's
// timeline flag is set while the request runs.
QCoro::Task<> openSessionTimeline(QPointer<SessionReviewPage> page,
                                  std::shared_ptr<SessionInstanceRepository> repository, QString sessionInstanceId,
                                  TimelineTimes times);
}  // namespace SessionReviewOpeners
