/*
 * A modal card that sets the number of sessions and their tDCS settings for one day. The choices
 * live in the protocol controller, not in the dialog: a tap writes sessionsPerDay or
 * applyToAllSessions, and their notifiers call _refresh, which redraws the buttons and the tile
 * from those values. submit hands the date to the plan code, closes the card and then calls
 * onChanged. The close button and a tap outside only dismiss the card, without submitting.
 */
#include "features/protocols/widgets/session_picker_dialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>

#include "core/constants/theme.h"
#include "features/protocols/widgets/protocol_colors.h"
#include "core/utils/design_scale.h"
#include "core/utils/formatters.h"
#include "state/protocols/protocol_controller.h"
#include "features/protocols/screens/create_protocols/entire_protocol_plan.h"
#include "features/protocols/widgets/protocol_option_tile.h"
#include "features/protocols/widgets/tdcs_settings_panel.h"
#include "kit/widgets/app_button.h"
#include "kit/widgets/app_icon_button.h"
#include "kit/widgets/field_style.h"
#include "kit/widgets/modal_barrier.h"

namespace {
// The index is the session count, which the loop in the constructor relies on.
const char* const kChoiceLabels[] = {"Zero Session", "One Session", "Two Sessions"};

// A light card inside the dialog.
class PickerCard final : public QWidget {
 public:
  using QWidget::QWidget;

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor::fromRgba(AppColors::kDropAreaBorder), 1));
    painter.setBrush(QColor::fromRgba(ProtocolColors::kInfoFill));
    // Inset by half a pixel so that the one pixel border lies fully inside the card and on whole
    // pixels.
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), design::r(12), design::r(12));
  }
};
}  // namespace

SessionPickerDialog::SessionPickerDialog(ProtocolController& pc, const QDate& date, std::function<void()> onChanged,
                                         QWidget* parent)
    : QWidget(parent), _pc(pc), _date(date), _onChanged(std::move(onChanged)) {
  setObjectName(QStringLiteral("session_picker_dialog"));
  // Mouse events on the bare parts of the card end here. The barrier around it has an outside-tap
  // handler that closes the dialog, and they should not travel on to it.
  setAttribute(Qt::WA_NoMousePropagation);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(qRound(design::w(24)), qRound(design::h(16)), qRound(design::w(16)), qRound(design::h(20)));
  column->setSpacing(qRound(design::h(12)));

  auto* top = new QHBoxLayout;
  top->addStretch(1);
  AppIconButton::Params close;
  close.assetPath = QStringLiteral("assets/images/ic_close.svg");
  close.size = design::h(36);
  close.backgroundColor = QColor::fromRgba(AppColors::kWhite);
  close.iconColor = QColor::fromRgba(AppColors::kScheduleDark);
  close.onTap = [this] { closeWithoutChange(); };
  auto* closeButton = new AppIconButton(close, this);
  closeButton->setObjectName(QStringLiteral("session_picker_close"));
  top->addWidget(closeButton);
  column->addLayout(top);

  auto* cards = new QHBoxLayout;
  cards->setSpacing(qRound(design::w(20)));
  auto* left = new PickerCard(this);
  auto* leftColumn = new QVBoxLayout(left);
  leftColumn->setContentsMargins(qRound(design::w(24)), qRound(design::h(20)), qRound(design::w(24)), qRound(design::h(20)));
  leftColumn->setSpacing(qRound(design::h(10)));
  // The formatters take a date and time; midnight only fills the time part.
  const QDateTime at(date, QTime(0, 0));
  auto* dateLabel = makeScaledLabel(formatDateTimeToMMDDYYYY(at), 22, QFont::Bold, AppColors::kScheduleDark, left);
  dateLabel->setObjectName(QStringLiteral("session_picker_date"));
  leftColumn->addWidget(dateLabel);
  auto* weekday = makeScaledLabel(formatDateTimeToEEE(at), 16, QFont::Normal, ProtocolColors::kTileText, left);
  weekday->setObjectName(QStringLiteral("session_picker_weekday"));
  leftColumn->addWidget(weekday);
  leftColumn->addSpacing(qRound(design::h(10)));
  for (int count = 0; count < 3; ++count) {
    AppButton::Params p;
    p.text = QString::fromLatin1(kChoiceLabels[count]);
    p.width = design::w(350);
    p.height = design::h(52);
    p.padding = QMarginsF(design::w(16), 0, design::w(16), 0);
    p.radius = design::h(26);
    // count is captured by value, as the loop variable is gone when a tap comes. The tap only
    // writes the controller; the new look follows through the notifier.
    p.onTap = [this, count] {
      // The chosen one does not react.
      if (_pc.sessionsPerDay.value() != count) _pc.sessionsPerDay.set(count);
    };
    auto* choice = new AppButton(p, left);
    choice->setObjectName(QStringLiteral("session_choice_%1").arg(count));
    leftColumn->addWidget(choice);
    // Added in counting order, so that _refresh can compare a button's index with sessionsPerDay.
    _choices << choice;
  }
  leftColumn->addStretch(1);
  cards->addWidget(left, 0);

  _settingsCard = new PickerCard(this);
  auto* rightColumn = new QVBoxLayout(_settingsCard);
  rightColumn->setContentsMargins(qRound(design::w(24)), qRound(design::h(20)), qRound(design::w(24)), qRound(design::h(20)));
  rightColumn->setSpacing(qRound(design::h(12)));
  rightColumn->addWidget(makeScaledLabel(QStringLiteral("tDCS Settings"), 20, QFont::Bold, AppColors::kScheduleDark, _settingsCard));
  _panel = new TdcsSettingsPanel(pc, _settingsCard);
  rightColumn->addWidget(_panel);
  rightColumn->addStretch(1);
  cards->addWidget(_settingsCard, 1);
  column->addLayout(cards, 1);

  auto* bottom = new QHBoxLayout;
  bottom->setSpacing(qRound(design::w(24)));
  bottom->addStretch(1);
  // An unframed tile takes its width from the label, hence the 0. The action flips the
  // controller's value and _refresh then sets the tick.
  _applyToAll = new ProtocolOptionTile({QStringLiteral("Set the same parameters for all Sessions"), 0,
                                        ProtocolOptionTile::Recommended::none, false,
                                        [this] { _pc.applyToAllSessions.set(!_pc.applyToAllSessions.value()); }},
                                       this);
  _applyToAll->setObjectName(QStringLiteral("apply_to_all_sessions"));
  bottom->addWidget(_applyToAll, 0, Qt::AlignVCenter);
  _submit = protocolSubmitButton([this] { this->submit(); }, this);
  _submit->setObjectName(QStringLiteral("session_picker_submit"));
  bottom->addWidget(_submit);
  column->addLayout(bottom);

  for (RxNotifier* n : {pc.sessionsPerDay.notifier(), pc.applyToAllSessions.notifier()}) {
    connect(n, &RxNotifier::changed, this, &SessionPickerDialog::_refresh);
  }
  // The notifiers report changes only, so the values already in the controller are shown by this
  // first call. It needs the buttons, the card and the tile, which is why it stands last.
  _refresh();
}

SessionPickerDialog* SessionPickerDialog::showOver(QWidget* window, ProtocolController& pc, const QDate& date,
                                                   std::function<void()> onChanged) {
  auto* dialog = new SessionPickerDialog(pc, date, std::move(onChanged));
  auto* barrier = new ModalBarrier(window, dialog, QSizeF(1240, 640));
  // The barrier keeps this handler and may still run it when the dialog is gone, so it holds a
  // guarded pointer that turns null by then.
  QPointer<SessionPickerDialog> alive(dialog);
  barrier->setOnOutsideTap([alive] {
    if (alive) alive->closeWithoutChange();
  });
  return dialog;
}

// Can run any number of times, since it sets every button from the controller's value. With 1
// chosen, the button at index 1 is filled dark with white text and the other two are transparent
// with dark text.
void SessionPickerDialog::_refresh() {
  const int chosen = _pc.sessionsPerDay.value();
  for (int count = 0; count < _choices.size(); ++count) {
    // A copy of the button's own parameters is changed and given back, which keeps the text, size
    // and tap action set in the constructor.
    AppButton::Params p = _choices[count]->params();
    const bool selected = count == chosen;
    p.isFilled = selected;
    p.showBorder = true;
    p.borderWidth = design::r(2);
    p.color = selected ? QColor::fromRgba(AppColors::kScheduleDark) : QColor(Qt::transparent);
    p.borderColor = QColor::fromRgba(AppColors::kScheduleDark);
    p.textColor = selected ? QColor::fromRgba(AppColors::kWhite) : QColor::fromRgba(AppColors::kScheduleDark);
    p.fontSize = design::sp(16);
    _choices[count]->setParams(p);
  }
  // With zero sessions there is nothing for the settings to apply to, so the card and the tile are
  // hidden. They are not destroyed, and choosing one or two sessions brings them back. The submit
  // button stays, as zero is a valid choice.
  _settingsCard->setVisible(chosen != 0);
  _applyToAll->setVisible(chosen != 0);
  _applyToAll->setSelected(_pc.applyToAllSessions.value());
}

void SessionPickerDialog::submit() {
  EntireProtocolPlan::submitPicker(_pc, _date);
  // Copied to a local because dismissing the card can end the dialog and its members. The plan is
  // changed before this point, so the callback finds the new sessions and the card already
  // dismissed.
  auto onChanged = _onChanged;
  ModalBarrier::dismissCard(this);
  if (onChanged) onChanged();
}

// Leaves out both submitPicker and onChanged. Values picked in the dialog have already gone to the
// controller, and this call does not set them back.
void SessionPickerDialog::closeWithoutChange() { ModalBarrier::dismissCard(this); }

void SessionPickerDialog::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(Qt::NoPen);
  painter.setBrush(QColor::fromRgba(AppColors::kWhite));
  painter.drawRoundedRect(rect(), design::r(16), design::r(16));
}
