#!/usr/bin/env bash
# The main job: installs what is missing, builds VxShell.dll (Windows build), registers it
# with regsvr32 in a private Wine prefix, shows COM finding it, and unregisters it.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

bash "$VX_ROOT/scripts/install-deps.sh"

vx_section "build VxShell.dll ($VX_WIN32_DIR)"
vx_build win32 "$VX_WIN32_DIR" --target VxShell comprobe

dll=$VX_WIN32_DIR/shell/VxShell.dll
probe=$VX_WIN32_DIR/tools/comprobe/comprobe.exe
prefix=$VX_WIN32_DIR/wineprefix-run
ls -l "$dll"

vx_section "register, activate through COM, unregister (WINEPREFIX=$prefix)"
vx_wine_session "$prefix" bash "$VX_ROOT/scripts/com-check.sh" "$prefix" "$dll" "$probe"
