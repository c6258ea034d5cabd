#include "features/protocols/screens/create_protocols/protocol_type_reports_view.h"

#include "core/utils/design_scale.h"
#include "shared/widgets/page_placeholder.h"

QWidget* makeProtocolTypeReportsView(QWidget* parent) {
  // Stands in until the compact reports list lands.
  auto* view = new PagePlaceholder(QStringLiteral("protocol_type_reports_view"), QStringLiteral("Patient Reports"), parent);
  view->setFixedHeight(qRound(design::h(650)));
  return view;
}
