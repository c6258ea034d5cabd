#pragma once

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <optional>

class ClinicalReportController;
class QVBoxLayout;
struct ReportModel;

// The selected patient's stored reports. Built as the full "Treatment
// Reports" section (the patient panel's reports tab, with the entry to the
// treatment report) or as the reports table alone (the protocol-type page).
class ReportsListScreen final : public QWidget {
  Q_OBJECT
 public:
  // The patient panel's reports tab.
  static ReportsListScreen* fullSection(QWidget* parent = nullptr) { return new ReportsListScreen(false, parent); }
  // The reports table alone, for the protocol-type page.
  static ReportsListScreen* tableOnlyList(QWidget* parent = nullptr) { return new ReportsListScreen(true, parent); }

  explicit ReportsListScreen(bool tableOnly, QWidget* parent = nullptr);
  ~ReportsListScreen() override;

  bool tableOnly() const { return _tableOnly; }
  enum class State { empty, loading, error, table };
  State state() const { return _state; }

  // The patient whose reports this screen asked for last.
  const std::optional<QString>& lastFetchedPatientId() const { return _lastFetchedPatientId; }
  static QString safeText(const QString& text);

 private:
  void _fetchReportsForCurrentPatient();
  void _onSelectedPatientChanged();
  void _refreshContent();
  void _refreshProgress();
  void _refreshGenerateButton();
  QWidget* _buildGenerateCustomReportSection();
  QWidget* _buildReportsTable();
  QWidget* _buildLoadingState();
  QWidget* _buildEmptyState();
  QWidget* _buildErrorState();
  void _onRetry();
  QCoro::Task<> _onGenerateReportForCurrentProtocol();

  bool _tableOnly;
  bool _isDisposed = false;
  std::optional<QString> _lastFetchedPatientId;
  bool _fetchScheduled = false;
  QPointer<ClinicalReportController> _clinicalReportController;
  State _state = State::empty;
  QVBoxLayout* _contentColumn = nullptr;
  QWidget* _progress = nullptr;
  QPointer<QWidget> _content;
  QWidget* _generateButton = nullptr;
};
