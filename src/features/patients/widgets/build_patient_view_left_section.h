#pragma once

#include <QSizeF>
#include <QWidget>

#include "kit/widgets/app_button.h"

class HoverInfoTooltip;
class PatientController;
class PatientListModel;
class QAbstractButton;
class QLabel;
class QLineEdit;
class QListView;
class QStackedWidget;
class ScrollToTopButton;
class UnifiedRetryButtonError;

// The left panel of the patients page: the count, "Add Patient", the search,
// the course-status chips and the list of patients with their live status.
// It keeps no patient data: it shows and drives the patient hub.
class BuildPatientViewLeftSection final : public QWidget {
  Q_OBJECT
 public:
  // What the list area shows, first match wins.
  enum class ListState { loading, error, empty, list };

  explicit BuildPatientViewLeftSection(QWidget* parent = nullptr);
  ~BuildPatientViewLeftSection() override;

  ListState listState() const;
  bool hasSearchText() const { return _hasSearchText; }
  QListView* listView() const { return _list; }
  PatientListModel* model() const { return _model; }
  QLineEdit* searchField() const { return _search; }

  // The chip of "ALL", "ACTIVE" or "INACTIVE".
  QAbstractButton* chip(const QString& status) const;
  // Opens the listed patient, as a tap on its row does.
  void tapRow(int row);

  static const QStringList& statusFilterInfoMessages();

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  AppButton::Params _addPatientParams();
  void _handleSearchChange(const QString& text);
  void _clearSearch();
  void _refreshCounts();
  void _refreshListState();
  void _applyScale();

  PatientController& _hub;
  QSizeF _appliedScale;
  class QVBoxLayout* _column = nullptr;
  class QFrame* _searchBox = nullptr;
  class QHBoxLayout* _searchRow = nullptr;
  class QHBoxLayout* _filterRow = nullptr;
  QWidget* _searchIcon = nullptr;
  QWidget* _filterIcon = nullptr;
  class QHBoxLayout* _chipRow = nullptr;
  PatientListModel* _model = nullptr;
  QLabel* _title = nullptr;
  AppButton* _addPatient = nullptr;
  QLineEdit* _search = nullptr;
  QAbstractButton* _clear = nullptr;
  QList<QAbstractButton*> _chips;
  HoverInfoTooltip* _filterInfo = nullptr;
  QStackedWidget* _listArea = nullptr;
  QLabel* _errorMessage = nullptr;
  UnifiedRetryButtonError* _retry = nullptr;
  QListView* _list = nullptr;
  ScrollToTopButton* _scrollToTop = nullptr;
  bool _hasSearchText = false;
};
