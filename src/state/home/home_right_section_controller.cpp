/*
 * Keeps a page position within the home controller's list of active patients. Moves all go through
 * setIndices, which writes both indices and then emits updated, so observers never see one changed
 * without the other.
 */
#include "state/home/home_right_section_controller.h"

#include "state/home/home_controller.h"

HomeRightSectionController::HomeRightSectionController(QObject* parent) : QObject(parent) {}

void HomeRightSectionController::onInit() {
  auto& home = HomeController::to();
  connect(&home, &HomeController::activePatientsChanged, this, &HomeRightSectionController::_onActivePatientsChanged);
}

void HomeRightSectionController::refreshRegistered() {
  if (auto* section = Registry::instance().find<HomeRightSectionController>()) {
    section->refreshData();
    section->setIndices(0);
  }
}

void HomeRightSectionController::setIndices(int index) {
  _currentIndex = index;
  _selectedIndex = index;
  emit updated();
}

void HomeRightSectionController::_onActivePatientsChanged() {
  const auto length = static_cast<int>(HomeController::to().activePatients().size());
  // An empty list is handled apart, since length - 1 would give -1.
  if (length == 0) {
    resetIndices();
  } else if (_currentIndex >= length) {
    // With _currentIndex 4 and 3 patients left, the position becomes 2; one still in range stays
    // put and emits nothing.
    setIndices(length - 1);
  }
}

void HomeRightSectionController::nextPage() {
  if (_currentIndex >= HomeController::to().activePatients().size() - 1) return;
  setIndices(_currentIndex + 1);
}

void HomeRightSectionController::prevPage() {
  if (_currentIndex <= 0) return;
  setIndices(_currentIndex - 1);
}

void HomeRightSectionController::resetIndices() { setIndices(0); }

void HomeRightSectionController::refreshData() {
  resetIndices();
  emit updated();
}
