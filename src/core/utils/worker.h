#pragma once

#include <QCoreApplication>
#include <QMetaObject>
#include <QThreadPool>
#include <coroutine>
#include <optional>
#include <type_traits>
#include <utility>

#include "core/utils/memory_return.h"

// Work on a whole recording (parsing the downloaded file, reading its cached
// form, writing that form, building its channels) runs on one thread of its
// own rather than on the shared pool: what it allocates then stays in one
// arena of the allocator, which is handed back once the work is over, instead
// of in the arenas of whichever pool threads took each piece; and a busy
// shared pool never holds up a review.
QThreadPool& recordingWorker();

// Awaiting `runOnWorker(work)` runs `work` on the shared thread pool and
// resumes the awaiting coroutine on the window's thread with its result, so
// the window keeps drawing meanwhile. `work` must touch nothing the window's
// thread owns. Keep the awaiter in a named local and await that: with a
// temporary awaiter this compiler (GCC 12) destroys the work's captures twice.
template <typename Work>
class WorkerAwaiter final {
 public:
  using Result = std::invoke_result_t<Work&>;

  explicit WorkerAwaiter(Work work, QThreadPool* pool = nullptr) : _work(std::move(work)), _pool(pool) {}

  bool await_ready() const noexcept { return false; }
  void await_suspend(std::coroutine_handle<> waiting) {
    // Memory the recording's work let go goes back once the coroutine has
    // taken the result (and perhaps dropped it, when its screen has gone).
    const bool giveBack = _pool != nullptr;
    // The awaiter lives in the suspended coroutine's frame until it resumes.
    (_pool != nullptr ? _pool : QThreadPool::globalInstance())->start([this, waiting, giveBack] {
      _result.emplace(_work());
      QMetaObject::invokeMethod(
          QCoreApplication::instance(),
          [waiting, giveBack] {
            waiting.resume();
            if (giveBack) MemoryReturn::giveBackSoon();
          },
          Qt::QueuedConnection);
    });
  }
  Result await_resume() { return std::move(*_result); }

 private:
  Work _work;
  QThreadPool* _pool = nullptr;
  std::optional<Result> _result;
};

template <typename Work>
WorkerAwaiter<Work> runOnWorker(Work work) {
  return WorkerAwaiter<Work>(std::move(work));
}

// As runOnWorker, on the recording worker.
template <typename Work>
WorkerAwaiter<Work> runOnRecordingWorker(Work work) {
  return WorkerAwaiter<Work>(std::move(work), &recordingWorker());
}
