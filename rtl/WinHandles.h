// Windows only: one move-only owner for every handle kind, through a close policy.
#pragma once

#include <windows.h>

#include <utility>

template <typename T, typename Policy>
class TUniqueHandle {
public:
  TUniqueHandle() noexcept = default;
  explicit TUniqueHandle(T h) noexcept : H_(h) {}
  TUniqueHandle(TUniqueHandle&& o) noexcept : H_(o.release()) {}
  TUniqueHandle& operator=(TUniqueHandle&& o) noexcept {
    if (this != &o) reset(o.release());
    return *this;
  }
  TUniqueHandle(const TUniqueHandle&) = delete;
  TUniqueHandle& operator=(const TUniqueHandle&) = delete;
  ~TUniqueHandle() { reset(); }

  T get() const noexcept { return H_; }
  explicit operator bool() const noexcept { return !Policy::IsNull(H_); }
  T release() noexcept { return std::exchange(H_, Policy::Null()); }
  void reset(T h = Policy::Null()) noexcept {
    T old = std::exchange(H_, h);
    if (!Policy::IsNull(old)) Policy::Close(old);
  }
  // For out-parameters: closes what is held and hands out the slot.
  T* addressof() noexcept {
    reset();
    return &H_;
  }

private:
  T H_ = Policy::Null();
};

struct TKernelHandlePolicy {
  static HANDLE Null() { return nullptr; }
  static bool IsNull(HANDLE h) { return h == nullptr || h == INVALID_HANDLE_VALUE; }
  static void Close(HANDLE h) { ::CloseHandle(h); }
};
struct TRegKeyPolicy {
  static HKEY Null() { return nullptr; }
  static bool IsNull(HKEY h) { return h == nullptr; }
  static void Close(HKEY h) { ::RegCloseKey(h); }
};
struct TMenuPolicy {
  static HMENU Null() { return nullptr; }
  static bool IsNull(HMENU h) { return h == nullptr; }
  static void Close(HMENU h) { ::DestroyMenu(h); }
};
struct TModulePolicy {
  static HMODULE Null() { return nullptr; }
  static bool IsNull(HMODULE h) { return h == nullptr; }
  static void Close(HMODULE h) { ::FreeLibrary(h); }
};

using TKernelHandle = TUniqueHandle<HANDLE, TKernelHandlePolicy>;
using TRegKey = TUniqueHandle<HKEY, TRegKeyPolicy>;
using TMenuHandle = TUniqueHandle<HMENU, TMenuPolicy>;
using TModuleHandle = TUniqueHandle<HMODULE, TModulePolicy>;

// A locked HGLOBAL: the pointer while the lock lasts.
class TGlobalLock {
public:
  explicit TGlobalLock(HGLOBAL g) noexcept : G_(g), P_(g ? ::GlobalLock(g) : nullptr) {}
  ~TGlobalLock() {
    if (P_) ::GlobalUnlock(G_);
  }
  TGlobalLock(const TGlobalLock&) = delete;
  TGlobalLock& operator=(const TGlobalLock&) = delete;
  void* get() const noexcept { return P_; }

private:
  HGLOBAL G_;
  void* P_;
};
