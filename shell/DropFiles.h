// The selection Explorer hands over as CF_HDROP: a DROPFILES block with its list of
// names, read in one pass that never leaves the block.
#pragma once

#include <windows.h>

#include <cstddef>
#include <string>
#include <vector>

// The names of the block in order, as UTF-16 (an ANSI block is converted from the ANSI
// code page). False when the block is broken: its list starts outside it, or a name is
// not terminated within it. Names is left untouched then.
bool ReadDropFiles(const void* Block, size_t Size, std::vector<std::wstring>& Names);

// The handler's file list from the block, in order: an ANSI block's names as they are, a
// wide block's in their ANSI form (SelectionNameToAnsi); LeftOut gets the wide names that
// have none. False when the block is broken (as ReadDropFiles); nothing is changed then.
bool ReadSelection(const void* Block, size_t Size, std::vector<std::string>& Files, std::vector<std::wstring>& LeftOut);

// The ANSI form of a selected name for the main application: the name itself when the
// code page holds it exactly, else its short (8.3) path when that converts exactly.
// False when neither does; such a name must not be passed on with "?" in it.
bool SelectionNameToAnsi(const std::wstring& Name, std::string& Ansi);
