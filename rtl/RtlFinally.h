// Runs an action when the scope ends, also when it is left by an exception.
#pragma once

#include <exception>
#include <utility>

// While an exception is already on its way the action's own exception is dropped, so the
// first error is the one the caller sees.
template <typename F>
class TFinally {
public:
  explicit TFinally(F Action) : Action_(std::move(Action)), Pending_(std::uncaught_exceptions()) {}
  TFinally(const TFinally&) = delete;
  TFinally& operator=(const TFinally&) = delete;
  ~TFinally() noexcept(false) {
    if (std::uncaught_exceptions() > Pending_) {
      try {
        Action_();
      } catch (...) {
      }
    } else {
      Action_();
    }
  }

private:
  F Action_;
  int Pending_;
};
