#pragma once

#include <QAbstractButton>
#include <QCoro/QCoroTask>
#include <QWidget>
#include <functional>

class DashboardController;
class QLabel;
class QSvgRenderer;

// An icon above a label, spanning the menu's width. Selected items are blue
// and bold; an item without an action is inert.
class NavigationItem final : public QAbstractButton {
  Q_OBJECT
 public:
  NavigationItem(const QString& iconPath, const QString& label, QWidget* parent = nullptr);
  void setSelected(bool selected);
  bool isSelected() const { return _selected; }
  void setTapEnabled(bool enabled);
  bool tapEnabled() const { return _tapEnabled; }
  // Whether the pointer-over shade is drawn now.
  bool isHoverShaded() const { return _hoverOverlay && _hovered; }
  // Re-reads whether the pointer is over the item.
  void refreshHover();
  QSize sizeHint() const override;

 protected:
  bool event(QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;
  bool hitButton(const QPoint& pos) const override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  QSvgRenderer* _icon;
  bool _selected = false;
  bool _tapEnabled = true;
  bool _focusedBefore = false;
  bool _hovered = false;
  bool _hoverOverlay = false;
  friend class SideMenu;
};

// The "What's New" and "Getting Started" tiles.
class SidebarSpecialButton final : public QAbstractButton {
  Q_OBJECT
 public:
  SidebarSpecialButton(const QString& label, const QString& iconPath, QWidget* parent = nullptr);
  void setSelected(bool selected);
  bool isSelected() const { return _selected; }
  bool isHovered() const { return _hovered; }
  QColor backgroundColor() const;
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;
  bool hitButton(const QPoint& pos) const override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  QSvgRenderer* _icon;
  bool _selected = false;
  bool _hovered = false;
  bool _focusedBefore = false;
};

// The dashboard's left column: logo, navigation, tiles and version footer.
class SideMenu final : public QWidget {
  Q_OBJECT
 public:
  explicit SideMenu(DashboardController& dashboard, QWidget* parent = nullptr);

  NavigationItem* homeItem() const { return _home; }
  NavigationItem* patientsItem() const { return _patients; }
  NavigationItem* resourcesItem() const { return _resources; }
  NavigationItem* assistanceItem() const { return _assistance; }
  SidebarSpecialButton* whatsNewTile() const { return _whatsNew; }
  SidebarSpecialButton* gettingStartedTile() const { return _gettingStarted; }
  QAbstractButton* logo() const { return _logo; }
  QString versionText() const;

  // Sizes follow the design canvas; called again whenever the window's size changes.
  void applyScale();

  // The Assistance menu's choice, as the menu would deliver it.
  void chooseAssistanceEntry(int value);

  // Patients: what the patient section does before the page switch (page 0 with reset, list fetch).
  void setPatientsItemHooks(std::function<void()> before, std::function<void()> after);
  // Resources: the guided tour offered after the switch.
  void setResourcesTourHook(std::function<void()> after);
  // The Patients item and the logo ask no leave guard, but this one: a typed
  // form they would empty on the way (false: the doctor stays).
  void setTypedFormGuard(std::function<QCoro::Task<bool>()> guard) { _typedFormGuard = std::move(guard); }

 signals:
  void assistanceMenuRequested(const QPoint& globalPos);

 private:
  void _refresh();
  void _switchGuarded(int page);
  // Runs action once the typed-form guard lets the doctor go.
  void _afterTypedFormGuard(std::function<void()> action);
  void _openAssistanceMenu();

  DashboardController& _dashboard;
  QAbstractButton* _logo = nullptr;
  NavigationItem* _home = nullptr;
  NavigationItem* _patients = nullptr;
  NavigationItem* _resources = nullptr;
  NavigationItem* _assistance = nullptr;
  SidebarSpecialButton* _whatsNew = nullptr;
  SidebarSpecialButton* _gettingStarted = nullptr;
  QLabel* _version = nullptr;
  QList<QPair<class QSpacerItem*, double>> _gaps;
  QList<QPair<QLabel*, double>> _footer;
  std::function<void()> _beforePatients;
  std::function<void()> _afterPatients;
  std::function<void()> _afterResources;
  std::function<QCoro::Task<bool>()> _typedFormGuard;
};
