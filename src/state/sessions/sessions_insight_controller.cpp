/*
 * Turns the filters of the session-logs page into requests to DoctorController, which holds the
 * sessions. A changed status, period or pair of custom dates is stored, announced by its signal,
 * then turned into a date range and fetched in a detached coroutine. Choosing a custom period
 * without both dates drops the sessions instead of loading. Searching sends nothing:
 * getFilteredSessions filters the list already held on each call. _request numbers the fetches so
 * that isLoading answers to the latest one.
 */
#include "state/sessions/sessions_insight_controller.h"

#include <QPointer>

#include "state/controllers.h"
#include "state/doctor_controller.h"
#include "state/home/home_actions.h"

namespace {
// The timeline choices before the 1 January 2020 of "ALL TIME" hold no sessions.
const QDate kAllTimeStart(2020, 1, 1);

QDateTime _localMidnight(const QDate& day) { return QDateTime(day, QTime(0, 0)); }

// The picker hands over days at local midnight; the end day counts to its last moment,
// or its own sessions (today's among them) would be left out.
QDateTime _endOfDay(const QDateTime& day) { return QDateTime(day.date(), QTime(23, 59, 59, 999)); }
}  // namespace

SessionsInsightController::SessionsInsightController(QObject* parent) : QObject(parent) {}

void SessionsInsightController::onInit() { resetToDefaultState(); }

// Status and period stay as they are until onInit resets them. Clearing the dates also drops the
// sessions and ends the loading state.
void SessionsInsightController::onClose() {
  clearCustomDates();
  clearSearch();
}

// Counts months from year 0, so going back is plain subtraction, and rounds the year down for
// negative counts too. Three months before 15 January 2024 comes in as month -2: 24288 - 3 =
// 24285, which is year 2023 with remainder 9, so October. The day is added to the first of that
// month, which is why day 31 spills over instead of giving an invalid date.
QDate SessionsInsightController::carriedDate(int year, int month, int day) {
  const int monthsFromZero = year * 12 + (month - 1);
  const int carriedYear = monthsFromZero >= 0 ? monthsFromZero / 12 : -((-monthsFromZero + 11) / 12);
  const int carriedMonth = monthsFromZero - carriedYear * 12 + 1;
  return QDate(carriedYear, carriedMonth, 1).addDays(day - 1);
}

QString SessionsInsightController::requestText(const QDateTime& time) {
  return time.toLocalTime().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
}

DateRange SessionsInsightController::dateRangeFor(const QString& timeline, const QDateTime& now,
                                                  const std::optional<QDateTime>& customStart,
                                                  const std::optional<QDateTime>& customEnd) {
  const QDate today = now.toLocalTime().date();
  const auto back = [&](int years, int months) {
    return DateRange{_localMidnight(carriedDate(today.year() - years, today.month() - months, today.day())), now};
  };
  if (timeline == kThreeMonths) return back(0, 3);
  if (timeline == kSixMonths) return back(0, 6);
  if (timeline == kOneYear) return back(1, 0);
  if (timeline == kAllTime) return {_localMidnight(kAllTimeStart), now};
  if (timeline == kCustomDate && customStart && customEnd) return {*customStart, _endOfDay(*customEnd)};
  // ONE MONTH ends here, and so does a choice that matches none of the tests above.
  return back(0, 1);
}

DateRange SessionsInsightController::getDateRangeForTimeline() const {
  return dateRangeFor(_timelineFilter, _clock(), _customStartDate, _customEndDate);
}

// Sets the fields directly, since the update methods for status and period would each send a
// request; a single one goes out at the end, with all filters settled.
void SessionsInsightController::resetToDefaultState() {
  doctorController().setAllSessions(std::nullopt);
  if (_statusFilter != kCompleted) {
    _statusFilter = kCompleted;
    emit statusFilterChanged();
  }
  if (_timelineFilter != kOneMonth) {
    _timelineFilter = kOneMonth;
    emit timelineFilterChanged();
  }
  if (_customStartDate || _customEndDate) {
    _customStartDate.reset();
    _customEndDate.reset();
    emit customDatesChanged();
  }
  clearSearch();
  loadInitialData();
}

void SessionsInsightController::loadInitialData() {
  const DateRange range = getDateRangeForTimeline();
  // End comes before start; both are QDateTime, so swapped arguments would still compile.
  HomeActions::runDetached(_fetchDetached(range.endDate, range.startDate, _statusFilter));
}

void SessionsInsightController::_loadCustomRange() {
  const DateRange range = dateRangeFor(kCustomDate, _clock(), _customStartDate, _customEndDate);
  HomeActions::runDetached(_fetchDetached(range.endDate, range.startDate, _statusFilter));
}

// Takes its arguments by value because the caller's range is gone when the caller returns, while
// the request may still be running.
QCoro::Task<void> SessionsInsightController::_fetchDetached(QDateTime endDate, QDateTime startDate, QString status) {
  co_await fetchDoctorAllSessions(std::move(endDate), std::move(startDate), std::move(status));
}

QCoro::Task<void> SessionsInsightController::fetchDoctorAllSessions(QDateTime endDate, QDateTime startDate,
                                                                    QString status) {
  // The controller may be destroyed while the request is awaited; settle then finds a null pointer
  // and touches nothing.
  QPointer<SessionsInsightController> self(this);
  const quint64 request = ++_request;
  _setLoading(true);
  // The flag follows the newest request: an older one ending says nothing about it.
  const auto settle = [self, request] {
    // If request 1 ends after request 2 has begun, 1 is not 2 and the flag stays on until 2 ends.
    if (self && request == self->_request) self->_setLoading(false);
  };
  try {
    co_await doctorController().fetchDoctorAllSessions(status, requestText(startDate), requestText(endDate));
  } catch (...) {
    settle();
    throw;
  }
  settle();
}

void SessionsInsightController::_setLoading(bool loading) {
  if (_isLoading == loading) return;
  _isLoading = loading;
  emit isLoadingChanged();
}

void SessionsInsightController::_dropSessions() {
  // Also outdates whatever request is still running.
  ++_request;
  doctorController().setAllSessions(std::nullopt);
  _setLoading(false);
}

// An unchanged status still loads again, so choosing it once more refreshes the list.
void SessionsInsightController::updateStatusFilter(const QString& status) {
  if (_statusFilter != status) {
    _statusFilter = status;
    emit statusFilterChanged();
  }
  loadInitialData();
}

void SessionsInsightController::updateTimelineFilter(const QString& timeline) {
  if (_timelineFilter != timeline) {
    _timelineFilter = timeline;
    emit timelineFilterChanged();
  }
  if (timeline != kCustomDate) {
    loadInitialData();
  } else if (_customStartDate && _customEndDate) {
    // Dates kept from an earlier visit to the custom period: the table shows that range at once.
    _loadCustomRange();
  } else {
    _dropSessions();
  }
}

void SessionsInsightController::updateCustomDateRange(std::optional<QDateTime> start, std::optional<QDateTime> end) {
  _customStartDate = std::move(start);
  _customEndDate = std::move(end);
  emit customDatesChanged();
  if (_customStartDate && _customEndDate) {
    _loadCustomRange();
  } else {
    _dropSessions();
  }
}

void SessionsInsightController::clearCustomDates() {
  _customStartDate.reset();
  _customEndDate.reset();
  emit customDatesChanged();
  _dropSessions();
}

void SessionsInsightController::updateSearchQuery(const QString& query) {
  if (_searchQuery == query) return;
  _searchQuery = query;
  // Set before the signal, since isSearching is announced by searchQueryChanged too.
  _isSearching = !query.isEmpty();
  emit searchQueryChanged();
}

void SessionsInsightController::clearSearch() { updateSearchQuery(QString()); }

QList<DoctorAllSessions::Datum> SessionsInsightController::getFilteredSessions() const {
  const auto& all = doctorController().allSessions();
  if (!all) return {};
  if (_searchQuery.isEmpty()) return all->data;
  // A query of spaces only trims to an empty needle, which matches each session, so the whole list
  // stays.
  const QString needle = _searchQuery.trimmed().toLower();
  QList<DoctorAllSessions::Datum> out;
  for (const auto& session : all->data) {
    if (session.patientName.toLower().contains(needle) || session.patientId.toLower().contains(needle)) {
      out.append(session);
    }
  }
  return out;
}

// True without a query even when no sessions are held, so false means a search that found nothing.
bool SessionsInsightController::hasSearchResults() const {
  return _searchQuery.isEmpty() || !getFilteredSessions().isEmpty();
}
