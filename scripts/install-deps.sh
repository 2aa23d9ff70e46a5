#!/usr/bin/env bash
# Installs the Debian packages the builds need (native, 32-bit and 64-bit Windows), and only
# when one is missing: a machine that has them all is left alone and needs no root. Missing
# ones are installed as root, through sudo when not root already.
set -euo pipefail

packages=(
  cmake ninja-build g++ libgtest-dev libbenchmark-dev googletest
  g++-mingw-w64-i686 wine wine32:i386 xvfb xauth
  g++-mingw-w64-x86-64 wine64  # VxShell64.dll and its tests in a 64-bit prefix
  clang libclang-rt-dev  # the fuzz targets: clang with libFuzzer and its sanitizers
  libxml2-utils  # xmllint: the Windows 11 package manifest is checked as XML
  wixl msitools  # the MSI packages: wixl builds them, msibuild adds the file search
  binutils-mingw-w64-i686 binutils-mingw-w64-x86-64  # objcopy: the DLLs' symbols kept apart
  osslsigncode openssl  # signing the DLLs and packages; the tests' throw-away certificates
  python3  # the signing tests' timestamp server
)

installed() {
  [[ $(dpkg-query -W -f='${db:Status-Abbrev}' "$1" 2>/dev/null) == ii* ]]
}

if ! command -v dpkg-query >/dev/null; then
  echo "install-deps.sh: this is not a Debian-like system; install by hand: ${packages[*]}" >&2
  exit 1
fi

missing=()
for p in "${packages[@]}"; do
  installed "$p" || missing+=("$p")
done
[[ ${#missing[@]} -eq 0 ]] && exit 0

echo "install-deps.sh: installing ${missing[*]}"
if [[ $(id -u) -ne 0 ]]; then
  if command -v sudo >/dev/null; then
    exec sudo -- bash "$0" "$@"
  fi
  echo "install-deps.sh: missing packages and not root (and no sudo): ${missing[*]}" >&2
  exit 1
fi

export DEBIAN_FRONTEND=noninteractive
# wine32 is an i386 package. (The list is read whole: an early end of a pipe into grep -q
# could be taken for "not there".)
foreign=$(dpkg --print-foreign-architectures)
if ! grep -qx i386 <<<"$foreign"; then
  dpkg --add-architecture i386
fi
apt-get update
apt-get install -y --no-install-recommends "${missing[@]}"
