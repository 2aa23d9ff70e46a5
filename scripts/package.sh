#!/usr/bin/env bash
# Builds the four MSI packages of the Explorer extension into build/packages/ (or
# $VX_PACKAGES_DIR), with the DLLs' symbol files beside them, and touches nothing else there:
#   VxShell-VERSION-x64.msi    per machine, x64 Windows: VxShell64.dll and VxShell.dll
#   VxShell-VERSION-x86.msi    per machine, 32-bit Windows: VxShell.dll
#   VxShell-VERSION-user.msi   per user, x64 Windows, no administrator rights
#   VxShell-VERSION-arm64.msi  per machine, Windows on ARM64: VxShellA64.dll and VxShell.dll
#   symbols/VERSION/VxShell.dll.debug, symbols/VERSION/VxShell64.dll.debug,
#   symbols/VERSION/VxShellA64.pdb
# It installs what is missing, builds VxShell.dll (win32), VxShell64.dll (win64), VxShellA64.dll
# (arm64) and the
# native row generator vxwxs, and hands them to installer/release.sh, which strips copies of
# the DLLs, signs them and the packages when VX_SIGN_PFX is set (VX_SIGN_PASSWORD_FILE,
# VX_SIGN_TIMESTAMP_URL: see there and docs/administrators.md), and, signed only, adds the
# sparse package of the Windows 11 menu (installer/make-msix.py from each 64-bit build's
# AppxManifest.xml, registered by VxSparsePackage.dll) to the x64, user and ARM64 packages, and
# makes each package with
# installer/make-msi.sh (wixl, then msibuild). VERSION is the project's, as the DLLs' version
# resource carries it.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

win64_dir=${VX_WIN64_BUILD_DIR:-$VX_ROOT/build/win64}
arm64_dir=${VX_ARM64_BUILD_DIR:-$VX_ROOT/build/arm64}
out=${VX_PACKAGES_DIR:-$VX_ROOT/build/packages}

bash "$VX_ROOT/scripts/install-deps.sh"

vx_section "build vxwxs ($VX_NATIVE_DIR), VxShell.dll ($VX_WIN32_DIR), VxShell64.dll ($win64_dir), VxShellA64.dll ($arm64_dir)"
vx_build native "$VX_NATIVE_DIR" --target vxwxs
vx_build win32 "$VX_WIN32_DIR" --target VxShell
vx_build win64 "$win64_dir" --target VxShell
arm64_start=$SECONDS
vx_build arm64 "$arm64_dir" --target VxShell
echo "arm64 build: $((SECONDS - arm64_start)) s"

vxwxs=$VX_NATIVE_DIR/tools/vxwxs/vxwxs
version=$("$vxwxs" version)
dll32=$VX_WIN32_DIR/shell/VxShell.dll
dll64=$win64_dir/shell/VxShell64.dll

vx_section "packages of version $version ($out)"
VX_ARM64_DLL=$arm64_dir/shell/VxShellA64.dll \
  bash "$VX_ROOT/installer/release.sh" "$version" "$out" "$vxwxs" "$dll32" "$dll64"
