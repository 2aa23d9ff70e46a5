// The selection Explorer hands over as CF_HDROP: a DROPFILES block with its list of
// names, read in one pass that never leaves the block. The reader is plain code over
// bytes; what the main application may receive of the names is decided on Windows, when
// a command is chosen.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

// The block's header as the system lays it out, little-endian: pFiles (DWORD, the list's
// offset from the block's start), pt (POINT), fNC (BOOL), fWide (BOOL).
constexpr size_t DropFilesHeaderSize = 20;
constexpr size_t DropFilesListOffsetAt = 0;
constexpr size_t DropFilesWideAt = 16;

// The names of a block in order, as it holds them.
struct TDropNames {
  bool Wide = false;
  std::vector<std::string> Ansi;      // an ANSI block's: bytes of the ANSI code page
  std::vector<std::u16string> Utf16;  // a wide block's: UTF-16 units
  size_t Count() const { return Wide ? Utf16.size() : Ansi.size(); }
};

// False when the block is broken: shorter than its header, its list starts inside the
// header or past the end, or a name is not terminated within it. Names is left untouched
// then. A list that ends with the block, without its final empty name, is whole.
bool ReadDropFiles(const void* Block, size_t Size, TDropNames& Names);

// Whether a name can go on as one quoted argument and one line of a list file: a double
// quote, CR, LF or any other character below 0x20 would add arguments or lines. No file
// system of Windows allows them in a name; only a hostile or virtual selection has them.
// (No double-byte ANSI code page has a trail byte below 0x40.)
bool IsPassableName(const std::string& Name);
bool IsPassableName(const std::u16string& Name);

#ifdef _WIN32
// The ANSI form of a path for the main application: the path itself when the code page
// holds it exactly, else its short (8.3) form when that converts exactly. False when
// neither does; such a path must not be passed on with "?" in it.
bool AnsiPathOf(const std::wstring& Path, std::string& Ansi);

// One selected name in the forms a command may pass on.
struct TNameForms {
  std::wstring Wide;  // the name; an ANSI block's read in the code page (shown form if no text of it)
  std::string Ansi;   // its ANSI form (AnsiPathOf); an ANSI block's name as it is
  bool HasAnsi = false;
  bool Passable = false;  // IsPassableName; the ANSI form is looked for only then
};
std::vector<TNameForms> NameFormsOf(const TDropNames& Names);

// What the main application receives of a selection, in order: an ANSI block's names as
// they are, a wide block's in their ANSI form (AnsiPathOf). LeftOut gets the names that
// cannot go (no exact form in the code page, or not passable), as UTF-16 to be shown. Each call asks the
// file system again: it belongs to the moment a command is chosen.
void NamesForMainApplication(const TDropNames& Names, std::vector<std::string>& Files,
                             std::vector<std::wstring>& LeftOut);
#endif
