// Small file-system helpers for writing a file safely: where a temporary file may go,
// whether a file may be replaced by another in one step, the replacement itself.
#pragma once

#include <string>

// True for the characters that end a folder name on this platform.
bool IsPathSeparator(char c);
// True for a byte that starts a two-byte character of the system's ANSI code page; its
// second byte is never a separator. Never on POSIX.
bool IsPathLeadByte(unsigned char c);
// The current folder as a prefix of a relative file name.
std::string CurrentFolderPrefix();

// The folder part of FileName with its trailing separator ("dir/" from "dir/a.ini"),
// or the empty text when FileName holds no folder.
std::string ExtractFileFolder(const std::string& FileName);
// The same, with the code page's lead bytes given.
std::string ExtractFileFolder(const std::string& FileName, bool (*IsLeadByte)(unsigned char));

// A folder text to put in front of a new file name so that the file lands beside
// FileName: its folder part, or the current folder ("./" or ".\") when it has none.
std::string FolderBeside(const std::string& FileName);

// True when FileName is missing or is a plain, writable file, so that writing a new
// file and moving it over FileName has the same effect as rewriting it in place.
// False for devices, pipes, links, folders and read-only files: those are written
// in place (or refused) as before.
bool CanReplaceFile(const std::string& FileName);

// True when FileName names a plain file (links followed): one whose buffers the system
// can be asked to flush. Devices such as /dev/null refuse that request.
bool IsPlainFile(const std::string& FileName);

// Puts the file Source in the place of Target in one step (Target may be missing).
// On POSIX the replacement keeps Target's permission bits. False when the system
// refused; Source then still exists.
bool ReplaceFileWith(const std::string& Target, const std::string& Source);

// Deletes a file; false when it could not be deleted (missing included).
bool DeleteFileNamed(const std::string& FileName);

#ifdef _WIN32
// The system's temporary folder with its trailing separator, exactly and never cut (the
// buffer grows until it fits); empty when the system cannot tell it.
std::wstring SystemTempFolder();
#endif
