// What the packages' custom-action DLLs share: an owned installer handle and the text of a
// property or a record field, whatever its length.
#pragma once

#include <windows.h>
#include <msi.h>
#include <msiquery.h>

#include <string>

#include "WinHandles.h"

struct TMsiHandlePolicy {
  static MSIHANDLE Null() { return 0; }
  static bool IsNull(MSIHANDLE h) { return h == 0; }
  static void Close(MSIHANDLE h) { ::MsiCloseHandle(h); }
};
using TMsiHandle = TUniqueHandle<MSIHANDLE, TMsiHandlePolicy>;

// A property's value ("" when it is not set); false when the installer does not answer.
bool MsiPropertyText(MSIHANDLE Install, const wchar_t* Name, std::wstring& Out);
// The text of a record's field; false when it cannot be read.
bool MsiRecordText(MSIHANDLE Record, unsigned Field, std::wstring& Out);
