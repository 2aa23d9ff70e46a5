#!/usr/bin/env bash
# The MSI packages under Wine's msiexec, one case a call:
#   msi-check.sh CONFIG setup|install|rows|upgrade_repair|no_program|folder_rules|per_user|x86|sparse|slow_reader|tables|arm64_tables
# CONFIG (written by CMake) names the prefix, the tools and the built files. "setup" makes a
# fresh 64-bit prefix and the test packages (this version, and an older one to upgrade from);
# "slow_reader" builds packages, "tables" and "arm64_tables" read the setup's, all without Wine
# (the ARM64 package when the ARM64 tree's VxShellA64.dll is there);
# every other case starts from nothing of ours installed and VxFiles.exe in the default folder.
# "x86" makes a fresh 32-bit prefix of its own for the 32-bit Windows package. "sparse" installs
# the packages that carry the sparse package (setup makes them with an unsigned one: Wine
# checks no signature) and reads what their actions did from msiexec's verbose log.
# Registry state is compared in full through vx_msi_probe dumps (exact UTF-16 values, printed
# as UTF-8): Windows Installer's own bookkeeping of the product aside, a package must leave
# exactly what regsvr32 leaves, and its removal exactly what was there before.
set -euo pipefail
config=$1 case=$2
source "$config"
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
source "$root/scripts/lib.sh"

arch=win64
if [[ $case == x86 ]]; then
  prefix=$work/wineprefix-x86 arch=win32 files_exe=$files_exe32
fi
export WINEARCH=$arch
if [[ -z ${DISPLAY:-} && $case != slow_reader && $case != tables && $case != arm64_tables ]]; then
  [[ $case == setup || $case == x86 ]] && rm -rf "$prefix" "$prefix.lock" "$prefix.log" "$prefix.xvfb.lock"
  VX_WINE_ARCH=$arch vx_wine_session "$prefix" bash "${BASH_SOURCE[0]}" "$@"
  exit
fi

packages=$work/packages
out=$work/$case
version=$("$vxwxs" version)
old_version=0.9.0
x64_msi=$packages/VxShell-$version-x64.msi
old_msi=$packages/VxShell-$old_version-x64.msi
user_msi=$packages/VxShell-$version-user.msi
x86_msi=$packages/VxShell-$version-x86.msi
arm64_msi=$packages/VxShell-$version-arm64.msi
sparse_dir=$packages/sparse
sparse_dll=$(dirname "$shell32")/../tools/vxsparse/VxSparsePackage.dll
# The class as this build tree knows it.
vx_identity "$config"
clsid=$VX_HANDLER_CLSID
folder_win='C:\Program Files\Vaultrix Files'
folder=$prefix/drive_c/Program\ Files/Vaultrix\ Files

fail() {
  echo "msi-check.sh ($case): $*" >&2
  exit 1
}
wine_run() {
  "$VX_WINE_RUN" --prefix "$prefix" "$@" | tr -d '\r'
}
# msiexec's exit code as Unix sees it: the low byte (1603, "failed", is 67).
now_ms() {
  local t=${EPOCHREALTIME/[.,]/}
  echo $((t / 1000))
}
msiexec_run() {
  local status=0 start
  start=$(now_ms)
  wine_run msiexec "$@" || status=$?
  local ms=$(($(now_ms) - start))
  printf '> msiexec %s: exit code %d, %d.%02d s\n' "$*" "$status" $((ms / 1000)) $((ms % 1000 / 10))
  return "$status"
}
expect_msiexec() {
  local want=$1 status=0
  shift
  msiexec_run "$@" || status=$?
  [[ $status -eq $want ]] || fail "msiexec $* exited with $status, not $want"
}
# The three places our rows go: both views of the machine's classes and the user's. Windows
# Installer's publication of the product (Classes\Installer) is its own bookkeeping. Left out
# for time: Interface (the proxies of COM interfaces, thousands of keys, none ours) and, in the
# 64-bit view, Wow6432Node, which is the 32-bit view's own dump.
skips=(--skip 'HKLM\Software\Classes\Interface' --skip 'HKLM\Software\Wow6432Node' --skip 'HKLM\Software\Classes\Wow6432Node')
snapshot() {
  local name=$1
  mkdir -p "$out"
  local bookkeeping='/^HK..\\Software\\Classes\\Installer\b/d'
  wine_run "$msi_probe" dump --64 "${skips[@]}" 'HKLM\Software\Classes' | sed "$bookkeeping" | LC_ALL=C sort >"$out/$name.hklm64"
  wine_run "$msi_probe" dump --32 "${skips[@]}" 'HKLM\Software\Classes' | sed "$bookkeeping" | LC_ALL=C sort >"$out/$name.hklm32"
  # A fresh prefix has no HKCU\Software\Classes.
  { wine_run "$msi_probe" dump 'HKCU\Software\Classes' || true; } | sed "$bookkeeping" | LC_ALL=C sort >"$out/$name.hkcu"
}
# "same A B": the snapshots are equal in every place, else the difference is shown.
same() {
  local view status=0
  for view in hklm64 hklm32 hkcu; do
    if ! diff -u "$out/$1.$view" "$out/$2.$view" >"$out/$1-$2.$view.diff"; then
      echo "$1 and $2 differ in $view:"
      head -40 "$out/$1-$2.$view.diff"
      status=1
    fi
  done
  return "$status"
}
# "removed A B": after a removal B holds every value of A and nothing else, and no key A did
# not have. Wine's msiexec also deletes keys that an uninstall leaves empty, ones that were there
# before (empty) among them: those are shown, not failed (on Windows they hold other handlers).
removed() {
  local view status=0 gone
  for view in hklm64 hklm32 hkcu; do
    if ! diff -u <(grep $'\t' "$out/$1.$view" || true) <(grep $'\t' "$out/$2.$view" || true) >"$out/$1-$2.$view.diff" ||
      [[ -n $(LC_ALL=C comm -13 "$out/$1.$view" "$out/$2.$view") ]]; then
      echo "$2 differs from $1 in $view:"
      head -40 "$out/$1-$2.$view.diff"
      LC_ALL=C comm -13 "$out/$1.$view" "$out/$2.$view" >"$out/$1-$2.$view.new"
      head -20 "$out/$1-$2.$view.new"
      status=1
    fi
    gone=$(LC_ALL=C comm -23 "$out/$1.$view" "$out/$2.$view" | tr '\n' ' ')
    [[ -z $gone ]] || echo "$view: the removal also deleted keys left empty: $gone"
  done
  return "$status"
}
# What B holds that A does not, in one place.
added() {
  LC_ALL=C comm -13 "$out/$1.$3" "$out/$2.$3"
}
ours_installed() {
  find "$prefix/drive_c" -iname 'VxShell*.dll' -print
}
# Nothing of ours installed, VxFiles.exe in the default folder: the start of every case.
clean_state() {
  local msi
  for msi in "$x64_msi" "$old_msi" "$user_msi"; do
    wine_run msiexec /x "$(wine_run winepath -w "$msi")" /qn >/dev/null 2>&1 || true
  done
  rm -rf "$folder" "$prefix/drive_c/Other Place"
  mkdir -p "$folder"
  cp "$files_exe" "$folder/"
  [[ -z $(ours_installed) ]] || fail "could not start clean: $(ours_installed)"
}
win() {
  wine_run winepath -w "$1"
}
# "right_click BITS": a chosen command from the host of that bitness, through COM activation
# from the installed rows, reaches VxFiles.exe with the right command line.
right_click() {
  local bits=$1 host=$host64 probe=$probe64 dll=VxShell64.dll
  [[ $bits == 32 ]] && host=$host32 probe=$probe32 dll=VxShell.dll
  bash "$root/scripts/com-check.sh" --installed "$prefix" "$folder_win\\$dll" "$probe" "$host" "$out/right-click-$bits" \
    >"$out/right-click-$bits.out" 2>&1 || { cat "$out/right-click-$bits.out"; fail "the $bits-bit right-click failed"; }
  # Not through a pipe to head: grep killed by SIGPIPE would fail the case under pipefail.
  local shown
  shown=$(grep -E '^(> vxhost|cmdline=|C:.*loaded in this process)' "$out/right-click-$bits.out")
  head -4 <<<"$shown"
}
# The package's record of its folder goes with it.
no_record() {
  local view
  for view in --64 --32; do
    ! wine_run "$msi_probe" dump $view "$1\Software\Norwend\Vaultrix Files Explorer extension" >/dev/null ||
      fail "the record of the install folder is still below $1 ($view)"
  done
}
class_unknown() {
  local probe status=0
  for probe in "$probe64" "$probe32"; do
    status=0
    wine_run "$probe" "$clsid" >/dev/null 2>&1 || status=$?
    [[ $status -eq 3 ]] || fail "$(basename "$(dirname "$probe")")/comprobe still finds the class (exit code $status)"
  done
}

case_setup() {
  rm -rf "$packages"
  mkdir -p "$packages"
  for kind in x64 x86 user; do
    bash "$root/installer/make-msi.sh" "$kind" "$version" "$packages/VxShell-$version-$kind.msi" "$vxwxs" "$shell32" "$shell64"
  done
  bash "$root/installer/make-msi.sh" x64 "$old_version" "$old_msi" "$vxwxs" "$shell32" "$shell64"
  if [[ -f ${shellA64:-} ]]; then
    bash "$root/installer/make-msi.sh" arm64 "$version" "$arm64_msi" "$vxwxs" "$shell32" "$shellA64"
  else
    echo "NOTE: no ARM64 DLL at '${shellA64:-}' (build the arm64 preset): no ARM64 package, msi_tables and msi_arm64_tables will not run"
  fi
  # The same packages with the sparse package in them (x64, user, and ARM64 from its own manifest).
  local machine manifest kind
  for machine in x64 arm64; do
    manifest=$(dirname "$shell64")/AppxManifest.xml
    [[ $machine == arm64 ]] && manifest=$(dirname "${shellA64:-/none}")/AppxManifest.xml
    [[ -f $manifest ]] || continue
    mkdir -p "$sparse_dir/$machine"
    python3 "$root/installer/make-msix.py" --manifest "$manifest" --out "$sparse_dir/$machine/VaultrixFiles.msix" --assets "$sparse_dir/$machine/Assets"
    cp "$manifest" "$sparse_dir/$machine/"
  done
  for kind in x64 user arm64; do
    machine=x64 dll=$shell64
    [[ $kind == arm64 ]] && machine=arm64 dll=${shellA64:-}
    [[ -f $sparse_dir/$machine/VaultrixFiles.msix && -f $dll ]] || continue
    VX_SPARSE_MSIX=$sparse_dir/$machine/VaultrixFiles.msix VX_SPARSE_ASSETS=$sparse_dir/$machine/Assets \
      VX_SPARSE_MANIFEST=$sparse_dir/$machine/AppxManifest.xml VX_SPARSE_DLL=$sparse_dll \
      bash "$root/installer/make-msi.sh" "$kind" "$version" "$sparse_dir/VxShell-$version-$kind.msi" "$vxwxs" "$shell32" "$dll"
  done
  ls -l "$packages" "$sparse_dir"
  wine_run cmd /c ver
}

case_install() {
  clean_state
  snapshot before
  wine_run reg add 'HKCU\Software\Norwend\VxFiles\Options' /v EMailSubject /d "Kept settings" /f >/dev/null
  expect_msiexec 0 /i "$(win "$x64_msi")" /qn
  ls -l "$folder"
  right_click 64
  right_click 32
  wine_run "$msi_probe" dump 'HKCU\Software\Norwend' | LC_ALL=C sort >"$out/settings.before"
  expect_msiexec 0 /x "$(win "$x64_msi")" /qn
  [[ -z $(ours_installed) ]] || fail "files left after removal: $(ours_installed)"
  [[ -f $folder/VxFiles.exe ]] || fail "the removal took VxFiles.exe, which it never installed"
  snapshot after
  removed before after || fail "the removal left rows of ours, or took others"
  wine_run "$msi_probe" dump 'HKCU\Software\Norwend' | LC_ALL=C sort >"$out/settings.after"
  diff -u "$out/settings.before" "$out/settings.after" || fail "the removal changed the user's settings"
  class_unknown
  no_record HKLM
  echo "removed: no file and no row of ours left; HKCU\\Software\\Norwend as it was ($(wc -l <"$out/settings.after") lines)"
}

case_rows() {
  clean_state
  snapshot before
  expect_msiexec 0 /i "$(win "$x64_msi")" /qn
  snapshot package
  expect_msiexec 0 /x "$(win "$x64_msi")" /qn
  snapshot removed
  removed before removed || fail "the removal did not restore the registry"
  cp "$shell64" "$shell32" "$folder/"
  wine_run regsvr32 /s "$folder_win\\VxShell64.dll" || fail "regsvr32 of VxShell64.dll failed"
  wine_run 'C:\windows\syswow64\regsvr32.exe' /s "$folder_win\\VxShell.dll" || fail "regsvr32 of VxShell.dll failed"
  snapshot regsvr32
  local view status=0
  for view in hklm64 hklm32 hkcu; do
    added before package "$view" >"$out/package.$view.added"
    added before regsvr32 "$view" >"$out/regsvr32.$view.added"
    if ! diff -u "$out/regsvr32.$view.added" "$out/package.$view.added"; then
      echo "the package's rows differ from regsvr32's in $view" >&2
      status=1
    fi
    echo "$view: $(grep -c $'\t' "$out/package.$view.added" || true) values in $(grep -vc $'\t' "$out/package.$view.added" || true) keys, as regsvr32 writes them"
  done
  sed 's/^/  /' "$out/package.hklm64.added" "$out/package.hklm32.added" | grep -F "$clsid" | grep $'\t'
  wine_run regsvr32 /u /s "$folder_win\\VxShell64.dll" || true
  wine_run 'C:\windows\syswow64\regsvr32.exe' /u /s "$folder_win\\VxShell.dll" || true
  rm -f "$folder/VxShell64.dll" "$folder/VxShell.dll"
  return "$status"
}

# The products our upgrade code knows, from the installer's own list.
installed_products() {
  wine_run "$msi_probe" dump --64 'HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall' |
    grep -F $'\tDisplayName\tREG_SZ\tVaultrix Files Explorer extension' | cut -f1 | sed 's/.*\\//' || true
}

case_upgrade_repair() {
  clean_state
  expect_msiexec 0 /i "$(win "$old_msi")" /qn
  local old_code new_code
  old_code=$(installed_products)
  [[ $(wc -l <<<"$old_code") -eq 1 && -n $old_code ]] || fail "after the $old_version install: products '$old_code'"
  expect_msiexec 0 /i "$(win "$x64_msi")" /qn
  new_code=$(installed_products)
  echo "installed products: $new_code (the $old_version package was $old_code)"
  [[ $(wc -l <<<"$new_code") -eq 1 && $new_code != "$old_code" ]] ||
    fail "after the upgrade: products '$new_code', one other than '$old_code' expected"
  [[ $new_code == "$("$vxwxs" product-code 8C3B5E21-7D4A-4F90-B16E-2A9D04C7E531 "$version")" ]] ||
    fail "the installed product $new_code is not version $version's"
  local files
  files=$(ours_installed)
  echo "$files"
  [[ $(wc -l <<<"$files") -eq 2 ]] || fail "not one copy of each DLL"
  cmp "$folder/VxShell64.dll" "$shell64" && cmp "$folder/VxShell.dll" "$shell32" || fail "the upgrade left other DLLs"
  right_click 64

  # The older package does not go over the newer one.
  expect_msiexec 67 /i "$(win "$old_msi")" /qn
  [[ $(installed_products) == "$new_code" ]] || fail "the older package changed what is installed"

  rm "$folder/VxShell64.dll" "$folder/VxShell.dll"
  # "/fa PACKAGE" is this repair on Windows; Wine 8's msiexec has no /f (a product code is "not
  # implemented yet", a package "unknown product"), so the properties that /fa stands for.
  expect_msiexec 0 /i "$(win "$x64_msi")" REINSTALL=ALL REINSTALLMODE=a /qn
  cmp "$folder/VxShell64.dll" "$shell64" && cmp "$folder/VxShell.dll" "$shell32" || fail "the repair did not restore the DLLs"
  echo "repair restored VxShell64.dll and VxShell.dll"
  right_click 32
  expect_msiexec 0 /x "$(win "$x64_msi")" /qn
  [[ -z $(ours_installed) && -z $(installed_products) ]] || fail "the removal after the upgrade left files or the product"
}

# Runs msiexec with the basic UI so that it shows its message, which vx_msi_probe reads.
# "message_of_install [MSI] PROPERTY=VALUE...": the x64 package unless another is named.
message_of_install() {
  local status=0 msi=$x64_msi
  [[ ${1:-} == *.msi ]] && { msi=$1; shift; }
  wine_run msiexec /i "$(win "$msi")" /qb "$@" >/dev/null 2>&1 &
  local installer=$!
  wine_run "$msi_probe" message 60 >"$out/message" || status=$?
  wait "$installer" || true
  [[ $status -eq 0 ]] || fail "msiexec /qb showed no message"
  cat "$out/message"
}

case_no_program() {
  # Where VxFiles.exe is, where the package is told to go, and where it must look.
  local cases=(
    "default folder without VxFiles.exe|none||$folder_win\\"
    "INSTALLFOLDER given, VxFiles.exe only in the default folder|default|C:\\Elsewhere\\|C:\\Elsewhere\\"
  )
  local row name program given looked
  for row in "${cases[@]}"; do
    IFS='|' read -r name program given looked <<<"$row"
    vx_section "$name"
    clean_state
    [[ $program == none ]] && rm -rf "$folder"
    snapshot before
    local args=()
    [[ -n $given ]] && args=("INSTALLFOLDER=$given")
    expect_msiexec 67 /i "$(win "$x64_msi")" /qn "${args[@]}"
    message_of_install "${args[@]}"
    grep -qF "VxFiles.exe, the main application of Vaultrix Files, is not in the folder $looked. " "$out/message" ||
      fail "the message does not name the folder $looked"
    snapshot after
    same before after || fail "the failed install changed the registry"
    [[ -z $(ours_installed) ]] || fail "the failed install left files: $(ours_installed)"
    [[ $program != none || ! -e $folder ]] || fail "the failed install made $folder"
    [[ ! -e $prefix/drive_c/Other\ Place && ! -e $prefix/drive_c/Elsewhere ]] || fail "the failed install made the folder it was given"
    [[ -z $(installed_products) ]] || fail "the failed install left a product"
  done

  vx_section "the x86 package on 64-bit Windows"
  clean_state
  snapshot before
  expect_msiexec 67 /qn /i "$(win "$x86_msi")"
  snapshot after
  same before after || fail "the refused x86 package changed the registry"
  [[ -z $(ours_installed) ]] || fail "the refused x86 package left files: $(ours_installed)"

  vx_section "INSTALLFOLDER given, holding VxFiles.exe"
  clean_state
  rm -rf "$folder"
  mkdir -p "$prefix/drive_c/Other Place"
  cp "$files_exe" "$prefix/drive_c/Other Place/"
  expect_msiexec 0 /i "$(win "$x64_msi")" /qn 'INSTALLFOLDER=C:\Other Place'
  ls "$prefix/drive_c/Other Place"
  local inproc
  inproc=$(wine_run "$msi_probe" dump --64 "HKLM\\Software\\Classes\\CLSID\\$clsid\\InprocServer32" | grep -F $'\t@\t' | cut -f4)
  [[ $inproc == 'C:\Other Place\VxShell64.dll\x00' ]] || fail "InprocServer32 is '$inproc'"
  echo "InprocServer32 (64-bit view) = $inproc"
  rm "$prefix/drive_c/Other Place/VxShell.dll"
  expect_msiexec 0 /i "$(win "$x64_msi")" REINSTALL=ALL REINSTALLMODE=a /qn
  [[ -f $prefix/drive_c/Other\ Place/VxShell.dll ]] || fail "the repair did not restore C:\\Other Place\\VxShell.dll"
  # Removal and repair find the folder without being told.
  expect_msiexec 0 /x "$(win "$x64_msi")" /qn
  [[ -z $(ours_installed) ]] || fail "files left after removal: $(ours_installed)"
  no_record HKLM
}

# "long_folder N": a Windows folder of N characters with its trailing backslash, below C:\ in
# names a Linux file system takes.
long_folder() {
  local n=$1 path='C:\' part
  while ((${#path} < n)); do
    part=$((n - ${#path} - 1))
    ((part > 100)) && part=100
    path+=$(printf 'L%.0s' $(seq 1 "$part"))'\'
  done
  printf '%s' "$path"
}
unix_of() {
  local rest=${1#C:\\}
  printf '%s' "$prefix/drive_c/${rest//\\//}"
}

# A folder Explorer cannot load from is refused before the file search: not a full path (the
# test is anchored at the start), or one whose longest DLL path passes MAX_PATH (259 and the NUL).
# The limit comes from the package's own longest DLL name: VxShell64.dll (x64), VxShell.dll (x86).
# "refusals MSI LONGEST": every row of the table, then nothing of ours anywhere.
folder_refusals() {
  local msi=$1 longest=$2
  local limit=$((259 - ${#longest}))
  local not_full='is not a full path. Give INSTALLFOLDER as a drive letter'
  local search='VxFiles.exe, the main application of Vaultrix Files, is not in the folder'
  local too_long="in it would have a path of 260 characters; COM loads it only from a path of at most 259 (MAX_PATH). Use a folder of at most $limit characters."
  # given folder | what the message says after "The install folder GIVEN " (or the search's)
  local cases=(
    "\\foo|$not_full"
    "C:|$not_full"
    "C:foo|$not_full"
    "Apps\\C:\\x|$not_full"
    "Apps2|$not_full"
    "$(long_folder $((limit + 1)))|is too long: $longest $too_long"
    "C:\\x|$search"
    "C:/x|$search"
    "\\\\server\\share\\x|$search"
    "//server/share|$search"
    "$(long_folder "$limit")|$search"
  )
  clean_state
  snapshot before
  local row given said
  for row in "${cases[@]}"; do
    IFS='|' read -r given said <<<"$row"
    vx_section "INSTALLFOLDER=$given"
    expect_msiexec 67 /i "$(win "$msi")" /qn "INSTALLFOLDER=$given"
    message_of_install "$msi" "INSTALLFOLDER=$given"
    if [[ $said == "$search" ]]; then
      grep -qF "text=$search $given. " "$out/message" || fail "INSTALLFOLDER=$given: the search did not run, or not in that folder"
    else
      grep -qF "text=The install folder $given $said" "$out/message" || fail "INSTALLFOLDER=$given: not refused as expected"
    fi
  done
  snapshot after
  same before after || fail "a refused install changed the registry"
  [[ -z $(ours_installed) ]] || fail "a refused install left files: $(ours_installed)"
  [[ -z $(installed_products) ]] || fail "a refused install left a product"
  [[ -z $(find "$prefix/drive_c" -maxdepth 4 \( -name Apps2 -o -name foo -o -name 'LLLL*' -o -name x \) -print -quit) ]] ||
    fail "a refused install made a folder"
}

case_folder_rules() {
  folder_refusals "$x64_msi" VxShell64.dll
  # The longest folder the check takes is one COM loads from, in both bitnesses.
  vx_section "INSTALLFOLDER of $((259 - 13)) characters, holding VxFiles.exe"
  local given
  given=$(long_folder $((259 - 13)))
  mkdir -p "$(unix_of "$given")"
  cp "$files_exe" "$(unix_of "$given")/"
  expect_msiexec 0 /i "$(win "$x64_msi")" /qn "INSTALLFOLDER=$given"
  local probe status
  for probe in "$probe64" "$probe32"; do
    status=0
    wine_run "$probe" "$clsid" >"$out/probe.out" 2>&1 || status=$?
    [[ $status -eq 0 ]] || { cat "$out/probe.out"; fail "$(basename "$(dirname "$probe")") at the longest folder: exit code $status"; }
  done
  grep -F 'VxShell' "$out/probe.out" | head -c 400
  expect_msiexec 0 /x "$(win "$x64_msi")" /qn
  [[ -z $(ours_installed) ]] || fail "files left after removal: $(ours_installed)"
  rm -rf "$prefix/drive_c/LLLL"*
}

case_per_user() {
  clean_state
  # Windows asks no elevation for it: the summary's word count says "elevated privileges not
  # required" (bit 8), and no ALLUSERS makes it a machine install.
  local words properties
  words=$(msiinfo suminfo "$user_msi" | sed -n 's/^Source: \([0-9]*\).*/\1/p')
  ((words & 8)) || fail "the per-user package asks for elevation (word count ${words:-missing})"
  properties=$(msiinfo export "$user_msi" Property)
  ! grep -q '^ALLUSERS' <<<"$properties" || fail "the per-user package sets ALLUSERS"
  local local_app user_folder
  local_app=$(wine_run cmd /c echo %LOCALAPPDATA%)
  user_folder=$(wine_run winepath -u "$local_app\\Programs\\Vaultrix Files")
  rm -rf "$user_folder"
  mkdir -p "$user_folder"
  cp "$files_exe" "$user_folder/"
  snapshot before
  # All of the machine's software, both views: no row of ours anywhere below HKLM.
  wine_run "$msi_probe" dump --64 "${skips[@]}" 'HKLM\Software' | LC_ALL=C sort >"$out/machine.before.64"
  wine_run "$msi_probe" dump --32 "${skips[@]}" 'HKLM\Software' | LC_ALL=C sort >"$out/machine.before.32"
  expect_msiexec 0 /i "$(win "$user_msi")" /qn
  ls -l "$user_folder"
  snapshot installed
  local view
  for view in hklm64 hklm32; do
    [[ -z $(added before installed "$view") ]] || { added before installed "$view"; fail "the per-user package wrote below HKLM\\Software\\Classes ($view)"; }
  done
  local bits
  for bits in 64 32; do
    wine_run "$msi_probe" dump --$bits "${skips[@]}" 'HKLM\Software' | LC_ALL=C sort >"$out/machine.installed.$bits"
    # Windows Installer's bookkeeping of the product (its list of installed products) aside.
    LC_ALL=C comm -13 "$out/machine.before.$bits" "$out/machine.installed.$bits" |
      grep -v -E '\\Microsoft\\Windows\\CurrentVersion\\(Installer|Uninstall)(\\|$)' >"$out/machine.added.$bits" || true
    if grep -i -E "vaultrix|vxfiles|vxshell|nwpki|${clsid//[\{\}]/}" "$out/machine.added.$bits"; then
      fail "the per-user package wrote rows of ours below HKLM ($bits-bit view)"
    fi
  done
  echo "HKLM, both views: nothing of ours (beside Windows Installer's bookkeeping; other changes: $(cat "$out"/machine.added.* | wc -l) lines)"
  added before installed hkcu >"$out/user.added"
  grep -qF "HKCU\\Software\\Classes\\CLSID\\$clsid\\InprocServer32"$'\t@\tREG_SZ\t'"$local_app\\Programs\\Vaultrix Files\\VxShell" "$out/user.added" &&
    grep -qF "HKCU\\Software\\Classes\\VxFiles.EncodedFile\\Shell\\Open\\Command"$'\t@\tREG_SZ\t'"\"$local_app\\Programs\\Vaultrix Files\\VxFiles.exe\"0 \"%1\"" "$out/user.added" &&
    grep -qF "HKCU\\Software\\Classes\\*\\shellex\\ContextMenuHandlers\\VxFiles"$'\t@\tREG_SZ\t'"$clsid" "$out/user.added" ||
    { cat "$out/user.added"; fail "the per-user rows are not below HKCU\\Software\\Classes"; }
  echo "HKCU\\Software\\Classes: $(grep -c $'\t' "$out/user.added") values of ours"
  expect_msiexec 0 /x "$(win "$user_msi")" /qn
  snapshot removed
  removed before removed || fail "the per-user removal left rows below HKCU\\Software\\Classes"
  [[ -z $(ours_installed) && -f $user_folder/VxFiles.exe ]] || fail "the per-user removal left files or took VxFiles.exe"
  no_record HKCU
  rm -rf "$user_folder"
}

case_x86() {
  # The limit comes from this package's longest DLL name, VxShell.dll: a folder of 248
  # characters takes it, one of 249 is refused.
  local given n want
  for n in 249 248; do
    given=$(long_folder "$n")
    mkdir -p "$(unix_of "$given")"
    cp "$files_exe" "$(unix_of "$given")/"
    want=0
    ((n > 248)) && want=67
    expect_msiexec "$want" /i "$(win "$x86_msi")" /qn "INSTALLFOLDER=$given"
  done
  expect_msiexec 0 /x "$(win "$x86_msi")" /qn
  [[ -z $(ours_installed) ]] || fail "files left after removal: $(ours_installed)"
  rm -rf "$prefix/drive_c/LLLL"*

  mkdir -p "$folder"
  cp "$files_exe" "$folder/"
  expect_msiexec 0 /i "$(win "$x86_msi")" /qn
  ls "$folder"
  [[ ! -e $folder/VxShell64.dll ]] || fail "the x86 package installed VxShell64.dll"
  right_click 32
  local inproc
  inproc=$(wine_run reg query "HKLM\\Software\\Classes\\CLSID\\$clsid\\InprocServer32" /ve)
  grep -qF "$folder_win\\VxShell.dll" <<<"$inproc" || fail "InprocServer32 does not name the installed VxShell.dll: $inproc"
  expect_msiexec 0 /x "$(win "$x86_msi")" /qn
  [[ -z $(ours_installed) && -f $folder/VxFiles.exe ]] || fail "the removal left files or took VxFiles.exe"
  local key status
  for key in "CLSID\\$clsid" '*\shellex\ContextMenuHandlers\VxFiles' 'Folder\shellex\ContextMenuHandlers\VxFiles' \
    VxFiles.EncodedFile .nwpki; do
    status=0
    wine_run reg query "HKLM\\Software\\Classes\\$key" >/dev/null 2>&1 || status=$?
    [[ $status -ne 0 ]] || fail "the removal left HKLM\\Software\\Classes\\$key"
  done
  status=0
  wine_run "$probe32" "$clsid" >/dev/null 2>&1 || status=$?
  [[ $status -eq 3 ]] || fail "comprobe still finds the class (exit code $status)"
  echo "removed: no file and no key of ours left"
}

# "sparse_log LOG": msiexec's verbose log in the prefix, as text with the lines of our actions
# (and only those of their runs in the script) shown.
sparse_log() {
  tr -d '\r' <"$prefix/drive_c/$1" >"$out/$1.txt"
  grep 'VxSparsePackage: ' "$out/$1.txt" | sed 's/^/  /' || true
}
# "line_of LOG TEXT": the number of the first line holding TEXT, or fail.
line_of() {
  local n
  n=$(grep -nF -m1 -- "$2" "$out/$1.txt" | cut -d: -f1 || true)
  [[ -n $n ]] || fail "$1: no line '$2'"
  echo "$n"
}
case_sparse() {
  local x64=$sparse_dir/VxShell-$version-x64.msi user=$sparse_dir/VxShell-$version-user.msi
  [[ -f $x64 && -f $user ]] || fail "no packages with the sparse package in $sparse_dir (setup makes them)"
  local local_app
  local_app=$(wine_run cmd /c echo %LOCALAPPDATA%)
  local hostile="C:\\A; b \$(x) 'c'\\Vaultrix Files"
  local missing='Windows.Management.Deployment.PackageManager is missing (RoActivateInstance: 0x80040154): nothing done'
  # name | package | install folder ("" the default) | properties | scope as logged | what the register action logs
  local cases=(
    "forced|$x64||VXSPARSEFORCE=1|all users|$missing"
    "below Windows 11|$x64|||all users|is not Windows 11 (22000 or later): nothing to do"
    "turned off|$x64||VXSPARSEPACKAGE=0 VXSPARSEFORCE=1|all users|-"
    "hostile folder|$x64|$hostile|VXSPARSEFORCE=1|all users|$missing"
    "per user|$user|$local_app\\Programs\\Vaultrix Files|VXSPARSEFORCE=1|this user|$missing"
  )
  local row name msi given props scope says i=0
  for row in "${cases[@]}"; do
    IFS='|' read -r name msi given props scope says <<<"$row"
    i=$((i + 1))
    vx_section "sparse: $name"
    clean_state
    local target=$folder_win args=()
    [[ -n $given ]] && target=$given
    [[ $msi == "$x64" && -n $given ]] && args+=("INSTALLFOLDER=$given")
    local unix_target
    unix_target=$(wine_run winepath -u "$target")
    mkdir -p "$unix_target"
    cp "$files_exe" "$unix_target/"
    read -r -a props_args <<<"$props"
    snapshot before
    expect_msiexec 0 /i "$(win "$msi")" /qn "${args[@]}" "${props_args[@]}" /l*v "C:\\sparse-$i-install.log"
    sparse_log "sparse-$i-install.log"
    [[ -f $unix_target/VaultrixFiles.msix && -f $unix_target/Assets/Square44x44Logo.png ]] || fail "$name: the package or its logos are not in $target"
    local register="VxSparsePackage: register ($scope): folder '$target\\', package '$target\\VaultrixFiles.msix'"
    if [[ $says == - ]]; then
      ! grep -qF 'VxSparsePackage: ' "$out/sparse-$i-install.log.txt" && ! grep -qE 'Action start [0-9:]+: VxSparseRegister\.' "$out/sparse-$i-install.log.txt" ||
        fail "$name: the register action ran"
    else
      # After the files, with its data, and always a success.
      (($(line_of "sparse-$i-install.log" "File: VaultrixFiles.msix,  Directory: INSTALLFOLDER") < $(line_of "sparse-$i-install.log" "$register"))) ||
        fail "$name: the register action ran before the package file was installed"
      line_of "sparse-$i-install.log" "$says" >/dev/null
      line_of "sparse-$i-install.log" ": VxSparseRegister. Return value 1." >/dev/null
    fi
    [[ $name == forced ]] && { right_click 64; right_click 32; }
    expect_msiexec 0 /x "$(win "$msi")" /qn "${props_args[@]}" /l*v "C:\\sparse-$i-remove.log"
    sparse_log "sparse-$i-remove.log"
    # Removal always unregisters, before the files go.
    (($(line_of "sparse-$i-remove.log" "VxSparsePackage: unregister ($scope): folder '$target\\', package ''") <
      $(line_of "sparse-$i-remove.log" "File: VaultrixFiles.msix, Directory: INSTALLFOLDER"))) ||
      fail "$name: the unregister action ran after the files went"
    line_of "sparse-$i-remove.log" ": VxSparseUnregister. Return value 1." >/dev/null
    [[ $(cd "$unix_target" && find . -mindepth 1) == ./VxFiles.exe ]] || fail "$name: the removal left $(cd "$unix_target" && find . -mindepth 1 | tr '\n' ' ')"
    snapshot after
    removed before after || fail "$name: the removal left rows of ours, or took others"
    no_record HKLM
    no_record HKCU
    [[ -z $given ]] || rm -rf "$unix_target"
  done
  rm -rf "$prefix/drive_c/A; b"*
}

# The rules of Windows Installer's validation that wixl and msitools do not run, checked in the
# built packages' tables. Exceptions are pinned: each must still occur, and nothing else may.
#   ICE80: the x64 and arm64 packages' VxShell.dll is 32-bit and must lie beside VxFiles.exe.
ice80_pinned=("x64:VxShell32" "old:VxShell32" "arm64:VxShell32" "sparse-x64:VxShell32" "sparse-arm64:VxShell32")
table() {
  local msi=$1 name=$2
  { msiinfo export "$msi" "$name" 2>/dev/null || true; } | tr -d '\r' | tail -n +4
}
# "directory_roots MSI": each directory and the first folder of its chain that Windows names
# (a standard folder property), one "DIRECTORY<TAB>ROOT" line each.
directory_roots() {
  table "$1" Directory | awk -F'\t' '{ parent[$1] = $2 } END {
    for (d in parent) { r = d; while (parent[r] != "" && r !~ /Folder$/) r = parent[r]; print d "\t" r } }'
}
case_tables() {
  local kinds=(x64 x86 user old arm64 sparse-x64 sparse-user sparse-arm64) kind msi errors=()
  local profile_roots=' AppDataFolder LocalAppDataFolder PersonalFolder DesktopFolder StartMenuFolder ProgramMenuFolder StartupFolder FavoritesFolder TemplateFolder SendToFolder NetHoodFolder PrintHoodFolder RecentFolder MyPicturesFolder AdminToolsFolder '
  local short='[A-Za-z0-9_~!#%&{}@()^$-]'
  local found80=()
  for kind in "${kinds[@]}"; do
    msi=$packages/VxShell-$version-$kind.msi
    [[ $kind == old ]] && msi=$old_msi
    [[ $kind == sparse-* ]] && msi=$sparse_dir/VxShell-$version-${kind#sparse-}.msi
    [[ -f $msi ]] || { errors+=("no package $msi"); continue; }
    local template roots
    template=$(msiinfo suminfo "$msi" | sed -n 's/^Template: //p')
    roots=$(directory_roots "$msi")
    # ICE80: a 64-bit package's 32-bit components in no 64-bit folder, its 64-bit ones in no 32-bit one.
    local component dir attributes root
    while IFS=$'\037' read -r component _ dir attributes _; do
      root=$(awk -F'\t' -v d="$dir" '$1 == d { print $2 }' <<<"$roots")
      if [[ $template == x64* || $template == Intel64* || $template == Arm64* ]]; then
        if ((!(attributes & 256))) && [[ $root == *64Folder ]]; then found80+=("$kind:$component")
        elif ((attributes & 256)) && [[ $root =~ ^(ProgramFiles|CommonFiles|System)Folder$ ]]; then found80+=("$kind:$component"); fi
      fi
    done < <(table "$msi" Component | tr '\t' '\037')
    # ICE64: every folder below the profile (but the profile's own) has a RemoveFile row.
    local removed
    removed=$(table "$msi" RemoveFile | cut -f4)
    while IFS=$'\t' read -r dir root; do
      [[ $profile_roots == *" $root "* && $profile_roots != *" $dir "* ]] || continue
      grep -qxF "$dir" <<<"$removed" || errors+=("ICE64: $kind: $dir is below $root and has no RemoveFile row")
    done <<<"$roots"
    # Filename data type: a short name, or SHORT|long.
    local name parent
    while IFS=$'\037' read -r name; do
      [[ $name =~ ^$short{1,8}(\.$short{1,3})?(\|[^|]+)?$ ]] || errors+=("Filename: $kind: File.FileName '$name'")
    done < <(table "$msi" File | cut -f3)
    while IFS=$'\037' read -r dir parent name; do
      [[ -z $parent || $name == . ]] && continue
      [[ $name =~ ^$short{1,8}(\.$short{1,3})?(\|[^|]+)?$ ]] || errors+=("Filename: $kind: Directory.DefaultDir '$name' ($dir)")
    done < <(table "$msi" Directory | tr '\t' '\037')
    # Versioned files: File.Version is the DLL's own, and no MsiFileHash row.
    local key file_version hashed source
    hashed=$(table "$msi" MsiFileHash | cut -f1)
    while IFS=$'\037' read -r key _ name _ file_version _; do
      [[ ${name#*|} == *.dll ]] || continue
      source=$shell32
      [[ ${name#*|} == VxShell64.dll ]] && source=$shell64
      [[ ${name#*|} == VxShellA64.dll ]] && source=$shellA64
      [[ $file_version == "$("$vxwxs" file-version "$source")" ]] || errors+=("Version: $kind: $key has File.Version '$file_version'")
      ! grep -qxF "$key" <<<"$hashed" || errors+=("MsiFileHash: $kind: $key is versioned and has a hash row")
    done < <(table "$msi" File | tr '\t' '\037')
    # Unversioned files (the sparse package and its logos): no File.Version, and a hash row.
    while IFS=$'\037' read -r key _ name _ file_version _; do
      [[ ${name#*|} != *.dll ]] || continue
      [[ -z $file_version ]] || errors+=("Version: $kind: the unversioned $key has File.Version '$file_version'")
      grep -qxF "$key" <<<"$hashed" || errors+=("MsiFileHash: $kind: the unversioned $key has no hash row")
    done < <(table "$msi" File | tr '\t' '\037')
    # Each component's contents, for the GUID rule below.
    table "$msi" Component | while IFS=$'\t' read -r component guid dir attributes condition keypath; do
      printf '%s\t%s|%s|%s|%s|%s' "$guid" "$component" "$dir" "$attributes" "$condition" "$keypath"
      awk -F'\t' -v c="$component" '$2 == c { printf "|file %s %s %s", $1, $3, $5 }' <(table "$msi" File)
      awk -F'\t' -v c="$component" '$6 == c { print "|reg " $2 " " $3 " " $4 " " $5 }' <(table "$msi" Registry) | LC_ALL=C sort | tr -d '\n'
      awk -F'\t' -v c="$component" '$2 == c { printf "|remove %s %s", $3, $4 }' <(table "$msi" RemoveFile)
      printf '\n'
    done | LC_ALL=C sort >"$out/$kind.components"
  done
  # One GUID, one meaning: a component GUID that two packages share names the same contents in
  # both (x64 and x86, arm64 and either).
  local guid x64_contents x86_contents pair a b
  for pair in x64:x86 arm64:x64 arm64:x86 sparse-x64:x64 sparse-user:user sparse-arm64:arm64 sparse-arm64:sparse-x64; do
    a=${pair%:*} b=${pair#*:}
    while IFS=$'\t' read -r guid x64_contents; do
      x86_contents=$(awk -F'\t' -v g="$guid" '$1 == g { print $2 }' "$out/$b.components")
      [[ -z $x86_contents || $x86_contents == "$x64_contents" ]] ||
        errors+=("component GUID $guid: $a ${x64_contents%%|*} and $b ${x86_contents%%|*} differ: ${x64_contents#*|} / ${x86_contents#*|}")
    done <"$out/$a.components"
  done
  echo "ICE80 found: ${found80[*]:-none} (pinned: ${ice80_pinned[*]})"
  [[ "${found80[*]:-}" == "${ice80_pinned[*]}" ]] || errors+=("ICE80: found '${found80[*]:-}', pinned '${ice80_pinned[*]}'")
  echo "shared GUIDs of x64 and x86: $(cut -f1 "$out/x64.components" | grep -cxF -f <(cut -f1 "$out/x86.components") || true)"
  if ((${#errors[@]})); then
    printf '%s\n' "${errors[@]}" >&2
    fail "${#errors[@]} rule(s) broken"
  fi
  echo "ICE80 (with its pinned exception), ICE64, Filename, versioned files and component GUIDs hold in ${kinds[*]}"
}

# The ARM64 package as Windows on ARM64 would read it (Wine's ARM64 msiexec installs it as on
# an Intel machine): its platform, which file lies in which view, the class rows naming it, an
# upgrade code of its own, and the refusals that keep the x64 and ARM64 packages apart.
case_arm64_tables() {
  [[ -f $arm64_msi ]] || fail "no ARM64 package at $arm64_msi (setup makes it from $shellA64)"
  local errors=() template
  template=$(msiinfo suminfo "$arm64_msi" | tr -d '\r' | sed -n 's/^Template: //p')
  [[ $template == "Arm64;1033" ]] || errors+=("summary template '$template', not Arm64;1033")
  # File key, file name, component, the component's 64-bit attribute (256) and its folder.
  local files components
  files=$(table "$arm64_msi" File | awk -F'\t' '{ n = $3; sub(/.*\|/, "", n); print $1 "\t" n "\t" $2 }' | LC_ALL=C sort)
  components=$(table "$arm64_msi" Component)
  local want=$'VxShell.dll\tVxShell.dll\tVxShell32\nVxShell64.dll\tVxShellA64.dll\tVxShell64'
  [[ $files == "$want" ]] || errors+=("files: '$files', expected '$want'")
  local row component bits
  for row in VxShell64:256 VxShell32:0; do
    component=${row%:*} bits=${row#*:}
    local attributes
    attributes=$(awk -F'\t' -v c="$component" '$1 == c { print $4 }' <<<"$components")
    [[ -n $attributes ]] && (((attributes & 256) == bits)) || errors+=("$component: attributes '$attributes', 64-bit bit should be $bits")
  done
  # The ARM64 DLL's file is what the 64-bit view's InprocServer32 names, VxShell.dll the 32-bit one's.
  local rows
  rows=$(table "$arm64_msi" Registry)
  for row in 'VxShell64|[#VxShell64.dll]' 'VxShell32|[#VxShell.dll]'; do
    component=${row%%|*}
    awk -F'\t' -v c="$component" -v v="${row#*|}" -v k="CLSID\\$clsid\\InprocServer32" \
      '$6 == c && index($3, k) && $5 == v { found = 1 } END { exit !found }' <<<"$rows" ||
      errors+=("$component has no InprocServer32 row naming ${row#*|} for $clsid")
  done
  # An upgrade code of its own: the x64 package must neither upgrade nor remove it.
  local code_arm64 code_x64
  code_arm64=$(table "$arm64_msi" Property | awk -F'\t' '$1 == "UpgradeCode" { print $2 }')
  code_x64=$(table "$x64_msi" Property | awk -F'\t' '$1 == "UpgradeCode" { print $2 }')
  [[ -n $code_arm64 && $code_arm64 != "$code_x64" ]] || errors+=("upgrade code '$code_arm64' (x64: '$code_x64')")
  # Each package refuses the other's machine and names the package to use there.
  local conditions cases=(
    "$arm64_msi|Installed OR VXMACHINE = \"ARM64\"|install VxShell-$version-x64.msi"
    "$x64_msi|Installed OR NOT VXMACHINE = \"ARM64\"|install VxShell-$version-arm64.msi"
  ) msi condition message
  for row in "${cases[@]}"; do
    IFS='|' read -r msi condition message <<<"$row"
    conditions=$(table "$msi" LaunchCondition)
    awk -F'\t' -v c="$condition" -v m="$message" '$1 == c && index($2, m) { found = 1 } END { exit !found }' <<<"$conditions" ||
      errors+=("$(basename "$msi"): no launch condition '$condition' whose message says '$message'")
  done
  # The machine is read from the 64-bit view (type 2 raw, +16 for 64-bit), the system's own.
  local search
  search=$(table "$arm64_msi" RegLocator | awk -F'\t' '$1 == "VxMachine" { print $2 "|" $3 "|" $4 "|" $5 }')
  [[ $search == '2|SYSTEM\CurrentControlSet\Control\Session Manager\Environment|PROCESSOR_ARCHITECTURE|18' ]] ||
    errors+=("the machine search is '$search'")
  if ((${#errors[@]})); then
    printf '%s\n' "${errors[@]}" >&2
    fail "${#errors[@]} check(s) of the ARM64 package failed"
  fi
  echo "ARM64 package: Arm64 platform, VxShellA64.dll in the 64-bit view and VxShell.dll in the 32-bit one, own upgrade code, refusals both ways"
}

# The package build reads msiinfo's answers; msiinfo writes a field at a time, so on a busy
# machine a pipe reader that stops at its first match kills it with SIGPIPE (status 141 under
# pipefail, read as "no such row"). An msiinfo that pauses after every line makes that early
# end certain instead of rare.
case_slow_reader() {
  local bin=$out/bin real kind
  real=$(command -v msiinfo)
  mkdir -p "$bin"
  printf '%s\n' '#!/usr/bin/env bash' "answer=\$('$real' \"\$@\") || exit" \
    'while IFS= read -r line; do printf "%s\n" "$line"; sleep 0.01; done <<<"$answer"' >"$bin/msiinfo"
  chmod +x "$bin/msiinfo"
  for kind in x64 x86 user; do
    PATH=$bin:$PATH bash "$root/installer/make-msi.sh" "$kind" "$version" "$out/VxShell-$version-$kind.msi" "$vxwxs" "$shell32" "$shell64" ||
      fail "the $kind package failed with a slow msiinfo"
    msiinfo export "$out/VxShell-$version-$kind.msi" InstallUISequence | tr -d '\r' >"$out/$kind.ui"
    [[ $(grep -c $'^AppSearch\t' "$out/$kind.ui") -eq 1 ]] || fail "the $kind package has not one AppSearch in InstallUISequence"
  done
}

mkdir -p "$out"
"case_$case"
