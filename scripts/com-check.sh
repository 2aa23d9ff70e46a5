#!/usr/bin/env bash
# Registers VxShell.dll with regsvr32 in the given Wine prefix, shows that COM finds it
# through its InprocServer32 key, unregisters it and shows that COM no longer does.
#   com-check.sh PREFIX VxShell.dll comprobe.exe
# Needs an X display (run it through vx_wine_session).
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

prefix=$1 dll=$2 probe=$3
clsid="{6B1E2A90-4C3D-4F7A-9E21-5D8C0B7F3A14}"

# Wine maps the Unix root as drive Z:.
windows_path() {
  local p=${1//\//\\}
  [[ $1 == /* ]] && p="Z:$p"
  printf '%s' "$p"
}
wine_run() {
  "$VX_WINE_RUN" --prefix "$prefix" "$@" | tr -d '\r'
}

dll_win=$(windows_path "$dll")

echo "> regsvr32 /s $dll_win"
wine_run regsvr32 /s "$dll_win" || { echo "regsvr32 failed" >&2; exit 1; }
echo "registered"

echo
echo "> comprobe $clsid"
status=0
wine_run "$probe" "$clsid" || status=$?
case $status in
  0) echo "COM loaded VxShell.dll through InprocServer32; the HRESULT above is its DllGetClassObject's answer" ;;
  *) echo "COM did not reach VxShell.dll (comprobe exit code $status)" >&2; exit 1 ;;
esac

echo
echo "> regsvr32 /u /s $dll_win"
wine_run regsvr32 /u /s "$dll_win" || { echo "regsvr32 /u failed" >&2; exit 1; }
echo "unregistered"

echo
echo "> comprobe $clsid"
status=0
wine_run "$probe" "$clsid" || status=$?
case $status in
  3) echo "the class is no longer registered" ;;
  *) echo "the class is still known to COM after unregistration (comprobe exit code $status)" >&2; exit 1 ;;
esac
