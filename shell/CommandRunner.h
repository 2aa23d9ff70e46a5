// What both menus do when a command is chosen: the selection goes to the main application
// on its command line or in a list file, or the plain send command mails it; the user is
// told what went wrong, and the command becomes the most recent one.
#pragma once

#include <windows.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "DropFiles.h"
#include "ProductSettings.h"
#include "RecentCommands.h"

class TCommandRunner {
public:
  // Settings and Recent must outlive the runner.
  TCommandRunner(TProductSettings& Settings, TRecentCommands& Recent) noexcept
      : Settings_(Settings), Recent_(Recent) {}
  TCommandRunner(const TCommandRunner&) = delete;
  TCommandRunner& operator=(const TCommandRunner&) = delete;

  // Replaces the selection; nothing can fail.
  void TakeSelection(std::unique_ptr<TDropNames> Names) noexcept;
  // A selection that comes as paths (the Windows 11 menu), taken as a wide block's names;
  // a shell namespace path ("::{...}", a printer or the network) is no file and is left out.
  void TakePaths(const std::vector<std::wstring>& Paths);

  // Carries out the item at Offset on the selection; E_FAIL for an offset with no command,
  // else S_OK whatever the command's outcome: the user has been told.
  HRESULT Run(int32_t Offset);

private:
  // Files: the paths for the main application; LeftOut: the selected names that cannot go.
  void RunMainApplication(int32_t Offset, const std::vector<std::string>& Files,
                          const std::vector<std::wstring>& LeftOut);
  uint32_t SendSelectionByMail();

  TProductSettings& Settings_;
  TRecentCommands& Recent_;
  // The names as the menu received them, checked only when a command is chosen; null
  // until a selection was taken.
  std::unique_ptr<TDropNames> Selection_;
  // The paths of TakePaths that name no file, told as left out when a command is chosen.
  std::vector<std::wstring> NotFiles_;
};
