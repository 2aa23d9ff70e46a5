// Message boxes of this process, read and closed as a user would, so that a run without
// anyone at the screen does not wait for a click.
#pragma once

#include <windows.h>

#include <atomic>
#include <thread>

class TMessageCloser {
public:
  explicit TMessageCloser(bool Enabled);
  ~TMessageCloser();
  TMessageCloser(const TMessageCloser&) = delete;
  TMessageCloser& operator=(const TMessageCloser&) = delete;

private:
  static BOOL CALLBACK OnWindow(HWND w, LPARAM);
  void Run();

  std::atomic<bool> Stop_{false};
  std::thread Thread_;
};
