/*
 * A modal card with the tDCS settings panel and a single button. The panel and the dialog share
 * one protocol controller, and submit reads the settings from there, not from the panel. It lays
 * out the plan, closes the card and only then calls onClosed, so the caller finds the plan ready.
 */
#include "features/protocols/widgets/default_tdcs_settings_dialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include "core/constants/theme.h"
#include "core/utils/design_scale.h"
#include "core/utils/snackbar.h"
#include "features/protocols/screens/create_protocols/entire_protocol_plan.h"
#include "features/protocols/widgets/protocol_option_tile.h"
#include "features/protocols/widgets/tdcs_settings_panel.h"
#include "kit/widgets/app_button.h"
#include "kit/widgets/field_style.h"
#include "kit/widgets/modal_barrier.h"
#include "state/protocols/protocol_controller.h"

DefaultTdcsSettingsDialog::DefaultTdcsSettingsDialog(ProtocolController& pc, std::function<void()> onClosed,
                                                     QWidget* parent)
    : QWidget(parent), _pc(pc), _onClosed(std::move(onClosed)) {
  setObjectName(QStringLiteral("default_tdcs_settings_dialog"));
  // Mouse events on the bare parts of the card stop here and do not travel on to the barrier
  // around it.
  setAttribute(Qt::WA_NoMousePropagation);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(qRound(design::w(28)), qRound(design::h(24)), qRound(design::w(28)), qRound(design::h(24)));
  column->setSpacing(qRound(design::h(16)));
  column->addWidget(makeScaledLabel(QStringLiteral("Default tDCS Settings"), 22, QFont::Bold, AppColors::kScheduleDark, this));
  _panel = new TdcsSettingsPanel(pc, this);
  column->addWidget(_panel);
  column->addStretch(1);
  auto* bottom = new QHBoxLayout;
  bottom->addStretch(1);
  _submit = protocolSubmitButton([this] { this->submit(); }, this);
  _submit->setObjectName(QStringLiteral("default_tdcs_submit"));
  bottom->addWidget(_submit);
  column->addLayout(bottom);
}

DefaultTdcsSettingsDialog* DefaultTdcsSettingsDialog::showOver(QWidget* window, ProtocolController& pc,
                                                               std::function<void()> onClosed) {
  auto* dialog = new DefaultTdcsSettingsDialog(pc, std::move(onClosed));
  // The dialog is made without a parent and handed to the barrier as its card. No outside-tap
  // handler is set, which leaves submit as the way out.
  new ModalBarrier(window, dialog, QSizeF(760, 560));
  return dialog;
}

void DefaultTdcsSettingsDialog::submit() {
  if (SnackPresenter* snacks = snackPresenter()) snacks->hideCurrentSnack();
  EntireProtocolPlan::projectSessionPlan(_pc, _pc.prePostEeg.value(), _pc.sessionDuration.value(), _pc.current.value());
  // Taken into a local first, because dismissing the card can end this dialog and its members with
  // it. After the dismissal nothing here touches the object any more.
  auto onClosed = std::move(_onClosed);
  ModalBarrier::dismissCard(this);
  if (onClosed) onClosed();
}

void DefaultTdcsSettingsDialog::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(Qt::NoPen);
  painter.setBrush(QColor::fromRgba(AppColors::kWhite));
  painter.drawRoundedRect(rect(), design::r(16), design::r(16));
}
