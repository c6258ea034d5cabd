#pragma once

#include <QObject>
#include <functional>
#include <memory>
#include <typeindex>
#include <unordered_map>
#include <vector>

// Steps a registered singleton may take part in. All are optional.
class Lifecycle {
 public:
  virtual ~Lifecycle() = default;
  // Right after registration.
  virtual void onInit() {}
  // After the next frame has been drawn (after the first frame for start-up registrations).
  virtual void onReady() {}
  // When the instance leaves the registry.
  virtual void onClose() {}
};

// Process-wide map from a type to its one instance.
// First registration wins: a later instance of a registered type is dropped
// without being initialised, and callers get the first one back.
class Registry final {
 public:
  static Registry& instance();

  template <class T>
  T* put(std::unique_ptr<T> object, bool permanent = false) {
    const std::type_index key(typeid(T));
    if (auto found = _entries.find(key); found != _entries.end()) {
      return static_cast<T*>(_materialise(key, found->second));
    }
    T* raw = object.get();
    Entry entry;
    entry.instance = std::shared_ptr<void>(object.release(), [](void* p) { delete static_cast<T*>(p); });
    entry.lifecycle = _lifecycleOf(raw);
    entry.permanent = permanent;
    _entries.emplace(key, std::move(entry));
    _initialise(key);
    return raw;
  }

  // Lazy registration: the factory runs on the first lookup, which also initialises the instance.
  template <class T>
  void lazyPut(std::function<std::unique_ptr<T>()> factory, bool permanent = false) {
    const std::type_index key(typeid(T));
    if (_entries.count(key) != 0) return;
    Entry entry;
    entry.permanent = permanent;
    entry.factory = [factory = std::move(factory)](Entry& e) {
      std::unique_ptr<T> made = factory();
      T* raw = made.get();
      e.lifecycle = _lifecycleOf(raw);
      e.instance = std::shared_ptr<void>(made.release(), [](void* p) { delete static_cast<T*>(p); });
    };
    _entries.emplace(key, std::move(entry));
  }

  // The registered instance, made now if it was registered lazily; nullptr when none.
  template <class T>
  T* find() {
    // Live messages look their services up many times each; hashing a type
    // hashes its name. What was found is kept until anything leaves.
    struct Found {
      const Registry* registry = nullptr;
      quint64 removals = 0;
      T* object = nullptr;
    };
    static Found last;
    if (last.registry == this && last.removals == _removals && last.object != nullptr) return last.object;
    const std::type_index key(typeid(T));
    const auto found = _entries.find(key);
    if (found == _entries.end()) return nullptr;
    T* object = static_cast<T*>(_materialise(key, found->second));
    if (object != nullptr) last = {this, _removals, object};
    return object;
  }

  // find() that requires the registration to exist.
  template <class T>
  T& get() {
    T* found = find<T>();
    Q_ASSERT_X(found != nullptr, "Registry::get", typeid(T).name());
    return *found;
  }

  // The registered instance, or a new default-made one registered now.
  template <class T>
  T& ensure() {
    if (T* found = find<T>()) return *found;
    return *put(std::make_unique<T>());
  }

  template <class T>
  bool isRegistered() const {
    return _entries.count(std::type_index(typeid(T))) != 0;
  }

  // Removes and destroys the instance after its close step. Permanent
  // registrations stay unless force is set.
  template <class T>
  bool remove(bool force = false) {
    return _remove(std::type_index(typeid(T)), force);
  }

  // Called by the user interface each time a frame has been drawn.
  void notifyFrameDrawn();
  bool firstFrameDrawn() const { return _frameDrawn; }

  // Closes and destroys every instance, newest first, permanent ones included.
  void reset();

 private:
  struct Entry {
    std::shared_ptr<void> instance;
    Lifecycle* lifecycle = nullptr;
    std::function<void(Entry&)> factory;
    bool permanent = false;
    bool initialised = false;
    quint64 order = 0;
  };

  template <class T>
  static Lifecycle* _lifecycleOf(T* object) {
    if constexpr (std::is_base_of_v<Lifecycle, T>) {
      return static_cast<Lifecycle*>(object);
    } else {
      return nullptr;
    }
  }

  void* _materialise(const std::type_index& key, Entry& entry);
  void _initialise(const std::type_index& key);
  bool _remove(const std::type_index& key, bool force);
  void _scheduleReady(const std::type_index& key);
  void _runReady(const std::type_index& key);

  std::unordered_map<std::type_index, Entry> _entries;
  std::vector<std::type_index> _pendingReady;
  bool _frameDrawn = false;
  quint64 _nextOrder = 0;
  // Counts entries taken out, so a kept lookup knows it may be stale.
  quint64 _removals = 0;
};
