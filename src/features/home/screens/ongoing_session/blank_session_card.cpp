/*
 * Shows either a busy spinner or an invitation to add a patient or schedule a session, over a
 * picture clipped to rounded corners. Both views sit in one layout and setLoading swaps them; the
 * spinner's hidden flag is the single record of which one is on. Button taps go straight to
 * HomeActions. Scaled margins, spacings and fonts are set in the callback given to design::follow.
 */
#include "features/home/screens/ongoing_session/blank_session_card.h"

#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QSvgRenderer>
#include <QVBoxLayout>

#include "core/constants/theme.h"
#include "core/utils/design_scale.h"
#include "kit/widgets/busy_spinner.h"
#include "kit/widgets/new_app_button.h"
#include "state/home/home_actions.h"

namespace {
// Loaded on first use and then shared by all cards, so the picture is not parsed again at each
// paint.
QSvgRenderer& background() {
  static QSvgRenderer renderer(QStringLiteral(":/images/no_session_running.svg"));
  return renderer;
}
}  // namespace

BlankSessionCard::BlankSessionCard(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("blank_session_card"));
  auto* stack = new QVBoxLayout(this);
  stack->setContentsMargins(0, 0, 0, 0);
  _spinner = new BusySpinner(QSizeF(design::r(40), design::r(40)), 3, QColor::fromRgba(AppColors::kPrimaryButton), this);
  _spinner->setObjectName(QStringLiteral("blank_session_loading"));
  // An explicit hide keeps the spinner hidden when the card itself is shown, so a new card starts
  // with its content and isLoading returns false.
  _spinner->hide();
  stack->addWidget(_spinner, 0, Qt::AlignCenter);
  _content = new QWidget(this);
  stack->addWidget(_content, 1);
  auto* column = new QVBoxLayout(_content);

  auto* lead = new QLabel(QStringLiteral("No session in progress"), _content);
  lead->setObjectName(QStringLiteral("blank_session_lead"));
  QPalette leadPalette = lead->palette();
  QColor half = QColor::fromRgba(AppColors::kBlack);
  half.setAlphaF(0.5);
  leadPalette.setColor(QPalette::WindowText, half);
  lead->setPalette(leadPalette);
  column->addWidget(lead);

  auto* title = new QLabel(QStringLiteral("Let's schedule a session now"), _content);
  title->setObjectName(QStringLiteral("blank_session_title"));
  column->addWidget(title);
  // Pushes the buttons to the bottom edge, away from the two lines of text.
  column->addStretch(1);

  // Designated initialisers must follow the order in which the fields are declared, so a new
  // option has to go in its proper place.
  auto* add = new NewAppButton({.label = QStringLiteral("Add Patient"),
                                .fontSize = 16,
                                .width = design::w(250),
                                .height = design::h(50),
                                .onTap = [] { HomeActions::onAddPatient(); }},
                               _content);
  add->setObjectName(QStringLiteral("spotlight_add_patient_cta"));
  auto* schedule = new NewAppButton({.label = QStringLiteral("Schedule Session"),
                                     .color = QColor::fromRgba(AppColors::kPrimaryButton),
                                     .textColor = QColor::fromRgba(AppColors::kPrimaryButton),
                                     .fontSize = 16,
                                     .width = design::w(250),
                                     .height = design::h(50),
                                     .isFilled = false,
                                     .onTap = [] { HomeActions::onScheduleSession(); }},
                                    _content);
  schedule->setObjectName(QStringLiteral("spotlight_schedule_session_cta"));
  auto* buttons = new QHBoxLayout();
  buttons->addWidget(add);
  buttons->addWidget(schedule);
  buttons->addStretch(1);
  column->addLayout(buttons);
  // The callback copies the local pointers, because it may outlive this constructor; they point to
  // children and layouts that live as long as the card.
  design::follow(this, [=, this] {
    // At least one pixel, so that a very small scale cannot round the spinner away.
    const int spinnerSide = qMax(1, qRound(design::r(40)));
    _spinner->setFixedSize(spinnerSide, spinnerSide);
    const int inset = qRound(design::w(44));
    column->setContentsMargins(inset, qRound(design::h(44)), inset, qRound(design::h(40)));
    column->setSpacing(qRound(design::h(8)));
    QFont leadFont = lead->font();
    leadFont.setPixelSize(qRound(design::sp(20)));
    lead->setFont(leadFont);
    QFont titleFont = title->font();
    titleFont.setPixelSize(qRound(design::sp(30)));
    titleFont.setWeight(QFont::DemiBold);
    title->setFont(titleFont);
    buttons->setSpacing(qRound(design::w(16)));
  });
}

// A hidden widget takes no room in the layout, so the one shown gets the whole card and the
// spinner ends up in its centre.
void BlankSessionCard::setLoading(bool loading) {
  _content->setVisible(!loading);
  _spinner->setVisible(loading);
}

// Reads the explicit hidden flag. isVisible would also be false while a parent is hidden, and a
// loading card on another page would then seem finished.
bool BlankSessionCard::isLoading() const { return !_spinner->isHidden(); }

void BlankSessionCard::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  QPainterPath clip;
  clip.addRoundedRect(QRectF(rect()), design::r(20), design::r(20));
  painter.setClipPath(clip);
  // The picture is stretched to the card's full rectangle, so its proportions follow the card; the
  // clip must be set before this.
  background().render(&painter, QRectF(rect()));
}
