#include "MsiAction_win32.h"

#include <utility>

namespace {

// Property and record text alike: ask for the size, then read.
template <typename Read>
bool ReadText(std::wstring& Out, Read ReadFn) {
  DWORD Size = 0;
  wchar_t Empty[1] = {};
  UINT Status = ReadFn(Empty, &Size);
  if (Status == ERROR_SUCCESS) {
    Out.clear();
    return true;
  }
  if (Status != ERROR_MORE_DATA) return false;
  std::wstring Text(static_cast<size_t>(Size) + 1, L'\0');
  Size = static_cast<DWORD>(Text.size());
  if (ReadFn(&Text[0], &Size) != ERROR_SUCCESS) return false;
  Text.resize(Size);
  Out = std::move(Text);
  return true;
}

}  // namespace

bool MsiPropertyText(MSIHANDLE Install, const wchar_t* Name, std::wstring& Out) {
  return ReadText(Out, [&](wchar_t* Buffer, DWORD* Size) { return MsiGetPropertyW(Install, Name, Buffer, Size); });
}

bool MsiRecordText(MSIHANDLE Record, unsigned Field, std::wstring& Out) {
  return ReadText(Out, [&](wchar_t* Buffer, DWORD* Size) { return MsiRecordGetStringW(Record, Field, Buffer, Size); });
}
