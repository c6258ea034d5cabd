#pragma once

#include "kit/widgets/ink_button.h"

class BusySpinner;
class LocalSvgView;

// The "Refresh data" icon button of the patient panels. It shows the shared
// patient-refresh flag: while set, a spinner in place of the icon, and no taps.
// Whoever owns the flag drives setRefreshing and answers refreshRequested with
// the selected patient's refresh.
class PatientDataRefreshButton final : public InkButton {
  Q_OBJECT
  Q_PROPERTY(bool refreshing READ isRefreshing WRITE setRefreshing NOTIFY refreshingChanged)
 public:
  PatientDataRefreshButton(const QString& sessionInstanceId, double size, QWidget* parent = nullptr);

  QString sessionInstanceId() const { return _sessionInstanceId; }
  double iconSize() const { return _size; }
  bool isRefreshing() const { return _refreshing; }
  void setRefreshing(bool refreshing);

  LocalSvgView* icon() const { return _icon; }
  BusySpinner* spinner() const { return _spinner; }

  // Room around the icon, as the icon buttons of the theme have.
  static constexpr double kPadding = 8;

 signals:
  void refreshingChanged(bool refreshing);
  void refreshRequested(const QString& sessionInstanceId);

 private:
  QString _sessionInstanceId;
  double _size;
  bool _refreshing = false;
  LocalSvgView* _icon = nullptr;
  BusySpinner* _spinner = nullptr;
};
