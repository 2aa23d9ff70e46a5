#include "DIRIvaveStrings.h"

#include <windows.h>

#include "RtlCodePage.h"
#include "VxModule.h"

// The ANSI form goes to a message box or into the mail's text, where an inexact form is
// all there is: what has none shows as the system shows it.
std::string LoadMessage(unsigned Id) { return WideToAnsiShown(LoadMessageW(Id)); }

std::wstring LoadMessageW(unsigned Id) {
  // LoadStringW with a zero length hands out a pointer to the resource itself, so the text
  // is never cut by a buffer.
  const wchar_t* Text = nullptr;
  const int Length = LoadStringW(VxModuleInstance(), Id, reinterpret_cast<wchar_t*>(&Text), 0);
  if (Length <= 0 || !Text) return std::wstring();
  return std::wstring(Text, static_cast<size_t>(Length));
}

std::wstring MessageTextW(unsigned Id, std::initializer_list<std::wstring> Args) {
  const std::wstring Pattern = LoadMessageW(Id);
  std::wstring Text;
  auto Arg = Args.begin();
  for (size_t i = 0; i < Pattern.size(); ++i) {
    if (Pattern[i] == L'%' && i + 1 < Pattern.size() && (Pattern[i + 1] == L's' || Pattern[i + 1] == L'd') &&
        Arg != Args.end()) {
      Text += *Arg++;
      ++i;
    } else {
      Text += Pattern[i];
    }
  }
  return Text;
}

void ShowMessage(const std::string& Text) { MessageBoxA(nullptr, Text.c_str(), nullptr, MB_OK); }
void ShowMessageW(const std::wstring& Text) { MessageBoxW(nullptr, Text.c_str(), nullptr, MB_OK); }
