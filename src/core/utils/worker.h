#pragma once

#include <QCoreApplication>
#include <QMetaObject>
#include <QThreadPool>
#include <coroutine>
#include <optional>
#include <type_traits>
#include <utility>

// Awaiting `runOnWorker(work)` runs `work` on the shared thread pool and
// resumes the awaiting coroutine on the window's thread with its result, so
// the window keeps drawing meanwhile. `work` must touch nothing the window's
// thread owns. Keep the awaiter in a named local and await that: with a
// temporary awaiter this compiler (GCC 12) destroys the work's captures twice.
template <typename Work>
class WorkerAwaiter final {
 public:
  using Result = std::invoke_result_t<Work&>;

  explicit WorkerAwaiter(Work work) : _work(std::move(work)) {}

  bool await_ready() const noexcept { return false; }
  void await_suspend(std::coroutine_handle<> waiting) {
    // The awaiter lives in the suspended coroutine's frame until it resumes.
    QThreadPool::globalInstance()->start([this, waiting] {
      _result.emplace(_work());
      QMetaObject::invokeMethod(QCoreApplication::instance(), [waiting] { waiting.resume(); }, Qt::QueuedConnection);
    });
  }
  Result await_resume() { return std::move(*_result); }

 private:
  Work _work;
  std::optional<Result> _result;
};

template <typename Work>
WorkerAwaiter<Work> runOnWorker(Work work) {
  return WorkerAwaiter<Work>(std::move(work));
}
