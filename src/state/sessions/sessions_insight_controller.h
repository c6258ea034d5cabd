#pragma once

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QList>
#include <QObject>
#include <functional>
#include <optional>

#include "core/utils/registry.h"
#include "data/models/doctor_all_sessions_model.h"

// Start and end of a session-log request.
struct DateRange {
  QDateTime startDate;
  QDateTime endDate;
};

// The filters of the session-logs page: status, period (or a custom one) and
// search. The sessions themselves are DoctorController's allSessions.
class SessionsInsightController final : public QObject, public Lifecycle {
  Q_OBJECT
  Q_PROPERTY(QString statusFilter READ statusFilter NOTIFY statusFilterChanged)
  Q_PROPERTY(QString timelineFilter READ timelineFilter NOTIFY timelineFilterChanged)
  Q_PROPERTY(bool isLoading READ isLoading NOTIFY isLoadingChanged)
  Q_PROPERTY(QString searchQuery READ searchQuery NOTIFY searchQueryChanged)
  Q_PROPERTY(bool isSearching READ isSearching NOTIFY searchQueryChanged)
 public:
  using Clock = std::function<QDateTime()>;

  static inline const QString kCompleted = QStringLiteral("COMPLETED");
  static inline const QString kInProgress = QStringLiteral("INPROGRESS");
  static inline const QString kOneMonth = QStringLiteral("ONE MONTH");
  static inline const QString kThreeMonths = QStringLiteral("3 MONTHS");
  static inline const QString kSixMonths = QStringLiteral("6 MONTHS");
  static inline const QString kOneYear = QStringLiteral("1 YEAR");
  static inline const QString kAllTime = QStringLiteral("ALL TIME");
  static inline const QString kCustomDate = QStringLiteral("CUSTOM DATE");

  // In the order the page offers them.
  static QStringList statusChoices() { return {kInProgress, kCompleted}; }
  static QStringList timelineChoices() { return {kOneMonth, kThreeMonths, kSixMonths, kOneYear, kAllTime, kCustomDate}; }

  explicit SessionsInsightController(QObject* parent = nullptr);

  // Resets to the defaults and loads.
  void onInit() override;
  void onClose() override;

  QString statusFilter() const { return _statusFilter; }
  QString timelineFilter() const { return _timelineFilter; }
  std::optional<QDateTime> customStartDate() const { return _customStartDate; }
  std::optional<QDateTime> customEndDate() const { return _customEndDate; }
  bool isLoading() const { return _isLoading; }
  QString searchQuery() const { return _searchQuery; }
  bool isSearching() const { return _isSearching; }

  // Tests fix "now".
  void setClock(Clock clock) { _clock = std::move(clock); }

  void resetToDefaultState();
  void loadInitialData();
  // Requests the sessions of status between start and end; isLoading follows
  // the newest such request. A failure passes on to the caller.
  QCoro::Task<void> fetchDoctorAllSessions(QDateTime endDate, QDateTime startDate, QString status);
  DateRange getDateRangeForTimeline() const;

  void updateStatusFilter(const QString& status);
  void updateTimelineFilter(const QString& timeline);
  void updateCustomDateRange(std::optional<QDateTime> start, std::optional<QDateTime> end);
  void clearCustomDates();
  void updateSearchQuery(const QString& query);
  void clearSearch();

  // The listed sessions after the search, in the backend's order.
  QList<DoctorAllSessions::Datum> getFilteredSessions() const;
  bool hasSearchResults() const;

  // The range of a timeline choice at the moment now; a custom choice needs
  // both dates, else it is the one-month range, and runs to the end of its end day.
  static DateRange dateRangeFor(const QString& timeline, const QDateTime& now,
                                const std::optional<QDateTime>& customStart,
                                const std::optional<QDateTime>& customEnd);
  // year, month and day with overflow carried: month 0 is December of the
  // year before, 31 February is 2 or 3 March.
  static QDate carriedDate(int year, int month, int day);
  // Local time without a zone designator: 2024-03-02T00:00:00.000.
  static QString requestText(const QDateTime& time);

 signals:
  void statusFilterChanged();
  void timelineFilterChanged();
  void customDatesChanged();
  void isLoadingChanged();
  void searchQueryChanged();

 private:
  void _setLoading(bool loading);
  // allSessions to none, no request.
  void _dropSessions();
  QCoro::Task<void> _fetchDetached(QDateTime endDate, QDateTime startDate, QString status);
  // Both custom dates are set.
  void _loadCustomRange();

  QString _statusFilter = kCompleted;
  QString _timelineFilter = kOneMonth;
  std::optional<QDateTime> _customStartDate;
  std::optional<QDateTime> _customEndDate;
  bool _isLoading = false;
  QString _searchQuery;
  bool _isSearching = false;
  quint64 _request = 0;
  Clock _clock = [] { return QDateTime::currentDateTime(); };
};
