#!/usr/bin/env bash
# The main job: installs what is missing, builds the MSI packages (scripts/package.sh) and the
# tools of both bitnesses, installs the per-machine x64 package with msiexec into a private
# 64-bit Wine prefix beside the stand-in VxFiles.exe, right-clicks sample files through the
# Explorer stand-in vxhost in both bitnesses (COM activation from the rows the package wrote:
# the menu, commands and what VxFiles.exe received, the recent commands on top the second time;
# a "Se&nd" goes to a recording test mailer installed as the prefix's MAPI32.DLL), and removes
# the package again: COM no longer finds the class, and only VxFiles.exe is left in the folder.
# Then the same right-click through the ARM64 VxShellA64.dll under Wine for ARM64 (registered
# there with regsvr32: that Wine's msiexec installs as on an Intel machine), with the ARM64
# vxhost, comprobe and VxFiles.exe; it fails loudly when the emulator is not registered, unless
# VX_SKIP_ARM64=1. (The regsvr32 path is covered by the tests too: vxhost_right_click, VxShell_regsvr32.)
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

# Absolute: the samples' Windows paths are made from them.
win64_dir=$(realpath -m "${VX_WIN64_BUILD_DIR:-$VX_ROOT/build/win64}")
arm64_dir=$(realpath -m "${VX_ARM64_BUILD_DIR:-$VX_ROOT/build/arm64}")
packages=$(realpath -m "${VX_PACKAGES_DIR:-$VX_ROOT/build/packages}")
VX_WIN32_DIR=$(realpath -m "$VX_WIN32_DIR") VX_NATIVE_DIR=$(realpath -m "$VX_NATIVE_DIR")
prefix=$win64_dir/wineprefix-run
work=$win64_dir/run
folder=$prefix/drive_c/Program\ Files/Vaultrix\ Files
folder_win='C:\Program Files\Vaultrix Files'

if [[ ${1:-} != --in-session ]]; then
  bash "$VX_ROOT/scripts/package.sh"
  vx_section "build VxFiles.exe, vxhost.exe, comprobe.exe (both bitnesses) and the test mailer"
  vx_build win32 "$VX_WIN32_DIR" --target VxFiles vxhost comprobe
  vx_build win64 "$win64_dir" --target VxFiles vxhost comprobe vxmapi32
  VX_WINE_ARCH=win64 vx_wine_session "$prefix" bash "${BASH_SOURCE[0]}" --in-session

  arm64_start=$SECONDS
  state=
  [[ -r /proc/sys/fs/binfmt_misc/qemu-aarch64 ]] && state=$(head -n 1 /proc/sys/fs/binfmt_misc/qemu-aarch64)
  if [[ $state != enabled ]]; then
    if [[ ${VX_SKIP_ARM64:-} == 1 ]]; then
      vx_section "ARM64: SKIPPED (VX_SKIP_ARM64=1; qemu-aarch64 is not registered in binfmt_misc)"
      exit 0
    fi
    echo "run.sh: qemu-aarch64 is not registered in binfmt_misc: Wine for ARM64 cannot start." >&2
    echo "run.sh: register it as root (scripts/install-deps.sh does), or set VX_SKIP_ARM64=1." >&2
    exit 1
  fi
  vx_section "ARM64: build VxFiles.exe, vxhost.exe, comprobe.exe and the test mailer ($arm64_dir)"
  vx_build arm64 "$arm64_dir" --target VxShell VxFiles vxhost comprobe vxmapi32
  arm64_prefix=$arm64_dir/wineprefix-run
  vx_section "ARM64: right-click through VxShellA64.dll, registered with regsvr32 under Wine for ARM64 (WINEPREFIX=$arm64_prefix)"
  rm -rf "$arm64_dir/run"
  WINEARCH=arm64 VX_WINE_ARCH=arm64 vx_wine_session "$arm64_prefix" \
    bash "$VX_ROOT/scripts/com-check.sh" "$arm64_prefix" "$arm64_dir/shell/VxShellA64.dll" \
    "$arm64_dir/tools/comprobe/comprobe.exe" "$arm64_dir/tools/vxhost/vxhost.exe" \
    "$arm64_dir/tools/vxfiles/VxFiles.exe" "$arm64_dir/run" "$arm64_dir/tests/mail/mapi32/MAPI32.dll"
  echo "ARM64 part: $((SECONDS - arm64_start)) s"
  exit
fi

version=$("$VX_NATIVE_DIR/tools/vxwxs/vxwxs" version)
vx_identity "$win64_dir"
clsid=$VX_HANDLER_CLSID
msi=$packages/VxShell-$version-x64.msi
fail() {
  echo "run.sh: $*" >&2
  exit 1
}
wine_run() {
  "$VX_WINE_RUN" --prefix "$prefix" "$@" | tr -d '\r'
}
msiexec_run() {
  local start=$EPOCHREALTIME status=0
  echo
  echo "> msiexec $*"
  wine_run msiexec "$@" || status=$?
  local t=${EPOCHREALTIME/[.,]/} s=${start/[.,]/}
  echo "exit code $status, $(((t - s) / 1000)) ms"
  return "$status"
}
msi_win=$(wine_run winepath -w "$msi")
# An earlier run that stopped half-way may have left the package installed.
wine_run msiexec /x "$msi_win" /qn >/dev/null 2>&1 || true

vx_section "install $(basename "$msi") ($(stat -c %s "$msi") bytes) beside VxFiles.exe (WINEPREFIX=$prefix)"
mkdir -p "$folder"
cp "$win64_dir/tools/vxfiles/VxFiles.exe" "$folder/"
msiexec_run /i "$msi_win" /qn || fail "the install failed"
echo
ls -l "$folder"
for view in 64 32; do
  echo
  echo "> reg query HKLM\\Software\\Classes\\CLSID\\$clsid /s /reg:$view"
  wine_run reg query "HKLM\\Software\\Classes\\CLSID\\$clsid" /s /reg:$view | sed '/^$/d'
done
echo
echo "> reg query HKLM\\Software\\Classes\\VxFiles.EncodedFile /s"
wine_run reg query 'HKLM\Software\Classes\VxFiles.EncodedFile' /s /reg:64 | sed '/^$/d'

vx_section "64-bit: right-click through the installed rows (vxhost and VxShell64.dll)"
bash "$VX_ROOT/scripts/com-check.sh" --installed "$prefix" "$folder_win\\VxShell64.dll" \
  "$win64_dir/tools/comprobe/comprobe.exe" "$win64_dir/tools/vxhost/vxhost.exe" "$work/64" \
  "$win64_dir/tests/mail/mapi32/MAPI32.dll"

vx_section "32-bit: right-click through the installed rows (vxhost and VxShell.dll, as in a 32-bit file dialog)"
bash "$VX_ROOT/scripts/com-check.sh" --installed "$prefix" "$folder_win\\VxShell.dll" \
  "$VX_WIN32_DIR/tools/comprobe/comprobe.exe" "$VX_WIN32_DIR/tools/vxhost/vxhost.exe" "$work/32"

vx_section "remove the package"
msiexec_run /x "$msi_win" /qn || fail "the removal failed"
for probe in "$win64_dir/tools/comprobe/comprobe.exe" "$VX_WIN32_DIR/tools/comprobe/comprobe.exe"; do
  status=0
  echo
  echo "> $(basename "$(dirname "$(dirname "$(dirname "$probe")")")")/comprobe $clsid"
  wine_run "$probe" "$clsid" || status=$?
  [[ $status -eq 3 ]] || fail "COM still finds the class after the removal (comprobe exit code $status)"
  echo "(exit code 3: the class is not registered)"
done
echo
ls -l "$folder"
[[ ! -e $folder/VxShell64.dll && ! -e $folder/VxShell.dll && -f $folder/VxFiles.exe ]] ||
  fail "the removal left a DLL, or took VxFiles.exe"
echo "the DLLs are gone; VxFiles.exe, which the package did not install, stays"
