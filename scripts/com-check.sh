#!/usr/bin/env bash
# Registers VxShell.dll with regsvr32 in the given Wine prefix, shows that COM finds it
# through its InprocServer32 key, unregisters it and shows that COM no longer does.
#   com-check.sh PREFIX VxShell.dll comprobe.exe [vxhost.exe VxFiles.exe WORKDIR [MAPI32.dll]]
# With the next three it installs the DLL beside the stand-in VxFiles.exe in a folder of
# WORKDIR, registers that copy, right-clicks sample files through vxhost, invokes commands
# and shows what VxFiles.exe received; it fails when the handler's answers are not right.
# It also prints the Windows 11 menu for the samples (vxhost --modern: the command class
# from the DLL's DllGetClassObject) and invokes a command of it.
# With a recording mailer (the test MAPI32.dll) it also mails the samples with "Se&nd".
#   com-check.sh --installed PREFIX 'C:\...\VxShell.dll' comprobe.exe vxhost.exe WORKDIR [MAPI32.dll]
# does the same right-click for a DLL that a package installed and registered beside
# VxFiles.exe (its Windows path): no copy, no regsvr32, and it stays registered.
# Without an X display it runs itself under one Xvfb (one per Wine call would be slow).
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

installed= session_prefix=${1:-}
if [[ ${1:-} == --installed ]]; then
  installed=1 session_prefix=${2:-}
fi

if [[ -z ${DISPLAY:-} ]]; then
  vx_wine_session "$session_prefix" bash "${BASH_SOURCE[0]}" "$@"
  exit
fi

if [[ -n $installed ]]; then
  shift
  prefix=$1 dll_win=$2 probe=$3 host=$4 files_exe= work=$5 mailer=${6:-}
  [[ -n $host && -n $work ]] || { echo "com-check.sh: --installed needs vxhost.exe and a work folder" >&2; exit 1; }
else
  prefix=$1 dll=$2 probe=$3
  host=${4:-} files_exe=${5:-} work=${6:-} mailer=${7:-}
fi
# The class as the build tree of comprobe.exe knows it.
vx_identity "$probe"
clsid=$VX_HANDLER_CLSID
product_key='HKCU\Software\Norwend\VxFiles'

# Wine maps the Unix root as drive Z:.
windows_path() {
  local p=${1//\//\\}
  [[ $1 == /* ]] && p="Z:$p"
  printf '%s' "$p"
}
wine_run() {
  "$VX_WINE_RUN" --prefix "$prefix" "$@" | tr -d '\r'
}
fail() {
  echo "com-check.sh: $*" >&2
  exit 1
}
# "probe_class WANT SAID FAILURE": comprobe on the handler class must exit with WANT.
probe_class() {
  local want=$1 said=$2 failure=$3 status=0
  echo
  echo "> comprobe $clsid"
  wine_run "$probe" "$clsid" || status=$?
  [[ $status -eq $want ]] || fail "$failure (comprobe exit code $status)"
  echo "$said"
}

if [[ -n $host ]]; then
  [[ -n $installed || -n $files_exe && -n $work ]] || fail "vxhost.exe needs VxFiles.exe and a work folder too"
  samples=$work/samples
  log=$work/vxfiles.log
  rm -rf "$work"
  mkdir -p "$samples/many"
  if [[ -z $installed ]]; then
    # A folder with a space: the handler must quote the program path it starts.
    install_dir="$work/Vaultrix Files"
    mkdir -p "$install_dir"
    cp "$dll" "$files_exe" "$install_dir/"
    dll=$install_dir/$(basename "$dll")
  fi
fi
if [[ -z $installed ]]; then
  dll_win=$(windows_path "$dll")
  install_dir_win=$(windows_path "${install_dir:-$(dirname "$dll")}")
  echo "> regsvr32 /s $dll_win"
  wine_run regsvr32 /s "$dll_win" || fail "regsvr32 failed"
  echo "registered"
else
  install_dir_win=${dll_win%\\*}
  echo "$dll_win: installed and registered by its package"
fi

probe_class 0 "COM loaded ${dll_win##*\\} through InprocServer32; the HRESULT above is its DllGetClassObject's answer" \
  "COM did not reach VxShell.dll"

if [[ -n $host ]]; then
  export VX_FILES_LOG
  VX_FILES_LOG=$(windows_path "$log")
  : >"$log"

  # The started program is not waited for: wait for its record instead.
  wait_for_record() {
    local want=$1 i
    for ((i = 0; i < 300; i++)); do
      [[ $(grep -c '^\[end\]$' "$log" || true) -ge $want ]] && return 0
      sleep 0.1
    done
    fail "no record from VxFiles.exe after 30 s (VX_FILES_LOG=$VX_FILES_LOG)"
  }
  # The newest record of the log. Checks take it as a here-string, not through a pipe: under
  # pipefail, grep -q leaving early would kill the writer of a long record with SIGPIPE.
  last_record() {
    awk '/^\[record\]$/ { r = "" } { r = r $0 "\n" } END { printf "%s", r }' "$log"
  }
  # The same for the screen: the list file's bytes and a long run of paths shortened.
  show_record() {
    last_record | sed -E 's/^(listhex=.{64}).+$/\1... (cut)/' |
      awk '/^path=/ { n++; if (n <= 3) print; else held = $0; next }
           { if (n > 4) print "... " n - 4 " more path lines ..."; if (n > 3) print held; n = 0; print }'
  }
  # "host_run NAME ARGS...": vxhost's output goes to the screen and to $work/NAME.out.
  host_run() {
    local name=$1 status=0
    shift
    echo
    local shown=() a
    for a in "$@"; do
      [[ $a == *\\many\\* ]] || shown+=("$a")
    done
    (($# > ${#shown[@]})) && shown+=("<$(($# - ${#shown[@]})) files of samples\\many>")
    local line=""
    for a in "${shown[@]}"; do
      [[ $a == *" "* && $a != "<"* ]] && a="\"$a\""
      line+=" $a"
    done
    echo "> vxhost$line"
    # One stream, so that its errors stay in place among its output.
    "$VX_WINE_RUN" --prefix "$prefix" "$host" "$@" 2>&1 | tr -d '\r' >"$work/$name.out" || status=$?
    cat "$work/$name.out"
    return "$status"
  }

  printf 'The quarterly figures.\r\n' >"$samples/Quarterly report.txt"
  printf 'Notes\r\n' >"$samples/notes.txt"
  # Enough long names that the selection goes to VxFiles.exe in a list file.
  for i in $(seq -w 1 100); do
    : >"$samples/many/scanned contract page $i of the signed framework agreement with the supplier, final countersigned copy.pdf"
  done
  report=$(windows_path "$samples/Quarterly report.txt")
  notes=$(windows_path "$samples/notes.txt")
  many=()
  for f in "$samples"/many/*; do many+=("$(windows_path "$f")"); done

  # A known start: no recent commands from an earlier run.
  for v in RecentCmd1 RecentCmd2; do wine_run reg delete "$product_key" /v "$v" /f >/dev/null 2>&1 || true; done

  vx_section "right-click two files: the menu, then \"&Pack and Send\""
  host_run first --close-messages --invoke "&Pack and Send" "$report" "$notes" || fail "vxhost reported a failure"
  wait_for_record 1
  echo
  echo "VxFiles.exe recorded (VX_FILES_LOG):"
  show_record
  want_cmd="cmdline=\"$install_dir_win\\VxFiles.exe\" -i48 \"$report\" \"$notes\""
  grep -qxF -- "$want_cmd" "$log" || fail "VxFiles.exe did not get the command line $want_cmd"
  grep -qxF "cwd=$(windows_path "$samples")" "$log" || fail "VxFiles.exe did not start in the folder of the first file"

  vx_section "right-click 100 files: the recent command on top, then \"Secure Delete\" (a list file)"
  host_run second --brief --close-messages --invoke "Secure Delete" "${many[@]}" || fail "vxhost reported a failure"
  grep -qE '^ +0  item +"&Pack and Send"  id 15  offset 14  enabled$' "$work/second.out" ||
    fail "the menu does not start with the recent command \"&Pack and Send\""
  wait_for_record 2
  echo
  echo "VxFiles.exe recorded:"
  show_record
  list=$(last_record | sed -n 's/^list=//p')
  [[ -n $list ]] || fail "100 long paths did not go to VxFiles.exe in a list file"
  list_unix=$(wine_run winepath -u "$list")
  [[ -n $list_unix && ! -e $list_unix ]] || fail "VxFiles.exe did not remove the list file $list ($list_unix)"
  echo "the list file $list is gone: VxFiles.exe read and removed it"
  grep -qxF "code=128" <<<"$(last_record)" || fail "Secure Delete did not pass the code 128"
  [[ $(last_record | grep -c '^path=') -eq 100 ]] || fail "the list file did not hold the 100 paths"

  vx_section "the two recent commands, and a command named by a verb string (refused)"
  host_run third --brief --verb ENCRYPT "$report" || fail "vxhost reported a failure"
  grep -qE '^ +0  item +"Secure &Delete"  id 21  offset 20' "$work/third.out" &&
    grep -qE '^ +1  item +"&Pack and Send"  id 15  offset 14' "$work/third.out" ||
    fail "the recent commands are not \"Secure &Delete\" and then \"&Pack and Send\""
  echo
  echo "> reg query $product_key"
  wine_run reg query "$product_key" | sed '/^$/d'

  vx_section "the Windows 11 menu: the command tree from the DLL, then \"Pack and Send\" from it"
  host_run modern --modern --close-messages --invoke "Pack and Send" "$report" "$notes" ||
    fail "vxhost --modern reported a failure"
  grep -qE '^  root  popup +"Process with Vaultrix Files"  ECF_HASSUBCOMMANDS  ECS_ENABLED' "$work/modern.out" ||
    fail "the Windows 11 menu's root is not \"Process with Vaultrix Files\", shown, with subcommands"
  grep -qF "icon    \"$dll_win,-1\"" "$work/modern.out" ||
    fail "the root's icon is not the product icon of $dll_win"
  grep -qE '^       0  command  "Secure Delete"  ECF_DEFAULT  ECS_ENABLED$' "$work/modern.out" &&
    grep -qE '^       1  command  "Pack and Send"  ECF_DEFAULT  ECS_ENABLED$' "$work/modern.out" ||
    fail "the Windows 11 menu does not start with the recent commands \"Secure Delete\" and \"Pack and Send\""
  wait_for_record 3
  echo
  echo "VxFiles.exe recorded:"
  show_record
  grep -qxF -- "$want_cmd" <<<"$(last_record)" ||
    fail "the Windows 11 menu's \"Pack and Send\" did not give VxFiles.exe the classic menu's command line"
  grep -qxF "cwd=$(windows_path "$samples")" <<<"$(last_record)" ||
    fail "the Windows 11 menu's command did not start in the folder of the first file"

  host_run modern-none --modern --brief || fail "vxhost --modern reported a failure"
  grep -qE '^  root  popup +"Process with Vaultrix Files"  ECF_HASSUBCOMMANDS  ECS_HIDDEN$' "$work/modern-none.out" ||
    fail "the Windows 11 menu is not hidden without a selection"

  if [[ -n $mailer ]]; then
    vx_section "\"Se&nd\" with the user's mail settings, to a recording mailer"
    # The system directory's copy is the only one the handler loads; Wine takes it over its
    # own only when told to.
    cp "$mailer" "$prefix/drive_c/windows/system32/mapi32.dll"
    export WINEDLLOVERRIDES="mapi32=n,b" VX_MAPI_LOG
    mail_log=$work/mapi.log
    : >"$mail_log"
    VX_MAPI_LOG=$(windows_path "$mail_log")
    options="$product_key\Options"
    wine_run reg add "$options" /v EMailSubject /d "Quarterly figures" /f >/dev/null
    wine_run reg add "$options" /v EMailFromName /d "Ann Smith" /f >/dev/null
    wine_run reg add "$options" /v EMailFromAddr /d "ann@example.com" /f >/dev/null
    wine_run reg add "$options" /v EMailSignature /d "Ann Smith, Accounts" /f >/dev/null
    host_run mail --brief --close-messages --invoke "Se&nd" "$report" "$notes" || fail "vxhost reported a failure"
    echo
    echo "the mailer received (VX_MAPI_LOG):"
    cat "$mail_log"
    # The test mailer has the wide call, as the system's MAPI32.DLL has since Windows 8.
    grep -q '^MAPISendMailW session=0 .*flags=11 ' "$mail_log" ||
      fail "no send through MAPISendMailW with the compose dialog (flags 0x0B)"
    grep -qF 'subject="Quarterly figures"' "$mail_log" || fail "the subject did not reach the mailer"
    grep -qF 'name="Ann Smith" address="ann@example.com"' "$mail_log" || fail "the sender did not reach the mailer"
    [[ $(grep -c '^file ' "$mail_log") -eq 2 ]] || fail "the two samples were not attached"
    unset WINEDLLOVERRIDES
  fi
fi

# A package's registration goes with the package.
[[ -n $installed ]] && exit 0

echo
echo "> regsvr32 /u /s $dll_win"
wine_run regsvr32 /u /s "$dll_win" || fail "regsvr32 /u failed"
echo "unregistered"

probe_class 3 "the class is no longer registered" "the class is still known to COM after unregistration"

if [[ -n $host ]]; then
  status=0
  host_run unregistered "$report" || status=$?
  [[ $status -eq 3 ]] || fail "vxhost found the handler after unregistration (exit code $status)"
  echo "(vxhost exit code 3: the class is not registered)"
fi
