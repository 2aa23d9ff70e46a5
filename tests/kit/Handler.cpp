#include "Handler.h"

HRESULT GetClassFactory(HMODULE Dll, REFCLSID Class, TComPtr<IClassFactory>& Factory) {
  using TGetClassObject = HRESULT(STDAPICALLTYPE*)(REFCLSID, REFIID, void**);
  const auto Get =
      Dll ? reinterpret_cast<TGetClassObject>(reinterpret_cast<void*>(GetProcAddress(Dll, "DllGetClassObject")))
          : nullptr;
  if (!Get) return E_FAIL;
  return Get(Class, IID_IClassFactory, Factory.put_void());
}

THandler::THandler() {
  Created = CoCreateInstance(HandlerClsid, nullptr, CLSCTX_INPROC_SERVER, IID_IShellExtInit, Init.put_void());
  if (SUCCEEDED(Created)) Created = Init->QueryInterface(IID_IContextMenu, Menu.put_void());
}

THandler::THandler(IClassFactory* Factory) {
  Created = Factory ? Factory->CreateInstance(nullptr, IID_IShellExtInit, Init.put_void()) : E_POINTER;
  if (SUCCEEDED(Created)) Created = Init->QueryInterface(IID_IContextMenu, Menu.put_void());
}

HRESULT THandler::InitializeWith(const std::vector<std::wstring>& Names) {
  TComPtr<TDropData> Data(TDropData::FromNames(Names));
  return Initialize(Data.get());
}

HRESULT THandler::Invoke(int Offset) {
  CMINVOKECOMMANDINFO Info{};
  Info.cbSize = sizeof Info;
  Info.lpVerb = MAKEINTRESOURCEA(Offset);
  Info.nShow = SW_SHOWNORMAL;
  return Menu->InvokeCommand(&Info);
}
