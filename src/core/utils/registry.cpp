/*
 * Drives each registered instance through creation, onInit, a queued onReady and onClose. Lazy
 * entries join at their first lookup, and from there share the path of direct ones. Keys rather
 * than pointers wait for the ready step, so an entry removed meanwhile is skipped.
 */
#include "core/utils/registry.h"

#include <QTimer>
#include <algorithm>

Registry& Registry::instance() {
  static Registry registry;
  return registry;
}

void* Registry::_materialise(const std::type_index& key, Entry& entry) {
  if (!entry.instance && entry.factory) {
    // Taken out before it runs: a lookup of the same type from inside the factory gets null
    // instead of running it again.
    auto factory = std::move(entry.factory);
    entry.factory = nullptr;
    factory(entry);
    _initialise(key);
  }
  return entry.instance.get();
}

void Registry::_initialise(const std::type_index& key) {
  Entry& entry = _entries.at(key);
  if (entry.initialised) return;
  entry.initialised = true;
  // Numbered before onInit, so what onInit registers counts as newer and reset() closes it first.
  entry.order = _nextOrder++;
  if (entry.lifecycle == nullptr) return;
  entry.lifecycle->onInit();
  _scheduleReady(key);
}

void Registry::_scheduleReady(const std::type_index& key) {
  _pendingReady.push_back(key);
  // Once the interface runs, the next loop turn follows the next frame closely
  // enough; before that, the first drawn frame releases the queue.
  if (_frameDrawn) QTimer::singleShot(0, [this] { notifyFrameDrawn(); });
}

void Registry::notifyFrameDrawn() {
  _frameDrawn = true;
  std::vector<std::type_index> ready;
  // Swapped out because an onReady may register more, which would otherwise grow the vector being
  // walked.
  ready.swap(_pendingReady);
  for (const auto& key : ready) _runReady(key);
}

void Registry::_runReady(const std::type_index& key) {
  const auto found = _entries.find(key);
  if (found == _entries.end() || found->second.lifecycle == nullptr) return;
  found->second.lifecycle->onReady();
}

bool Registry::_remove(const std::type_index& key, bool force) {
  const auto found = _entries.find(key);
  if (found == _entries.end()) return false;
  if (found->second.permanent && !force) return false;
  // Held locally so that onClose runs with the type already unregistered; the registry's hold on
  // the instance ends on return.
  Entry entry = std::move(found->second);
  _entries.erase(found);
  ++_removals;
  _pendingReady.erase(std::remove(_pendingReady.begin(), _pendingReady.end(), key), _pendingReady.end());
  if (entry.lifecycle != nullptr && entry.initialised) entry.lifecycle->onClose();
  return true;
}

void Registry::reset() {
  std::vector<std::pair<quint64, std::type_index>> keys;
  for (const auto& [key, entry] : _entries) keys.emplace_back(entry.order, key);
  std::sort(keys.begin(), keys.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
  for (const auto& [order, key] : keys) _remove(key, true);
  _entries.clear();
  ++_removals;
  _pendingReady.clear();
  _frameDrawn = false;
  _nextOrder = 0;
}
