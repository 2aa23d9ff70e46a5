#!/usr/bin/env bash
# The release step of scripts/package.sh, from DLLs already built:
#   release.sh VERSION OUTDIR VXWXS VXSHELL32.DLL VXSHELL64.DLL [VXINSTALLCHECK.DLL]
# VXINSTALLCHECK.DLL (the packages' folder check, linked stripped) defaults to the one of
# VxShell.dll's build tree. With VX_ARM64_DLL naming the ARM64 VxShellA64.dll (its PDB beside
# it), the ARM64 package is made too.
# Into OUTDIR it writes these files and no others (any older copy of them is replaced):
#   VxShell-VERSION-x64.msi, VxShell-VERSION-x86.msi, VxShell-VERSION-user.msi
#   symbols/VERSION/VxShell.dll.debug, symbols/VERSION/VxShell64.dll.debug
#   and with VX_ARM64_DLL: VxShell-VERSION-arm64.msi, symbols/VERSION/VxShellA64.pdb
# The DLLs are copied, their debug information moved into the symbol files (each DLL keeps a
# debug link to its file; both carry the DLL's build id), and the packages are made from the
# stripped copies. The build tree's DLLs are left as they are.
#
# Signing (osslsigncode), when VX_SIGN_PFX names a PKCS#12 file: its password is in the file
# VX_SIGN_PASSWORD_FILE names (read by osslsigncode, never on a command line). Both DLLs are
# signed after stripping and before packaging, each package after everything else that changes
# it. VX_SIGN_TIMESTAMP_URL adds an RFC 3161 timestamp from that server to every signature.
# Signed releases also carry the sparse package of the Windows 11 menu in the x64, user and
# ARM64 packages: made by make-msix.py from the manifest beside each 64-bit DLL
# (AppxManifest.xml of its build tree), signed with the same certificate before the packages
# are made, and registered by VxSparsePackage.dll (default: the one of VxShell.dll's build
# tree, VX_SPARSE_DLL otherwise). Unsigned, they carry neither: Windows refuses an unsigned
# package, and the build says so in one line.
# Everything is made aside and moved in only when all of it is made (and signed, if asked): a
# failure changes nothing in OUTDIR, so no unsigned or half-made package is left where a signed
# one was asked for.
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
fail() {
  echo "release.sh: $*" >&2
  exit 1
}
[[ $# -eq 5 || $# -eq 6 ]] || fail "usage: release.sh VERSION OUTDIR VXWXS VXSHELL32.DLL VXSHELL64.DLL [VXINSTALLCHECK.DLL]"
version=$1 out=$2 vxwxs=$3 dll32=$4 dll64=$5
check_dll=${6:-$(dirname "$dll32")/../tools/vxwxs/VxInstallCheck.dll}
[[ $version =~ ^[0-9]+\.[0-9]+\.[0-9]+$ ]] || fail "the version '$version' is not MAJOR.MINOR.PATCH"
[[ -f $dll32 ]] || fail "no VxShell.dll at $dll32"
[[ -f $dll64 ]] || fail "no VxShell64.dll at $dll64"
[[ -f $check_dll ]] || fail "no VxInstallCheck.dll at $check_dll"
dllA64=${VX_ARM64_DLL:-}
if [[ -n $dllA64 ]]; then
  [[ -f $dllA64 ]] || fail "VX_ARM64_DLL: no VxShellA64.dll at $dllA64"
  [[ -f ${dllA64%.dll}.pdb ]] || fail "no symbol file ${dllA64%.dll}.pdb beside $dllA64"
fi

kinds=(x64 x86 user)
[[ -n $dllA64 ]] && kinds+=(arm64)
symbols=symbols/$version
products=()
for kind in "${kinds[@]}"; do products+=("VxShell-$version-$kind.msi"); done
products+=("$symbols/VxShell.dll.debug" "$symbols/VxShell64.dll.debug")
[[ -n $dllA64 ]] && products+=("$symbols/VxShellA64.pdb")

# The signature's address is the product's, as the mail command's postscript gives it.
address=$(sed -n 's/^ *65415 ".* available on \([^" ]*\)"$/\1/p' "$here/../shell/VxShell.rc")
[[ -n $address ]] || fail "no product address in message 65415 of shell/VxShell.rc"
description="Vaultrix Files Explorer extension"

sign_args=()
if [[ -n ${VX_SIGN_PFX:-} ]]; then
  command -v osslsigncode >/dev/null || fail "osslsigncode is missing (Debian package osslsigncode: scripts/install-deps.sh)"
  [[ -f $VX_SIGN_PFX && -r $VX_SIGN_PFX ]] || fail "VX_SIGN_PFX: no readable file at '$VX_SIGN_PFX'"
  [[ -n ${VX_SIGN_PASSWORD_FILE:-} ]] || fail "VX_SIGN_PFX is set, VX_SIGN_PASSWORD_FILE (the file with its password) is not"
  [[ -f $VX_SIGN_PASSWORD_FILE && -r $VX_SIGN_PASSWORD_FILE ]] ||
    fail "VX_SIGN_PASSWORD_FILE: no readable file at '$VX_SIGN_PASSWORD_FILE'"
  sign_args=(-pkcs12 "$VX_SIGN_PFX" -readpass "$VX_SIGN_PASSWORD_FILE" -h sha256 -n "$description" -i "$address")
  [[ -z ${VX_SIGN_TIMESTAMP_URL:-} ]] || sign_args+=(-ts "$VX_SIGN_TIMESTAMP_URL")
  echo "release.sh: signing with $VX_SIGN_PFX${VX_SIGN_TIMESTAMP_URL:+, timestamps from $VX_SIGN_TIMESTAMP_URL}"
else
  echo "release.sh: VX_SIGN_PFX is not set: nothing is signed"
fi

mkdir -p "$out"
out=$(cd "$out" && pwd)
# Made in a folder of its own inside the output, so that each file's move is a rename.
stage=$(mktemp -d "$out/.release-$version.XXXXXX")
trap 'rm -rf "$stage"' EXIT

# "sign IN OUT": a signed copy, or the failure of the whole release.
sign() {
  osslsigncode sign "${sign_args[@]}" -in "$1" -out "$2" >"$stage/sign.log" 2>&1 ||
    { cat "$stage/sign.log" >&2; fail "signing $(basename "$2") failed"; }
}

# Strip: the debug sections and the symbol table go into the symbol file; the DLL keeps a link
# to it (a name and a checksum) beside the build id, which both carry.
mkdir -p "$stage/dll" "$stage/$symbols" "$stage/msi"
strip_dll() {
  local objcopy=$1 dll=$2 name=$3
  command -v "$objcopy" >/dev/null || fail "$objcopy is missing (Debian package binutils-mingw-w64: scripts/install-deps.sh)"
  "$objcopy" --only-keep-debug "$dll" "$stage/$symbols/$name.debug"
  chmod a-x "$stage/$symbols/$name.debug"
  cp "$dll" "$stage/dll/$name.stripped"
  # The link names the file as it lies beside the DLL (or in the symbol folder of its version).
  (cd "$stage/$symbols" && "$objcopy" --strip-all --add-gnu-debuglink="$name.debug" "$stage/dll/$name.stripped")
  if [[ ${#sign_args[@]} -gt 0 ]]; then
    sign "$stage/dll/$name.stripped" "$stage/dll/$name"
    rm "$stage/dll/$name.stripped"
  else
    mv "$stage/dll/$name.stripped" "$stage/dll/$name"
  fi
}
strip_dll i686-w64-mingw32-objcopy "$dll32" VxShell.dll
strip_dll x86_64-w64-mingw32-objcopy "$dll64" VxShell64.dll
# The ARM64 DLL's debug information is in its PDB already (Zig's linker writes CodeView), which
# the DLL's debug directory matches by GUID and age; binutils reads no ARM64 PE, LLVM's objcopy
# strips what symbols are left.
if [[ -n $dllA64 ]]; then
  command -v llvm-objcopy >/dev/null || fail "llvm-objcopy is missing (Debian package llvm-14: scripts/install-deps.sh)"
  cp "${dllA64%.dll}.pdb" "$stage/$symbols/VxShellA64.pdb"
  chmod a-x "$stage/$symbols/VxShellA64.pdb"
  llvm-objcopy --strip-all "$dllA64" "$stage/dll/VxShellA64.dll.stripped"
  if [[ ${#sign_args[@]} -gt 0 ]]; then
    sign "$stage/dll/VxShellA64.dll.stripped" "$stage/dll/VxShellA64.dll"
    rm "$stage/dll/VxShellA64.dll.stripped"
  else
    mv "$stage/dll/VxShellA64.dll.stripped" "$stage/dll/VxShellA64.dll"
  fi
fi
# The folder check runs in the installer's process: signed as the extension is.
if [[ ${#sign_args[@]} -gt 0 ]]; then
  sign "$check_dll" "$stage/dll/VxInstallCheck.dll"
else
  cp "$check_dll" "$stage/dll/VxInstallCheck.dll"
fi

# The sparse package of each 64-bit machine, and its actions, signed: "x64" serves the x64 and
# the user package.
sparse_machines=()
if [[ ${#sign_args[@]} -gt 0 ]]; then
  sparse_dll=${VX_SPARSE_DLL:-$(dirname "$dll32")/../tools/vxsparse/VxSparsePackage.dll}
  [[ -f $sparse_dll ]] || fail "no VxSparsePackage.dll at $sparse_dll"
  sign "$sparse_dll" "$stage/dll/VxSparsePackage.dll"
  sparse_machines=(x64)
  [[ -n $dllA64 ]] && sparse_machines+=(arm64)
  # Windows refuses a package whose Publisher is not the signer's subject, and osslsigncode
  # does not check it: a release would carry a package no machine takes.
  openssl pkcs12 -in "$VX_SIGN_PFX" -passin "file:$VX_SIGN_PASSWORD_FILE" -nokeys -clcerts -out "$stage/signer.pem" \
    >"$stage/pkcs12.log" 2>&1 ||
    openssl pkcs12 -legacy -in "$VX_SIGN_PFX" -passin "file:$VX_SIGN_PASSWORD_FILE" -nokeys -clcerts -out "$stage/signer.pem" \
      >>"$stage/pkcs12.log" 2>&1 ||
    { cat "$stage/pkcs12.log" >&2; fail "cannot read the certificate of $VX_SIGN_PFX"; }
  signer=$(openssl x509 -in "$stage/signer.pem" -noout -subject -nameopt RFC2253) ||
    fail "cannot read the subject of the certificate in $VX_SIGN_PFX"
  signer=${signer#subject=}
  for machine in "${sparse_machines[@]}"; do
    manifest=$(dirname "$dll64")/AppxManifest.xml
    [[ $machine == arm64 ]] && manifest=$(dirname "$dllA64")/AppxManifest.xml
    [[ -f $manifest ]] || fail "no package manifest at $manifest (the $machine build writes it)"
    publisher=$(python3 -c 'import sys, xml.etree.ElementTree as t
e = t.parse(sys.argv[1]).getroot().find("{http://schemas.microsoft.com/appx/manifest/foundation/windows10}Identity")
print("" if e is None else e.get("Publisher", ""))' "$manifest") || fail "cannot read the Publisher of $manifest"
    # The same names in the same order; Windows writes ", " between them, RFC 2253 ",".
    [[ ${publisher//, /,} == "$signer" ]] ||
      fail "the signing certificate's subject \"$signer\" is not the package's Publisher \"$publisher\" ($manifest, VX_PACKAGE_PUBLISHER): Windows would refuse the sparse package"
    mkdir -p "$stage/msix/$machine"
    python3 "$here/make-msix.py" --manifest "$manifest" --out "$stage/msix/$machine/unsigned.msix" \
      --assets "$stage/msix/$machine/Assets" >"$stage/msix/$machine.log" 2>&1 ||
      { cat "$stage/msix/$machine.log" >&2; fail "make-msix.py failed for $manifest"; }
    sign "$stage/msix/$machine/unsigned.msix" "$stage/msix/$machine/VaultrixFiles.msix"
    cp "$manifest" "$stage/msix/$machine/AppxManifest.xml"
  done
  echo "release.sh: the sparse package (Windows 11 menu) for ${sparse_machines[*]}, signed"
else
  echo "release.sh: unsigned release: the packages carry no sparse package and no action for it (no Windows 11 menu from the installer)"
fi

for kind in "${kinds[@]}"; do
  native64=$stage/dll/VxShell64.dll
  [[ $kind == arm64 ]] && native64=$stage/dll/VxShellA64.dll
  # make-msi.sh makes every change of the package's tables (the ARM64 summary's platform too);
  # the signature comes after them.
  sparse_env=()
  if [[ ${#sparse_machines[@]} -gt 0 && $kind != x86 ]]; then
    machine=x64
    [[ $kind == arm64 ]] && machine=arm64
    sparse_env=(VX_SPARSE_MSIX="$stage/msix/$machine/VaultrixFiles.msix" VX_SPARSE_ASSETS="$stage/msix/$machine/Assets"
      VX_SPARSE_MANIFEST="$stage/msix/$machine/AppxManifest.xml" VX_SPARSE_DLL="$stage/dll/VxSparsePackage.dll")
  fi
  env -u VX_SPARSE_MSIX "${sparse_env[@]}" bash "$here/make-msi.sh" "$kind" "$version" "$stage/msi/VxShell-$version-$kind.msi" "$vxwxs" \
    "$stage/dll/VxShell.dll" "$native64" "$stage/dll/VxInstallCheck.dll"
  if [[ ${#sign_args[@]} -gt 0 ]]; then
    sign "$stage/msi/VxShell-$version-$kind.msi" "$stage/VxShell-$version-$kind.msi"
  else
    mv "$stage/msi/VxShell-$version-$kind.msi" "$stage/VxShell-$version-$kind.msi"
  fi
done

# All made: in with them, each over its older copy.
mkdir -p "$out/$symbols"
for f in "${products[@]}"; do mv -f "$stage/$f" "$out/$f"; done
for f in "${products[@]}"; do
  printf '%10d  %s\n' "$(stat -c %s "$out/$f")" "$out/$f"
done
