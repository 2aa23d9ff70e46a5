// The floor the fresh-process benchmark measures the handler against: a context-menu handler
// with nothing but what the interfaces need (a class factory, IShellExtInit, IContextMenu and a
// 25-item submenu). No icon, no settings, no runtime library use: keep it that way, a heavier
// floor would hide what ours costs.
#include <windows.h>
#include <shlobj.h>
#include <shellapi.h>

#include <new>

namespace {

// {6D1C3E2A-7B41-4F0E-9A53-2C8E41B7D905}: the baseline's own class, never registered.
constexpr CLSID BareClassId = {0x6d1c3e2a, 0x7b41, 0x4f0e, {0x9a, 0x53, 0x2c, 0x8e, 0x41, 0xb7, 0xd9, 0x05}};
constexpr UINT ItemCount = 25;

LONG ModuleRefs = 0;

class TBareMenu final : public IShellExtInit, public IContextMenu {
public:
  TBareMenu() { InterlockedIncrement(&ModuleRefs); }
  ~TBareMenu() { InterlockedDecrement(&ModuleRefs); }

  STDMETHODIMP QueryInterface(REFIID Iid, void** Result) override {
    if (IsEqualIID(Iid, IID_IUnknown) || IsEqualIID(Iid, IID_IShellExtInit)) {
      *Result = static_cast<IShellExtInit*>(this);
    } else if (IsEqualIID(Iid, IID_IContextMenu)) {
      *Result = static_cast<IContextMenu*>(this);
    } else {
      *Result = nullptr;
      return E_NOINTERFACE;
    }
    AddRef();
    return S_OK;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return InterlockedIncrement(&Refs_); }
  STDMETHODIMP_(ULONG) Release() override {
    const LONG Count = InterlockedDecrement(&Refs_);
    if (Count == 0) {
      this->~TBareMenu();
      HeapFree(GetProcessHeap(), 0, this);
    }
    return Count;
  }

  // Counts the selection, as any handler must look at it.
  STDMETHODIMP Initialize(PCIDLIST_ABSOLUTE, IDataObject* Data, HKEY) override {
    if (!Data) return E_INVALIDARG;
    FORMATETC Format = {CF_HDROP, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
    STGMEDIUM Medium{};
    if (FAILED(Data->GetData(&Format, &Medium))) return E_INVALIDARG;
    Files_ = DragQueryFileW(static_cast<HDROP>(Medium.hGlobal), 0xFFFFFFFF, nullptr, 0);
    ReleaseStgMedium(&Medium);
    return Files_ ? S_OK : E_INVALIDARG;
  }

  STDMETHODIMP QueryContextMenu(HMENU Menu, UINT Index, UINT First, UINT Last, UINT Flags) override {
    if (Flags & CMF_DEFAULTONLY) return MAKE_HRESULT(SEVERITY_SUCCESS, FACILITY_NULL, 0);
    if (Last < First + ItemCount) return E_FAIL;
    HMENU Sub = CreatePopupMenu();
    if (!Sub) return E_OUTOFMEMORY;
    wchar_t Caption[] = L"Command 00";
    for (UINT i = 0; i < ItemCount; ++i) {
      Caption[8] = static_cast<wchar_t>(L'0' + i / 10);
      Caption[9] = static_cast<wchar_t>(L'0' + i % 10);
      AppendMenuW(Sub, MF_STRING, First + i, Caption);
    }
    MENUITEMINFOW Item{};
    Item.cbSize = sizeof Item;
    Item.fMask = MIIM_STRING | MIIM_SUBMENU | MIIM_ID;
    Item.wID = First + ItemCount;
    Item.hSubMenu = Sub;
    wchar_t Top[] = L"Baseline";
    Item.dwTypeData = Top;
    if (!InsertMenuItemW(Menu, Index, TRUE, &Item)) {
      DestroyMenu(Sub);
      return E_FAIL;
    }
    return MAKE_HRESULT(SEVERITY_SUCCESS, FACILITY_NULL, ItemCount + 1);
  }
  STDMETHODIMP InvokeCommand(CMINVOKECOMMANDINFO*) override { return S_OK; }
  STDMETHODIMP GetCommandString(UINT_PTR, UINT, UINT*, CHAR*, UINT) override { return E_NOTIMPL; }

private:
  LONG Refs_ = 1;
  UINT Files_ = 0;
};

class TBareFactory final : public IClassFactory {
public:
  STDMETHODIMP QueryInterface(REFIID Iid, void** Result) override {
    if (IsEqualIID(Iid, IID_IUnknown) || IsEqualIID(Iid, IID_IClassFactory)) {
      *Result = static_cast<IClassFactory*>(this);
      return S_OK;
    }
    *Result = nullptr;
    return E_NOINTERFACE;
  }
  // Static: the DLL's lifetime is the factory's.
  STDMETHODIMP_(ULONG) AddRef() override { return 2; }
  STDMETHODIMP_(ULONG) Release() override { return 1; }
  STDMETHODIMP CreateInstance(IUnknown* Outer, REFIID Iid, void** Result) override {
    *Result = nullptr;
    if (Outer) return CLASS_E_NOAGGREGATION;
    // The process heap, not operator new: that would link the C++ runtime's allocation and
    // exception support into the floor.
    void* Memory = HeapAlloc(GetProcessHeap(), 0, sizeof(TBareMenu));
    if (!Memory) return E_OUTOFMEMORY;
    TBareMenu* Menu = new (Memory) TBareMenu;
    const HRESULT Status = Menu->QueryInterface(Iid, Result);
    Menu->Release();
    return Status;
  }
  STDMETHODIMP LockServer(BOOL Lock) override {
    if (Lock) InterlockedIncrement(&ModuleRefs);
    else InterlockedDecrement(&ModuleRefs);
    return S_OK;
  }
};

TBareFactory Factory;

}  // namespace

extern "C" HRESULT STDAPICALLTYPE DllGetClassObject(REFCLSID ClassId, REFIID Iid, void** Result) {
  if (!IsEqualCLSID(ClassId, BareClassId)) {
    *Result = nullptr;
    return CLASS_E_CLASSNOTAVAILABLE;
  }
  return Factory.QueryInterface(Iid, Result);
}

extern "C" HRESULT STDAPICALLTYPE DllCanUnloadNow() { return ModuleRefs == 0 ? S_OK : S_FALSE; }
