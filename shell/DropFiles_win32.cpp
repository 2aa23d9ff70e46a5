#include <windows.h>

#include "DropFiles.h"
#include "RtlCodePage.h"

static_assert(sizeof(wchar_t) == sizeof(char16_t), "a wide name is UTF-16");

bool AnsiPathOf(const std::wstring& Path, std::string& Ansi) {
  if (WideToAnsi(Path, Ansi)) return true;
  DWORD Size = GetShortPathNameW(Path.c_str(), nullptr, 0);
  for (int Attempt = 0; Size > 0 && Attempt < 3; ++Attempt) {
    std::wstring Short(Size, L'\0');
    const DWORD Length = GetShortPathNameW(Path.c_str(), &Short[0], Size);
    if (Length == 0) return false;
    if (Length < Size) {
      Short.resize(Length);
      return WideToAnsi(Short, Ansi);
    }
    Size = Length;  // the path changed between the calls: try with the new size
  }
  return false;
}

void NamesForMainApplication(const TDropNames& Names, std::vector<std::string>& Files,
                             std::vector<std::wstring>& LeftOut) {
  std::vector<std::string> Passed;
  std::vector<std::wstring> Missing;
  Passed.reserve(Names.Count());
  if (Names.Wide) {
    std::wstring Name;
    for (const std::u16string& Units : Names.Utf16) {
      Name.assign(Units.begin(), Units.end());
      std::string Ansi;
      if (IsPassableName(Units) && AnsiPathOf(Name, Ansi))
        Passed.push_back(std::move(Ansi));
      else
        Missing.push_back(Name);
    }
  } else {
    // The names are in the code page already: passed on as the shell gave them, unless
    // their bytes are no text of it (the program is started through the wide call).
    std::wstring Wide;
    for (const std::string& Name : Names.Ansi) {
      if (IsPassableName(Name) && AnsiToWide(Name, Wide))
        Passed.push_back(Name);
      else
        Missing.push_back(AnsiToWideShown(Name));
    }
  }
  Files.swap(Passed);
  LeftOut.swap(Missing);
}
