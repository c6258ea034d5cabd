#pragma once

#include <QObject>
#include <concepts>
#include <memory>

// The change notice of a reactive value: a QObject of its own, so that the
// value itself can be a template.
class RxNotifier final : public QObject {
  Q_OBJECT
 signals:
  void changed();
};

// A value that observers follow. Copies of the handle share one value, so a
// writer that changes it in place (the telemetry link, say) is seen by every
// list or screen holding a copy; refresh() tells them after such a change.
template <class T>
class Rx {
 public:
  Rx() : Rx(T{}) {}
  explicit Rx(T value) : _state(std::make_shared<State>(std::move(value))) {}

  const T& value() const { return _state->value; }
  // For changes in place; call refresh() afterwards.
  T& edit() { return _state->value; }

  // Notifies only when the value differs, where values can be compared.
  void set(T value) {
    if constexpr (std::equality_comparable<T>) {
      if (_state->value == value) return;
    }
    _state->value = std::move(value);
    refresh();
  }
  void refresh() { emit _state->notifier.changed(); }

  // Emits changed(); lives as long as any handle of this value.
  RxNotifier* notifier() const { return &_state->notifier; }
  bool sharesWith(const Rx& other) const { return _state == other._state; }

 private:
  struct State {
    explicit State(T v) : value(std::move(v)) {}
    T value;
    RxNotifier notifier;
  };
  std::shared_ptr<State> _state;
};
