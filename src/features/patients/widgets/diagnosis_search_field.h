#pragma once

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <optional>

#include "data/models/diagnosis_models.h"

class BusySpinner;
class FieldBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QStackedWidget;
class QTimer;

// A diagnosis search box with its drop-down panel: suggestions while the text
// is empty, search answers otherwise. A search starts only after a pause in
// typing, and only the answer of the newest search is shown. The panel stays
// a moment after the field loses focus so that a tap on a row still picks it.
class DiagnosisSearchField final : public QWidget {
  Q_OBJECT
 public:
  // Tests shorten these.
  static inline int kSearchDebounceMs = 400;
  static inline int kHideDelayMs = 350;
  static constexpr double kPanelHeight = 220;

  using Search = std::function<QCoro::Task<QList<DiagnosisSearchItem>>(QString query, QString icdType)>;
  using LoadSuggestions = std::function<QCoro::Task<QList<DiagnosisSearchItem>>(QString icdType)>;

  // name: prefix of the object names of its parts ("<name>_input", "<name>_panel", "<name>_list").
  DiagnosisSearchField(const QString& name, Search search, LoadSuggestions loadSuggestions, QWidget* parent = nullptr);

  // None makes the field read-only and grey.
  void setIcdType(const std::optional<QString>& icdType);
  const std::optional<QString>& icdType() const { return _icdType; }
  // Forgets the loaded suggestions and loads them for the current classification.
  void reloadSuggestions();
  // Drops the answers and the suggestions without loading again.
  void forgetLists();
  QString text() const;
  // Sets the text without counting it as typing.
  void setText(const QString& text);
  void setErrorText(const std::optional<QString>& message);
  // Takes the focus away and closes the panel.
  void release();

  QLineEdit* input() const { return _input; }
  bool isPanelShown() const;
  QListWidget* list() const { return _list; }
  QLabel* emptyLabel() const { return _empty; }

 signals:
  // Each keystroke of the doctor, after the field's own handling.
  void edited(const QString& text);
  void picked(const DiagnosisSearchItem& item);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void _onEdited(const QString& text);
  void _onFocusChanged(bool focused);
  QCoro::Task<> _runSearch();
  QCoro::Task<> _loadSuggestions();
  void _refreshPanel();
  void _pick(int row);

  Search _search;
  LoadSuggestions _loadSuggestionsOp;
  std::optional<QString> _icdType;
  bool _dropdownOpen = false;
  QTimer* _hideTimer = nullptr;
  QTimer* _debounce = nullptr;
  int _searchSeq = 0;
  std::optional<QList<DiagnosisSearchItem>> _results;
  bool _isSearching = false;
  std::optional<QList<DiagnosisSearchItem>> _suggestions;
  bool _isLoadingSuggestions = false;
  QList<DiagnosisSearchItem> _shownItems;

  FieldBox* _box = nullptr;
  QLineEdit* _input = nullptr;
  QWidget* _panel = nullptr;
  QStackedWidget* _panelPages = nullptr;
  BusySpinner* _spinner = nullptr;
  QLabel* _empty = nullptr;
  QListWidget* _list = nullptr;
  QLabel* _error = nullptr;
};
