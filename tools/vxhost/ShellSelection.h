// A selection as Explorer hands it to a context-menu handler: a real shell data object
// (CF_HDROP among its formats) for items of one folder; and as Windows 11 hands it to a
// command of its menu: a shell item array.
#pragma once

#include <windows.h>
#include <objidl.h>
#include <shobjidl.h>

#include <string>
#include <vector>

// Makes the data object for Paths (full or relative; all in one folder). On success *Object
// holds one reference for the caller. On failure *Object is null, Error tells which path or
// call failed and the result is the failing HRESULT. COM must be initialised on the thread.
HRESULT MakeSelectionDataObject(const std::vector<std::wstring>& Paths, IDataObject** Object, std::wstring& Error);

// Makes the shell item array for Paths (full or relative; any folders) from their pidls
// (SHParseDisplayName, SHCreateShellItemArrayFromIDLists). Failures as above.
HRESULT MakeSelectionItemArray(const std::vector<std::wstring>& Paths, IShellItemArray** Array, std::wstring& Error);

// The full path (GetFullPathNameW); the path itself when that fails.
std::wstring FullPathOf(const std::wstring& Path);
