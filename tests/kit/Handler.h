// The classic handler as Explorer holds it: made through COM from the registered class, or
// from a class factory (one taken from the DLL's DllGetClassObject, without COM's registry).
#pragma once

#include <windows.h>
#include <shlobj.h>

#include <string>
#include <vector>

#include "DropData.h"
#include "Registration.h"
#include "WinHandles.h"

constexpr CLSID HandlerClsid = CLSID_VxShellCtxMenu;

// The factory of Class from a loaded DLL's DllGetClassObject.
HRESULT GetClassFactory(HMODULE Dll, REFCLSID Class, TComPtr<IClassFactory>& Factory);

struct THandler {
  THandler();
  explicit THandler(IClassFactory* Factory);
  HRESULT Created = E_FAIL;
  TComPtr<IShellExtInit> Init;
  TComPtr<IContextMenu> Menu;

  HRESULT Initialize(IDataObject* Data) { return Init->Initialize(nullptr, Data, nullptr); }
  HRESULT InitializeWith(const std::vector<std::wstring>& Names);
  // InvokeCommand for an item offset, as Explorer calls it.
  HRESULT Invoke(int Offset);
};
