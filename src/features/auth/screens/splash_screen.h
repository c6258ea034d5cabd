#pragma once

#include <QCoro/QCoroTask>
#include <QWidget>

class QSvgRenderer;
class QVariantAnimation;

// The first screen of every run and the one a sign-out returns to: the start
// picture fades in while connectivity is checked, then routing decides
// between the update dialog, the dashboard and the sign-in screen.
class SplashScreen final : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kRoutingDelayMs = 4000;
  // The delay of splash screens made without one; tests that drive the whole console shorten it.
  static void setDefaultRoutingDelay(int routingDelayMs) { _defaultRoutingDelayMs = routingDelayMs; }

  // routingDelayMs: below 0, the default delay.
  explicit SplashScreen(QWidget* parent = nullptr, int routingDelayMs = -1);

  qreal opacity() const { return _opacity; }
  QCoro::Task<void> handleNavigation();

 signals:
  // Routing decided to stay (a forced update is pending).
  void stayed();

 protected:
  void showEvent(QShowEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  void _afterFirstFrame();
  QCoro::Task<void> _navigateToLogin();

  QSvgRenderer* _picture = nullptr;
  QVariantAnimation* _fade = nullptr;
  qreal _opacity = 0;
  int _routingDelayMs;
  static inline int _defaultRoutingDelayMs = kRoutingDelayMs;
  bool _started = false;
};
