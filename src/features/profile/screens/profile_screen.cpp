/*
 * Builds the settings page: a header, the doctor's profile card, which gives way to the
 * change-password steps, and a card with the error sound and update rows. Sizes that follow the
 * window are set by small functions handed to _onScale, which runs each one at once and keeps it
 * for later resizes. The profile content is thrown away and built again on each show, on a change
 * of the doctor and when the password flow ends, so its functions sit in a list of their own,
 * _profileScalers. Sign-out, the update check and the mute toggle are started detached, and the
 * page does not wait for them.
 */
#include "features/profile/screens/profile_screen.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <QTimer>

#include "core/constants/theme.h"
#include "core/utils/design_scale.h"
#include "core/utils/registry.h"
#include "core/utils/snackbar.h"
#include "features/profile/sign_out.h"
#include "features/profile/widgets/change_password_flow.h"
#include "kit/widgets/app_button.h"
#include "kit/widgets/app_switch.h"
#include "kit/widgets/assistance_header.h"
#include "kit/widgets/confirm_box.h"
#include "kit/widgets/field_style.h"
#include "kit/widgets/hover_info_tooltip.h"
#include "kit/widgets/local_assets.h"
#include "kit/widgets/modal_barrier.h"
#include "kit/widgets/rounded_fill.h"
#include "state/controllers.h"
#include "state/doctor_controller.h"
#include "state/home/dashboard_controller.h"
#include "state/home/home_actions.h"
#include "state/home/home_controller.h"
#include "state/installer_update_controller.h"
#include "state/profile/profile_controller.h"

namespace {

// fromRgba keeps the alpha of the value, which the plain QColor constructor would drop.
QColor _rgb(QRgb value) { return QColor::fromRgba(value); }

const QString kEmDash = QStringLiteral("\u2014");
const QString kErrorSoundInfo = QStringLiteral(
    "Error Sound Alert\nTo control error alerts while a session running you can mute it from here also from the "
    "ongoing session card during a session");

QString _orDash(const QString& text) { return text.isEmpty() ? kEmDash : text; }

// A white card with a thin border, the page's two panels.
class _BorderedCard final : public QWidget {
 public:
  explicit _BorderedCard(QWidget* parent = nullptr) : QWidget(parent) {}

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Read at each paint, so the corner follows the window without a function registered in
    // _onScale.
    const double radius = design::r(14);
    QPainterPath path;
    // Half a pixel in on each side puts the one-pixel border wholly inside the widget; on the edge
    // itself half of it would be cut off.
    path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
    painter.fillPath(path, _rgb(AppColors::kWhite));
    painter.setPen(QPen(_rgb(AppColors::kDivider), 1));
    painter.drawPath(path);
  }
};

// The initials on a light grey disc.
class _Avatar final : public QLabel {
 public:
  explicit _Avatar(QWidget* parent) : QLabel(parent) {
    setObjectName(QStringLiteral("profile_avatar"));
    setAlignment(Qt::AlignCenter);
    setFieldTextColor(this, _rgb(AppColors::kAvatarText));
  }

 protected:
  void paintEvent(QPaintEvent* event) override {
    {
      // This painter has to end with the block: QLabel::paintEvent opens its own on the same
      // widget, and Qt allows only one at a time. The order also puts the initials on top of the
      // disc.
      QPainter painter(this);
      painter.setRenderHint(QPainter::Antialiasing);
      painter.setPen(Qt::NoPen);
      painter.setBrush(_rgb(AppColors::kAvatarDisc));
      painter.drawEllipse(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
    }
    QLabel::paintEvent(event);
  }
};

// A value at the right of its row, cut with an ellipsis when it does not fit.
class _ValueLabel final : public QLabel {
 public:
  _ValueLabel(const QString& text, QWidget* parent) : QLabel(text, parent) {
    // Ignored takes the text's own width out of the layout's sums, so a long e-mail address cannot
    // push the card wider; the value gets the room left beside its label.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    setMinimumWidth(0);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setPen(palette().color(QPalette::WindowText));
    painter.setFont(font());
    // Cut anew at each paint for the present width. text() keeps the full value, so a wider window
    // brings the rest back.
    const QString shown = fontMetrics().elidedText(text(), Qt::ElideRight, width());
    painter.drawText(rect(), Qt::AlignRight | Qt::AlignVCenter, shown);
  }
};


// A settings row: a tap anywhere on it runs its action, when it has one.
class _SettingsRowWidget final : public QWidget {
 public:
  // May be left empty, as the error sound row does; a tap on the row itself then does nothing.
  std::function<void()> onTap;
  explicit _SettingsRowWidget(QWidget* parent = nullptr) : QWidget(parent) {}

 protected:
  // Acts on release and only inside the row. Qt sends the release to the widget that took the
  // press, so a doctor can still call the tap off by sliding away before letting go.
  void mouseReleaseEvent(QMouseEvent* event) override {
    if (onTap && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) onTap();
  }
};

// The sign-out question with "Cancel" and "Logout"; a tap beside it does not close it.
class _LogoutDialog final : public RoundedFill {
 public:
  // undelivered: patients whose terminate has not reached the broker; signing
  // out drops it, so the doctor is told and chooses.
  _LogoutDialog(std::function<void()> onLogout, const QStringList& undelivered)
      : RoundedFill(AppColors::kWhite, RoundedFill::designRadius(16), nullptr) {
    setObjectName(QStringLiteral("logout_dialog"));
    _column = new QVBoxLayout(this);
    // One flag switches the whole dialog between the plain question and the warning: the text and
    // both button labels change together, the actions stay the same.
    const bool warn = !undelivered.isEmpty();
    _question = new QLabel(warn ? undeliveredWarning(undelivered) : QStringLiteral("Are you sure you want to logout?"),
                           this);
    _question->setObjectName(QStringLiteral("logout_question"));
    _question->setAlignment(Qt::AlignCenter);
    _question->setWordWrap(true);
    setFieldTextColor(_question, _rgb(AppColors::kValueText));
    _column->addStretch(1);
    _column->addWidget(_question);
    _buttons = new QHBoxLayout();
    _cancel = _dialogButton(AppColors::kDialogCancelBorder,
                            warn ? QStringLiteral("Wait for delivery") : QStringLiteral("Cancel"),
                            [this] { ModalBarrier::dismissCard(this); }, AppColors::kDialogCancelText);
    _cancel->setObjectName(QStringLiteral("logout_cancel"));
    // The card is dismissed before onLogout runs, so the question is already on its way out when
    // the sign-out starts.
    _logout = _dialogButton(
        AppColors::kError, warn ? QStringLiteral("Logout anyway") : QStringLiteral("Logout"),
        [this, onLogout = std::move(onLogout)] {
          ModalBarrier::dismissCard(this);
          onLogout();
        },
        AppColors::kError);
    _logout->setObjectName(QStringLiteral("logout_confirm"));
    _buttons->addWidget(_cancel, 1);
    _buttons->addWidget(_logout, 1);
    _column->addLayout(_buttons);
    _column->addStretch(1);
    // Needs the column, the question and both buttons, so it can only run once all of them are
    // made.
    _applyScale();
    // The cancel button and the dismissal are handed over here, not the logout action.
    holdConfirmKeys(this, _cancel, [this] { ModalBarrier::dismissCard(this); });
  }

 protected:
  void resizeEvent(QResizeEvent* event) override {
    RoundedFill::resizeEvent(event);
    // After the event: rebuilding the buttons may not delete children Qt is walking.
    if (_scalePending) return;
    // Several resizes before the loop turns lead to one pass. The timer is bound to this dialog,
    // so it does not fire once the dialog is gone.
    _scalePending = true;
    QTimer::singleShot(0, this, [this] {
      _scalePending = false;
      _applyScale();
    });
  }

 private:
  // Joins the names as a sentence would: one gives "A", two give "A and B", three give "A, B and
  // C". The list must not be empty, since last() needs an element; the constructor calls this only
  // when there is something undelivered.
  static QString undeliveredWarning(const QStringList& names) {
    const QString who = names.size() == 1 ? names.first()
                                          : names.mid(0, names.size() - 1).join(QStringLiteral(", ")) +
                                                QStringLiteral(" and ") + names.last();
    return QStringLiteral("The terminate command for %1 has not been delivered yet. If you logout now it will not "
                          "be sent, and the session may still be running.")
        .arg(who);
  }

  // Leaves out the font size, padding, radius and height, which depend on the window and are
  // filled in by _applyScale.
  AppButton* _dialogButton(QRgb border, const QString& label, std::function<void()> action, QRgb text) {
    return new AppButton({.text = label,
                          .onTap = std::move(action),
                          .color = _rgb(AppColors::kWhite),
                          .borderColor = _rgb(border),
                          .textColor = _rgb(text),
                          .fontWeight = QFont::DemiBold,
                          .isFilled = false,
                          .showBorder = true},
                         this);
  }

  void _applyScale() {
    const int pad = qRound(design::w(28));
    _column->setContentsMargins(pad, pad, pad, pad);
    _column->setSpacing(qRound(design::h(24)));
    _buttons->setSpacing(qRound(design::w(16)));
    _question->setFont(fieldFont(design::sp(18), 600));
    // The height never falls below 36, and half of it is used as the radius, so the ends stay
    // fully round: a scaled height of 30 becomes 36 with a radius of 18.
    const int height = qMax(36, qRound(design::h(46)));
    for (AppButton* button : {_cancel, _logout}) {
      // A copy is changed and handed back whole, which carries the label, the colours and the
      // action over to the new parameters.
      AppButton::Params params = button->params();
      params.fontSize = design::sp(16);
      params.padding = QMarginsF(design::w(12), design::h(4), design::w(12), design::h(4));
      params.radius = height / 2.0;
      button->setParams(params);
      button->setFixedHeight(height);
    }
  }

  QVBoxLayout* _column = nullptr;
  QHBoxLayout* _buttons = nullptr;
  QLabel* _question = nullptr;
  AppButton* _cancel = nullptr;
  AppButton* _logout = nullptr;
  bool _scalePending = false;
};

}  // namespace

QString ProfileScreen::initialsOf(const QString& name) {
  QStringList pieces = name.split(QLatin1Char(' '), Qt::SkipEmptyParts);
  // "Dr. Mira Holt" is MH: a title before the name is no part of it.
  static const QStringList titles{QStringLiteral("dr"), QStringLiteral("prof"), QStringLiteral("mr"),
                                  QStringLiteral("mrs"), QStringLiteral("ms")};
  // Titles are dropped one after another, so "Prof. Dr. Mira Holt" also gives MH. The last piece
  // is never dropped: a name of just "Dr." still yields "D".
  while (pieces.size() > 1) {
    QString first = pieces.first().toLower();
    if (first.endsWith(QLatin1Char('.'))) first.chop(1);
    if (!titles.contains(first)) break;
    pieces.removeFirst();
  }
  QString initials;
  // Takes the first two pieces left, not the first and the last: "Mira Ann Holt" gives MA. An
  // empty name gives no pieces and falls through to "DR".
  for (qsizetype i = 0; i < pieces.size() && i < 2; ++i) initials += pieces[i].left(1).toUpper();
  return initials.isEmpty() ? QStringLiteral("DR") : initials;
}

ProfileScreen::ProfileScreen(QWidget* parent) : QWidget(parent), _profileController(ProfileController::to()) {
  setObjectName(QStringLiteral("settings_page"));
  auto* column = new QVBoxLayout(this);
  column->setSpacing(0);
  column->addWidget(_buildPageHeader());
  auto* gap = new QWidget(this);
  column->addWidget(gap);
  column->addWidget(_buildContentCard(), 1);
  // The functions kept by _onScale may run after the thing they size is gone, so they hold guarded
  // pointers and test them. Every function registered on this page follows that rule.
  QPointer<QVBoxLayout> columnGuard(column);
  QPointer<QWidget> gapGuard(gap);
  _onScale([columnGuard, gapGuard] {
    if (columnGuard) {
      columnGuard->setContentsMargins(qRound(design::w(32)), qRound(design::h(28)), qRound(design::w(32)),
                                      qRound(design::h(28)));
    }
    if (gapGuard) gapGuard->setFixedHeight(qRound(design::h(20)));
  });

  // Connected last, when both cards stand, so the slots find the switch and the profile column in
  // place.
  connect(&_profileController, &ProfileController::updated, this, &ProfileScreen::_refreshErrorSoundRow);
  connect(&doctorController(), &DoctorController::doctorChanged, this, &ProfileScreen::_buildProfileInfoContent);
}

ProfileScreen::~ProfileScreen() = default;

// Anything sized by the window should be registered here rather than sized once: the function runs
// now for the first layout and again after a resize. _buildingProfile chooses the list, so what is
// registered while the profile is built can be dropped with it.
void ProfileScreen::_onScale(std::function<void()> apply) {
  apply();
  (_buildingProfile ? _profileScalers : _scalers).push_back(std::move(apply));
}

// Runs after a resize, not while building, since _onScale has by then applied each function once.
void ProfileScreen::_applyScale() {
  for (const auto& apply : _scalers) apply();
  for (const auto& apply : _profileScalers) apply();
}

void ProfileScreen::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // Rebuilding buttons inside a resize can delete children Qt is still walking (a show in
  // progress): the new scale is applied once the event is over, and only when it changed.
  if (_scalePending || DesignScale::windowSize() == _scaledFor) return;
  _scalePending = true;
  QTimer::singleShot(0, this, [this] {
    _scalePending = false;
    // Noted when the sizes are applied, not when the resize came in. If the window changed again
    // in between, the newest size is both the one used and the one remembered.
    _scaledFor = DesignScale::windowSize();
    _applyScale();
  });
}

void ProfileScreen::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // The profile and the switch are read each time the page is shown: a mute
  // changed on a live session card shows here too.
  _buildProfileInfoContent();
  _refreshErrorSoundRow();
}

// ---- Header ----

QWidget* ProfileScreen::_buildPageHeader() {
  auto& dashboard = DashboardController::to();
  // The page this one stands in for is the settings page until the dashboard says otherwise.
  auto* header = new AssistanceHeader(QStringLiteral("Settings"),
                                      {DashboardController::sessionLogs, DashboardController::settings},
                                      dashboard.pageIndex() == DashboardController::sessionLogs
                                          ? DashboardController::sessionLogs
                                          : DashboardController::settings,
                                      [](int page) { DashboardController::to().changePage(page); }, this);
  // The header is the context object, so the connection ends with it. Other dashboard pages have
  // no place in this header and leave its current page as it was.
  connect(&dashboard, &DashboardController::pageIndexChanged, header, [header](int page) {
    if (page == DashboardController::sessionLogs || page == DashboardController::settings) header->setCurrentPage(page);
  });
  return header;
}

// ---- Content ----

QWidget* ProfileScreen::_buildContentCard() {
  auto* card = new RoundedFill(AppColors::kWhite, RoundedFill::designRadius(16), this);
  card->setObjectName(QStringLiteral("settings_content_card"));
  auto* row = new QHBoxLayout(card);
  // Equal stretch gives the profile and the settings half of the card each.
  row->addWidget(_buildProfileCard(), 1);
  row->addWidget(_buildSettingsPanels(), 1);
  QPointer<QHBoxLayout> rowGuard(row);
  _onScale([rowGuard] {
    if (!rowGuard) return;
    const int pad = qRound(design::w(24));
    rowGuard->setContentsMargins(pad, pad, pad, pad);
    rowGuard->setSpacing(qRound(design::w(24)));
  });
  return card;
}

QWidget* ProfileScreen::_buildProfileCard() {
  auto* card = new _BorderedCard(this);
  card->setObjectName(QStringLiteral("profile_card"));
  auto* layout = new QVBoxLayout(card);
  // Holds two pages in the same spot, the profile and the password flow; the stepChanged handler
  // below is what turns between them.
  _profileStack = new QStackedWidget(card);
  layout->addWidget(_profileStack);

  _profileInfo = new QWidget(_profileStack);
  _profileInfo->setObjectName(QStringLiteral("profile_info"));
  _profileInfoColumn = new QVBoxLayout(_profileInfo);
  _profileInfoColumn->setContentsMargins(0, 0, 0, 0);
  _profileInfoColumn->setSpacing(0);
  _profileStack->addWidget(_profileInfo);

  _passwordFlow = new ChangePasswordFlow(_profileStack);
  _profileStack->addWidget(_passwordFlow);
  // Any step but hidden brings the flow to the front. Going back to hidden shows the profile and
  // builds it again, so it reflects the doctor's record as it is then.
  connect(_passwordFlow, &ChangePasswordFlow::stepChanged, this, [this](ChangePasswordFlow::Step step) {
    _profileStack->setCurrentWidget(step == ChangePasswordFlow::Step::hidden ? _profileInfo
                                                                               : static_cast<QWidget*>(_passwordFlow));
    if (step == ChangePasswordFlow::Step::hidden) _buildProfileInfoContent();
  });
  // The first build, possible only now that _profileInfoColumn exists. It runs before the card's
  // own margins are registered, which does no harm, as those go to the other list.
  _buildProfileInfoContent();

  QPointer<QVBoxLayout> layoutGuard(layout);
  _onScale([layoutGuard] {
    if (!layoutGuard) return;
    const int pad = qRound(design::w(24));
    layoutGuard->setContentsMargins(pad, qRound(design::h(24)), pad, qRound(design::h(24)));
  });
  return card;
}

// Empties the column, reads the doctor's record once, builds identity, rows and buttons from it,
// and registers a single function that sizes them all. Nothing is carried over from the previous
// build, so a state that should outlast a refresh has to be kept elsewhere.
void ProfileScreen::_buildProfileInfoContent() {
  if (_profileInfoColumn == nullptr) return;
  // takeAt hands the item over, so it is deleted here, while its widget is hidden and left to the
  // event loop, because a rebuild may be running inside a signal. The explicit hide also marks the
  // widget as old, which the end of this method relies on.
  while (QLayoutItem* item = _profileInfoColumn->takeAt(0)) {
    if (QWidget* widget = item->widget()) {
      widget->hide();
      widget->deleteLater();
    }
    delete item;
  }
  // The old functions point at widgets now on their way out. Without this the list would grow with
  // each showing of the page.
  _profileScalers.clear();
  _buildingProfile = true;

  const auto& record = doctorController().doctor().data;
  // Reads one text of the record through a pointer to member. With no record loaded every field
  // comes back empty, and _orDash turns that into a dash where it is shown.
  const auto field = [&record](QString DoctorModel::Data::*member) { return record ? (*record).*member : QString(); };
  const QString name = field(&DoctorModel::Data::name);
  const QString designation = field(&DoctorModel::Data::designation);

  QWidget* host = _profileInfo;
  auto* identity = new QWidget(host);
  auto* identityRow = new QHBoxLayout(identity);
  identityRow->setContentsMargins(0, 0, 0, 0);
  auto* avatar = new _Avatar(identity);
  avatar->setText(initialsOf(name));
  identityRow->addWidget(avatar);
  auto* names = new QVBoxLayout();
  names->setSpacing(2);
  auto* nameLabel = new QLabel(_orDash(name), identity);
  nameLabel->setObjectName(QStringLiteral("profile_name"));
  setFieldTextColor(nameLabel, _rgb(AppColors::kValueText));
  names->addWidget(nameLabel);
  // Stays null when the doctor has no designation: no empty line is laid out, and the sizing
  // function below skips it through its guard.
  QLabel* designationLabel = nullptr;
  if (!designation.isEmpty()) {
    designationLabel = new QLabel(designation, identity);
    designationLabel->setObjectName(QStringLiteral("profile_designation"));
    setFieldTextColor(designationLabel, _rgb(AppColors::kMutedText));
    names->addWidget(designationLabel);
  }
  identityRow->addLayout(names, 1);
  _profileInfoColumn->addWidget(identity);

  auto* gap = new QWidget(host);
  _profileInfoColumn->addWidget(gap);

  struct Row {
    // Used only for object names: "email" gives profile_row_email and profile_value_email.
    const char* key;
    QString label;
    QString value;
  };
  const QList<Row> rows{
      {"name", QStringLiteral("Name"), name},
      {"hospital", QStringLiteral("Hospital Name"), field(&DoctorModel::Data::hospitalName)},
      {"email", QStringLiteral("Email ID"), field(&DoctorModel::Data::emailId)},
      {"contact", QStringLiteral("Contact Number"), field(&DoctorModel::Data::phoneNumber)},
      {"department", QStringLiteral("Department"), field(&DoctorModel::Data::department)},
  };
  // Guarded pointers collected while the rows are built, so that the one sizing function further
  // down can reach every label, value and line.
  QList<QPointer<QLabel>> labels;
  QList<QPointer<QLabel>> values;
  QList<QPointer<QWidget>> rowWidgets;
  for (const Row& row : rows) {
    auto* line = new QWidget(host);
    line->setObjectName(QStringLiteral("profile_row_") + QLatin1String(row.key));
    auto* lineRow = new QHBoxLayout(line);
    lineRow->setContentsMargins(0, 0, 0, 0);
    auto* label = new QLabel(row.label, line);
    setFieldTextColor(label, _rgb(AppColors::kMutedText));
    auto* value = new _ValueLabel(_orDash(row.value), line);
    value->setObjectName(QStringLiteral("profile_value_") + QLatin1String(row.key));
    setFieldTextColor(value, _rgb(AppColors::kValueText));
    lineRow->addWidget(label);
    lineRow->addWidget(value, 1);
    _profileInfoColumn->addWidget(line);
    _profileInfoColumn->addWidget(makeDivider(host));
    labels << label;
    values << value;
    rowWidgets << line;
  }
  // Takes up the spare height, which keeps the two buttons at the bottom of the card.
  _profileInfoColumn->addStretch(1);

  // Only starts the flow; bringing it to the front is left to the stepChanged handler set up in
  // _buildProfileCard.
  auto* changePassword = new AppButton({.text = QStringLiteral("Change password"),
                                        .onTap = [this] { _passwordFlow->start(); },
                                        .color = _rgb(AppColors::kWhite),
                                        .borderColor = _rgb(AppColors::kLightBlueOutline),
                                        .textColor = _rgb(AppColors::kPrimaryButton),
                                        .fontWeight = QFont::DemiBold,
                                        .isFilled = true,
                                        .showBorder = true},
                                       host);
  changePassword->setObjectName(QStringLiteral("profile_change_password"));
  _profileInfoColumn->addWidget(changePassword);
  auto* buttonGap = new QWidget(host);
  _profileInfoColumn->addWidget(buttonGap);
  auto* logout = new AppButton({.text = QStringLiteral("Log out"),
                                .onTap = [this] { _showLogoutDialog(); },
                                .color = _rgb(AppColors::kLogoutFill),
                                .borderColor = _rgb(AppColors::kLogoutFill),
                                .textColor = _rgb(AppColors::kLogoutText),
                                .fontWeight = QFont::DemiBold},
                               host);
  logout->setObjectName(QStringLiteral("profile_logout"));
  _profileInfoColumn->addWidget(logout);

  QPointer<_Avatar> avatarGuard(avatar);
  QPointer<QLabel> nameGuard(nameLabel);
  QPointer<QLabel> designationGuard(designationLabel);
  QPointer<QHBoxLayout> identityGuard(identityRow);
  QPointer<QWidget> gapGuard(gap);
  QPointer<QWidget> buttonGapGuard(buttonGap);
  QPointer<AppButton> changeGuard(changePassword);
  QPointer<AppButton> logoutGuard(logout);
  // Captures copies of the guards and the lists, so it does not depend on this method's locals
  // when it runs again after a resize. The flag set above sends it to _profileScalers.
  _onScale([=] {
    if (avatarGuard) {
      const int side = qRound(design::r(54));
      avatarGuard->setFixedSize(side, side);
      avatarGuard->setFont(fieldFont(design::sp(18), 700));
    }
    if (identityGuard) identityGuard->setSpacing(qRound(design::w(14)));
    if (nameGuard) nameGuard->setFont(fieldFont(design::sp(20), 700));
    if (designationGuard) designationGuard->setFont(fieldFont(design::sp(14)));
    if (gapGuard) gapGuard->setFixedHeight(qRound(design::h(20)));
    if (buttonGapGuard) buttonGapGuard->setFixedHeight(qRound(design::h(12)));
    for (const auto& label : labels) {
      if (label) label->setFont(fieldFont(design::sp(15)));
    }
    for (const auto& value : values) {
      if (value) {
        value->setFont(fieldFont(design::sp(15), 600));
        // The value is what gives a row its height; the line around it has no margins of its own.
        value->setMinimumHeight(qRound(design::h(44)));
      }
    }
    for (const auto& guard : {changeGuard, logoutGuard}) {
      if (!guard) continue;
      AppButton::Params params = guard->params();
      params.fontSize = design::sp(16);
      params.padding = QMarginsF(design::w(12), design::h(6), design::w(12), design::h(6));
      guard->setParams(params);
      guard->setFixedHeight(qMax(36, qRound(design::h(50))));
    }
  });
  // Must be put back before anything else registers: a function for the settings card that landed
  // in _profileScalers would be lost at the next rebuild.
  _buildingProfile = false;
  // Shown now rather than at the next turn of the loop, so the card never shows half of itself.
  if (host->isVisible()) {
    // Only direct children need the call, since showing a line brings its labels with it. On a
    // hidden page the loop is skipped, because showing the page later shows them too.
    for (QWidget* child : host->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
      // The old rows were hidden on their way out; only the new ones were never shown or hidden.
      if (!child->testAttribute(Qt::WA_WState_ExplicitShowHide)) child->show();
    }
  }
}

// ---- Settings card ----

QWidget* ProfileScreen::_buildSettingsPanels() {
  auto* column = new QWidget(this);
  auto* layout = new QVBoxLayout(column);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(_buildSettingsCard());
  // Keeps the settings card at its natural height at the top, instead of stretching it to match
  // the profile card.
  layout->addStretch(1);
  return column;
}

QWidget* ProfileScreen::_buildSettingsCard() {
  auto* card = new _BorderedCard(this);
  card->setObjectName(QStringLiteral("settings_card"));
  auto* column = new QVBoxLayout(card);
  column->setSpacing(0);
  auto* heading = new QLabel(QStringLiteral("GENERAL"), card);
  heading->setObjectName(QStringLiteral("settings_general_heading"));
  setFieldTextColor(heading, _rgb(AppColors::kSubtleText));
  column->addWidget(heading);
  column->addWidget(_errorSoundRow());
  column->addWidget(makeDivider(card));
  column->addWidget(_systemUpdatesRow());
  column->addWidget(makeDivider(card));
  QPointer<QVBoxLayout> columnGuard(column);
  QPointer<QLabel> headingGuard(heading);
  _onScale([columnGuard, headingGuard] {
    if (columnGuard) {
      const int pad = qRound(design::w(24));
      columnGuard->setContentsMargins(pad, qRound(design::h(20)), pad, qRound(design::h(8)));
    }
    if (headingGuard) {
      QFont font = fieldFont(design::sp(13), 600);
      // Letter spacing is set on the font itself, so it has to be scaled together with the size
      // each time.
      font.setLetterSpacing(QFont::AbsoluteSpacing, design::w(1));
      headingGuard->setFont(font);
    }
  });
  return card;
}

namespace {
// Title (with an optional trailing widget), subtitle under it, control at the right.
QWidget* _settingsRowShell(_SettingsRowWidget* row, const QString& title, const QString& subtitle, QWidget* info,
                           QWidget* control, std::vector<std::function<void()>>& scalers) {
  // Fills a row made by the caller, who also owns the choice of the control and the optional info
  // widget. Being a free function it cannot reach _onScale, so it is given the list to add to.
  auto* layout = new QHBoxLayout(row);
  auto* texts = new QVBoxLayout();
  texts->setSpacing(2);
  auto* titleRow = new QHBoxLayout();
  titleRow->setSpacing(6);
  auto* titleLabel = new QLabel(title, row);
  setFieldTextColor(titleLabel, _rgb(AppColors::kValueText));
  titleRow->addWidget(titleLabel);
  if (info != nullptr) titleRow->addWidget(info, 0, Qt::AlignVCenter);
  // Holds the title and its info icon together at the left; without it the spare width would be
  // shared out between them.
  titleRow->addStretch(1);
  texts->addLayout(titleRow);
  auto* subtitleLabel = new QLabel(subtitle, row);
  setFieldTextColor(subtitleLabel, _rgb(AppColors::kMutedText));
  texts->addWidget(subtitleLabel);
  layout->addLayout(texts, 1);
  layout->addWidget(control, 0, Qt::AlignVCenter);
  QPointer<QHBoxLayout> layoutGuard(layout);
  QPointer<QLabel> titleGuard(titleLabel);
  QPointer<QLabel> subtitleGuard(subtitleLabel);
  auto apply = [layoutGuard, titleGuard, subtitleGuard] {
    if (layoutGuard) layoutGuard->setContentsMargins(0, qRound(design::h(16)), 0, qRound(design::h(16)));
    if (titleGuard) titleGuard->setFont(fieldFont(design::sp(16), 600));
    if (subtitleGuard) subtitleGuard->setFont(fieldFont(design::sp(14)));
  };
  // Does by hand what _onScale does: apply once for the first layout, then keep the function for
  // later resizes.
  apply();
  scalers.push_back(std::move(apply));
  return row;
}
}  // namespace

QWidget* ProfileScreen::_errorSoundRow() {
  auto* row = new _SettingsRowWidget(this);
  row->setObjectName(QStringLiteral("settings_row_error_sound"));
  auto* icon = showLocalSvg(QStringLiteral("assets/images/ic_info_outline.svg"), design::w(16), design::w(16),
                            _rgb(AppColors::kInfoIcon));
  auto* info = new HoverInfoTooltip({.id = QStringLiteral("errorSoundAlertInfo"),
                                     .messages = {kErrorSoundInfo},
                                     .icon = icon,
                                     .autoShowLimit = 0,
                                     .autoShowDuration = std::chrono::milliseconds(3000)},
                                    row);
  info->setObjectName(QStringLiteral("settings_error_sound_info"));
  auto* toggle = new AppSwitch(row);
  toggle->setObjectName(QStringLiteral("settings_error_sound_switch"));
  // Kept so that _refreshErrorSoundRow can set the position when the mute is changed from another
  // place.
  _errorSoundSwitch = toggle;
  // The new position is not used: the toggle flips whatever the alarm holds now.
  connect(toggle, &AppSwitch::switched, this,
          [this](bool) { HomeActions::runDetached(_profileController.toggleErrorSoundMute()); });
  _settingsRowShell(row, QStringLiteral("Error Sound Alert"), QStringLiteral("Sound the error alert during a session"),
                    info, toggle, _scalers);
  QPointer<AppSwitch> toggleGuard(toggle);
  QPointer<QWidget> iconGuard(icon);
  // The icon was drawn for the scale at construction, so its box is set again here; the switch is
  // fixed to whatever size it asks for at the present scale.
  _onScale([toggleGuard, iconGuard] {
    if (iconGuard) iconGuard->setFixedSize(qRound(design::w(16)), qRound(design::w(16)));
    if (toggleGuard) toggleGuard->setFixedSize(toggleGuard->sizeHint());
  });
  // Gives the switch its first position; until then it does not reflect the stored mute.
  _refreshErrorSoundRow();
  return row;
}

QWidget* ProfileScreen::_systemUpdatesRow() {
  auto* row = new _SettingsRowWidget(this);
  row->setObjectName(QStringLiteral("settings_row_system_updates"));
  // Shared by the row and its button, so a tap on the text does the same as a tap on "Check for
  // updates".
  const auto check = [this] { HomeActions::runDetached(_checkForUpdates()); };
  row->onTap = check;
  auto* button = new AppButton({.text = QStringLiteral("Check for updates"),
                                .onTap = check,
                                .color = _rgb(AppColors::kWhite),
                                .borderColor = _rgb(AppColors::kPrimaryButton),
                                .textColor = _rgb(AppColors::kPrimaryButton),
                                .fontWeight = QFont::DemiBold,
                                .isFilled = false,
                                .showBorder = true},
                               row);
  button->setObjectName(QStringLiteral("settings_check_updates"));
  _settingsRowShell(row, QStringLiteral("System updates"), QStringLiteral("Check for system updates"), nullptr, button,
                    _scalers);
  QPointer<AppButton> buttonGuard(button);
  // Unlike the dialog's buttons this one gets no fixed height; its padding and font decide it.
  _onScale([buttonGuard] {
    if (!buttonGuard) return;
    AppButton::Params params = buttonGuard->params();
    params.fontSize = design::sp(14);
    params.padding = QMarginsF(design::w(16), design::h(10), design::w(16), design::h(10));
    buttonGuard->setParams(params);
  });
  return row;
}

void ProfileScreen::_refreshErrorSoundRow() {
  // The switch says "sound on" while the controller holds "muted", hence the negation: muted is
  // shown as off.
  if (_errorSoundSwitch) _errorSoundSwitch->setChecked(!_profileController.errorSoundMuted());
}

QCoro::Task<void> ProfileScreen::_checkForUpdates() {
  // Guarded, because the controller could go away while the check is waited for. With none
  // registered the tap ends here without a message.
  QPointer<InstallerUpdateController> updates = Registry::instance().find<InstallerUpdateController>();
  if (!updates) co_return;
  // Said and left before the progress message, so no second check is started on top of a running
  // download.
  if (updates->isDownloading()) {
    showInfo(QStringLiteral("An update is already downloading."));
    co_return;
  }
  showProgressSnack(QStringLiteral("Checking for any new updates..."));
  co_await updates->checkForUpdate();
  // The controller is tested again after the wait. Nothing below uses the page itself, only this
  // pointer, so the messages do not depend on the page still being there.
  if (!updates) co_return;
  // upToDate is also what a failed check or download leaves behind: only a
  // check that could tell may say so. A failed download was said as it failed.
  if (updates->lastCheckFailed()) {
    showError(QStringLiteral("Could not check for updates. Please try again later."));
  } else if (updates->failure().isEmpty() && updates->state() == InstallerUpdateState::upToDate) {
    // Said only when there is no failure text and the state is upToDate. In any other state, such
    // as one where an update was found, this method adds no message of its own.
    showSuccess(QStringLiteral("You're on the latest version."));
  }
}

// ---- Sign-out ----

void ProfileScreen::_showLogoutDialog() {
  QPointer<ProfileScreen> self(this);
  // Taken once as the dialog opens: a command delivered while the question is on the screen does
  // not change its wording.
  const QStringList undelivered = HomeController::to().unacknowledgedTerminateNames();
  auto* dialog = new _LogoutDialog(
      [self] {
        // The dialog stands on the window, not on this page, so the page may be gone by the time
        // the doctor answers; the tap then does nothing more.
        if (self) self->_performLogout();
      },
      undelivered);
  // The warning is longer than the plain question and lists names, so it gets the larger card: 520
  // by 260 instead of 420 by 190.
  new ModalBarrier(window(), dialog, undelivered.isEmpty() ? QSizeF(420, 190) : QSizeF(520, 260));
}

// Reached only through the dialog's confirm button, so every sign-out from this page has been
// asked about first.
void ProfileScreen::_performLogout() { HomeActions::runDetached(SignOut::perform()); }
