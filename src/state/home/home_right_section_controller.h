#pragma once

#include <QObject>

#include "core/utils/registry.h"

// The right-hand section's copy of the live-session pager's position. The
// section shows no pages of its own, so only the indices move.
class HomeRightSectionController final : public QObject, public Lifecycle {
  Q_OBJECT
  Q_PROPERTY(int currentIndex READ currentIndex NOTIFY updated)
  Q_PROPERTY(int selectedIndex READ selectedIndex NOTIFY updated)
 public:
  explicit HomeRightSectionController(QObject* parent = nullptr);

  void onInit() override;
  // The end of a home refresh: the registered section reloads and goes back to its first pages.
  static void refreshRegistered();

  int currentIndex() const { return _currentIndex; }
  int selectedIndex() const { return _selectedIndex; }
  // Both indices at once, as the pager's jump writes them.
  void setIndices(int index);

  void nextPage();
  void prevPage();
  void resetIndices();
  void refreshData();

 signals:
  void updated();

 private:
  void _onActivePatientsChanged();

  int _currentIndex = 0;
  int _selectedIndex = 0;
};
