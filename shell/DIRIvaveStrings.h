// The user messages: ids of the STRINGTABLE entries of VxShell.rc, and how they are shown.
#pragma once

#include <initializer_list>
#include <string>

constexpr unsigned sSaveListFailed = 65410;   // list file path, its folder
constexpr unsigned sRunFailed = 65411;        // program path, system error code
constexpr unsigned sNoFilesSelected = 65412;
constexpr unsigned sMailerNotFound = 65413;
constexpr unsigned sMailFailed = 65414;
constexpr unsigned sMailSignature = 65415;
constexpr unsigned sNamesLeftOut = 65416;     // the names, one per line (wide text)

// The text of a message from the DLL's string table; empty when it is missing. The ANSI
// form is exact, or as the system shows a text that has none (for texts without paths).
std::string LoadMessage(unsigned Id);
std::wstring LoadMessageW(unsigned Id);
// The message's wide text with its "%s" and "%d" filled in order from Args (already
// texts): paths outside the ANSI code page show as they are.
std::wstring MessageTextW(unsigned Id, std::initializer_list<std::wstring> Args);

// A message box with no owner, the system's default title, only OK and no icon.
void ShowMessage(const std::string& Text);
void ShowMessageW(const std::wstring& Text);
