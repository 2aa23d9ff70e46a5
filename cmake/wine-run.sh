#!/usr/bin/env bash
# Runs a Windows program under 32-bit Wine in a prefix of its own:
#   wine-run.sh [--prefix DIR] PROGRAM.exe [ARGS...]
# The prefix (default: $WINEPREFIX) is created on first use. Without a DISPLAY the program
# runs under a private Xvfb, so message boxes and windows work on a headless machine.
# The exit code is the program's.
set -euo pipefail

prefix=${WINEPREFIX:-}
if [[ ${1:-} == --prefix ]]; then
  prefix=$2
  shift 2
fi
if [[ -z $prefix || $# -lt 1 ]]; then
  echo "usage: wine-run.sh [--prefix DIR] PROGRAM [ARGS...]" >&2
  exit 2
fi
[[ $prefix == /* ]] || prefix=$PWD/$prefix

export WINEPREFIX=$prefix
export WINEARCH=win32
export WINEDEBUG=${WINEDEBUG:--all}

if [[ ! -f $prefix/.vx-ready ]]; then
  mkdir -p "$(dirname "$prefix")"
  # Parallel tests of one build tree may all find the prefix missing: one creates it.
  exec 9>"$prefix.lock"
  flock 9
  if [[ ! -f $prefix/.vx-ready ]]; then
    # No Mono or Gecko: their installer dialogs would wait for a click under Xvfb.
    if ! WINEDLLOVERRIDES="mscoree,mshtml=" wineboot -i >"$prefix.log" 2>&1; then
      echo "wine-run.sh: creating the Wine prefix $prefix failed; see $prefix.log" >&2
      exit 125
    fi
    # A crashing test must fail at once, not wait for a click in the crash dialog.
    wine reg add 'HKCU\Software\Wine\WineDbg' /v ShowCrashDialog /t REG_DWORD /d 0 /f \
      >>"$prefix.log" 2>&1 || true
    wineserver -w
    touch "$prefix/.vx-ready"
  fi
  flock -u 9
  exec 9>&-
fi

if [[ -z ${DISPLAY:-} ]]; then
  # A private Xvfb for this run. Programs of one prefix share a wineserver and its desktop
  # process, which must not outlive the display they were started on: such runs take turns.
  exec 8>"$prefix.xvfb.lock"
  flock 8
  status=0
  VX_WINE_OWN_XVFB=1 xvfb-run -a -s "-screen 0 1024x768x24 -nolisten tcp" \
    bash "$0" --prefix "$prefix" "$@" || status=$?
  exit "$status"
fi

if [[ -n ${VX_WINE_OWN_XVFB:-} ]]; then
  unset VX_WINE_OWN_XVFB
  status=0
  wine "$@" || status=$?
  wineserver -w || true
  exit "$status"
fi
exec wine "$@"
