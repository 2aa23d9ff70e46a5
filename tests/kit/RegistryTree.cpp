#include "RegistryTree.h"

#include <vector>

#include "TestKit.h"
#include "VxIdentity.h"
#include "WinHandles.h"

std::string RegText(const std::string& Utf8) { return "1:" + Utf8; }

namespace {

void ReadInto(HKEY Root, const std::wstring& Path, const std::string& Name, REGSAM View, TRegTree& Tree) {
  TRegKey Key;
  if (RegOpenKeyExW(Root, Path.c_str(), 0, KEY_READ | View, Key.put()) != ERROR_SUCCESS) return;
  TRegValues& Values = Tree[Name];
  // Buffers as large as the key's largest name and value: a short one would end the walk.
  DWORD MaxName = 0, MaxData = 0;
  if (RegQueryInfoKeyW(Key.get(), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &MaxName, &MaxData,
                       nullptr, nullptr) != ERROR_SUCCESS)
    return;
  std::vector<wchar_t> ValueName(MaxName + 1);
  std::vector<BYTE> Data(MaxData + sizeof(wchar_t));
  for (DWORD i = 0;; ++i) {
    DWORD NameSize = static_cast<DWORD>(ValueName.size()), DataSize = static_cast<DWORD>(Data.size()), Type = 0;
    if (RegEnumValueW(Key.get(), i, ValueName.data(), &NameSize, nullptr, &Type, Data.data(), &DataSize) !=
        ERROR_SUCCESS)
      break;
    std::string Text;
    if (Type == REG_SZ || Type == REG_EXPAND_SZ) {
      std::wstring Wide(reinterpret_cast<const wchar_t*>(Data.data()), DataSize / sizeof(wchar_t));
      // One terminating zero is the rule; anything else shows.
      if (!Wide.empty() && Wide.back() == L'\0') Wide.pop_back();
      Text = Utf8(Wide);
    } else {
      Text.assign(reinterpret_cast<const char*>(Data.data()), DataSize);
    }
    Values[Utf8(std::wstring(ValueName.data(), NameSize))] = std::to_string(Type) + ":" + Text;
  }
  for (DWORD i = 0;; ++i) {
    wchar_t Sub[256] = {};
    DWORD SubSize = 256;
    if (RegEnumKeyExW(Key.get(), i, Sub, &SubSize, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
    ReadInto(Root, Path + L"\\" + Sub, Name.empty() ? Utf8(Sub) : Name + "\\" + Utf8(Sub), View, Tree);
  }
}

}  // namespace

TRegTree ReadRegTree(HKEY Root, const std::string& Path, REGSAM View) {
  TRegTree Tree;
  ReadInto(Root, FromUtf8(Path), "", View, Tree);
  return Tree;
}

TRegTree ReadHandlerKeys(HKEY Root, REGSAM View) {
  TRegTree Tree;
  for (const char* Key : {"CLSID\\" VX_HANDLER_CLSID_TEXT, "*\\shellex\\ContextMenuHandlers\\VxFiles",
                          "Folder\\shellex\\ContextMenuHandlers\\VxFiles", "VxFiles.EncodedFile", ".nwpki"})
    ReadInto(Root, FromUtf8(std::string("Software\\Classes\\") + Key), Key, View, Tree);
  return Tree;
}

TRegTree HandlerEntries(const std::string& Dll, const std::string& Program) {
  const std::string ClassKey = "CLSID\\" VX_HANDLER_CLSID_TEXT;
  return {
      {ClassKey, {{"", RegText("Vaultrix Files")}}},
      {ClassKey + "\\InprocServer32", {{"", RegText(Dll)}, {"ThreadingModel", RegText("Apartment")}}},
      {"*\\shellex\\ContextMenuHandlers\\VxFiles", {{"", RegText(VX_HANDLER_CLSID_TEXT)}}},
      {".nwpki", {{"", RegText("VxFiles.EncodedFile")}}},
      {"VxFiles.EncodedFile", {{"", RegText("Vaultrix Files file")}}},
      {"VxFiles.EncodedFile\\DefaultIcon", {{"", RegText("\"" + Program + "\",0")}}},
      {"VxFiles.EncodedFile\\Shell", {}},
      {"VxFiles.EncodedFile\\Shell\\Open", {}},
      {"VxFiles.EncodedFile\\Shell\\Open\\Command", {{"", RegText("\"" + Program + "\"0 \"%1\"")}}},
      {"Folder\\shellex\\ContextMenuHandlers\\VxFiles", {{"", RegText(VX_HANDLER_CLSID_TEXT)}}},
  };
}
