// What vxhost writes to the console, and the text both menus share.
#pragma once

#include <string>
#include <vector>

// The console takes UTF-8 (main sets its output code page).
std::string Utf8(const std::wstring& Text);

// Output and errors stay in order on a shared terminal: each flushes before the other writes.
void Out(const std::string& Text);
void Err(const std::string& Text);

// "0x" and Digits upper-case hexadecimal digits (at least).
std::string Hex(unsigned long Value, int Digits = 8);

// The selected paths for the screen, one per line; a long selection shows its first three and
// its last.
std::string SelectionLines(const std::vector<std::wstring>& Files);

// A caption as a user types it: without its '&'.
std::wstring WithoutAmpersand(const std::wstring& Text);
