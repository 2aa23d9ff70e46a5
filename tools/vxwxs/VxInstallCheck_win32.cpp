// VxInstallCheck.dll, the standalone packages' custom action (immediate, before AppSearch):
//   VxCheckFolder  reads VXCHECKFOLDER (the folder the install will use) and sets
//                  VXFOLDERREFUSED to "notfull" or "toolong" (with VXLONGESTDLL, the longest DLL
//                  name in the package's File table, VXDLLPATHLENGTH and VXFOLDERLIMIT), which
//                  the package's refusals show. It refuses nothing itself.
// A package it cannot read fails the install: no check is no install.
#include <windows.h>
#include <msi.h>
#include <msiquery.h>

#include <string>

#include "FolderCheck.h"
#include "MsiAction_win32.h"

namespace {

// The longest long name of a .dll in the File table; false when the table cannot be read.
bool LongestDllName(MSIHANDLE Install, std::wstring& Longest) {
  TMsiHandle Database(MsiGetActiveDatabase(Install));
  if (!Database) return false;
  TMsiHandle View;
  if (MsiDatabaseOpenViewW(Database.get(), L"SELECT `FileName` FROM `File`", View.put()) != ERROR_SUCCESS ||
      MsiViewExecute(View.get(), 0) != ERROR_SUCCESS)
    return false;
  Longest.clear();
  for (;;) {
    TMsiHandle Record;
    const UINT Status = MsiViewFetch(View.get(), Record.put());
    if (Status == ERROR_NO_MORE_ITEMS) return true;
    if (Status != ERROR_SUCCESS) return false;
    std::wstring FileName;
    if (!MsiRecordText(Record.get(), 1, FileName)) return false;
    const std::wstring_view Name = LongFileName(FileName);
    if (IsDllName(Name) && Name.size() > Longest.size()) Longest.assign(Name);
  }
}

UINT Check(MSIHANDLE Install) {
  std::wstring Folder, Dll;
  if (!MsiPropertyText(Install, L"VXCHECKFOLDER", Folder) || !LongestDllName(Install, Dll)) return ERROR_INSTALL_FAILURE;
  const EFolderVerdict Verdict = CheckInstallFolder(Folder, Dll.size());
  const wchar_t* Refused = Verdict == EFolderVerdict::NotFullPath ? L"notfull" : Verdict == EFolderVerdict::TooLong ? L"toolong" : L"";
  const std::wstring Length = std::to_wstring(PathLengthIn(Folder, Dll.size()));
  const std::wstring Limit = std::to_wstring(LongestFolder(Dll.size()));
  if (MsiSetPropertyW(Install, L"VXLONGESTDLL", Dll.c_str()) != ERROR_SUCCESS ||
      MsiSetPropertyW(Install, L"VXDLLPATHLENGTH", Length.c_str()) != ERROR_SUCCESS ||
      MsiSetPropertyW(Install, L"VXFOLDERLIMIT", Limit.c_str()) != ERROR_SUCCESS ||
      MsiSetPropertyW(Install, L"VXFOLDERREFUSED", Refused) != ERROR_SUCCESS)
    return ERROR_INSTALL_FAILURE;
  return ERROR_SUCCESS;
}

}  // namespace

extern "C" UINT __stdcall VxCheckFolder(MSIHANDLE Install) {
  try {
    return Check(Install);
  } catch (...) {
    return ERROR_INSTALL_FAILURE;
  }
}
