#!/usr/bin/env bash
# The release step (installer/release.sh, which scripts/package.sh runs) from this build's DLLs,
# one case a call:
#   release-check.sh CONFIG stripped|signed|signed_install|fail_closed
# CONFIG is the one CMake writes for msi-check.sh (the tools and the built files).
#   stripped        an unsigned release into a folder of other files: only its own files change;
#                   the packaged DLLs carry no debug sections and no symbol table, and each
#                   symbol file is its DLL's (build id, debug link) and reads our sources' lines,
#                   and they carry no sparse package and no action for it
#   signed          a throw-away root and code-signing certificate; every signature of the
#                   signed release (packages, the DLLs and the sparse package inside them)
#                   verifies against it
#   signed_install  the signed x64 package under Wine's msiexec with the sparse package's
#                   registration forced: its actions' log, the menu through COM in both
#                   bitnesses, and its removal (after "signed", in a prefix of its own)
#   fail_closed     asked to sign without what signing needs, or by a signer that is not the
#                   sparse package's publisher: a non-zero exit, no package, and
#                   the output folder as it was
set -euo pipefail
config=$1 case=$2
source "$config"
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
source "$root/scripts/lib.sh"

release=$work/release
prefix=$work/wineprefix-release
export WINEARCH=win64
if [[ $case == signed_install && -z ${DISPLAY:-} ]]; then
  rm -rf "$prefix" "$prefix.lock" "$prefix.log" "$prefix.xvfb.lock"
  VX_WINE_ARCH=win64 vx_wine_session "$prefix" bash "${BASH_SOURCE[0]}" "$@"
  exit
fi

version=$("$vxwxs" version)
kinds=(x64 x86 user)
# The DLLs each package holds.
declare -A dlls_of=([x64]="VxShell64.dll VxShell.dll" [x86]="VxShell.dll" [user]="VxShell64.dll VxShell.dll")
address=http://www.vaultrix-files.example
description="Vaultrix Files Explorer extension"
password='throw-away pass phrase'

fail() {
  echo "release-check.sh ($case): $*" >&2
  exit 1
}
run_release() {
  bash "$root/installer/release.sh" "$version" "$1" "$vxwxs" "$shell32" "$shell64"
}
# The binutils of a DLL's machine: "tool DLLNAME objdump".
tool() {
  if [[ $1 == VxShell64.dll ]]; then echo "x86_64-w64-mingw32-$2"; else echo "i686-w64-mingw32-$2"; fi
}
# The COFF header's symbol count (NumberOfSymbols), read from the file itself.
symbol_count() {
  local pe
  pe=$(od -An -tu4 -j 60 -N 4 "$1" | tr -d ' ')
  od -An -tu4 -j $((pe + 4 + 12)) -N 4 "$1" | tr -d ' '
}
# The build id: the signature of the CodeView record in the debug directory.
build_id() {
  "$(tool "$2" objdump)" -p "$1" >"$(scratch "$1").headers"
  sed -n 's/.*(format RSDS signature \([0-9a-f]*\) age.*/\1/p' "$(scratch "$1").headers"
}
section_names() {
  "$(tool "$2" objdump)" -h "$1" >"$(scratch "$1").sections"
  awk '$1 ~ /^[0-9]+$/ { print $2 }' "$(scratch "$1").sections"
}
# Where what is found out about a file goes: beside the output folders, not in them.
scratch() {
  local path=${1#"$release/"}
  echo "$release/scratch/${path//\//_}"
}
# "extract PACKAGE FOLDER": the package's files into FOLDER (flat: our DLLs have distinct names).
extract() {
  rm -rf "$2"
  mkdir -p "$2"
  (cd "$2" && msiextract "$1" >extract.log) || fail "msiextract $1 failed"
  find "$2" -type f -name '*.dll' >"$2/dlls"
}
dll_in() {
  local found
  found=$(grep -F "/$2" "$1/dlls" || true)
  [[ -n $found && $(wc -l <<<"$found") -eq 1 ]] || fail "$1 holds no single $2: $(tr '\n' ' ' <"$1/dlls")"
  echo "$found"
}

# A throw-away root, a code-signing certificate it issued and the PKCS#12 file of the latter.
make_certificates() {
  local dir=$1
  rm -rf "$dir"
  mkdir -p "$dir"
  cat >"$dir/ext.cnf" <<'EOF'
[req]
distinguished_name = dn
[dn]
[root]
basicConstraints = critical, CA:TRUE
keyUsage = critical, keyCertSign, cRLSign
subjectKeyIdentifier = hash
[signer]
basicConstraints = critical, CA:FALSE
keyUsage = critical, digitalSignature
extendedKeyUsage = codeSigning
subjectKeyIdentifier = hash
authorityKeyIdentifier = keyid
[tsa_cert]
basicConstraints = critical, CA:FALSE
keyUsage = critical, digitalSignature
extendedKeyUsage = critical, timeStamping
subjectKeyIdentifier = hash
authorityKeyIdentifier = keyid
[tsa]
default_tsa = tsa_config
[tsa_config]
serial = ./tsa.serial
signer_digest = sha256
default_policy = 1.2.3.4.1
digests = sha256, sha384, sha512
accuracy = secs:1
ess_cert_id_alg = sha256
EOF
  # One chain: a failing step must stop it (set -e does not hold left of "||").
  (
    cd "$dir" &&
      openssl req -x509 -newkey rsa:2048 -nodes -keyout root.key -out root.crt -days 2 \
        -subj "/CN=Vaultrix Test Root" -config ext.cnf -extensions root &&
      openssl req -newkey rsa:2048 -nodes -keyout signer.key -out signer.csr -subj "/CN=Norwend" -config ext.cnf &&
      openssl x509 -req -in signer.csr -CA root.crt -CAkey root.key -CAcreateserial -out signer.crt -days 2 \
        -extfile ext.cnf -extensions signer &&
      printf '%s\n' "$password" >password &&
      openssl pkcs12 -export -in signer.crt -inkey signer.key -certfile root.crt -out signer.pfx -passout file:password &&
      openssl req -newkey rsa:2048 -nodes -keyout tsa.key -out tsa.csr -subj "/CN=Vaultrix Test Timestamps" -config ext.cnf &&
      openssl x509 -req -in tsa.csr -CA root.crt -CAkey root.key -CAcreateserial -out tsa.crt -days 2 \
        -extfile ext.cnf -extensions tsa_cert &&
      echo 01 >tsa.serial
  ) >"$dir/openssl.log" 2>&1 || { cat "$dir/openssl.log"; fail "openssl could not make the test certificates"; }
}

# "start_tsa CERTS [ANSWERS]": a timestamp server of the test root on this machine, at $tsa_url;
# after ANSWERS answers it refuses. Ended by stop_tsa (and with the script).
tsa_pid=
start_tsa() {
  local fd
  exec {fd}< <(cd "$1" && exec python3 "$root/tests/msi/tsa-server.py" ext.cnf tsa.key tsa.crt ${2:+"$2"} 2>>"$1/tsa.log")
  tsa_pid=$!
  local port=
  read -r -u "$fd" port || true
  exec {fd}<&-
  [[ $port =~ ^[0-9]+$ ]] || { cat "$1/tsa.log"; fail "the timestamp server did not start"; }
  tsa_url=http://127.0.0.1:$port/
}
stop_tsa() {
  [[ -z $tsa_pid ]] || { kill "$tsa_pid" 2>/dev/null || true; wait "$tsa_pid" 2>/dev/null || true; }
  tsa_pid=
}
trap stop_tsa EXIT

# A folder of other files, as a share of packages holds them: another product's package and an
# older version of ours with its symbols.
seed() {
  local dir=$1
  rm -rf "$dir"
  mkdir -p "$dir/symbols/0.9.0"
  echo "another product" >"$dir/Other-2.0.msi"
  echo "an older version" >"$dir/VxShell-0.9.0-x64.msi"
  echo "its symbols" >"$dir/symbols/0.9.0/VxShell64.dll.debug"
  echo "a note" >"$dir/README.txt"
  (cd "$dir" && find . -type f -exec sha256sum {} + | LC_ALL=C sort -k2) >"$dir.seeded"
}
# The seeded files as they were ("the folder as it was" when nothing else is there).
seeded_intact() {
  (cd "$1" && sha256sum --quiet -c "$1.seeded") || fail "the release changed or took files of others in $1"
}

case_stripped() {
  local out=$release/stripped
  seed "$out"
  local built32 built64
  built32=$(sha256sum <"$shell32") built64=$(sha256sum <"$shell64")
  run_release "$out" >"$out.log" 2>&1 || { cat "$out.log"; fail "the release failed"; }
  cat "$out.log"
  [[ $(grep -c 'nothing is signed' "$out.log") -eq 1 ]] || fail "no one line saying that nothing is signed"
  [[ $(grep -c 'carry no sparse package' "$out.log") -eq 1 ]] || fail "no one line saying that there is no sparse package"
  seeded_intact "$out"
  local found
  found=$(cd "$out" && find . -type f ! -name README.txt ! -name Other-2.0.msi ! -path './symbols/0.9.0/*' ! -name VxShell-0.9.0-x64.msi | LC_ALL=C sort | tr '\n' ' ')
  [[ $found == "./VxShell-$version-user.msi ./VxShell-$version-x64.msi ./VxShell-$version-x86.msi ./symbols/$version/VxShell.dll.debug ./symbols/$version/VxShell64.dll.debug " ]] ||
    fail "the release wrote other files than its own: $found"
  [[ $(sha256sum <"$shell32") == "$built32" && $(sha256sum <"$shell64") == "$built64" ]] || fail "the release changed the build tree's DLLs"

  local name
  for name in VxShell.dll VxShell64.dll; do
    local debug=$out/symbols/$version/$name.debug notes
    notes=$(scratch "$debug")
    # The symbol file holds what the DLLs lost: debug sections and the symbol table.
    section_names "$debug" "$name" >"$notes.names"
    grep -qx '\.debug_info' "$notes.names" || fail "$name.debug has no .debug_info"
    (($(symbol_count "$debug") > 1000)) || fail "$name.debug has no symbol table ($(symbol_count "$debug") symbols)"
    # It reads our own code's lines (compiled with -g): the entry point and a unit of lib/.
    "$(tool "$name" nm)" -C "$debug" >"$notes.nm"
    local symbol where
    for symbol in 'DllGetClassObject' 'TNwIniFile::ReadString'; do
      where=$(grep -m1 -E "^[0-9a-f]+ T _?$symbol([(@]|$)" "$notes.nm" | cut -d' ' -f1 || true)
      [[ -n $where ]] || fail "$name.debug: no symbol $symbol"
      "$(tool "$name" addr2line)" -e "$debug" "0x$where" >"$notes.line"
      grep -qE '/(shell|lib/store)/[A-Za-z]+\.cpp:[0-9]+' "$notes.line" || fail "$name.debug: $symbol at 0x$where has no source line: $(cat "$notes.line")"
      echo "$name.debug: $symbol at 0x$where is $(cat "$notes.line")"
    done
  done

  local kind dll path
  for kind in "${kinds[@]}"; do
    extract "$out/VxShell-$version-$kind.msi" "$out.files/$kind"
    for dll in ${dlls_of[$kind]}; do
      path=$(dll_in "$out.files/$kind" "$dll")
      section_names "$path" "$dll" >"$path.names"
      ! grep -E '^\.(z)?debug' "$path.names" || fail "$kind: $dll carries debug sections"
      [[ $(symbol_count "$path") -eq 0 ]] || fail "$kind: $dll carries a symbol table of $(symbol_count "$path") symbols"
      grep -qx '\.gnu_debuglink' "$path.names" || fail "$kind: $dll has no debug link"
      # The link: the file's name, NUL-padded, then a checksum of it.
      "$(tool "$dll" objcopy)" --dump-section .gnu_debuglink="$path.link" "$path" "$path.copy"
      local link=
      IFS= read -r -d '' link <"$path.link" || true
      [[ $link == "$dll.debug" ]] || fail "$kind: the debug link of $dll names '$link', not $dll.debug"
      local id
      id=$(build_id "$path" "$dll")
      [[ ${#id} -eq 32 ]] || fail "$kind: $dll has no build id"
      [[ $id == "$(build_id "$out/symbols/$version/$dll.debug" "$dll")" ]] || fail "$kind: $dll and $dll.debug differ in build id"
      echo "$kind: $dll, $(stat -c %s "$path") bytes, no debug sections, no symbols, build id $id as $dll.debug"
    done
    sparse_parts "$out/VxShell-$version-$kind.msi" "$out.files/$kind" >"$out.files/$kind.sparse"
    [[ ! -s $out.files/$kind.sparse ]] || fail "$kind: the unsigned package carries parts of the sparse package: $(tr '\n' ' ' <"$out.files/$kind.sparse")"
  done
  ls -l "$out" "$out/symbols/$version" "$shell32" "$shell64"
}

# What a package holds of the sparse package: its file, its logos, its actions and their DLL.
sparse_parts() {
  find "$2" -type f \( -name '*.msix' -o -name '*Logo.png' \) -printf '%f\n'
  { msiinfo export "$1" CustomAction; msiinfo export "$1" Binary; } | tr -d '\r' | cut -f1 | grep -i sparse || true
}

# "verified FILE": the signature verifies against the test root, made as asked.
verified() {
  local log
  log=$(scratch "$1").verify
  local root_crt=$release/certificates/root.crt
  osslsigncode verify -CAfile "$root_crt" -TSA-CAfile "$root_crt" -in "$1" >"$log" 2>&1 ||
    { cat "$log"; fail "the signature of $1 does not verify"; }
  grep -q 'Signature verification: ok' "$log" &&
    grep -q 'Timestamp Server Signature verification: ok' "$log" &&
    grep -qE '^Message digest algorithm *: SHA256' "$log" &&
    grep -qF "Text description: $description" "$log" &&
    grep -qF "URL description: $address" "$log" &&
    grep -qF 'Subject: /CN=Norwend' "$log" || { cat "$log"; fail "the signature of $1 is not the one asked for"; }
}

case_signed() {
  local out=$release/signed
  make_certificates "$release/certificates"
  seed "$out"
  local built32 built64
  built32=$(sha256sum <"$shell32") built64=$(sha256sum <"$shell64")
  start_tsa "$release/certificates"
  local status=0 start=${EPOCHREALTIME/[.,]/}
  VX_SIGN_PFX=$release/certificates/signer.pfx VX_SIGN_PASSWORD_FILE=$release/certificates/password \
    VX_SIGN_TIMESTAMP_URL=$tsa_url run_release "$out" >"$out.log" 2>&1 || status=$?
  stop_tsa
  cat "$out.log"
  [[ $status -eq 0 ]] || fail "the signed release failed"
  local ms=$(((${EPOCHREALTIME/[.,]/} - start) / 1000))
  echo "the signed release took $ms ms"
  ! grep -qF "$password" "$out.log" || fail "the password was shown"
  seeded_intact "$out"
  # Signed copies: a relink would overwrite a signed build tree's DLL anyway.
  [[ $(sha256sum <"$shell32") == "$built32" && $(sha256sum <"$shell64") == "$built64" ]] || fail "the release signed the build tree's DLLs"
  local kind dll
  for kind in "${kinds[@]}"; do
    verified "$out/VxShell-$version-$kind.msi"
    extract "$out/VxShell-$version-$kind.msi" "$out.files/$kind"
    for dll in ${dlls_of[$kind]}; do
      verified "$(dll_in "$out.files/$kind" "$dll")"
    done
    echo "$kind: the package and ${dlls_of[$kind]} inside it verify (SHA-256, \"$description\", $address, timestamped)"
    local msix
    msix=$(find "$out.files/$kind" -type f -name VaultrixFiles.msix)
    if [[ $kind == x86 ]]; then
      sparse_parts "$out/VxShell-$version-$kind.msi" "$out.files/$kind" >"$out.files/$kind.sparse"
      [[ ! -s $out.files/$kind.sparse ]] || fail "x86 (32-bit Windows, no Windows 11) carries parts of the sparse package"
      continue
    fi
    [[ -n $msix && $(wc -l <<<"$msix") -eq 1 ]] || fail "$kind: no single VaultrixFiles.msix"
    verified "$msix"
    unzip -l "$msix" >"$(scratch "$msix").list"
    grep -q ' AppxSignature.p7x$' "$(scratch "$msix").list" || fail "$kind: VaultrixFiles.msix holds no package signature"
    local logo
    for logo in StoreLogo Square150x150Logo Square44x44Logo; do
      [[ $(find "$out.files/$kind" -path "*/Assets/$logo.png" | wc -l) -eq 1 ]] || fail "$kind: no Assets\\$logo.png"
    done
    echo "$kind: VaultrixFiles.msix inside it verifies; the logos lie in Assets"
  done
}

case_signed_install() {
  local x64_msi=$release/signed/VxShell-$version-x64.msi out=$release/install
  [[ -f $x64_msi ]] || fail "no signed package (the signed case makes it)"
  local folder=$prefix/drive_c/Program\ Files/Vaultrix\ Files folder_win='C:\Program Files\Vaultrix Files'
  rm -rf "$out"
  mkdir -p "$out" "$folder"
  cp "$files_exe" "$folder/"
  wine_run() { "$VX_WINE_RUN" --prefix "$prefix" "$@" | tr -d '\r'; }
  local msi_win
  msi_win=$(wine_run winepath -w "$x64_msi")
  # Wine has no package deployment: forced, the registration runs and finds the API missing.
  wine_run msiexec /i "$msi_win" /qn VXSPARSEFORCE=1 /l*v 'C:\install.log' || fail "msiexec /i of the signed package failed"
  ls -l "$folder"
  sparse_log_has "$prefix/drive_c/install.log" \
    "VxSparsePackage: register (all users): folder '$folder_win\\', package '$folder_win\\VaultrixFiles.msix'" \
    'VxSparsePackage: Windows.Management.Deployment.PackageManager is missing (RoActivateInstance: 0x80040154): nothing done' \
    ': VxSparseRegister. Return value 1.'
  cmp "$folder/VaultrixFiles.msix" "$(find "$release/signed.files/x64" -name VaultrixFiles.msix)" || fail "the installed VaultrixFiles.msix is not the signed one"
  local bits host probe dll
  for bits in 64 32; do
    host=$host64 probe=$probe64 dll=VxShell64.dll
    [[ $bits == 32 ]] && host=$host32 probe=$probe32 dll=VxShell.dll
    bash "$root/scripts/com-check.sh" --installed "$prefix" "$folder_win\\$dll" "$probe" "$host" "$out/right-click-$bits" \
      >"$out/right-click-$bits.out" 2>&1 || { cat "$out/right-click-$bits.out"; fail "the $bits-bit right-click failed"; }
    grep -m3 -E '^(> vxhost|cmdline=)' "$out/right-click-$bits.out"
    verified "$folder/$dll"
  done
  wine_run msiexec /x "$msi_win" /qn VXSPARSEFORCE=1 /l*v 'C:\remove.log' || fail "msiexec /x of the signed package failed"
  sparse_log_has "$prefix/drive_c/remove.log" "VxSparsePackage: unregister (all users): folder '$folder_win\\', package ''" \
    ': VxSparseUnregister. Return value 1.'
  [[ ! -e $folder/VxShell64.dll && ! -e $folder/VxShell.dll ]] || fail "the removal left DLLs"
  [[ $(cd "$folder" && find . -mindepth 1) == ./VxFiles.exe ]] || fail "the removal left files: $(cd "$folder" && find . -mindepth 1)"
  echo "the signed package installed, served the menu in both bitnesses and was removed"
}

# "sparse_log_has LOG TEXT...": each text is in the verbose log of msiexec.
sparse_log_has() {
  local log=$1 line
  shift
  [[ -f $log ]] || fail "no log $log"
  tr -d '\r' <"$log" >"$log.txt"
  for line in "$@"; do
    grep -qF -- "$line" "$log.txt" || { grep -i sparse "$log.txt"; fail "$(basename "$log"): no line '$line'"; }
  done
  grep 'VxSparsePackage: ' "$log.txt"
}

case_fail_closed() {
  local certs=$release/certificates-fail
  make_certificates "$certs"
  echo "not a PKCS#12 file" >"$certs/garbage.pfx"
  # A valid signer that is not the package's publisher: Windows would refuse the sparse package.
  (
    cd "$certs" &&
      openssl req -newkey rsa:2048 -nodes -keyout other.key -out other.csr -subj "/CN=Someone Else" -config ext.cnf &&
      openssl x509 -req -in other.csr -CA root.crt -CAkey root.key -CAcreateserial -out other.crt -days 2 \
        -extfile ext.cnf -extensions signer &&
      openssl pkcs12 -export -in other.crt -inkey other.key -certfile root.crt -out other.pfx -passout file:password
  ) >"$certs/other.log" 2>&1 || { cat "$certs/other.log"; fail "openssl could not make the other signer"; }
  echo "not the password" >"$certs/wrong-password"
  # name | VX_SIGN_PFX | VX_SIGN_PASSWORD_FILE (unset: "-") | VX_SIGN_TIMESTAMP_URL
  # (tsa:N: the test's server, gone after N answers: after both DLLs, before the first package)
  local cases=(
    "no password file|$certs/signer.pfx|$certs/missing|"
    "password file not given|$certs/signer.pfx|-|"
    "password file a folder|$certs/signer.pfx|$certs|"
    "wrong password|$certs/signer.pfx|$certs/wrong-password|"
    "no pfx file|$certs/missing.pfx|$certs/password|"
    "pfx not PKCS#12|$certs/garbage.pfx|$certs/password|"
    "signer not the package's publisher|$certs/other.pfx|$certs/password|"
    "timestamp server unreachable|$certs/signer.pfx|$certs/password|http://127.0.0.1:9/"
    "timestamp server gone after the DLLs|$certs/signer.pfx|$certs/password|tsa:2"
  )
  local row name pfx pass ts i=0
  for row in "${cases[@]}"; do
    IFS='|' read -r name pfx pass ts <<<"$row"
    i=$((i + 1))
    local out=$release/fail-$i status=0
    seed "$out"
    if [[ $ts == tsa:* ]]; then
      start_tsa "$certs" "${ts#tsa:}"
      ts=$tsa_url
    fi
    local env=(VX_SIGN_PFX="$pfx" VX_SIGN_TIMESTAMP_URL="$ts")
    [[ $pass == - ]] || env+=(VX_SIGN_PASSWORD_FILE="$pass")
    env -u VX_SIGN_PASSWORD_FILE "${env[@]}" bash "$root/installer/release.sh" "$version" "$out" "$vxwxs" "$shell32" "$shell64" \
      >"$out.log" 2>&1 || status=$?
    stop_tsa
    [[ $status -ne 0 ]] || { cat "$out.log"; fail "$name: the release succeeded"; }
    seeded_intact "$out"
    local left
    left=$(cd "$out" && find . -mindepth 1 ! -name README.txt ! -name Other-2.0.msi ! -path ./symbols ! -path './symbols/0.9.0*' ! -name VxShell-0.9.0-x64.msi)
    [[ -z $left ]] || fail "$name: the failed release left $left"
    ! grep -qF "$password" "$out.log" || fail "$name: the password was shown"
    echo "$name: exit code $status, the folder as it was: $(grep -m1 'release.sh:.*\(failed\|VX_SIGN\|Publisher\)' "$out.log" || tail -n 1 "$out.log")"
  done
}

mkdir -p "$release/scratch"
"case_$case"
