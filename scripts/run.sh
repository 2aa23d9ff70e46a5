#!/usr/bin/env bash
# The main job: installs what is missing, builds VxShell.dll and the tools (Windows build),
# installs the DLL beside the stand-in VxFiles.exe, registers it with regsvr32 in a private
# Wine prefix, right-clicks sample files through the Explorer stand-in vxhost (the menu, a
# command and what VxFiles.exe received, the recent commands on top the second time), and
# unregisters it. A "Se&nd" goes to a recording test mailer installed as the prefix's MAPI32.DLL.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

bash "$VX_ROOT/scripts/install-deps.sh"

vx_section "build VxShell.dll, VxFiles.exe, vxhost.exe, comprobe.exe ($VX_WIN32_DIR)"
vx_build win32 "$VX_WIN32_DIR" --target VxShell VxFiles vxhost comprobe vxmapi32

dll=$VX_WIN32_DIR/shell/VxShell.dll
files_exe=$VX_WIN32_DIR/tools/vxfiles/VxFiles.exe
host=$VX_WIN32_DIR/tools/vxhost/vxhost.exe
probe=$VX_WIN32_DIR/tools/comprobe/comprobe.exe
mailer=$VX_WIN32_DIR/tests/mail/mapi32/MAPI32.dll
prefix=$VX_WIN32_DIR/wineprefix-run
work=$VX_WIN32_DIR/run
ls -l "$dll" "$files_exe" "$host"

vx_section "install in $work, register, right-click, unregister (WINEPREFIX=$prefix)"
vx_wine_session "$prefix" bash "$VX_ROOT/scripts/com-check.sh" "$prefix" "$dll" "$probe" "$host" "$files_exe" "$work" "$mailer"
