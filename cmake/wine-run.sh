#!/usr/bin/env bash
# Runs a Windows program under Wine in a prefix of its own:
#   wine-run.sh [--arch win32|win64|arm64] [--prefix DIR] PROGRAM.exe [ARGS...]
# The prefix (default: $WINEPREFIX) is created on first use, of the kind --arch names (else
# $WINEARCH, else win32); an existing prefix keeps the kind it was made with. A win64 prefix
# runs 32-bit programs too. arm64 runs ARM64 programs under Wine for ARM64 (qemu-user; see
# scripts/install-deps.sh), in a 64-bit prefix that the x64 Wine must not share. Without a DISPLAY the program runs under a private Xvfb, so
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
  echo "usage: wine-run.sh [--arch win32|win64|arm64] [--prefix DIR] PROGRAM [ARGS...]" >&2
  exit 2
fi
[[ $prefix == /* ]] || prefix=$PWD/$prefix

# Wine refuses a prefix of the other kind; the prefix itself says which it is (an ARM64 one
# says win64, and carries a mark of its own).
made=
if [[ -f $prefix/system.reg ]]; then
  made=$(sed -n '/^#arch=/{s///p;q}' "$prefix/system.reg")
  [[ $made == win64 && -f $prefix/.vx-arm64 ]] && made=arm64
fi
if [[ -n $made && -n $arch && $made != "$arch" ]]; then
  echo "wine-run.sh: $prefix is a $made prefix, not $arch" >&2
  exit 125
fi
arch=${made:-${arch:-win32}}
wine=wine
wineboot=wineboot
wineserver=wineserver
case $arch in
  win32 | win64) ;;
  arm64)
    arm64_wine=${VX_WINE_ARM64_DIR:-$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)/build/toolchains/wine-arm64}/root/usr/lib/wine
    if [[ ! -x $arm64_wine/wine64 ]]; then
      echo "wine-run.sh: no Wine for ARM64 at $arm64_wine; run scripts/install-deps.sh" >&2
      exit 125
    fi
    state=
    [[ -r /proc/sys/fs/binfmt_misc/qemu-aarch64 ]] && state=$(head -n 1 /proc/sys/fs/binfmt_misc/qemu-aarch64)
    if [[ $state != enabled ]]; then
      echo "wine-run.sh: qemu-aarch64 is not registered in binfmt_misc: Wine for ARM64 cannot start (scripts/install-deps.sh registers it as root)" >&2
      exit 125
    fi
    wine=$arm64_wine/wine64
    wineboot="$wine wineboot"
    wineserver=$arm64_wine/wineserver64
    export WINESERVER=$wineserver
    ;;
  *) echo "wine-run.sh: unknown Wine architecture '$arch'" >&2; exit 2 ;;
esac

export WINEPREFIX=$prefix
export WINEARCH=$arch
[[ $arch == arm64 ]] && export WINEARCH=win64
export WINEDEBUG=${WINEDEBUG:--all}

if [[ ! -f $prefix/.vx-ready ]]; then
  mkdir -p "$(dirname "$prefix")"
  # Parallel tests of one build tree may all find the prefix missing: one creates it.
  exec 9>"$prefix.lock"
  flock 9
  if [[ ! -f $prefix/.vx-ready ]]; then
    # Marked first: a parallel test must not take the half-made prefix for an x64 one.
    if [[ $arch == arm64 ]]; then mkdir -p "$prefix" && touch "$prefix/.vx-arm64"; fi
    # No Mono or Gecko: their installer dialogs would wait for a click under Xvfb.
    if ! WINEDLLOVERRIDES="mscoree,mshtml=" $wineboot -i >"$prefix.log" 2>&1; then
      echo "wine-run.sh: creating the Wine prefix $prefix failed; see $prefix.log" >&2
      exit 125
    fi
    # A crashing test must fail at once, not wait for a click in the crash dialog.
    "$wine" reg add 'HKCU\Software\Wine\WineDbg' /v ShowCrashDialog /t REG_DWORD /d 0 /f \
      >>"$prefix.log" 2>&1 || true
    "$wineserver" -w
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
  "$wine" "$@" || status=$?
  "$wineserver" -w || true
  exit "$status"
fi
exec "$wine" "$@"
