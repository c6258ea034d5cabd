#pragma once

#include <QCoro/QCoroTask>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <chrono>
#include <functional>
#include <optional>

#include "core/utils/registry.h"
#include "state/spotlight_step.h"

class QWidget;
class SpotlightPresenter;

// Runs at most one guided tour at a time, remembers per doctor which tours
// were seen and keeps the dimming layer over the window while a tour shows.
class SpotlightController : public QObject, public Lifecycle {
  Q_OBJECT
 public:
  using Callback = std::function<QCoro::Task<>()>;

  // How long a starting tour lets the screen settle, and how a step waits for its target.
  static inline std::chrono::milliseconds settleDelay{150};
  static inline std::chrono::milliseconds targetPollInterval{50};
  static inline std::chrono::milliseconds targetWaitLimit{3000};

  explicit SpotlightController(QObject* parent = nullptr);
  ~SpotlightController() override;
  // The registered one, made and registered on first use.
  static SpotlightController& to();

  // What draws the tours; without one a tour runs with nothing on screen.
  static void setPresenter(SpotlightPresenter* presenter);
  static SpotlightPresenter* presenter();

  // The one visible widget carrying the id as object name in any top-level window; nullptr when none.
  static QWidget* findTarget(const QString& targetId);

  QCoro::Task<> start(QList<SpotlightStep> steps, QString seenKey, Callback onFinish = {});
  QCoro::Task<> startAfterSettle(QList<SpotlightStep> steps, QString seenKey);
  // A page's first-visit tour. It never replaces or ends a tour that runs (seen
  // or waiting out of sight) nor a guide the doctor asked for that waits: then it
  // does not start, stays unseen, and is offered again the next time. It belongs
  // to `page` and shows only there. True when it runs.
  QCoro::Task<bool> offer(QList<SpotlightStep> steps, QString seenKey, int page);
  // Whether a tour under that key would be offered now.
  bool mayOffer(const QString& seenKey) const;
  // A guide the doctor asks for: starts now, or, while guidance is held or the
  // doctor is inside one of a page's own views, once that is over. A later
  // request takes the place of one that waits.
  void requestGuide(Callback start);
  bool hasWaitingGuide() const { return static_cast<bool>(_waitingGuide); }
  QCoro::Task<> next();
  QCoro::Task<> finish();
  QCoro::Task<> skip() { return finish(); }
  QCoro::Task<> cancel();
  // Sign-out: the tour, or one about to start, ends at once and stays unseen for its doctor.
  void endForSignOut();
  // True when the doctor's copy of the key holds exactly "true".
  bool isSeen(const QString& baseKey) const;
  // Writes "true" under the doctor's copy of the key.
  void markSeen(const QString& baseKey) const;
  // The window a tour or a carousel shows over when no target names one.
  static QWidget* mainWindow();

  // The step on screen, or nullptr.
  const SpotlightStep* currentStep() const;
  int currentIndex() const { return _currentIndex; }
  const QList<SpotlightStep>& steps() const { return _steps; }
  // The presenter's layer while a tour shows, or nullptr.
  QObject* layer() const { return _layer; }

  // While held, tours and carousels step out of the way (hidden, letting every
  // click through) and come back as they were when released: nothing the
  // console shows for its patients may sit under a guidance layer.
  bool isHeld() const { return _held; }
  // Held because a live card needs the doctor: the only hold a layer says it
  // waits for; what else holds (a completion dialog, a lost link) shows itself.
  bool isHeldForAPatient() const { return _heldForAPatient; }
  // Asks the probe again; called when what it reads may have changed.
  void refreshHold();
  // What says the console needs the doctor's hands now; read at creation too,
  // since the controller is made on first use, possibly while that is so.
  static void setHoldProbe(std::function<bool()> probe);

  // A tour belongs to the page it was shown on: it stays out of sight on any
  // other (its steps would point at nothing and its layer would swallow the
  // click that leads back), and shows again there. A page changed while the
  // tour shows (its own step, a click inside its hole) becomes its page.
  bool isAwayFromItsPage() const { return _away; }
  // Reads the page the doctor is on (-1 for none, kInsideAPage inside one of a
  // page's own views); start-up installs the dashboard's.
  static void setPageProbe(std::function<int()> probe);
  // Called when the page the doctor is on may have changed.
  void refreshPage();
  // What the probe answers while the doctor is in a review, a report form or
  // the notifications: no tour points there, so every tour keeps out of sight.
  static constexpr int kInsideAPage = 1000;
  int currentPage() const { return _page(); }
  // The line a guidance layer shows while a patient holds it.
  static inline const QString kHeldText = QStringLiteral("The guide is paused while a patient on Home needs your attention.");

  // None while no tour step shows.
  const std::optional<QString>& currentTargetId() const { return _currentTargetId; }
  void setCurrentTargetId(std::optional<QString> id);

 signals:
  void currentTargetIdChanged();
  void currentIndexChanged();
  // The layer must be built again for the current step.
  void stepShown();
  void heldChanged();
  void awayFromItsPageChanged();
  // The page the doctor is on changed.
  void pageChanged();

 private:
  QCoro::Task<> _begin(QList<SpotlightStep> steps, QString seenKey, Callback onFinish, std::optional<int> page);
  void _releaseGuide();
  void _followPage();
  QCoro::Task<> _clear(bool runOnFinish);
  QCoro::Task<> _showCurrentStep();
  QCoro::Task<> _waitForTarget(QString targetId);
  void _setCurrentIndex(int index);
  int _page() const { return _pageProbe ? _pageProbe() : -1; }
  void _setAway(bool away);

  int _currentIndex = 0;
  std::optional<QString> _currentTargetId;
  QList<SpotlightStep> _steps;
  std::optional<QString> _seenKey;
  QPointer<QObject> _layer;
  Callback _onFinish;
  int _runToken = 0;
  int _settleToken = 0;
  int _offerToken = 0;
  Callback _waitingGuide;
  bool _held = false;
  bool _heldForAPatient = false;
  std::optional<int> _lastPage;
  std::optional<int> _tourPage;
  bool _away = false;
  static inline std::function<int()> _pageProbe;
  static inline std::function<bool()> _holdProbe;
  static inline SpotlightPresenter* _presenter = nullptr;
};
