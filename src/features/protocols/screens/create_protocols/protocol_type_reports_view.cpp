/*
 * Makes the table-only form of the reports list under its own object name, sparing callers the
 * list's header.
 */
#include "features/protocols/screens/create_protocols/protocol_type_reports_view.h"

#include "features/patients/screens/patient_right_panel/reports/reports_list_screen.h"

QWidget* makeProtocolTypeReportsView(QWidget* parent) {
  auto* view = ReportsListScreen::tableOnlyList(parent);
  view->setObjectName(QStringLiteral("protocol_type_reports_view"));
  return view;
}
