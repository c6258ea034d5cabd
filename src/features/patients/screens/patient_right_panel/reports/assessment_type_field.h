#pragma once

#include <QStringList>
#include <QWidget>
#include <memory>

class ClinicalReportController;
class QLineEdit;
class QListWidget;
class QToolButton;
struct AssessmentEntry;

// The assessment type of one entry: a search over the known types with a
// list of matches, a row that takes the typed text as the doctor's own
// assessment, and the custom-name field while the type is the other option.
// Typing only filters; the entry's type changes on a choice, on clearing,
// or when the search text is emptied.
class AssessmentTypeField final : public QWidget {
  Q_OBJECT
 public:
  AssessmentTypeField(std::shared_ptr<AssessmentEntry> entry, QStringList options, QString otherLabel,
                      ClinicalReportController& controller, QWidget* parent = nullptr);

  QLineEdit* searchField() const { return _searchController; }
  QLineEdit* customField() const { return _customController; }
  QListWidget* optionsList() const { return _list; }
  QToolButton* clearButton() const { return _clear; }
  bool showsOptions() const { return _showOptions; }
  // The rows the list shows now, in order.
  QStringList shownRows() const;

  void selectOption(const QString& option);
  void selectCustomFromSearch();
  void clearSelection();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  bool _isOtherSelected() const;
  void _syncFromEntry();
  void _onSearchChanged(const QString& text);
  void _setShowOptions(bool show);
  void _refresh();
  void _notify();

  std::shared_ptr<AssessmentEntry> _entry;
  QStringList _options;
  QString _otherLabel;
  ClinicalReportController* _controller;
  QLineEdit* _searchController;
  QLineEdit* _customController;
  QListWidget* _list;
  QToolButton* _clear;
  bool _showOptions = false;
  // Set while this field writes the search text itself.
  bool _settingSearch = false;
};
