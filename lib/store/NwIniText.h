// Inside the settings store (not part of its interface): the text settings file, read
// into and written from the tree with the store's format options.
#pragma once

#include <cstddef>
#include <functional>
#include <string>

#include "NwIniEntry.h"
#include "RtlStreams.h"

struct TNwIniArena;
class TNwIniLoadIndex;

// The store's properties of the same names.
struct TNwIniTextOptions {
  std::string Comment;
  char DivChar = '=';
  char Delimiter = '\\';
  bool TrimSpaces = false;
  bool Simple = false;
  std::string WarningMessage;
};

class TNwIniTextFormat {
public:
  using TOptions = TNwIniTextOptions;
  // The SplitLine of a class derived from the store.
  using TSplitLine = std::function<void(const std::string& Line, std::string& Name, std::string& Value,
                                        bool& HasDivider)>;
  // A header's key opened (created when missing) from the root; null when the path
  // cannot be opened.
  using TOpenSection = std::function<TNwIniEntry*(const std::string& KeyPath)>;

  // Without SplitLine the lines are split by the store's own rule, on ranges of the text.
  explicit TNwIniTextFormat(TOptions Options, TSplitLine SplitLine = TSplitLine());

  // The store's own SplitLine.
  static void SplitLine(const TOptions& Options, const std::string& Line, std::string& Name, std::string& Value,
                        bool& HasDivider);
  // The lines of the rest of Stream (up to its first NUL) into the tree of Root; the
  // names and strings the tree keeps go into Arena.
  void Read(TStream& Stream, TNwIniEntry& Root, TNwIniArena& Arena, const TOpenSection& OpenSection);
  // Raises ENwIniError, naming the key and the value, when a name or text of the tree
  // would not come back from the file Write makes of it.
  void CheckWritable(TNwIniEntry& Root);
  // The warning line, then the keys below Root.
  void Write(TStream& Out, TNwIniEntry& Root);

private:
  struct TTextLine;
  static bool TypeValue(TNwIniEntry& Entry, const char* Value, size_t Size, TNwIniArena& Arena);
  // What one parsed line does to the tree: opens a section, or sets a value of Section.
  static void TakeLine(const TTextLine& Line, TNwIniEntry* Root, TNwIniEntry*& Section, bool& Skip,
                       TNwIniLoadIndex& Index, TNwIniArena& Arena, const TOpenSection& OpenSection);
  // What the reader makes of one line of the file (the line's number counts from 1).
  void ParseLine(const std::string& Raw, int LineNumber, TTextLine& Out);
  void ParseLine(const char* Raw, size_t Size, int LineNumber, TTextLine& Out);
  // The split of the Size bytes at Line, giving ranges of them; a derived SplitLine is
  // called with copies.
  void SplitLineRange(const char* Line, size_t Size, TTextLine& Out);
  bool ReadsBackPlainly(const std::string& Name, const std::string& Text) const;
  void WriteKey(TStream& File, const std::string& KeyPath, TNwIniEntry* Key);

  TOptions O_;
  TSplitLine SplitLine_;
  std::string LineText_;  // the reader's copy of a line for a derived SplitLine
};
