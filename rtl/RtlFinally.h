// Runs an action when the scope ends, also when it is left by an exception, unless the
// guard was dismissed first.
#pragma once

#include <type_traits>
#include <utility>

// The destructor never throws: an action's own exception is dropped there, so while an
// exception is on its way the first error is the one the caller sees. Where the action's
// error must reach the caller (an event handler after a load), the normal path calls Run,
// which runs the action at once and lets its exception through; the destructor then runs
// it only for a scope left early.
template <typename F>
class TFinally {
public:
  explicit TFinally(F Action) noexcept(std::is_nothrow_move_constructible<F>::value)
      : Action_(std::move(Action)) {}
  TFinally(const TFinally&) = delete;
  TFinally& operator=(const TFinally&) = delete;
  ~TFinally() noexcept {
    if (!Armed_) return;
    try {
      Action_();
    } catch (...) {
    }
  }

  // The work is done: nothing to undo.
  void Dismiss() noexcept { Armed_ = false; }
  // Runs the action now, once, with its exception passed on.
  void Run() {
    if (!Armed_) return;
    Armed_ = false;
    Action_();
  }

private:
  F Action_;
  bool Armed_ = true;
};
