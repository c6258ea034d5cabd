#pragma once

#include <deque>
#include <functional>
#include <utility>

#include <QObject>
#include <QPointer>
#include <QTimer>

// Hands items to a callback in a later turn of the event loop, in the order
// they were pushed. One zero-interval timer serves a whole burst: a queued
// call per item costs a posted event and a wake-up write each, which at a
// thousand live patients was a large share of the console's CPU.
// afterBurst, when given, runs once the queue has run empty, in the same turn:
// a listener can then do once per burst what it would do per item.
template <typename T>
class LaterQueue {
 public:
  LaterQueue(QObject* owner, std::function<void(T&)> deliver, std::function<void()> afterBurst = nullptr)
      : _owner(owner), _deliver(std::move(deliver)), _afterBurst(std::move(afterBurst)) {
    _timer.setSingleShot(true);
    _timer.setInterval(0);
    QObject::connect(&_timer, &QTimer::timeout, owner, [this] { _drain(); });
  }
  LaterQueue(const LaterQueue&) = delete;
  LaterQueue& operator=(const LaterQueue&) = delete;

  void push(T item) {
    _items.push_back(std::move(item));
    if (!_timer.isActive()) _timer.start();
  }

  void clear() {
    _items.clear();
    _timer.stop();
  }

  bool isEmpty() const { return _items.empty(); }

 private:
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
