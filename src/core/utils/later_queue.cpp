#include "core/utils/later_queue.h"

#include <algorithm>

LoopTurn::~LoopTurn() {
  // Still open while the queues run, so what their listeners queue in turn
  // runs here too.
  if (_open == 1) {
    for (int runs = 0; runs < kMaxRuns && !_waiting.empty(); ++runs) {
      LaterQueueBase* queue = _waiting.front();
      _waiting.erase(_waiting.begin());
      queue->_enlisted = false;
      queue->_run();
    }
    for (LaterQueueBase* queue : _waiting) queue->_enlisted = false;
    _waiting.clear();
  }
  --_open;
}

void LoopTurn::_enlist(LaterQueueBase* queue) { _waiting.push_back(queue); }

void LoopTurn::_withdraw(LaterQueueBase* queue) {
  _waiting.erase(std::remove(_waiting.begin(), _waiting.end(), queue), _waiting.end());
}
