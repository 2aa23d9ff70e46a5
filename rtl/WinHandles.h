// Windows only: one move-only owner for every handle kind, through a close policy.
#pragma once

#include <windows.h>
#include <objbase.h>
#include <ole2.h>
#include <shtypes.h>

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

  const T& get() const noexcept { return H_; }
  explicit operator bool() const noexcept { return !Policy::IsNull(H_); }
  T release() noexcept { return std::exchange(H_, Policy::Null()); }
  void reset(T h = Policy::Null()) noexcept {
    T old = std::exchange(H_, h);
    if (!Policy::IsNull(old)) Policy::Close(old);
  }
  // For out-parameters: closes what is held and hands out the empty slot.
  T* put() noexcept {
    reset();
    return &H_;
  }
  // The slot itself, for calls that read it or fill it in place; closes nothing.
  T* addressof() noexcept { return &H_; }

private:
  T H_ = Policy::Null();
};

// The common kind: null is empty, and one system call closes.
template <typename T, auto CloseFn>
struct TCallPolicy {
  static T Null() { return nullptr; }
  static bool IsNull(T h) { return h == nullptr; }
  static void Close(T h) { CloseFn(h); }
};
// Kernel calls answer failure with either null or INVALID_HANDLE_VALUE.
struct TKernelHandlePolicy : TCallPolicy<HANDLE, &::CloseHandle> {
  static bool IsNull(HANDLE h) { return h == nullptr || h == INVALID_HANDLE_VALUE; }
};
template <typename I>
struct TComReleasePolicy {
  static I* Null() { return nullptr; }
  static bool IsNull(I* p) { return p == nullptr; }
  static void Close(I* p) { p->Release(); }
};
struct TStgMediumPolicy {
  static STGMEDIUM Null() { return STGMEDIUM{}; }
  static bool IsNull(const STGMEDIUM& m) { return m.tymed == TYMED_NULL; }
  static void Close(STGMEDIUM m) { ::ReleaseStgMedium(&m); }
};

using TKernelHandle = TUniqueHandle<HANDLE, TKernelHandlePolicy>;
using TRegKey = TUniqueHandle<HKEY, TCallPolicy<HKEY, &::RegCloseKey>>;
using TMenuHandle = TUniqueHandle<HMENU, TCallPolicy<HMENU, &::DestroyMenu>>;
using TModuleHandle = TUniqueHandle<HMODULE, TCallPolicy<HMODULE, &::FreeLibrary>>;
using TWindowHandle = TUniqueHandle<HWND, TCallPolicy<HWND, &::DestroyWindow>>;
// Memory the shell or COM hands out: strings, item id lists.
using TCoTaskString = TUniqueHandle<wchar_t*, TCallPolicy<wchar_t*, &::CoTaskMemFree>>;
using TPidlHandle = TUniqueHandle<LPITEMIDLIST, TCallPolicy<LPITEMIDLIST, &::CoTaskMemFree>>;
// Memory the system allocates for its caller with LocalAlloc (FormatMessage, CommandLineToArgvW).
template <typename P>
using TLocalMem = TUniqueHandle<P, TCallPolicy<P, &::LocalFree>>;
using TStgMedium = TUniqueHandle<STGMEDIUM, TStgMediumPolicy>;

// An owned interface pointer: the one handle owner, plus the arrow and the void** slot
// that QueryInterface-shaped calls take.
template <typename I>
class TComPtr : public TUniqueHandle<I*, TComReleasePolicy<I>> {
public:
  using TUniqueHandle<I*, TComReleasePolicy<I>>::TUniqueHandle;
  I* operator->() const noexcept { return this->get(); }
  void** put_void() noexcept { return reinterpret_cast<void**>(this->put()); }
  // A reference of its own to an object the caller keeps (a parameter, say).
  static TComPtr Share(I* p) noexcept {
    if (p) p->AddRef();
    return TComPtr(p);
  }
};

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
