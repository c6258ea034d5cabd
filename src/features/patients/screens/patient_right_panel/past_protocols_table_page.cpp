/*
 * Shows the selected patient's past protocols under a header with a back button, or a placeholder
 * when there are none to show. The page asks the controller to load the sessions and then listens
 * for its change signal, so data reaches the screen only through the rebuild. That rebuild
 * replaces the whole body, both on new data and on a change of scale, and any state held inside
 * the body is lost with it.
 */
#include "features/patients/screens/patient_right_panel/past_protocols_table_page.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>

#include "core/constants/theme.h"
#include "core/utils/design_scale.h"
#include "features/patients/screens/patient_right_panel/past_session_list.h"
#include "kit/widgets/app_icon_button.h"
#include "kit/widgets/field_style.h"
#include "kit/widgets/local_assets.h"
#include "state/patients/past_protocols_filter.h"
#include "state/patients/patient_controller.h"

PastProtocolsTablePage::PastProtocolsTablePage(const QString& key, std::function<void()> onBack, QWidget* parent)
    : QWidget(parent), _onBack(std::move(onBack)) {
  setObjectName(key);
  auto* column = new QVBoxLayout(this);
  auto* header = new QHBoxLayout;
  AppIconButton::Params backParams;
  backParams.size = design::r(36);
  backParams.onTap = [this] {
    // The callback may be empty, in which case the button does nothing.
    if (_onBack) _onBack();
  };
  auto* back = new AppIconButton(std::move(backParams), this);
  back->setObjectName(QStringLiteral("past_protocols_back"));
  back->setToolTip(QStringLiteral("Back to Session Schedule"));
  header->addWidget(back);
  header->addWidget(makeScaledLabel(QStringLiteral("Past Protocols"), 18, QFont::Bold, AppColors::kScheduleDark, this));
  header->addStretch(1);
  column->addLayout(header);

  auto& hub = patientController();
  // Connected before the load below is started, so its change signal cannot be missed. Naming the
  // page as receiver ends the connection when the page is destroyed.
  connect(&hub, &PatientController::pastSessionsChanged, this, &PastProtocolsTablePage::_rebuild);
  // The list holds nothing typed (its filter lives in the controller): after a
  // resize it is made again at the window's new units.
  design::follow(this, [this, column, header, back] {
    column->setContentsMargins(qRound(design::w(24)), 0, qRound(design::w(24)), 0);
    column->setSpacing(qRound(design::h(12)));
    header->setSpacing(qRound(design::w(12)));
    back->setDiameter(design::r(36));
    _rebuild();
  });
  // Loaded once when the page is made; the page then follows the list.
  if (hub.selectedPatient()) hub.fetchPastSessions(hub.selectedPatient()->data.id);
}

void PastProtocolsTablePage::_rebuild() {
  // The old body is hidden at once because deleteLater leaves it alive until the event loop runs,
  // and it would otherwise show beside the new one. The delay also matters when the rebuild was
  // set off from a control inside that body.
  if (_body) {
    _body->hide();
    _body->deleteLater();
  }
  // The test below is on the filtered result, so the placeholder can appear even though the
  // controller holds protocols.
  const QList<PastSessionModel::Datum> shown = getFilteredPastProtocols(patientController().pastSessions());
  if (shown.isEmpty()) {
    auto* empty = new QWidget(this);
    empty->setObjectName(QStringLiteral("past_protocols_empty"));
    auto* column = new QVBoxLayout(empty);
    column->setContentsMargins(0, qRound(design::h(60)), 0, qRound(design::h(60)));
    column->setSpacing(qRound(design::h(8)));
    const double icon = design::r(40);
    column->addWidget(showLocalSvg(QStringLiteral("assets/images/ic_history.svg"), icon, icon,
                                   QColor::fromRgba(AppColors::kMutedText)),
                      0, Qt::AlignHCenter);
    auto* title = makeScaledLabel(QStringLiteral("No past protocol sessions"), 16, QFont::DemiBold, AppColors::kScheduleDark, empty);
    title->setAlignment(Qt::AlignCenter);
    column->addWidget(title);
    auto* note = makeScaledLabel(QStringLiteral("Past protocol sessions will appear here"), 13, QFont::Normal,
                       AppColors::kMutedText, empty);
    note->setAlignment(Qt::AlignCenter);
    column->addWidget(note);
    column->addStretch(1);
    _body = empty;
  } else {
    // The list takes the rest of the record's card, down to its bottom: its own scrolling is the page's.
    _body = new PastSessionList(shown, 0, this);
  }
  // The cast relies on the constructor having installed a QVBoxLayout. The stretch of 1 gives the
  // body the height left under the header.
  static_cast<QVBoxLayout*>(layout())->addWidget(_body, 1);
}
