#!/usr/bin/env bash
# Builds one package of the Explorer extension from the WiX sources beside this script:
#   make-msi.sh KIND VERSION OUT.msi VXWXS VXSHELL32.DLL [VXSHELL64.DLL [VXINSTALLCHECK.DLL]]
# KIND: x64 (per machine, both DLLs), x86 (per machine, 32-bit Windows), user (per user, x64),
# arm64 (per machine, Windows on ARM64: VXSHELL64.DLL is then the ARM64 VxShellA64.dll, in the
# 64-bit view, with VxShell.dll in the 32-bit view for x86 programs).
# VXWXS is the native tools/vxwxs, which writes the registry rows from the table that
# DllRegisterServer writes; VXSHELL64.DLL is needed for x64 and user. VXINSTALLCHECK.DLL, the
# packages' check of the install folder, is by default the one of VxShell.dll's build tree.
# The sparse package for the Windows 11 menu (x64, user and arm64; the x86 package is for 32-bit
# Windows, which no Windows 11 is), when VX_SPARSE_MSIX names it (signed: release.sh):
#   VX_SPARSE_MSIX      the .msix, installed as INSTALLFOLDER\VaultrixFiles.msix
#   VX_SPARSE_ASSETS    the folder with its three logos, installed into INSTALLFOLDER\Assets
#   VX_SPARSE_MANIFEST  the manifest it was made from (identity name and publisher)
#   VX_SPARSE_DLL       the custom actions (default: VxSparsePackage.dll of VxShell.dll's tree)
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
fail() {
  echo "make-msi.sh: $*" >&2
  exit 1
}
[[ $# -ge 5 ]] || fail "usage: make-msi.sh x64|x86|user|arm64 VERSION OUT.msi VXWXS VXSHELL32.DLL [VXSHELL64.DLL]"
kind=$1 version=$2 out=$3 vxwxs=$4 dll32=$5 dll64=${6:-}
check_dll=${7:-$(dirname "$dll32")/../tools/vxwxs/VxInstallCheck.dll}

# One upgrade code per kind, never to change: it is how a newer package finds the older one.
case $kind in
  x64) arch=x64 scope=machine root=HKLM upgrade_code=8C3B5E21-7D4A-4F90-B16E-2A9D04C7E531 ;;
  x86) arch=x86 scope=machine root=HKLM upgrade_code=4A17C0D9-3E62-4B8F-9D25-E6B0F813A742 ;;
  user) arch=x64 scope=user root=HKCU upgrade_code=E2D94B06-51C8-4A3E-8F7B-93C1A5D60F28 profile_folder=LocalAppDataFolder ;;
  # wixl knows no ARM64: it builds an x64 package, whose summary platform is set afterwards.
  arm64) arch=x64 scope=machine root=HKLM upgrade_code=5D0B7E43-A16C-4E28-93F1-C84A2E6B1D97 machine=arm64 ;;
  *) fail "unknown kind '$kind' (x64, x86, user or arm64)" ;;
esac
machine=${machine:-$arch}
dll64_name=VxShell64.dll
[[ $machine == arm64 ]] && dll64_name=VxShellA64.dll
[[ $version =~ ^[0-9]+\.[0-9]+\.[0-9]+$ ]] || fail "the version '$version' is not MAJOR.MINOR.PATCH"
[[ -f $dll32 ]] || fail "no VxShell.dll at $dll32"
[[ -f $check_dll ]] || fail "no VxInstallCheck.dll at $check_dll (the win32 build's tools/vxwxs)"
if [[ $arch == x64 ]]; then
  [[ -f $dll64 ]] || fail "the $kind package needs $dll64_name (got '${dll64}')"
fi
sparse=no
if [[ -n ${VX_SPARSE_MSIX:-} && $kind != x86 ]]; then
  sparse=yes
  sparse_dll=${VX_SPARSE_DLL:-$(dirname "$dll32")/../tools/vxsparse/VxSparsePackage.dll}
  [[ -f $VX_SPARSE_MSIX ]] || fail "VX_SPARSE_MSIX: no package at '$VX_SPARSE_MSIX'"
  [[ -f ${VX_SPARSE_MANIFEST:-} ]] || fail "VX_SPARSE_MANIFEST: no manifest at '${VX_SPARSE_MANIFEST:-}'"
  [[ -f $sparse_dll ]] || fail "no VxSparsePackage.dll at $sparse_dll (the win32 build's tools/vxsparse)"
  for logo in StoreLogo Square150x150Logo Square44x44Logo; do
    [[ -f ${VX_SPARSE_ASSETS:-}/$logo.png ]] || fail "VX_SPARSE_ASSETS: no $logo.png in '${VX_SPARSE_ASSETS:-}'"
  done
  # The identity name and the family name (NAME_PUBLISHERID) the actions remove and provision
  # by: the publisher id is the first 64 bits of SHA-256 over the UTF-16LE publisher, in base 32.
  identity=$(python3 -c '
import hashlib, re, sys
import xml.etree.ElementTree as ET
node = ET.parse(sys.argv[1]).getroot().find("{http://schemas.microsoft.com/appx/manifest/foundation/windows10}Identity")
name, publisher = node.get("Name", ""), node.get("Publisher", "")
if not re.fullmatch(r"[A-Za-z0-9.-]{3,50}", name) or not publisher:
    sys.exit("no usable identity in " + sys.argv[1])
bits = int.from_bytes(hashlib.sha256(publisher.encode("utf-16-le")).digest()[:8], "big") << 1
digits = "0123456789abcdefghjkmnpqrstvwxyz"
print(name, name + "_" + "".join(digits[(bits >> (5 * (12 - i))) & 31] for i in range(13)))
' "$VX_SPARSE_MANIFEST") || fail "cannot read the package identity from $VX_SPARSE_MANIFEST"
  read -r sparse_name sparse_family <<<"$identity"
elif [[ -n ${VX_SPARSE_MSIX:-} ]]; then
  echo "make-msi.sh: the x86 package is for 32-bit Windows, which no Windows 11 is: no sparse package in it"
fi
command -v wixl >/dev/null && command -v msibuild >/dev/null ||
  fail "wixl and msibuild are missing (Debian packages wixl and msitools: scripts/install-deps.sh)"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$vxwxs" rows "$root" "$work"
# The same version of a kind always gets the same product code; a new version a new one.
product_code=$("$vxwxs" product-code "$upgrade_code" "$version")

# wixl looks a file up by a relative path only.
mkdir -p "$work/files"
cp "$dll32" "$work/files/VxShell.dll"
cp "$check_dll" "$work/files/VxInstallCheck.dll"
[[ $arch == x64 ]] && cp "$dll64" "$work/files/$dll64_name"
sparse_defines=(-D VxSparse="$sparse")
if [[ $sparse == yes ]]; then
  mkdir -p "$work/files/Assets"
  cp "$VX_SPARSE_MSIX" "$work/files/VaultrixFiles.msix"
  cp "$sparse_dll" "$work/files/VxSparsePackage.dll"
  cp "$VX_SPARSE_ASSETS"/{StoreLogo,Square150x150Logo,Square44x44Logo}.png "$work/files/Assets/"
  sparse_defines+=(-D VxSparseMsix=files/VaultrixFiles.msix -D VxSparseAssetsDir=files/Assets
    -D VxSparseDll=files/VxSparsePackage.dll -D VxSparseName="$sparse_name" -D VxSparseFamily="$sparse_family")
fi
mkdir -p "$(dirname "$out")"
out=$(cd "$(dirname "$out")" && pwd)/$(basename "$out")
rm -f "$out"
(cd "$work" && wixl -a "$arch" -I "$work" -o "$out" \
  -D VxPlatform="$arch" -D VxMachine="$machine" -D VxScope="$scope" -D VxVersion="$version" \
  -D VxProductCode="$product_code" -D VxUpgradeCode="{$upgrade_code}" \
  -D VxShell32Dll=files/VxShell.dll -D VxShell64Dll="files/$dll64_name" -D VxShell64Name="$dll64_name" \
  -D VxInstallCheckDll=files/VxInstallCheck.dll "${sparse_defines[@]}" \
  "$here/VxShellPackage.wxs" "$here/VxShellComponents.wxs")

# What wixl cannot write: the file search for VxFiles.exe, run in both sequences (the UI
# sequence evaluates the launch conditions too), and INSTALLFOLDER among the properties
# that reach the elevated part of a per-machine install.
msibuild "$out" -i "$here/search/Signature.idt" -i "$here/search/DrLocator.idt"
# Added to the AppSearch rows wixl wrote (the installed folder's registry search).
msibuild "$out" -q "INSERT INTO \`AppSearch\` (\`Property\`, \`Signature_\`) VALUES ('VXFILESEXE', 'VxFilesExe')"
# Each answer is read whole before it is tested: a reader that stops early would kill msiinfo
# with SIGPIPE, which pipefail reports as a missing row.
table_of() { msiinfo export "$out" "$1" | tr -d '\r'; }
ui_sequence=$(table_of InstallUISequence)
if ! grep -q $'^AppSearch\t' <<<"$ui_sequence"; then
  msibuild "$out" -q "INSERT INTO \`InstallUISequence\` (\`Action\`, \`Sequence\`) VALUES ('AppSearch', 50)"
fi
properties=$(table_of Property)
secure=$(sed -n 's/^SecureCustomProperties\t//p' <<<"$properties")
public=INSTALLFOLDER
[[ $sparse == yes ]] && public+=";VXSPARSEPACKAGE;VXSPARSEFORCE"
msibuild "$out" -q "UPDATE \`Property\` SET \`Value\` = '${secure:+$secure;}$public' WHERE \`Property\` = 'SecureCustomProperties'"

# What Windows Installer's validation rules ask of the tables and wixl leaves out; the test of
# the built packages (tests/msi, case tables) checks each.
sql() { msibuild "$out" -q "$1"; }
quoted_ok() { [[ $1 != *"'"* ]] || fail "a table value holds a single quote: $1"; }
# Filename data type: a name that is no 8.3 name gets a short one before it, SHORT|long.
short_char='[A-Za-z0-9_~!#%&{}@()^$-]'
is_short() { [[ $1 =~ ^$short_char{1,8}(\.$short_char{1,3})?$ ]]; }
# short_of NAME sets short, unique among the names of the package.
used_short=()
short_of() {
  local name=$1 base ext n
  base=${name%.*} ext=
  [[ $name == *.* ]] && ext=${name##*.}
  base=${base^^} ext=${ext^^}
  base=${base//[^A-Z0-9_]/} ext=${ext//[^A-Z0-9_]/}
  ext=${ext:0:3}
  for n in 1 2 3 4 5 6 7 8 9; do
    short=${base:0:6}~$n${ext:+.$ext}
    [[ " ${used_short[*]} " != *" $short "* ]] && break
  done
  [[ " ${used_short[*]} " != *" $short "* ]] || fail "no short name left for $name"
  used_short+=("$short")
}
files=$(table_of File)
directories=$(table_of Directory)
# Read a field per column: tab is white space to read, which would merge empty columns.
fields() { tail -n +4 <<<"$1" | tr '\t' '\037'; }
# The short names there are already, which a new one must not repeat.
while IFS=$'\037' read -r name; do
  name=${name%%|*}
  if is_short "$name"; then used_short+=("${name^^}"); fi
done < <(fields "$files" | cut -d$'\037' -f3; fields "$directories" | cut -d$'\037' -f3)
while IFS=$'\037' read -r key _ name _; do
  quoted_ok "$key$name"
  long=${name#*|}
  if [[ $name != *'|'* ]] && ! is_short "$name"; then
    short_of "$name"
    sql "UPDATE \`File\` SET \`FileName\` = '$short|$name' WHERE \`File\` = '$key'"
  fi
  # A versioned file is compared by its version (File.Version); a hash is for unversioned files.
  if [[ ${long,,} == *.dll ]]; then
    [[ -f $work/files/$long ]] || fail "no source file for $long"
    file_version=$("$vxwxs" file-version "$work/files/$long")
    sql "UPDATE \`File\` SET \`Version\` = '$file_version' WHERE \`File\` = '$key'"
    sql "DELETE FROM \`MsiFileHash\` WHERE \`File_\` = '$key'"
  fi
done < <(fields "$files")
# The root (no parent) names the source's root, SourceDir, by that keyword.
while IFS=$'\037' read -r key parent name; do
  quoted_ok "$key$name"
  if [[ -n $parent && $name != . && $name != *'|'* && $name != *:* ]] && ! is_short "$name"; then
    short_of "$name"
    sql "UPDATE \`Directory\` SET \`DefaultDir\` = '$short|$name' WHERE \`Directory\` = '$key'"
  fi
  # ICE64: a folder below the user's profile goes at removal when empty, as the package made it.
  # The sparse package's Assets goes with its logos' component: the folder record's component
  # must hold the same in the packages with and without the sparse package (one GUID, one meaning).
  if [[ $kind == user && $key != TARGETDIR && $key != "$profile_folder" ]]; then
    owner=VxInstallFolderRecord
    [[ $key == VxSparseAssets ]] && owner=VxSparseAssets
    sql "INSERT INTO \`RemoveFile\` (\`FileKey\`, \`Component_\`, \`DirProperty\`, \`InstallMode\`) VALUES ('VxRemove$key', '$owner', '$key', 2)"
  fi
done < <(fields "$directories")

# The refusals of a folder Explorer cannot load from (VxCheckFolder judges it), right after the
# check and before the file search; wixl writes no error custom action (type 19). Each text is
# formatted text of at most 255 characters, with no single quote.
not_full="The install folder [VXCHECKFOLDER] is not a full path. Give INSTALLFOLDER as a drive letter, a colon and a backslash (C:\\Apps\\Vaultrix Files) or as a UNC path (\\\\server\\share\\Vaultrix Files). Nothing was changed."
too_long="The install folder [VXCHECKFOLDER] is too long: [VXLONGESTDLL] in it would have a path of [VXDLLPATHLENGTH] characters; COM loads it only from a path of at most 259 (MAX_PATH). Use a folder of at most [VXFOLDERLIMIT] characters. Nothing was changed."
for refusal in "VxRefuseNotFullFolder|notfull|47|$not_full" "VxRefuseLongFolder|toolong|48|$too_long"; do
  IFS='|' read -r action verdict sequence text <<<"$refusal"
  msibuild "$out" -q "INSERT INTO \`CustomAction\` (\`Action\`, \`Type\`, \`Target\`) VALUES ('$action', 19, '$text')"
  for table in InstallExecuteSequence InstallUISequence; do
    msibuild "$out" -q "INSERT INTO \`$table\` (\`Action\`, \`Condition\`, \`Sequence\`) VALUES ('$action', 'VXFOLDERREFUSED = \"$verdict\"', $sequence)"
  done
done

# The older version goes before the newer one comes, so that no step of the new one depends on
# how the old one's removal treats files and rows both own (wixl knows no Schedule).
msibuild "$out" -q "UPDATE \`InstallExecuteSequence\` SET \`Sequence\` = 1401 WHERE \`Action\` = 'RemoveExistingProducts'"

# The sparse package's actions: DLL actions (1) in the script (1024) that ignore their result
# (64), the rollback one marked so (256), elevated (2048) per machine. wixl writes the rollback
# action as an immediate one, so every type is set here and read back with the order.
if [[ $sparse == yes ]]; then
  elevated=0
  [[ $scope == machine ]] && elevated=2048
  sparse_types=("VxSparseRegister|$((1 + 64 + 1024 + elevated))" "VxSparseUnregister|$((1 + 64 + 1024 + elevated))"
    "VxSparseRegisterRollback|$((1 + 64 + 256 + 1024 + elevated))")
  for row in "${sparse_types[@]}"; do
    msibuild "$out" -q "UPDATE \`CustomAction\` SET \`Type\` = ${row#*|} WHERE \`Action\` = '${row%|*}'"
  done
  actions=$(table_of CustomAction)
  for row in "${sparse_types[@]}"; do
    awk -F'\t' -v a="${row%|*}" -v t="${row#*|}" '$1 == a && $2 == t && $3 == "VxSparsePackageDll" { found = 1 } END { exit !found }' <<<"$actions" ||
      fail "$out: the custom action ${row%|*} is not of type ${row#*|} from VxSparsePackageDll"
  done
  rows=$(table_of InstallExecuteSequence)
  seq_of() { awk -F'\t' -v a="$1" '$1 == a { print $3 }' <<<"$rows"; }
  # A sequence row without its action is a broken package; data set before CostFinalize is empty.
  for a in VxSparseRegisterData VxSparseRegisterRollbackData VxSparseUnregisterData VxSparseRegister VxSparseRegisterRollback \
    VxSparseUnregister CostFinalize InstallInitialize RemoveFiles InstallFiles WriteRegistryValues InstallFinalize; do
    [[ -n $(seq_of "$a") ]] || fail "InstallExecuteSequence of $out has no $a"
    [[ $a != Vx* ]] || awk -F'\t' -v a="$a" '$1 == a { found = 1 } END { exit !found }' <<<"$actions" ||
      fail "$out: $a is sequenced but has no custom action"
  done
  for a in VxSparseRegisterData VxSparseRegisterRollbackData VxSparseUnregisterData; do
    (($(seq_of CostFinalize) < $(seq_of "$a") && $(seq_of "$a") < $(seq_of InstallInitialize))) ||
      fail "$out: $a is not between CostFinalize and InstallInitialize"
  done
  (($(seq_of InstallInitialize) < $(seq_of VxSparseUnregister) && $(seq_of VxSparseUnregister) < $(seq_of RemoveFiles) &&
    $(seq_of WriteRegistryValues) < $(seq_of VxSparseRegisterRollback) &&
    $(seq_of VxSparseRegisterRollback) < $(seq_of VxSparseRegister) &&
    $(seq_of VxSparseRegister) < $(seq_of InstallFinalize))) || fail "$out: the sparse package's actions are out of order"
fi

# The order the search needs, read back from the package.
for table in InstallExecuteSequence InstallUISequence; do
  rows=$(table_of "$table")
  seq_of() { awk -F'\t' -v a="$1" '$1 == a { print $3 }' <<<"$rows"; }
  for a in VxCheckGivenFolder VxCheckDefaultFolder VxCheckFolder VxRefuseNotFullFolder VxRefuseLongFolder AppSearch \
    VxInstalledFolder LaunchConditions CostFinalize; do
    [[ -n $(seq_of "$a") ]] || fail "$table of $out has no $a"
  done
  (($(seq_of VxCheckGivenFolder) < $(seq_of VxCheckFolder) && $(seq_of VxCheckDefaultFolder) < $(seq_of VxCheckFolder) &&
    $(seq_of VxCheckFolder) < $(seq_of VxRefuseNotFullFolder) && $(seq_of VxCheckFolder) < $(seq_of VxRefuseLongFolder) &&
    $(seq_of VxRefuseNotFullFolder) < $(seq_of AppSearch) && $(seq_of VxRefuseLongFolder) < $(seq_of AppSearch) &&
    $(seq_of AppSearch) < $(seq_of VxInstalledFolder) && $(seq_of AppSearch) < $(seq_of LaunchConditions) &&
    $(seq_of VxInstalledFolder) < $(seq_of CostFinalize))) || fail "$table of $out: the searches are out of order"
done
# The summary's platform (Template, "Platform;Language"): Arm64 for the ARM64 package, which
# wixl wrote as x64. The other fields are written back as they were.
if [[ $machine == arm64 ]]; then
  summary=$(msiinfo suminfo "$out" | tr -d '\r')
  field() { sed -n "s/^$1: //p" <<<"$summary"; }
  template=$(field Template)
  [[ $template == x64\;* ]] || fail "$out: the summary's template is '$template', not x64;..."
  msibuild "$out" -s "$(field Subject)" "$(field Author)" "Arm64;${template#*;}" "$(field 'Revision number (UUID)')"
  template=$(msiinfo suminfo "$out" | tr -d '\r' | sed -n 's/^Template: //p')
  [[ $template == Arm64\;* ]] || fail "$out: the summary's platform is still '$template'"
fi
echo "$out: $kind $version, product code $product_code"
