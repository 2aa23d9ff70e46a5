// The module's COM state and its one class factory: the counts DllCanUnloadNow looks at,
// the factory list DllGetClassObject searches, and the guard every COM method runs in.
#pragma once

#include <windows.h>
#include <objbase.h>

#include "WinHandles.h"

#include <atomic>
#include <new>

// Runs a COM method's body; no C++ exception crosses the COM boundary.
template <typename F>
HRESULT ComGuard(F&& Body) noexcept {
  try {
    return Body();
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  } catch (...) {
    return E_UNEXPECTED;
  }
}

// One row of an object's interface table: the interface id and the cast to it.
template <typename T>
struct TInterfaceEntry {
  const IID* Iid;
  IUnknown* (*Cast)(T* Object);
};

// QueryInterface answered from the object's table; the object is AddRef'ed through the
// interface found. A null pointer and E_NOINTERFACE for every other id.
template <typename T, size_t N>
HRESULT QueryInterfaceFromTable(T* Object, const TInterfaceEntry<T> (&Table)[N], REFIID Iid, void** Result) {
  if (!Result) return E_POINTER;
  for (const TInterfaceEntry<T>& Row : Table)
    if (IsEqualIID(*Row.Iid, Iid)) {
      IUnknown* Found = Row.Cast(Object);
      Found->AddRef();
      *Result = Found;
      return S_OK;
    }
  *Result = nullptr;
  return E_NOINTERFACE;
}

// Hands out Object, new and at 0 references, through the interface Iid; when that is
// refused, the object is destroyed again.
template <typename T>
HRESULT HandOutNewObject(T* Object, REFIID Iid, void** Result) {
  Object->AddRef();
  const HRESULT hr = Object->QueryInterface(Iid, Result);
  Object->Release();
  return hr;
}

template <typename T, size_t N>
bool InterfaceInTable(const TInterfaceEntry<T> (&Table)[N], REFIID Iid) {
  for (const TInterfaceEntry<T>& Row : Table)
    if (IsEqualIID(*Row.Iid, Iid)) return true;
  return false;
}

// The factory of one class: its lifetime is the module's, so references only move the
// module's factory count.
class TComObjectFactory : public IClassFactory {
public:
  // Creates a new object with a reference count of 0, or throws (only std::bad_alloc).
  using TCreateFunction = IUnknown* (*)();

  TComObjectFactory(const CLSID& ClassId, TCreateFunction Create) noexcept : ClassId_(ClassId), Create_(Create) {}
  const CLSID& ClassId() const noexcept { return ClassId_; }

  STDMETHODIMP QueryInterface(REFIID Iid, void** Result) override;
  STDMETHODIMP_(ULONG) AddRef() override;
  STDMETHODIMP_(ULONG) Release() override;
  STDMETHODIMP CreateInstance(IUnknown* Outer, REFIID Iid, void** Result) override;
  STDMETHODIMP LockServer(BOOL Lock) override;

private:
  const CLSID& ClassId_;
  TCreateFunction Create_;
};

// An object of the module was made or has been destroyed completely.
void ComModuleObjectCreated() noexcept;
void ComModuleObjectDestroyed() noexcept;

// Counts an object in the module from before its construction to after its destruction:
// the first member of every COM object of the module.
struct TModuleObject {
  TModuleObject() noexcept { ComModuleObjectCreated(); }
  ~TModuleObject() { ComModuleObjectDestroyed(); }
  TModuleObject(const TModuleObject&) = delete;
  TModuleObject& operator=(const TModuleObject&) = delete;
};

// The reference count and the module count of a COM object implementing Interfaces; the
// object goes when the last reference does, and the module count falls after that.
template <typename Derived, typename... Interfaces>
class TComObject : public Interfaces... {
public:
  STDMETHODIMP_(ULONG) AddRef() override { return static_cast<ULONG>(++RefCount_); }
  STDMETHODIMP_(ULONG) Release() override {
    const LONG Count = --RefCount_;
    if (Count == 0) delete static_cast<Derived*>(this);
    return static_cast<ULONG>(Count);
  }

protected:
  TComObject() = default;
  ~TComObject() = default;

private:
  TModuleObject ModuleObject_;  // a base's member: destroyed after all of Derived
  std::atomic<LONG> RefCount_{0};
};

// DllGetClassObject over the module's factory list.
HRESULT ComModuleGetClassObject(TComObjectFactory* const* Factories, size_t Count, REFCLSID ClassId, REFIID Iid,
                                void** Result) noexcept;
// No object, lock or factory reference is left.
bool ComModuleCountsAreZero() noexcept;
