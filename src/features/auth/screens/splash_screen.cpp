/*
 * Shows a start picture that fades in over a plain background, then decides where the run goes
 * next. The first show event starts everything once: the picture and its fade begin after the
 * first frame, and a timer starts routing, which waits for neither the fade nor the connectivity
 * check. Routing is a chain of awaited steps: update check, stored token, doctor record, app
 * configuration, device registration. A step that fails its test ends the chain on this screen or
 * at sign-in, and only a full pass opens the dashboard.
 */
#include "features/auth/screens/splash_screen.h"

#include <QPainter>
#include <QPointer>
#include <QSvgRenderer>
#include <QTimer>
#include <QVariantAnimation>

#include "core/constants/theme.h"
#include "core/utils/registry.h"
#include "features/auth/auth_navigation.h"
#include "state/clarity_controller.h"
#include "state/controllers.h"
#include "state/doctor_controller.h"
#include "state/global_controller.h"
#include "state/installer_update_controller.h"
#include "state/network_controller.h"

// The default is read once, here, so changing it later does not affect a screen that already
// exists. A delay of 0 is kept as given.
SplashScreen::SplashScreen(QWidget* parent, int routingDelayMs)
    : QWidget(parent), _routingDelayMs(routingDelayMs >= 0 ? routingDelayMs : _defaultRoutingDelayMs) {
  setObjectName(QStringLiteral("splash_screen"));
  // Qt does not clear the area behind an opaque widget, so paintEvent has to fill the whole
  // rectangle itself.
  setAttribute(Qt::WA_OpaquePaintEvent);
  _fade = new QVariantAnimation(this);
  _fade->setDuration(1000);
  connect(_fade, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
    _opacity = value.toReal();
    update();
  });
}

void SplashScreen::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // A hidden screen gets another show event when it returns; without this check the fade and
  // routing would run twice.
  if (_started) return;
  _started = true;
  // Runs after the frame that showed the screen.
  QTimer::singleShot(0, this, &SplashScreen::_afterFirstFrame);
}

void SplashScreen::_afterFirstFrame() {
  // The first frame is the background alone (the picture starts transparent),
  // so the picture is read only once the window is on screen.
  _picture = new QSvgRenderer(QStringLiteral(":/images/splash_screen.svg"), this);
  connect(_picture, &QSvgRenderer::repaintNeeded, this, qOverload<>(&QWidget::update));
  _fade->setStartValue(_opacity);
  _fade->setEndValue(1.0);
  _fade->start();
  networkController().loadConnectivityCheck();
  // Parented to the screen: a screen closed meanwhile routes nowhere.
  QTimer::singleShot(_routingDelayMs, Qt::PreciseTimer, this, [this] { handleNavigation(); });
}

void SplashScreen::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), QColor::fromRgb(AppColors::kStartBackground));
  if (_picture == nullptr || !_picture->isValid()) return;
  // Cover the window, cropping what does not fit.
  const QSizeF picture = _picture->defaultSize();
  // The larger ratio covers both sides. A 1000x1000 picture in a 1600x900 window gets max(1.6,
  // 0.9) = 1.6, is drawn 1600x1600 and starts at y = -350, so 350 is cut off above and below.
  const qreal scale = std::max(width() / picture.width(), height() / picture.height());
  const QSizeF drawn = picture * scale;
  const QRectF target(QPointF((width() - drawn.width()) / 2, (height() - drawn.height()) / 2), drawn);
  painter.setOpacity(_opacity);
  _picture->render(&painter, target);
}

// The screen can be deleted while any co_await is suspended, so self is checked after each one
// before the routing goes on.
QCoro::Task<void> SplashScreen::handleNavigation() {
  QPointer<SplashScreen> self(this);
  if (auto* updates = Registry::instance().find<InstallerUpdateController>()) {
    co_await updates->initialCheck();
    if (!self) co_return;
    if (isForcedUpdateState(updates->state())) {
      emit stayed();
      co_return;
    }
  }

  auto& doctor = doctorController();
  const std::optional<QString> stored = co_await doctor.readStoredToken();
  if (!self) co_return;
  // Set before the record is fetched; a missing token becomes an empty string.
  doctor.setToken(stored.value_or(QString()));
  if (!stored && doctor.storedTokenUnreadable()) {
    // Kept, not removed: a later start that can read it signs in by itself.
    doctor.noteStoredSignInUnreadable();
    // Opened directly because _navigateToLogin would remove the stored token.
    AuthNavigation::openLogin();
    co_return;
  }
  if (!stored || stored->isEmpty()) {
    co_await _navigateToLogin();
    co_return;
  }

  const bool recordLoaded = co_await doctor.fetchDoctorDetails();
  if (!self) co_return;
  // Without the record nothing goes on in the doctor's name, the broker connection least of all.
  if (!recordLoaded) {
    clarityController().trackLogout(QStringLiteral("invalid_token"));
    doctor.noteRecordUnreadable();
    co_await _navigateToLogin();
    co_return;
  }
  auto& global = globalController();
  co_await global.fetchAppConfigRepo();
  if (!self) co_return;
  // Tested after the configuration fetch and before the device is registered, so a mismatch ends
  // at sign-in with no registration made.
  if (global.studyPairingMismatch()) {
    clarityController().trackLogout(QStringLiteral("study_backend_mismatch"));
    co_await _navigateToLogin();
    co_return;
  }
  co_await global.registerDeviceForAuthenticatedDoctor(QStringLiteral("splash_auto_login"));
  if (!self) co_return;

  const auto& record = doctor.doctor().data;
  const QString id = record ? record->id : QString();
  const QString email = record ? record->emailId : QString();
  // A non-empty id also proves that record holds a value, which the dereferences below rely on.
  // Without an id or email only the analytics are skipped; the dashboard still opens.
  if (!id.isEmpty() && !email.isEmpty()) {
    auto optionalText = [](const QString& text) {
      return text.isEmpty() ? std::nullopt : std::optional<QString>(text);
    };
    auto& analytics = clarityController();
    analytics.setDoctorUserProperties(optionalText(record->department), id, email, optionalText(record->hospitalName),
                                      optionalText(record->name));
    analytics.trackEvent(QStringLiteral("doctor_auto_login_success"));
    analytics.trackPageView(QStringLiteral("dashboard"));
  }
  AuthNavigation::startPatientListFetch();
  AuthNavigation::openDashboard();
}

// The token is removed from storage and cleared in memory even if the screen has gone meanwhile,
// since neither step touches the screen; only opening the sign-in screen depends on it.
QCoro::Task<void> SplashScreen::_navigateToLogin() {
  QPointer<SplashScreen> self(this);
  auto& doctor = doctorController();
  co_await doctor.removeStoredToken();
  doctor.setToken(QString());
  if (self) AuthNavigation::openLogin();
}
