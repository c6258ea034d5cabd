/*
 * Keeps one maker for EEG screens and one for current screens in function-local statics, and
 * forwards each make call to its maker. Until setMakers has run both are empty, and the calls
 * return nullptr.
 */
#include "features/sessions/screens/session_chart_screens.h"

namespace {
SessionChartScreens::MakeEeg& _eeg() {
  static SessionChartScreens::MakeEeg make;
  return make;
}
SessionChartScreens::MakeTdcs& _tdcs() {
  static SessionChartScreens::MakeTdcs make;
  return make;
}
}  // namespace

namespace SessionChartScreens {

// Replaces both makers together; an empty one makes its calls return nullptr again.
void setMakers(MakeEeg eeg, MakeTdcs tdcs) {
  _eeg() = std::move(eeg);
  _tdcs() = std::move(tdcs);
}

QWidget* makeEeg(const QString& title, CsvTablePtr rows) { return _eeg() ? _eeg()(title, std::move(rows)) : nullptr; }

QWidget* makeTdcs(const QString& title, CsvTablePtr rows, double current) {
  return _tdcs() ? _tdcs()(title, std::move(rows), current) : nullptr;
}

}  // namespace SessionChartScreens
