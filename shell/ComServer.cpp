#include "ComServer.h"

#include <atomic>

namespace {

// Live objects, outstanding LockServer locks, references callers hold on factories. Locks
// are counted apart so that an unmatched unlock cannot hide a live object.
std::atomic<LONG> ObjectCount{0};
std::atomic<LONG> LockCount{0};
std::atomic<LONG> FactoryCount{0};

// Decrements Count unless it is already 0.
LONG DecrementNotBelowZero(std::atomic<LONG>& Count) noexcept {
  LONG Value = Count.load();
  while (Value > 0 && !Count.compare_exchange_weak(Value, Value - 1)) {
  }
  return Value > 0 ? Value - 1 : 0;
}

// The text of a failed creation in the framework's message box: a full stop is added
// when the text ends with a character that sorts after ".".
void ShowCreationError(const char* Text) noexcept {
  char Message[256] = {};
  lstrcpynA(Message, Text, sizeof Message - 1);
  const int Length = lstrlenA(Message);
  if (Length > 0 && static_cast<unsigned char>(Message[Length - 1]) > '.') lstrcatA(Message, ".");
  MessageBoxA(nullptr, Message, "ZOR Error", MB_OK | MB_ICONSTOP | MB_SETFOREGROUND);
}

}  // namespace

void ComModuleObjectCreated() noexcept { ++ObjectCount; }
void ComModuleObjectDestroyed() noexcept { DecrementNotBelowZero(ObjectCount); }
bool ComModuleCountsAreZero() noexcept {
  return ObjectCount.load() == 0 && LockCount.load() == 0 && FactoryCount.load() == 0;
}

STDMETHODIMP TComObjectFactory::QueryInterface(REFIID Iid, void** Result) {
  if (!Result) return E_POINTER;
  if (IsEqualIID(Iid, IID_IUnknown) || IsEqualIID(Iid, IID_IClassFactory)) {
    AddRef();
    *Result = static_cast<IClassFactory*>(this);
    return S_OK;
  }
  *Result = nullptr;
  return E_NOINTERFACE;
}

STDMETHODIMP_(ULONG) TComObjectFactory::AddRef() { return static_cast<ULONG>(++FactoryCount); }
STDMETHODIMP_(ULONG) TComObjectFactory::Release() {
  return static_cast<ULONG>(DecrementNotBelowZero(FactoryCount));
}

STDMETHODIMP TComObjectFactory::CreateInstance(IUnknown* Outer, REFIID Iid, void** Result) {
  if (!Result) return E_POINTER;
  *Result = nullptr;
  // Aggregation is refused outright: delegating to the outer object would hand back the
  // outer's own pointer and destroy the new object.
  if (Outer) return CLASS_E_NOAGGREGATION;
  IUnknown* Object = nullptr;
  try {
    Object = Create_();
  } catch (const std::bad_alloc&) {
    ShowCreationError("Out of memory");
    return E_UNEXPECTED;
  } catch (...) {
    ShowCreationError("Unexpected failure");
    return E_UNEXPECTED;
  }
  return HandOutNewObject(Object, Iid, Result);
}

STDMETHODIMP TComObjectFactory::LockServer(BOOL Lock) {
  const HRESULT hr = CoLockObjectExternal(static_cast<IClassFactory*>(this), Lock, TRUE);
  if (Lock)
    ++LockCount;
  else
    DecrementNotBelowZero(LockCount);
  return hr;
}

HRESULT ComModuleGetClassObject(TComObjectFactory* const* Factories, size_t Count, REFCLSID ClassId, REFIID Iid,
                                void** Result) noexcept {
  if (!Result) return E_POINTER;
  *Result = nullptr;
  for (size_t i = 0; i < Count; ++i)
    if (IsEqualCLSID(Factories[i]->ClassId(), ClassId)) return Factories[i]->QueryInterface(Iid, Result);
  return CLASS_E_CLASSNOTAVAILABLE;
}
