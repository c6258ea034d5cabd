#pragma once

#include <QList>
#include <QPointer>
#include <QWidget>
#include <chrono>

#include "data/models/simple_patient_model.h"

class QFrame;
class QLabel;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QTimer;
class QAbstractButton;

// The home page's patient search: a round icon that expands to a field, a
// server-side search 400 ms after the last keystroke, and a floating card of
// results under the field; choosing one opens that patient's record on the
// patients page. Only the answer to the newest search is shown.
class PatientSearchBar final : public QWidget {
  Q_OBJECT
 public:
  static constexpr std::chrono::milliseconds kDebounce{400};
  // Tests shorten the wait.
  static void setDebounce(std::chrono::milliseconds debounce);

  explicit PatientSearchBar(QWidget* parent = nullptr);
  ~PatientSearchBar() override;

  // A new configuration: a session started or the last one ended.
  void configure(bool alwaysExpanded, double expandedWidth);

  bool isExpanded() const { return _isExpanded; }
  bool isSearching() const { return _isSearching; }
  const QList<ShortPatientData>& results() const { return _results; }
  QLineEdit* field() const { return _field; }
  // The floating card, or nullptr while none is shown.
  QFrame* resultCard() const { return _card; }
  QListWidget* resultList() const { return _list; }

  void expand();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void moveEvent(QMoveEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  void _onChanged(const QString& text);
  void _performSearch(QString query);
  void _updateOverlay();
  void _removeOverlay();
  // By value: choosing clears the results the row was taken from.
  void _selectResult(ShortPatientData patient);
  void _collapse();
  void _refreshLook();

  bool _alwaysExpanded = true;
  double _expandedWidth = 340;
  bool _isExpanded = true;
  bool _isSearching = false;
  // Raised by every search; an answer is applied only when no later one started.
  quint64 _searchRequest = 0;
  QList<ShortPatientData> _results;

  QAbstractButton* _round = nullptr;
  QWidget* _box = nullptr;
  QLineEdit* _field = nullptr;
  QAbstractButton* _clear = nullptr;
  QTimer* _debounce = nullptr;
  QPointer<QFrame> _card;
  QListWidget* _list = nullptr;
};
