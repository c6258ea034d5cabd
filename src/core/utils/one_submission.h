#pragma once

#include <memory>
#include <optional>

// A form's submission runs once at a time: Enter again, or its button again,
// while the first still waits for its answer is dropped, not queued.
//
//   const auto running = _submission.begin();
//   if (!running) co_return;
//   ... co_await the request ...
//
// The hold lives in the submitting coroutine and lets go when it ends, even
// if the form was closed meanwhile.
class OneSubmission final {
 public:
  class Running final {
   public:
    explicit Running(std::shared_ptr<bool> running) : _running(std::move(running)) { *_running = true; }
    Running(Running&& other) noexcept = default;
    Running(const Running&) = delete;
    Running& operator=(const Running&) = delete;
    Running& operator=(Running&&) = delete;
    ~Running() {
      if (_running) *_running = false;
    }

   private:
    std::shared_ptr<bool> _running;
  };

  bool isRunning() const { return *_running; }
  // The hold on the form when no submission runs; nothing while one does.
  std::optional<Running> begin() {
    if (*_running) return std::nullopt;
    return std::optional<Running>(std::in_place, _running);
  }

 private:
  std::shared_ptr<bool> _running = std::make_shared<bool>(false);
};
