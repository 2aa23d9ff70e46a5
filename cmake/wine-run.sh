#!/usr/bin/env bash
# Runs a Windows program under Wine in a prefix of its own:
#   wine-run.sh [--arch win32|win64] [--prefix DIR] PROGRAM.exe [ARGS...]
# The prefix (default: $WINEPREFIX) is created on first use, of the kind --arch names (else
# $WINEARCH, else win32); an existing prefix keeps the kind it was made with. A win64 prefix
# runs 32-bit programs too. Without a DISPLAY the program runs under a private Xvfb, so
# message boxes and windows work on a headless machine. The exit code is the program's.
set -euo pipefail

prefix=${WINEPREFIX:-}
arch=${WINEARCH:-}
while [[ $# -gt 0 ]]; do
  case $1 in
    --prefix) prefix=${2:-}; shift 2 ;;
    --arch) arch=${2:-}; shift 2 ;;
    *) break ;;
  esac
done
if [[ -z $prefix || $# -lt 1 ]]; then
  echo "usage: wine-run.sh [--arch win32|win64] [--prefix DIR] PROGRAM [ARGS...]" >&2
  exit 2
fi
[[ $prefix == /* ]] || prefix=$PWD/$prefix

# Wine refuses a prefix of the other kind; the prefix itself says which it is.
made=
if [[ -f $prefix/system.reg ]]; then
  made=$(sed -n '/^#arch=/{s///p;q}' "$prefix/system.reg")
fi
if [[ -n $made && -n $arch && $made != "$arch" ]]; then
  echo "wine-run.sh: $prefix is a $made prefix, not $arch" >&2
  exit 125
fi
arch=${made:-${arch:-win32}}
case $arch in
  win32 | win64) ;;
  *) echo "wine-run.sh: unknown Wine architecture '$arch'" >&2; exit 2 ;;
esac

export WINEPREFIX=$prefix
export WINEARCH=$arch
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
    bash "$0" --arch "$arch" --prefix "$prefix" "$@" || status=$?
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
