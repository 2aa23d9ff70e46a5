// vxhost's command line: the options of both menus, parsed into one set.
#pragma once

#include <windows.h>
#include <shobjidl.h>

#include <string>
#include <vector>

#include "Registration.h"

extern const char HostUsage[];

struct TOptions {
  CLSID Clsid = CLSID_VxShellCtxMenu;
  std::wstring ClsidText = L"" VX_HANDLER_CLSID_TEXT;
  UINT First = 1;
  UINT Last = 0x7FFF;
  UINT Flags = CMF_NORMAL;
  UINT Index = 0;
  UINT Cch = 260;
  bool HasInvoke = false;
  std::wstring Invoke;
  bool HasVerb = false;
  std::wstring Verb;
  std::string VerbAnsi;  // what InvokeCommand gets: the exact ANSI form
  bool CloseMessages = false;
  bool Brief = false;
  bool HasPicture = false;
  std::wstring PictureDone;
  bool Modern = false;
  std::wstring Dll;
  CLSID CommandClsid = CLSID_VxShellCommand;
  std::wstring CommandClsidText = L"" VX_COMMAND_CLSID_TEXT;
  std::vector<std::wstring> Files;
};

// 0 parsed, 1 help shown, 2 usage error (reported).
int ParseOptions(int argc, wchar_t** argv, TOptions& o);

// A whole decimal, octal (0...) or hexadecimal (0x...) number.
bool ParseNumber(const std::wstring& Text, unsigned long& Value);

// A bit and its name, for the tables that print flags.
struct TFlagName {
  UINT Flag;
  const char* Name;
};

// QueryContextMenu's uFlags as "CMF_NORMAL" or "CMF_VERBSONLY|CMF_EXPLORE|0x..." .
std::string FlagsText(UINT Flags);
