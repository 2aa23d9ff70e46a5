// Command line and text helpers of the settings tool vxini: no file or registry access,
// so every rule here can be checked by running the tool with bad arguments.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "NwIni.h"

enum class TVxFormat { Auto, Text, Binary };
enum class TVxLayout { Keep, Simple, Nested };

struct TVxIniCommand {
  bool Help = false;
  // Where the store lives: a settings file, or a registry root and key path.
  TVxFormat Format = TVxFormat::Auto;
  bool Simple = false;
  bool Registry = false;
  TRegRootType RegRoot = rrtHKEY_CURRENT_USER;
  std::string RegPath;  // "\A\B", never ending with "\"
  std::string File;
  // What to do with it.
  std::string Verb;
  std::vector<std::string> Args;
  int32_t IntValue = 0;
  // convert
  TVxFormat ToFormat = TVxFormat::Auto;  // Auto: the input's format
  TVxLayout ToLayout = TVxLayout::Keep;
};

// True and Command filled, or false with a message for the user in Error.
bool ParseVxIniCommand(const std::vector<std::string>& Argv, TVxIniCommand& Command, std::string& Error);

// "HKCU\SOFTWARE\X" -> root and "\SOFTWARE\X"; false for an unknown root or no path.
bool ParseRegistryLocation(const std::string& Text, TRegRootType& Root, std::string& Path);

// The bytes a binary settings file starts with: the root's key record.
bool LooksLikeBinarySettings(const std::string& Head);

const char* ValueTypeName(TIniValueType Type);

// Text in double quotes, with quotes, backslashes and control bytes escaped.
std::string QuoteText(const std::string& Text);
// A name as is, except that control bytes show as \xNN.
std::string ShowName(const std::string& Text);

// One value for display: Text is the store's text form (ReadString), Items the lines of
// a multi-string.
struct TVxShownValue {
  TIniValueType Type = ivtUnknown;
  std::string Text;
  std::vector<std::string> Items;
};
std::string RenderValue(const TVxShownValue& Value);
// Splits the CR LF terminated lines that ReadString gives for a multi-string.
std::vector<std::string> SplitCrLfLines(const std::string& Text);

extern const char* const VxIniUsage;
