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

std::vector<TNameForms> NameFormsOf(const TDropNames& Names) {
  std::vector<TNameForms> Forms(Names.Count());
  for (size_t i = 0; i < Forms.size(); ++i) {
    TNameForms& Form = Forms[i];
    if (Names.Wide) {
      const std::u16string& Units = Names.Utf16[i];
      Form.Wide.assign(Units.begin(), Units.end());
      Form.Passable = IsPassableName(Units);
      Form.HasAnsi = Form.Passable && AnsiPathOf(Form.Wide, Form.Ansi);
    } else {
      // The names are in the code page already: passed on as the shell gave them, unless
      // their bytes are no text of it (the program is started through the wide call).
      const std::string& Name = Names.Ansi[i];
      Form.Passable = IsPassableName(Name);
      const bool IsText = AnsiToWide(Name, Form.Wide);
      if (!IsText) Form.Wide = AnsiToWideShown(Name);
      Form.HasAnsi = Form.Passable && IsText;
      if (Form.HasAnsi) Form.Ansi = Name;
    }
  }
  return Forms;
}

void NamesForMainApplication(const TDropNames& Names, std::vector<std::string>& Files,
                             std::vector<std::wstring>& LeftOut) {
  std::vector<std::string> Passed;
  std::vector<std::wstring> Missing;
  Passed.reserve(Names.Count());
  for (TNameForms& Form : NameFormsOf(Names)) {
    if (Form.HasAnsi)
      Passed.push_back(std::move(Form.Ansi));
    else
      Missing.push_back(std::move(Form.Wide));
  }
  Files.swap(Passed);
  LeftOut.swap(Missing);
}
