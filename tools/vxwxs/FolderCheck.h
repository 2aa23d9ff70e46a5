// Whether Windows can load the extension's DLLs from an install folder: the folder must be a
// full path (COM and the commands go by the registered path alone), and the longest DLL path
// in it must fit MAX_PATH with its terminating NUL, as InprocServer32 paths are loaded.
#pragma once

#include <cstddef>
#include <string_view>

constexpr size_t MaxDllPath = 259;

enum class EFolderVerdict { Fits, NotFullPath, TooLong };

// A drive letter, a colon and a separator, or a UNC path (\\server\share, //server/share),
// at the start of the value.
bool IsFullPath(std::wstring_view Folder);
// The path of a file of NameLength characters in Folder, with a separator between them.
size_t PathLengthIn(std::wstring_view Folder, size_t NameLength);
// The long name of a File.FileName value ("SHORT~1.DLL|Long name.dll" or "name.dll").
std::wstring_view LongFileName(std::wstring_view FileName);
bool IsDllName(std::wstring_view Name);
EFolderVerdict CheckInstallFolder(std::wstring_view Folder, size_t LongestDllName);
// The longest folder (with its trailing separator) that CheckInstallFolder accepts.
size_t LongestFolder(size_t LongestDllName);
