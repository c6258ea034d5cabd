#pragma once

#include "state/installer_update_presenter.h"
#include "state/no_internet_presenter.h"
#include "state/session_completion_presenter.h"
#include "state/spotlight_presenter.h"

class QWidget;

// The console's own drawing of what its controllers ask to show. Start-up
// installs one of each (Startup::installPresenters()).
namespace ConsolePresenters {
// The window the root navigator's top screen lives in; nullptr before there is one.
QWidget* rootWindow();
}  // namespace ConsolePresenters

// The no-internet dialog over the root window.
class NoInternetDialogPresenter final : public NoInternetPresenter {
 public:
  QObject* makeNotice(std::function<void()> checkRequested, std::function<void()> ended) override;
  void showNotice(QObject* notice) override;
  void closeNotice(QObject* notice) override;
};

// The tours' dimming layer, over the window of the step's target (or the
// main window when the step names none on screen).
class SpotlightOverlayPresenter final : public SpotlightPresenter {
 public:
  QObject* showStep(SpotlightController& controller, QObject* layer) override;
  void removeLayer(QObject* layer) override;
};

// The forced update's dialog over the root window (the whole screen without
// one) and the ready message among the snacks; "Relaunch Now" reaches the
// registered update controller.
class InstallerUpdateWidgetsPresenter final : public InstallerUpdatePresenter {
 public:
  void showForcedUpdate(InstallerUpdateController& controller, const InstallerVersionData& data) override;
  void showInstallerReady(const QString& version) override;
};

// The session-completed dialog on a barrier over the window host names (the
// root window at start-up).
class SessionCompletionDialogPresenter final : public SessionCompletionPresenter {
 public:
  explicit SessionCompletionDialogPresenter(std::function<QWidget*()> host) : _host(std::move(host)) {}

  QObject* showDialog(const SessionCompletionSummary& summary, TextController* observation,
                      std::function<void()> closeRequested, std::function<void()> generateRequested) override;
  void setDialogState(QObject* dialog, SessionCompletionDialogState state) override;
  void dismissDialog(QObject* dialog) override;
  void setCurrentIntensity(QObject* dialog, const QString& text) override;

 private:
  std::function<QWidget*()> _host;
};
