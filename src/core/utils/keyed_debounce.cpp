#include "core/utils/keyed_debounce.h"

#include <QTimer>

struct KeyedDebounce::Pending {
  std::unique_ptr<QTimer> timer = std::make_unique<QTimer>();
  std::function<void()> action;
};

KeyedDebounce::KeyedDebounce() = default;
KeyedDebounce::~KeyedDebounce() = default;

KeyedDebounce& KeyedDebounce::instance() {
  static KeyedDebounce debounce;
  return debounce;
}

void KeyedDebounce::debounce(const QString& tag, int quietMs, std::function<void()> action) {
  std::shared_ptr<Pending>& slot = _pending[tag];
  if (!slot) {
    slot = std::make_shared<Pending>();
    slot->timer->setSingleShot(true);
    QObject::connect(slot->timer.get(), &QTimer::timeout, slot->timer.get(), [this, tag] {
      const auto found = _pending.find(tag);
      if (found == _pending.end()) return;
      // The entry goes before the action runs, so the action may debounce the same tag again.
      const std::shared_ptr<Pending> fired = found.value();
      _pending.erase(found);
      // This timer is the one emitting: it goes once the emission is over.
      fired->timer.release()->deleteLater();
      const std::function<void()> run = std::move(fired->action);
      if (run) run();
    });
  }
  slot->action = std::move(action);
  slot->timer->start(quietMs);
}

void KeyedDebounce::cancel(const QString& tag) {
  const auto found = _pending.find(tag);
  if (found == _pending.end()) return;
  found.value()->timer->stop();
  _pending.erase(found);
}

bool KeyedDebounce::isPending(const QString& tag) const { return _pending.contains(tag); }
