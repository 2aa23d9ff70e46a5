// Close policies for what the host takes from the shell and COM, for the project's one
// handle owner.
#pragma once

#include <windows.h>
#include <objbase.h>
#include <shtypes.h>

#include "WinHandles.h"

template <typename I>
struct TComReleasePolicy {
  static I* Null() { return nullptr; }
  static bool IsNull(I* p) { return p == nullptr; }
  static void Close(I* p) { p->Release(); }
};
template <typename I>
using TComPtr = TUniqueHandle<I*, TComReleasePolicy<I>>;

struct TPidlPolicy {
  static LPITEMIDLIST Null() { return nullptr; }
  static bool IsNull(LPITEMIDLIST p) { return p == nullptr; }
  static void Close(LPITEMIDLIST p) { ::CoTaskMemFree(p); }
};
using TPidlHandle = TUniqueHandle<LPITEMIDLIST, TPidlPolicy>;
