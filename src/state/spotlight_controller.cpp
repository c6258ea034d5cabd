#include "state/spotlight_controller.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QWidget>

#include "core/services/key_value_box.h"
#include "core/utils/app_logger.h"
#include "core/utils/owned_delay.h"
#include "state/controllers.h"
#include "state/cover_rule.h"
#include "state/home/home_actions.h"
#include "state/setting_controller.h"
#include "state/spotlight_presenter.h"

namespace {
const QString kTrue = QStringLiteral("true");

bool awayFrom(int tourPage, int page) { return tourPage >= 0 && page >= 0 && page != tourPage; }
}  // namespace

SpotlightController::SpotlightController(QObject* parent) : QObject(parent) { refreshHold(); }

void SpotlightController::setHoldProbe(std::function<bool()> probe) {
  _holdProbe = std::move(probe);
  if (auto* controller = Registry::instance().find<SpotlightController>()) controller->refreshHold();
}

void SpotlightController::refreshHold() {
  const bool held = _holdProbe && _holdProbe();
  const bool forAPatient = held && CoverRule::instance().liveCardNeedsDoctor();
  if (held != _held || forAPatient != _heldForAPatient) {
    const bool moved = held != _held;
    _held = held;
    _heldForAPatient = forAPatient;
    if (moved) _followPage();
    // Also when only the reason changed: a layer's wait note goes with its reason.
    emit heldChanged();
  }
  _releaseGuide();
}

void SpotlightController::setPageProbe(std::function<int()> probe) { _pageProbe = std::move(probe); }

void SpotlightController::refreshPage() {
  _followPage();
  _releaseGuide();
}

void SpotlightController::_followPage() {
  const int page = _page();
  if (page != _lastPage) {
    _lastPage = page;
    emit pageChanged();
  }
  if (!_tourPage || _steps.isEmpty()) {
    _setAway(false);
    return;
  }
  // Moved while the doctor could see the tour: the tour went along.
  if (!_held && !_away) _tourPage = page;
  _setAway(awayFrom(*_tourPage, page));
}

void SpotlightController::_setAway(bool away) {
  if (away == _away) return;
  _away = away;
  emit awayFromItsPageChanged();
}

SpotlightController::~SpotlightController() {
  if (_layer) delete _layer.data();
}

SpotlightController& SpotlightController::to() { return Registry::instance().ensure<SpotlightController>(); }

void SpotlightController::setPresenter(SpotlightPresenter* presenter) { _presenter = presenter; }

SpotlightPresenter* SpotlightController::presenter() { return _presenter; }

void SpotlightController::setCurrentTargetId(std::optional<QString> id) {
  if (id == _currentTargetId) return;
  _currentTargetId = std::move(id);
  emit currentTargetIdChanged();
}

void SpotlightController::_setCurrentIndex(int index) {
  if (index == _currentIndex) return;
  _currentIndex = index;
  emit currentIndexChanged();
}

QWidget* SpotlightController::findTarget(const QString& targetId) {
  if (targetId.isEmpty()) return nullptr;
  // Hidden pages of a stacked widget keep their widgets alive: only the visible one counts.
  for (QWidget* top : QApplication::topLevelWidgets()) {
    if (!top->isVisible()) continue;
    if (top->objectName() == targetId) return top;
    const auto found = top->findChildren<QWidget*>(targetId);
    for (QWidget* widget : found) {
      if (widget->isVisible()) return widget;
    }
  }
  return nullptr;
}

QWidget* SpotlightController::mainWindow() {
  if (QWidget* active = QApplication::activeWindow()) return active;
  // The largest visible window stands for the console's main window.
  QWidget* best = nullptr;
  for (QWidget* top : QApplication::topLevelWidgets()) {
    if (!top->isVisible() || top->isWindowType() == false) continue;
    if (top->windowType() == Qt::ToolTip || top->windowType() == Qt::Popup) continue;
    if (!best || top->width() * top->height() > best->width() * best->height()) best = top;
  }
  return best;
}

void SpotlightController::markSeen(const QString& baseKey) const {
  if (Box* box = SettingController::to().storage()) box->put(perDoctorStorageKey(baseKey), kTrue.toStdString());
}

bool SpotlightController::isSeen(const QString& baseKey) const {
  Box* box = SettingController::to().storage();
  if (!box) return false;
  const auto value = box->get(perDoctorStorageKey(baseKey));
  return value && value->is_string() && value->get<std::string>() == "true";
}

const SpotlightStep* SpotlightController::currentStep() const {
  if (_steps.isEmpty() || _currentIndex < 0 || _currentIndex >= _steps.size()) return nullptr;
  return &_steps[_currentIndex];
}

QCoro::Task<> SpotlightController::start(QList<SpotlightStep> steps, QString seenKey, Callback onFinish) {
  // A guide the doctor asked for waits to come first.
  if (steps.isEmpty() || isSeen(seenKey) || _layer || _waitingGuide) co_return;
  co_await _begin(std::move(steps), std::move(seenKey), std::move(onFinish), std::nullopt);
}

QCoro::Task<> SpotlightController::_begin(QList<SpotlightStep> steps, QString seenKey, Callback onFinish,
                                          std::optional<int> page) {
  ++_runToken;
  _steps = std::move(steps);
  _seenKey = seenKey;
  _onFinish = std::move(onFinish);
  _tourPage = page;
  _setAway(page && awayFrom(*page, _page()));
  _setCurrentIndex(0);
  setCurrentTargetId(_steps.first().targetId);
  co_await _showCurrentStep();
}

bool SpotlightController::mayOffer(const QString& seenKey) const {
  return _steps.isEmpty() && !_waitingGuide && !isSeen(seenKey);
}

QCoro::Task<bool> SpotlightController::offer(QList<SpotlightStep> steps, QString seenKey, int page) {
  // Offered again while it waits out of sight: it is the one that runs.
  if (!_steps.isEmpty() && _seenKey == seenKey) co_return true;
  if (steps.isEmpty() || !mayOffer(seenKey)) co_return false;
  const QPointer<SpotlightController> self(this);
  const int token = ++_offerToken;
  OwnedDelay settle(this, settleDelay);
  if (!co_await settle || token != _offerToken || !mayOffer(seenKey)) co_return false;
  co_await _begin(std::move(steps), seenKey, {}, page);
  co_return self && !_steps.isEmpty() && _seenKey == seenKey;
}

void SpotlightController::requestGuide(Callback start) {
  _waitingGuide = std::move(start);
  // A first-visit tour about to start gives way to it.
  ++_offerToken;
  _releaseGuide();
}

void SpotlightController::_releaseGuide() {
  // Inside a review or a report form the guide's page switch would take the doctor away from it.
  if (!_waitingGuide || _held || _page() == kInsideAPage) return;
  const Callback start = std::exchange(_waitingGuide, Callback{});
  HomeActions::runDetached(start());
}

QCoro::Task<> SpotlightController::startAfterSettle(QList<SpotlightStep> steps, QString seenKey) {
  // Asked for again while it runs (it waited out of sight, held or away from
  // its page): ending it would mark it seen before the doctor ever saw it.
  if (!_steps.isEmpty() && _seenKey == seenKey) co_return;
  const QPointer<SpotlightController> self(this);
  const int token = ++_settleToken;
  ++_offerToken;
  co_await finish();
  if (!self) co_return;
  OwnedDelay settle(this, settleDelay);
  if (!co_await settle || token != _settleToken) co_return;
  co_await start(std::move(steps), std::move(seenKey));
}

QCoro::Task<> SpotlightController::next() {
  const SpotlightStep* step = currentStep();
  if (!step) co_return;
  const QPointer<SpotlightController> self(this);
  const int token = _runToken;
  if (step->onNext) {
    // Copied: the action may replace the step list it came from.
    const Callback action = step->onNext;
    co_await action();
  }
  if (!self || token != _runToken) co_return;
  if (_currentIndex < _steps.size() - 1) {
    _setCurrentIndex(_currentIndex + 1);
    setCurrentTargetId(_steps[_currentIndex].targetId);
    co_await _showCurrentStep();
  } else {
    co_await finish();
  }
}

QCoro::Task<> SpotlightController::finish() { return _clear(true); }

QCoro::Task<> SpotlightController::cancel() { return _clear(false); }

void SpotlightController::endForSignOut() {
  ++_settleToken;
  ++_offerToken;
  _waitingGuide = {};
  _seenKey.reset();
  _onFinish = {};
  // With nothing to mark and nothing to run, the clearing ends before this returns.
  [[maybe_unused]] auto cleared = _clear(false);
}

QCoro::Task<> SpotlightController::_clear(bool runOnFinish) {
  if (_layer) {
    if (_presenter != nullptr) {
      _presenter->removeLayer(_layer);
    } else {
      _layer->deleteLater();
    }
  }
  _layer = nullptr;
  _steps.clear();
  _tourPage.reset();
  _setAway(false);
  setCurrentTargetId(std::nullopt);
  ++_runToken;
  const std::optional<QString> key = std::exchange(_seenKey, std::nullopt);
  const Callback callback = std::exchange(_onFinish, Callback{});
  if (key) markSeen(*key);
  if (runOnFinish && callback) co_await callback();
}

QCoro::Task<> SpotlightController::_waitForTarget(QString targetId) {
  QElapsedTimer watch;
  watch.start();
  while (!findTarget(targetId) && watch.elapsed() < targetWaitLimit.count()) {
    OwnedDelay poll(this, targetPollInterval);
    if (!co_await poll) co_return;
  }
}

QCoro::Task<> SpotlightController::_showCurrentStep() {
  const SpotlightStep* step = currentStep();
  if (!step) co_return;
  const QPointer<SpotlightController> self(this);
  const int token = _runToken;
  const int askedOn = _page();
  if (step->waitForTarget) {
    co_await _waitForTarget(step->targetId);
    // The tour ended or was replaced during the wait, or the controller went.
    if (!self || token != _runToken || !currentStep()) co_return;
  }
  if (!_tourPage) {
    // A tour belongs to the page it was asked on. Nothing covers the window
    // while its first step waits for its target: a doctor who went to Home
    // meanwhile (for a patient, say) does not take it along to a page where
    // it points at nothing and stays out of sight where it was asked for.
    _tourPage = askedOn;
    _setAway(awayFrom(askedOn, _page()));
  } else if (!_away) {
    // Shown and moved along with the doctor, or asked for while held: where it is.
    _tourPage = _page();
  }
  if (_presenter == nullptr) {
    AppLogger::warn(QStringLiteral("TOUR"), QStringLiteral("no presenter for the tours; the step is not shown"));
    co_return;
  }
  QObject* layer = _presenter->showStep(*this, _layer);
  if (layer == nullptr) co_return;
  _layer = layer;
  emit stepShown();
}
