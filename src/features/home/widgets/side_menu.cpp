/*
 * Builds the dashboard's left column and turns its clicks into page switches on the
 * DashboardController. The click handlers do not mark the new page themselves: the controller's
 * signals run _refresh, which pushes selection and tap state back into the items and tiles. Home,
 * Resources, the tiles and the Assistance choices first await the controller's leave guard, while
 * the logo and Patients pass only the optional typed-form guard. Both guards are coroutines, so
 * the menu may be gone before an answer arrives and is held through a QPointer meanwhile.
 */
#include "features/home/widgets/side_menu.h"

#include <QCoro/QCoroTask>
#include <QCursor>
#include <QEnterEvent>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QSpacerItem>
#include <QSvgRenderer>
#include <QToolButton>
#include <QVBoxLayout>

#include "core/constants/theme.h"
#include "core/utils/design_scale.h"
#include "features/home/widgets/assistance_menu.h"
#include "kit/widgets/held_keys.h"
#include "kit/widgets/keyboard_focus.h"
#include "state/controllers.h"
#include "state/global_controller.h"
#include "state/home/dashboard_controller.h"

namespace {
QColor _menuRgb(QRgb value) { return QColor::fromRgba(value); }

// An SVG drawn in one colour, whatever colours the file uses.
void _drawTinted(QPainter& painter, QSvgRenderer& renderer, const QRectF& box, const QColor& colour) {
  const qreal ratio = painter.device()->devicePixelRatioF();
  // The image is allocated in device pixels and then tagged with the ratio, so drawing stays in
  // logical units and the icon stays sharp: a box of 32 at ratio 2 gives an image of 64 pixels.
  QImage image((box.size() * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
  image.setDevicePixelRatio(ratio);
  image.fill(Qt::transparent);
  {
    // This painter must end before the image is drawn below, hence the inner scope.
    QPainter p(&image);
    renderer.render(&p, QRectF(QPointF(0, 0), box.size()));
    // SourceIn keeps the alpha already in the image and replaces the colour, so the fill shows
    // only where the icon has ink.
    p.setCompositionMode(QPainter::CompositionMode_SourceIn);
    p.fillRect(QRectF(QPointF(0, 0), box.size()), colour);
  }
  painter.drawImage(box.topLeft(), image);
}

QFont _font(const QWidget* widget, double designSize, bool bold) {
  QFont font = widget->font();
  // The floor keeps a small window from shrinking the text below 8 pixels.
  font.setPixelSize(qMax(8, qRound(design::sp(designSize))));
  font.setBold(bold);
  return font;
}

bool _isPress(const QKeyEvent* event) {
  // Space counts only without modifiers; what counts as Enter is left to KeyboardFocus.
  return KeyboardFocus::isEnter(*event) || (event->key() == Qt::Key_Space && event->modifiers() == Qt::NoModifier);
}

// Runs the guard, then the switch, unless the widget went away meanwhile.
QCoro::Task<void> _guardedSwitch(QPointer<QWidget> owner, DashboardController* dashboard, int page,
                                 std::function<void()> after) {
  // The dashboard is a plain pointer used after the wait, so the controller has to outlive a
  // pending guard. The owner may die meanwhile, in which case its QPointer reads null.
  const bool mayLeave = co_await dashboard->confirmLeave();
  if (!owner || !mayLeave) co_return;
  if (page == DashboardController::home) {
    dashboard->goHome();
  } else {
    dashboard->changePage(page);
  }
  // Reached only when the guard agreed and the switch has been made; callers without a follow-up
  // pass an empty function.
  if (after) after();
}
}  // namespace

// The renderer is a child of the button, so Qt deletes it along with the button.
NavigationItem::NavigationItem(const QString& iconPath, const QString& label, QWidget* parent)
    : QAbstractButton(parent), _icon(new QSvgRenderer(iconPath, this)) {
  setText(label);
  setCursor(Qt::PointingHandCursor);
  // Reached with Tab, not taken by a click.
  setFocusPolicy(Qt::TabFocus);
  setAttribute(Qt::WA_Hover);
}

void NavigationItem::focusInEvent(QFocusEvent* event) {
  if (KeyboardFocus::refuseWindowFocus(*this, *event, _focusedBefore)) return;
  QAbstractButton::focusInEvent(event);
  // Focus in and focus out both repaint because the focus ring is drawn in paintEvent.
  update();
}

void NavigationItem::focusOutEvent(QFocusEvent* event) {
  QAbstractButton::focusOutEvent(event);
  update();
}

void NavigationItem::keyPressEvent(QKeyEvent* event) {
  // A matching key stops here even when no click follows: the base handler would press the button
  // on Space and so get round the tap and repeat checks.
  if (_isPress(event)) {
    // An item without a tap (the page on show) ignores the keyboard too.
    if (_tapEnabled && !HeldKeys::isRepeat(*event)) click();
    return;
  }
  QAbstractButton::keyPressEvent(event);
}

void NavigationItem::setSelected(bool selected) {
  _selected = selected;
  update();
}

// The base class asks this before it takes a mouse press, so an item without a tap refuses one
// even if the event reaches it.
bool NavigationItem::hitButton(const QPoint& pos) const { return _tapEnabled && QAbstractButton::hitButton(pos); }

void NavigationItem::setTapEnabled(bool enabled) {
  _tapEnabled = enabled;
  // The item stays enabled in Qt's sense, so Tab can still reach it; that is why keyPressEvent has
  // to test _tapEnabled as well.
  setAttribute(Qt::WA_TransparentForMouseEvents, !enabled);
  setCursor(enabled ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

QSize NavigationItem::sizeHint() const {
  // Top margin, icon, gap, one text line at 1.5 times its size and bottom margin. Unscaled that is
  // 10 + 32 + 6 + 21 + 14 = 83. The first three repeat the offsets in paintEvent and must change
  // together with them.
  return {qRound(design::w(130)), qRound(design::h(10) + design::r(32) + design::h(6) + design::sp(14) * 1.5 + design::h(14))};
}

void NavigationItem::enterEvent(QEnterEvent* event) {
  _hovered = true;
  update();
  QAbstractButton::enterEvent(event);
}

void NavigationItem::leaveEvent(QEvent* event) {
  _hovered = false;
  update();
  QAbstractButton::leaveEvent(event);
}

void NavigationItem::refreshHover() {
  // No leave event comes when the item moves or resizes away from a still
  // pointer, or while a popup holds the pointer: ask where the pointer is.
  const bool hovered = isVisible() && rect().contains(mapFromGlobal(QCursor::pos()));
  // Moves and resizes call this often, so it repaints only when the answer has changed.
  if (hovered == _hovered) return;
  _hovered = hovered;
  update();
}

bool NavigationItem::event(QEvent* event) {
  // The base class's answer is kept and returned, so the extra look at the pointer does not alter
  // how the event is reported.
  const bool handled = QAbstractButton::event(event);
  if (event->type() == QEvent::Resize || event->type() == QEvent::Move || event->type() == QEvent::Hide) refreshHover();
  return handled;
}

void NavigationItem::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QColor colour = _menuRgb(_selected ? AppColors::kNavSelected : AppColors::kNavUnselected);
  const double icon = design::r(32);
  const QRectF iconBox((width() - icon) / 2, design::h(10), icon, icon);
  _drawTinted(painter, *_icon, iconBox, colour);
  painter.setPen(colour);
  painter.setFont(_font(this, 14, _selected));
  painter.drawText(QRectF(0, iconBox.bottom() + design::h(6), width(), height() - iconBox.bottom() - design::h(6)),
                   Qt::AlignHCenter | Qt::AlignTop, text());
  // Painted after the icon and label, so the faint shade tints them too; the focus ring still goes
  // on top.
  if (_hoverOverlay && _hovered) {
    QColor overlay = _menuRgb(AppColors::kNavUnselected);
    overlay.setAlphaF(0.06);
    painter.fillRect(rect(), overlay);
  }
  if (KeyboardFocus::showsRing(*this)) KeyboardFocus::drawRing(painter, rect(), design::r(8));
}

SidebarSpecialButton::SidebarSpecialButton(const QString& label, const QString& iconPath, QWidget* parent)
    : QAbstractButton(parent), _icon(new QSvgRenderer(iconPath, this)) {
  setText(label);
  setCursor(Qt::PointingHandCursor);
  setFocusPolicy(Qt::TabFocus);
  setAttribute(Qt::WA_Hover);
}

void SidebarSpecialButton::focusInEvent(QFocusEvent* event) {
  if (KeyboardFocus::refuseWindowFocus(*this, *event, _focusedBefore)) return;
  QAbstractButton::focusInEvent(event);
  update();
}

void SidebarSpecialButton::focusOutEvent(QFocusEvent* event) {
  QAbstractButton::focusOutEvent(event);
  update();
}

void SidebarSpecialButton::keyPressEvent(QKeyEvent* event) {
  if (_isPress(event)) {
    // A selected tile takes no taps, from the keyboard either.
    if (!_selected && !HeldKeys::isRepeat(*event)) click();
    return;
  }
  QAbstractButton::keyPressEvent(event);
}

// Selection and inertness are one flag here, unlike in NavigationItem, where SideMenu sets them
// separately: the Assistance item is selected and still takes taps.
void SidebarSpecialButton::setSelected(bool selected) {
  _selected = selected;
  // A selected tile takes no taps.
  setAttribute(Qt::WA_TransparentForMouseEvents, selected);
  update();
}

bool SidebarSpecialButton::hitButton(const QPoint& pos) const { return !_selected && QAbstractButton::hitButton(pos); }

QColor SidebarSpecialButton::backgroundColor() const {
  QColor colour = _menuRgb(AppColors::kSidebarTile);
  // A hovered tile and a selected one share the full colour; the bold label tells the selected one
  // apart.
  if (!_selected && !_hovered) colour.setAlphaF(0.5);
  return colour;
}

// Unscaled, the icon and its gaps take 12 + 32 + 4 = 48 of the 90, which leaves 42 for the label,
// whose text may run over two lines as in "Getting\nStarted".
QSize SidebarSpecialButton::sizeHint() const { return {qRound(design::w(106)), qRound(design::h(90))}; }

void SidebarSpecialButton::enterEvent(QEnterEvent* event) {
  _hovered = true;
  update();
  QAbstractButton::enterEvent(event);
}

void SidebarSpecialButton::leaveEvent(QEvent* event) {
  _hovered = false;
  update();
  QAbstractButton::leaveEvent(event);
}

void SidebarSpecialButton::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  QPainterPath path;
  path.addRoundedRect(QRectF(rect()), design::r(12), design::r(12));
  painter.fillPath(path, backgroundColor());
  const double icon = design::r(32);
  const QRectF iconBox((width() - icon) / 2, design::h(12), icon, icon);
  // The icon keeps the colours of its file here, where NavigationItem tints it.
  _icon->render(&painter, iconBox);
  painter.setPen(_menuRgb(AppColors::kNavSelected));
  painter.setFont(_font(this, 12, _selected));
  painter.drawText(QRectF(0, iconBox.bottom() + design::h(4), width(), height() - iconBox.bottom() - design::h(4)),
                   Qt::AlignHCenter | Qt::AlignTop, text());
  if (KeyboardFocus::showsRing(*this)) KeyboardFocus::drawRing(painter, rect(), design::r(12));
}

namespace {
// The logo: the menu icon over the title drawing.
class LogoButton final : public QAbstractButton {
 public:
  explicit LogoButton(QWidget* parent)
      : QAbstractButton(parent), _icon(new QSvgRenderer(QStringLiteral(":/icons/menu_icon.svg"), this)) {
    setObjectName(QStringLiteral("side_menu_logo"));
    setFocusPolicy(Qt::NoFocus);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Icon 42, gap 4 and title 22 add up to the 68 design units of height that applyScale gives
    // the button; a change to one of them belongs in both places.
    const QRectF icon((width() - design::w(38)) / 2, 0, design::w(38), design::h(42));
    _icon->render(&painter, icon);
    // The title is lettered here so it does not depend on fonts inside an SVG.
    QFont title = font();
    title.setPixelSize(qMax(8, qRound(design::sp(16))));
    title.setBold(true);
    title.setLetterSpacing(QFont::AbsoluteSpacing, design::w(3));
    painter.setFont(title);
    painter.setPen(QColor::fromRgba(AppColors::kNavUnselected));
    painter.drawText(QRectF(0, icon.bottom() + design::h(4), width(), design::h(22)), Qt::AlignCenter, QStringLiteral("OVRA"));
  }

 private:
  QSvgRenderer* _icon;
};

QLabel* _footerLine(const QString& text, double size, bool bold, QRgb colour, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  label->setAlignment(Qt::AlignHCenter);
  label->setFont(_font(parent, size, bold));
  QPalette palette = label->palette();
  palette.setColor(QPalette::WindowText, QColor::fromRgba(colour));
  label->setPalette(palette);
  return label;
}
}  // namespace

SideMenu::SideMenu(DashboardController& dashboard, QWidget* parent) : QWidget(parent), _dashboard(dashboard) {
  setObjectName(QStringLiteral("side_menu"));
  setFixedWidth(qRound(design::w(130)));
  // A plain child widget does not fill its background by itself, so the palette colour set below
  // would not show without this.
  setAutoFillBackground(true);
  QPalette palette = this->palette();
  palette.setColor(QPalette::Window, _menuRgb(AppColors::kSideMenuBackground));
  setPalette(palette);

  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  // Each spacer is stored with its design height, because the item itself knows only the scaled
  // one and applyScale has to compute it anew. The layout owns the spacers; _gaps merely points at
  // them.
  const auto gap = [this, column](double designHeight) {
    auto* spacer = new QSpacerItem(0, qRound(design::h(designHeight)), QSizePolicy::Minimum, QSizePolicy::Fixed);
    column->addSpacerItem(spacer);
    _gaps.append({spacer, designHeight});
  };
  gap(50);

  _logo = new LogoButton(this);
  column->addWidget(_logo, 0, Qt::AlignHCenter);
  connect(_logo, &QAbstractButton::clicked, this, [this] {
    // The logo goes home without asking the leave guard.
    if (_dashboard.pageIndex() == DashboardController::home) return;
    _afterTypedFormGuard([this] {
      // Tested again because the page may have changed while the guard waited for its answer.
      if (_dashboard.pageIndex() != DashboardController::home) _dashboard.goHome();
    });
  });
  gap(20);

  _home = new NavigationItem(QStringLiteral(":/icons/ic_home.svg"), QStringLiteral("Home"), this);
  _home->setObjectName(QStringLiteral("spotlight_home_nav_tab"));
  _patients = new NavigationItem(QStringLiteral(":/icons/patients.svg"), QStringLiteral("Patients"), this);
  _patients->setObjectName(QStringLiteral("spotlight_patients_nav_tab"));
  _resources = new NavigationItem(QStringLiteral(":/icons/documents.svg"), QStringLiteral("Resources"), this);
  _resources->setObjectName(QStringLiteral("spotlight_resources_nav_tab"));
  _assistance = new NavigationItem(QStringLiteral(":/icons/assistance.svg"), QStringLiteral("Assistance"), this);
  _assistance->setObjectName(QStringLiteral("assistance_nav_item"));
  // Of the four items only this one draws the pointer-over shade. The flag has no setter and is
  // reached through friendship.
  _assistance->_hoverOverlay = true;
  for (auto* item : {_home, _patients, _resources, _assistance}) column->addWidget(item);
  // Takes up the spare height, so the tiles and the footer rest at the bottom.
  column->addStretch(1);

  connect(_home, &QAbstractButton::clicked, this, [this] { _switchGuarded(DashboardController::home); });
  connect(_patients, &QAbstractButton::clicked, this, [this] {
    // Never asks the leave guard.
    _afterTypedFormGuard([this] {
      // The first hook runs while the old page is still current, the second once changePage has
      // returned. Either may be unset, and neither runs if the typed-form guard refuses.
      if (_beforePatients) _beforePatients();
      _dashboard.changePage(DashboardController::patients);
      if (_afterPatients) _afterPatients();
    });
  });
  connect(_resources, &QAbstractButton::clicked, this, [this] {
    // The hook is copied at the click, so one set while the guard waits first counts for the next
    // click. The returned task is dropped on purpose: the coroutine goes on without it.
    _guardedSwitch(this, &_dashboard, DashboardController::resources, _afterResources);
  });
  connect(_assistance, &QAbstractButton::clicked, this, &SideMenu::_openAssistanceMenu);

  gap(20);
  _whatsNew = new SidebarSpecialButton(QStringLiteral("What's New"), QStringLiteral(":/icons/whats_new_icon.svg"), this);
  _whatsNew->setObjectName(QStringLiteral("whats_new_tile"));
  column->addWidget(_whatsNew, 0, Qt::AlignHCenter);
  connect(_whatsNew, &QAbstractButton::clicked, this, [this] { _switchGuarded(DashboardController::whatsNew); });
  gap(15);
  _gettingStarted = new SidebarSpecialButton(QStringLiteral("Getting\nStarted"),
                                             QStringLiteral(":/icons/getting_started_icon.svg"), this);
  _gettingStarted->setObjectName(QStringLiteral("getting_started_tile"));
  column->addWidget(_gettingStarted, 0, Qt::AlignHCenter);
  connect(_gettingStarted, &QAbstractButton::clicked, this, [this] { _switchGuarded(DashboardController::gettingStarted); });

  gap(16);
  auto* powered = _footerLine(QStringLiteral("Powered by"), 11, false, AppColors::kMutedText, this);
  auto* maker = _footerLine(QStringLiteral("Tavrin Health"), 13, true, AppColors::kNavUnselected, this);
  column->addWidget(powered);
  column->addWidget(maker);
  // Starts empty; _refresh fills in the version, now and whenever it changes.
  _version = _footerLine(QString(), 11, false, AppColors::kMutedText, this);
  // These sizes repeat the ones passed to _footerLine, since applyScale sets the fonts anew from
  // this list. Change both together.
  _footer = {{powered, 11}, {maker, 13}, {_version, 11}};
  _version->setObjectName(QStringLiteral("side_menu_version"));
  column->addWidget(_version);
  gap(20);

  auto& global = globalController();
  // One slot serves all three signals because it re-reads the page and the version each time,
  // whichever of them changed.
  connect(&global, &GlobalController::appVersionChanged, this, &SideMenu::_refresh);
  connect(&_dashboard, &DashboardController::pageIndexChanged, this, &SideMenu::_refresh);
  connect(&_dashboard, &DashboardController::updated, this, &SideMenu::_refresh);
  // Both calls go through the widgets, gaps and footer lines made above, so they have to stay at
  // the end of the constructor.
  applyScale();
  _refresh();
}

QString SideMenu::versionText() const { return _version->text(); }

void SideMenu::applyScale() {
  setFixedWidth(qRound(design::w(130)));
  _logo->setFixedSize(qRound(design::w(130)), qRound(design::h(42) + design::h(4) + design::h(22)));
  // Only the height is fixed, so the layout can stretch the items over the full menu width; the
  // logo and the tiles get both sizes.
  for (auto* item : {_home, _patients, _resources, _assistance}) item->setFixedHeight(item->sizeHint().height());
  for (auto* tile : {_whatsNew, _gettingStarted}) tile->setFixedSize(tile->sizeHint());
  for (auto& [spacer, designHeight] : _gaps) spacer->changeSize(0, qRound(design::h(designHeight)), QSizePolicy::Minimum, QSizePolicy::Fixed);
  for (auto& [label, size] : _footer) {
    QFont font = label->font();
    font.setPixelSize(qMax(8, qRound(design::sp(size))));
    label->setFont(font);
  }
  // Changing a spacer in place does not notify the layout, which would otherwise go on using its
  // cached sizes.
  layout()->invalidate();
  update();
}

void SideMenu::setPatientsItemHooks(std::function<void()> before, std::function<void()> after) {
  _beforePatients = std::move(before);
  _afterPatients = std::move(after);
}

void SideMenu::setResourcesTourHook(std::function<void()> after) { _afterResources = std::move(after); }

void SideMenu::_refresh() {
  const int page = _dashboard.pageIndex();
  _home->setSelected(page == DashboardController::home);
  // The item of the page on show takes no taps, so it cannot ask the guard for a switch that leads
  // nowhere.
  _home->setTapEnabled(page != DashboardController::home);
  _patients->setSelected(page == DashboardController::patients);
  _patients->setTapEnabled(page != DashboardController::patients);
  _resources->setSelected(page == DashboardController::resources);
  _resources->setTapEnabled(page != DashboardController::resources);
  // This item stands for two pages and keeps its tap on both, since its click opens a menu to
  // choose between them rather than switching at once.
  _assistance->setSelected(page == DashboardController::sessionLogs || page == DashboardController::settings);
  _whatsNew->setSelected(page == DashboardController::whatsNew);
  _gettingStarted->setSelected(page == DashboardController::gettingStarted);
  _logo->setCursor(page != DashboardController::home ? Qt::PointingHandCursor : Qt::ArrowCursor);
  _version->setText(QStringLiteral("v") + globalController().appVersion());
}

// Passes no follow-up; the Resources item calls _guardedSwitch directly because it has one.
void SideMenu::_switchGuarded(int page) { _guardedSwitch(this, &_dashboard, page, {}); }

void SideMenu::_afterTypedFormGuard(std::function<void()> action) {
  // Without a guard the action runs at once, before this call returns.
  if (!_typedFormGuard) {
    action();
    return;
  }
  // The lambda captures nothing and gets its state as parameters. A coroutine keeps its parameters
  // in its own frame, whereas captures would live in the lambda object, a temporary that is gone
  // after this statement while the guard may still be waiting.
  [](QPointer<SideMenu> self, std::function<QCoro::Task<bool>()> guard,
     std::function<void()> then) -> QCoro::Task<> {
    const bool mayLeave = co_await guard();
    // The actions passed in capture the menu's plain this, so they must not run once self has
    // become null.
    if (self && mayLeave) then();
  }(this, _typedFormGuard, std::move(action));
}

void SideMenu::chooseAssistanceEntry(int value) {
  // The value is a page index of the DashboardController; a negative one means no choice and
  // switches nothing.
  if (value >= 0) _switchGuarded(value);
}

void SideMenu::_openAssistanceMenu() {
  auto* menu = new AssistanceMenu(this);
  // The menu deletes itself on closing, so each click builds a new one and no member points at it.
  menu->setAttribute(Qt::WA_DeleteOnClose);
  // The pointer is on the popup now; the item's shade follows it again when it closes.
  connect(menu, &QMenu::aboutToHide, _assistance, [item = QPointer<NavigationItem>(_assistance)] {
    if (item) item->refreshHover();
  });
  QAction* logs = menu->addAction(QIcon(QStringLiteral(":/icons/session_log_icon.svg")), QStringLiteral("Session Logs"));
  menu->addSeparator();
  QAction* settings = menu->addAction(QIcon(QStringLiteral(":/icons/setting_icon.svg")), QStringLiteral("Settings"));
  connect(logs, &QAction::triggered, this, [this] { chooseAssistanceEntry(DashboardController::sessionLogs); });
  connect(settings, &QAction::triggered, this, [this] { chooseAssistanceEntry(DashboardController::settings); });
  // The box, not its shadow margin, starts 130 units right of the item.
  const QPoint at = _assistance->mapToGlobal(QPoint(qRound(design::w(130)), 0)) -
                    QPoint(AssistanceMenu::kShadowMargin, AssistanceMenu::kShadowMargin);
  // Listeners hear of the position before the menu is on screen. popup then returns at once, and
  // the choice arrives later through the triggered connections above.
  emit assistanceMenuRequested(at);
  menu->popup(at);
}
