#!/usr/bin/env bash
# The right-click benchmark under Wine: builds VxShell.dll, the stand-in VxFiles.exe and
# vx_wine_bench (Windows build, Release, VX_BUILD_BENCH), installs the DLL beside VxFiles.exe,
# registers it with regsvr32 in a Wine prefix of its own, and prints the handler's cost against
# the hand-written baseline with the ratios; then unregisters it.
#   scripts/bench-wine.sh [vx_wine_bench options: --reps N --invoke-reps N --sizes 10,1000,10000
#                         --no-reference --phases]
# It exits non-zero only when a run broke (a call failed, the program did not start); a missed
# goal is printed as MISSED.
# VX_BENCH_WINE_BUILD_DIR moves the build folder (default build/bench-wine).
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

dir=${VX_BENCH_WINE_BUILD_DIR:-$VX_ROOT/build/bench-wine}
prefix=$dir/wineprefix
work="$dir/install/Vaultrix Files"

if [[ ${1:-} == --session ]]; then
  shift
  export WINEPREFIX=$prefix WINEARCH=win32 WINEDEBUG=${WINEDEBUG:--all}
  # The first call makes the prefix as wine-run.sh does (no installer dialogs); then plain wine.
  bash "$VX_WINE_RUN" --prefix "$prefix" cmd.exe /c "exit 0"
  dll_win=$(winepath -w "$work/VxShell.dll")
  wine regsvr32 /s "$dll_win"
  status=0
  # The figures come on stderr; stdout is what the started VxFiles.exe programs print.
  wine "$work/vx_wine_bench.exe" --dll "$dll_win" "$@" 2>&1 >/dev/null || status=$?
  wine regsvr32 /u /s "$dll_win" || true
  exit "$status"
fi

bash "$VX_ROOT/scripts/install-deps.sh"

vx_section "build VxShell.dll, VxFiles.exe, vx_wine_bench.exe ($dir)"
(cd "$VX_ROOT" && cmake --preset win32 -B "$dir" -DVX_BUILD_BENCH=ON -DVX_BUILD_TESTS=OFF >/dev/null)
cmake --build "$dir" -j "$VX_JOBS" --target VxShell VxFiles vx_wine_bench

mkdir -p "$work"
cp "$dir/shell/VxShell.dll" "$dir/tools/vxfiles/VxFiles.exe" "$dir/bench/win32/vx_wine_bench.exe" "$work/"

vx_section "right-click and command: handler against baseline (WINEPREFIX=$prefix)"
vx_wine_session "$prefix" bash "$0" --session "$@"
