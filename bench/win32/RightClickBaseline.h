// The hand-written yardstick for the handler: what one right-click and one command must
// cost at least. The same registry reads and writes, menu inserts, help texts and start of
// the main application as the handler, with raw Win32 calls and nothing between them; the
// selection is read in one bounded pass over the DROPFILES block and kept as it is there,
// and its names are converted (or their short forms asked for) only for a command.
#pragma once

#include <windows.h>
#include <objidl.h>

#include <string>
#include <vector>

#include "WinHandles.h"

class TRightClickBaseline {
public:
  // Program: the VxFiles.exe that InvokeCommand starts.
  explicit TRightClickBaseline(std::string Program) : Program_(std::move(Program)) {}

  // Opens the product key and copies the selection's names, one pass over the block.
  HRESULT Initialize(IDataObject* Data);
  // The same, but the way a naive handler does it: DragQueryFileA for the length, then for
  // the copy, for each index. Each call walks the list from its start.
  HRESULT InitializeByDragQueryFile(IDataObject* Data);
  // Reads the two recent commands and inserts the product menu with its submenus at Index.
  HRESULT QueryContextMenu(HMENU Menu, UINT Index, UINT IdCmdFirst);
  // GCS_HELPTEXTA or GCS_HELPTEXTW into Buffer of CchMax characters.
  HRESULT GetCommandString(UINT Offset, UINT Type, char* Buffer, UINT CchMax) const;
  // Records the recent commands, takes the names that can go on as ANSI paths and starts
  // the program with them on its command line or in a list file; false when the start failed.
  bool InvokeCommand(int Offset);

  size_t FileCount() const { return Wide_ ? WideNames_.size() : AnsiNames_.size(); }

private:
  bool OpenKey();
  DWORD ReadRecent(const char* Name) const;

  std::string Program_;
  TRegKey Key_;
  bool Wide_ = false;
  std::vector<std::wstring> WideNames_;
  std::vector<std::string> AnsiNames_;
};
