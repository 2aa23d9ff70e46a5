#include "Registration.h"

#include "VxModule.h"
#include "WinHandles.h"

const CLSID CLSID_VxShellCtxMenu = {0x6B1E2A90, 0x4C3D, 0x4F7A, {0x9E, 0x21, 0x5D, 0x8C, 0x0B, 0x7F, 0x3A, 0x14}};

namespace {

#define VX_CLASS_KEY "CLSID\\{6B1E2A90-4C3D-4F7A-9E21-5D8C0B7F3A14}"

enum TRegData { rdText, rdLibraryPath, rdProgramIcon, rdProgramOpen };

struct TRegStep {
  const char* Key;    // below HKEY_CLASSES_ROOT
  const char* Value;  // nullptr: the key's default value
  TRegData Kind;
  const char* Text;   // for rdText
  bool CloseAfter;    // the key is closed after this step
};

// In this order; consecutive steps on one key reuse it.
constexpr TRegStep RegSteps[] = {
    {VX_CLASS_KEY, nullptr, rdText, "Vaultrix Files", false},
    {VX_CLASS_KEY "\\InprocServer32", nullptr, rdLibraryPath, nullptr, false},
    {VX_CLASS_KEY "\\InprocServer32", "ThreadingModel", rdText, "Apartment", false},
    {"*\\shellex\\ContextMenuHandlers\\VxFiles", nullptr, rdText, HandlerClassText, false},
    {".nwpki", nullptr, rdText, "VxFiles.EncodedFile", true},
    {"VxFiles.EncodedFile", nullptr, rdText, "Vaultrix Files file", false},
    {"VxFiles.EncodedFile\\DefaultIcon", nullptr, rdProgramIcon, nullptr, false},
    {"VxFiles.EncodedFile\\Shell\\Open\\Command", nullptr, rdProgramOpen, nullptr, true},
    {"Folder\\shellex\\ContextMenuHandlers\\VxFiles", nullptr, rdText, HandlerClassText, false},
};

// Each removed with everything below it.
constexpr const char* RemovedKeys[] = {
    VX_CLASS_KEY,
    "*\\shellex\\ContextMenuHandlers\\VxFiles",
    "Folder\\shellex\\ContextMenuHandlers\\VxFiles",
    "VxFiles.EncodedFile",
    ".nwpki",
};

#undef VX_CLASS_KEY

std::string StepData(const TRegStep& Step, const std::string& LibraryPath, const std::string& ProgramPath) {
  switch (Step.Kind) {
    case rdText: return Step.Text;
    case rdLibraryPath: return LibraryPath;
    case rdProgramIcon: return "\"" + ProgramPath + "\",0";
    case rdProgramOpen: return "\"" + ProgramPath + "\"0 \"%1\"";
  }
  return std::string();
}

}  // namespace

HRESULT RegisterHandler(const std::string& LibraryPath) {
  if (LibraryPath.empty()) return E_FAIL;
  const std::string ProgramPath = FolderPart(LibraryPath) + "VxFiles.exe";
  TRegKey Key;
  const char* KeyName = nullptr;
  for (const TRegStep& Step : RegSteps) {
    if (!Key || lstrcmpA(KeyName, Step.Key) != 0) {
      const LONG rc = RegCreateKeyExA(HKEY_CLASSES_ROOT, Step.Key, 0, nullptr, REG_OPTION_NON_VOLATILE,
                                      KEY_ALL_ACCESS, nullptr, Key.addressof(), nullptr);
      if (rc != ERROR_SUCCESS) return HRESULT_FROM_WIN32(rc);
      KeyName = Step.Key;
    }
    const std::string Data = StepData(Step, LibraryPath, ProgramPath);
    const LONG rc = RegSetValueExA(Key.get(), Step.Value, 0, REG_SZ, reinterpret_cast<const BYTE*>(Data.c_str()),
                                   static_cast<DWORD>(Data.size() + 1));
    if (rc != ERROR_SUCCESS) return HRESULT_FROM_WIN32(rc);
    if (Step.CloseAfter) Key.reset();
  }
  return S_OK;
}

HRESULT UnregisterHandler() {
  HRESULT Result = S_OK;
  for (const char* Key : RemovedKeys) {
    const LONG rc = RegDeleteTreeA(HKEY_CLASSES_ROOT, Key);
    if (rc != ERROR_SUCCESS && rc != ERROR_FILE_NOT_FOUND && rc != ERROR_PATH_NOT_FOUND && Result == S_OK)
      Result = HRESULT_FROM_WIN32(rc);
  }
  return Result;
}
