#!/usr/bin/env bash
# Regenerates docs/menu.png, the picture of the extension's real popup menu with its
# submenus open: builds VxShell.dll, VxFiles.exe and vxhost (Windows build), registers the
# DLL in a Wine prefix of its own, lets vxhost show the menu under a private Xvfb
# (TrackPopupMenu, submenus opened with the keyboard) and captures the screen with
# ImageMagick's import and convert (Debian's imagemagick, installed when missing).
# --dpi sets the screen's DPI (Wine's LogPixels; 144 is 150 % and a 24-pixel small icon).
#   scripts/menu-picture.sh [--dpi N] [OUTPUT.png]
#     (default docs/menu.png at 96 DPI, docs/menu-Ndpi.png at another)
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

dpi=96
if [[ ${1:-} == --dpi ]]; then
  dpi=${2:-}
  shift 2 || true
fi
if [[ ! $dpi =~ ^[1-9][0-9]{1,2}$ ]] || ((dpi < 48 || dpi > 480 || $# > 1)); then
  echo "usage: scripts/menu-picture.sh [--dpi N (48-480)] [OUTPUT.png]" >&2
  exit 2
fi
if ((dpi == 96)); then out=${1:-$VX_ROOT/docs/menu.png}; else out=${1:-$VX_ROOT/docs/menu-${dpi}dpi.png}; fi
[[ $out == /* ]] || out=$PWD/$out

bash "$VX_ROOT/scripts/install-deps.sh"
# /usr/bin/import is the real ImageMagick; another convert on the PATH may be a stand-in.
if [[ ! -x /usr/bin/import || ! -x /usr/bin/convert ]]; then
  echo "menu-picture.sh: installing imagemagick"
  if [[ $(id -u) -eq 0 ]]; then
    DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends imagemagick ||
      { apt-get update && DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends imagemagick; }
  elif command -v sudo >/dev/null; then
    sudo DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends imagemagick
  else
    echo "menu-picture.sh: imagemagick is missing and this is not root (and no sudo)" >&2
    exit 1
  fi
fi

vx_section "build VxShell.dll, VxFiles.exe, vxhost.exe ($VX_WIN32_DIR)"
vx_build win32 "$VX_WIN32_DIR" --target VxShell VxFiles vxhost

prefix=$VX_WIN32_DIR/wineprefix-picture
work=$VX_WIN32_DIR/picture
app="$work/Vaultrix Files"
mkdir -p "$app" "$work/samples"
cp "$VX_WIN32_DIR/shell/VxShell.dll" "$VX_WIN32_DIR/tools/vxfiles/VxFiles.exe" "$VX_WIN32_DIR/tools/vxhost/vxhost.exe" "$app/"
echo "figures" >"$work/samples/Quarterly report.txt"
echo "plan" >"$work/samples/Budget.txt"
rm -f "$work/done" "$work/shot.png"
: >"$work/vxhost.out"

# A display of the recipe's size, on a number nobody uses.
display=
for n in $(seq 91 140); do
  if [[ ! -e /tmp/.X$n-lock && ! -e /tmp/.X11-unix/X$n ]]; then display=$n; break; fi
done
[[ -n $display ]] || { echo "menu-picture.sh: no free X display number" >&2; exit 1; }
# The menus grow with the DPI; the screen grows with them.
Xvfb ":$display" -screen 0 "$((800 * dpi / 96))x$((500 * dpi / 96))x24" -nolisten tcp >"$work/xvfb.log" 2>&1 &
xvfb=$!
# The prefix's wineserver and desktop must not outlive this display.
export WINEPREFIX=$prefix WINEARCH=win32 WINEDEBUG=${WINEDEBUG:--all} DISPLAY=:$display
cleanup() {
  wineserver -k 2>/dev/null || true
  kill "$xvfb" 2>/dev/null || true
}
trap cleanup EXIT
wineserver -k 2>/dev/null || true  # one left from a run on another display
for _ in $(seq 50); do [[ -e /tmp/.X11-unix/X$display ]] && break; sleep 0.1; done

vx_section "register, show the menu at $dpi DPI, capture it ($out)"
# The first call makes the prefix as wine-run.sh does (no installer dialogs).
bash "$VX_WINE_RUN" --prefix "$prefix" cmd.exe /c "exit 0"
# Read by each program as it starts; set every run, the prefix is shared by both sizes.
wine reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d "$dpi" /f >/dev/null
dll=$(winepath -w "$app/VxShell.dll")
wine regsvr32 /s "$dll"
# Two recent commands, so that the first entries show what a user sees after some use.
wine reg add 'HKCU\SOFTWARE\Norwend\VxFiles' /v RecentCmd1 /t REG_DWORD /d 14 /f >/dev/null
wine reg add 'HKCU\SOFTWARE\Norwend\VxFiles' /v RecentCmd2 /t REG_DWORD /d 5 /f >/dev/null

wine "$app/vxhost.exe" --picture "$(winepath -w "$work/done")" \
  "$(winepath -w "$work/samples/Quarterly report.txt")" "$(winepath -w "$work/samples/Budget.txt")" \
  >"$work/vxhost.out" 2>&1 &
host=$!
geometry=
for _ in $(seq 600); do
  geometry=$(sed -n 's/^picture: \([0-9x+]*\).*/\1/p' "$work/vxhost.out" | tr -d '\r')
  [[ -n $geometry ]] && break
  kill -0 "$host" 2>/dev/null || break
  sleep 0.1
done
if [[ -z $geometry ]]; then
  cat "$work/vxhost.out" >&2
  echo "menu-picture.sh: vxhost did not open the menu" >&2
  exit 1
fi
/usr/bin/import -display ":$display" -window root "$work/shot.png"
touch "$work/done"
wait "$host" || true
grep -v '^picture:' "$work/vxhost.out" | tail -n 3 || true
mkdir -p "$(dirname "$out")"
/usr/bin/convert "$work/shot.png" -crop "$geometry" +repage "$out"
wine regsvr32 /u /s "$dll" || true
echo "menu-picture.sh: wrote $out ($geometry of the screen at $dpi DPI)"
