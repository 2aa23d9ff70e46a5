/*
 * Writes text to stdout and stderr by length, so a '%' in it is not taken as a format, and shapes
 * numbers, paths and captions for printing.
 */
#include "HostConsole.h"

#include <cstdio>

#include "RtlCodePage.h"
#include "ShellSelection.h"

std::string Utf8(const std::wstring& Text) { return WideToUtf8Shown(Text); }

void Out(const std::string& Text) {
  std::fwrite(Text.data(), 1, Text.size(), stdout);
  std::fflush(stdout);
}
void Err(const std::string& Text) {
  std::fflush(stdout);
  std::fwrite(Text.data(), 1, Text.size(), stderr);
  std::fflush(stderr);
}

std::string Hex(unsigned long Value, int Digits) {
  char Text[16];
  std::snprintf(Text, sizeof Text, "0x%0*lX", Digits, Value);
  return Text;
}

std::string SelectionLines(const std::vector<std::wstring>& Files) {
  std::string Names;
  const size_t Count = Files.size();
  for (size_t i = 0; i < Count; ++i) {
    if (Count > 8 && i == 3) {
      Names += "\n  ... " + std::to_string(Count - 4) + " more ...";
      // With 10 files, 0 to 2 are listed, i = 3 prints "6 more" and jumps to 8; the loop's ++i
      // then lands on 9, the last.
      i = Count - 2;
      continue;
    }
    Names += "\n  " + Utf8(FullPathOf(Files[i]));
  }
  return Names;
}

std::wstring WithoutAmpersand(const std::wstring& Text) {
  std::wstring Result;
  for (wchar_t c : Text)
    if (c != L'&') Result += c;
  return Result;
}
