#pragma once

#include <QHash>
#include <QString>
#include <functional>
#include <memory>

class QTimer;

// Trailing-edge debounces keyed by a text tag, the sibling of KeyedThrottle:
// one pending action per tag, run once after the quiet time that follows the
// last call under that tag; a further call restarts the wait and replaces
// the action. The chart openers of the review pages share the process-wide
// instance and cancel their own tags when their page closes.
class KeyedDebounce final {
 public:
  KeyedDebounce();
  ~KeyedDebounce();
  KeyedDebounce(const KeyedDebounce&) = delete;
  KeyedDebounce& operator=(const KeyedDebounce&) = delete;

  static KeyedDebounce& instance();

  void debounce(const QString& tag, int quietMs, std::function<void()> action);
  void cancel(const QString& tag);
  bool isPending(const QString& tag) const;

 private:
  struct Pending;
  QHash<QString, std::shared_ptr<Pending>> _pending;
};
