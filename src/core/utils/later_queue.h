#pragma once

#include <deque>
#include <functional>
#include <utility>
#include <vector>

#include <QObject>
#include <QPointer>
#include <QTimer>

class LaterQueueBase;

// The loop's handling of one input (a socket's burst, say). Whatever a
// LaterQueue is handed while one is open runs when the outermost one closes:
// later than the code that queued it, yet before the loop waits again. Each
// hop of a chain of queues (arrival, store, screen) otherwise cost a whole
// turn of the loop with its poll of every descriptor, three per burst of live
// messages. The queues' own timers stay armed, so a nested loop inside a
// listener, or a chain that keeps feeding itself, still gets everything run.
class LoopTurn {
 public:
  LoopTurn() { ++_open; }
  ~LoopTurn();
  LoopTurn(const LoopTurn&) = delete;
  LoopTurn& operator=(const LoopTurn&) = delete;

  static bool isOpen() { return _open > 0; }

 private:
  friend class LaterQueueBase;
  static void _enlist(LaterQueueBase* queue);
  static void _withdraw(LaterQueueBase* queue);

  // Bounds the queues run at one closing; the rest waits for their timers.
  static constexpr int kMaxRuns = 64;
  static inline thread_local int _open = 0;
  // A handful at most: one per queue in the chain.
  static inline thread_local std::vector<LaterQueueBase*> _waiting;
};

class LaterQueueBase {
 public:
  LaterQueueBase() = default;
  LaterQueueBase(const LaterQueueBase&) = delete;
  LaterQueueBase& operator=(const LaterQueueBase&) = delete;

 protected:
  ~LaterQueueBase() {
    if (_enlisted) LoopTurn::_withdraw(this);
  }
  void _enlistIfTurnOpen() {
    if (!_enlisted && LoopTurn::isOpen()) {
      _enlisted = true;
      LoopTurn::_enlist(this);
    }
  }
  virtual void _run() = 0;

 private:
  friend class LoopTurn;
  bool _enlisted = false;
};

// Hands items to a callback later, in the order they were pushed: when the
// open LoopTurn closes, or else in a later turn of the event loop. One
// zero-interval timer serves a whole burst: a queued call per item costs a
// posted event and a wake-up write each, which at a thousand live patients was
// a large share of the console's CPU.
// afterBurst, when given, runs once the queue has run empty, in the same turn:
// a listener can then do once per burst what it would do per item.
template <typename T>
class LaterQueue final : public LaterQueueBase {
 public:
  LaterQueue(QObject* owner, std::function<void(T&)> deliver, std::function<void()> afterBurst = nullptr)
      : _owner(owner), _deliver(std::move(deliver)), _afterBurst(std::move(afterBurst)) {
    _timer.setSingleShot(true);
    _timer.setInterval(0);
    QObject::connect(&_timer, &QTimer::timeout, owner, [this] { _drain(); });
  }

  void push(T item) {
    _items.push_back(std::move(item));
    if (!_timer.isActive()) _timer.start();
    _enlistIfTurnOpen();
  }

  void clear() {
    _items.clear();
    _timer.stop();
  }

  bool isEmpty() const { return _items.empty(); }

 private:
  void _run() override {
    if (_items.empty()) return;
    _timer.stop();
    _drain();
  }

  void _drain() {
    // The owner may go while a listener runs, taking this queue with it; a
    // listener that runs a nested loop drains the rest there, still in order.
    const QPointer<QObject> alive(_owner);
    while (!_items.empty()) {
      T item = std::move(_items.front());
      _items.pop_front();
      _deliver(item);
      if (!alive) return;
    }
    if (_afterBurst) _afterBurst();
  }

  QObject* _owner;
  std::function<void(T&)> _deliver;
  std::function<void()> _afterBurst;
  std::deque<T> _items;
  QTimer _timer;
};
