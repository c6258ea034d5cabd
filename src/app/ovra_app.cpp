#include "app/ovra_app.h"

#include <QCloseEvent>
#include <QEvent>
#include <QPointer>
#include <QResizeEvent>
#include <QScreen>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

#include "core/constants/app_fonts.h"
#include "core/utils/design_scale.h"
#include "core/utils/registry.h"
#include "kit/widgets/console_style.h"
#include "kit/widgets/loading_overlay_widget.h"
#include "kit/widgets/navigator.h"
#include "kit/widgets/snack_host.h"
#include "kit/widgets/window_close_handler.h"

void OvraApp::setCloseHandler(std::function<bool()> handler) { setWindowCloseHandler(std::move(handler)); }

bool OvraApp::hasCloseHandler() { return static_cast<bool>(windowCloseHandler()); }

void OvraApp::closeEvent(QCloseEvent* event) {
  const auto& handler = windowCloseHandler();
  if (handler && !handler()) {
    event->ignore();
    return;
  }
  event->accept();
  emit closed();
}

// Resources compiled into a static library must be pulled in by hand.
static void initAssets() { Q_INIT_RESOURCE(assets); }

OvraApp::OvraApp(QWidget* parent, Fonts fonts) : QWidget(parent), _fonts(fonts) {
  initAssets();
  setObjectName(QStringLiteral("ovra_app"));
  setWindowTitle(QStringLiteral("OvraApp"));
  setMinimumSize(kMinimumWidth, kMinimumHeight);
  if (_fonts == Fonts::atOnce) AppFonts::load();
  ConsoleStyle::install();

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  auto* stack = new QStackedWidget(this);
  stack->setObjectName(QStringLiteral("navigator"));
  layout->addWidget(stack);

  _screens = stack;
  _navigator = new Navigator(stack, this);
  _snackHost = new SnackHost(this);
  _overlay = new LoadingOverlayWidget(this);
  // Screens are laid out before this window's resizeEvent() runs, so the
  // design units read the size straight from the window.
  QPointer<OvraApp> self(this);
  DesignScale::setWindowSizeSource([self]() -> QSizeF { return self ? QSizeF(self->size()) : QSizeF(); });
}

OvraApp::~OvraApp() {
  DesignScale::setWindowSize(size());
  DesignScale::setWindowSizeSource({});
}

void OvraApp::run(QWidget* home) {
  _navigator->pushAndRemoveAll(home);
  // A clinic's console fills the screen; the window manager may still shrink it to the minimum.
  if (QScreen* current = screen()) resize(current->availableGeometry().size().expandedTo(minimumSize()));
  // The screens are shown once the window is: showing a widget inside a window
  // not yet on screen starts the accessibility bridge, whose wait for the
  // session bus would otherwise hold the window back. Both happen before the
  // first frame is drawn.
  if (!isVisible()) _screens->hide();
  showMaximized();
  _screens->show();
  // Widgets made before take the font in the loop's next turn, ahead of any text drawn.
  if (_fonts == Fonts::onceShown) AppFonts::load();
  raise();
  activateWindow();
}

bool OvraApp::event(QEvent* event) {
  const bool handled = QWidget::event(event);
  // Steps that wait for a drawn frame run in the loop turn after the paint.
  if ((event->type() == QEvent::Paint || event->type() == QEvent::UpdateRequest) && !_frameNotifyQueued) {
    _frameNotifyQueued = true;
    QTimer::singleShot(0, this, [this] {
      _frameNotifyQueued = false;
      Registry::instance().notifyFrameDrawn();
    });
  }
  return handled;
}

void OvraApp::resizeEvent(QResizeEvent* event) {
  if (DesignScale::windowResized()) {
    // Size hints read the design units too; layouts keep them until told.
    for (QWidget* widget : findChildren<QWidget*>()) widget->updateGeometry();
  }
  QWidget::resizeEvent(event);
}
