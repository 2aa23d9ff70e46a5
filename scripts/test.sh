#!/usr/bin/env bash
# Runs every test: installs what is missing, then configures, builds and tests the native
# build and the Windows builds (x86, ARM64 and x64; tests under Wine). Exits non-zero when anything fails.
set -uo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

bash "$VX_ROOT/scripts/install-deps.sh" || exit 1

summary=()
failed=0

# preset (configure, build and test preset alike), build folder, ctest launcher (prefix of
# the ctest command). The test preset holds what the tests need, the sanitizer options too.
run_build() {
  local preset=$1 dir=$2
  shift 2
  local log
  log=$(mktemp)
  vx_section "$preset: configure and build ($dir)"
  if ! vx_build "$preset" "$dir"; then
    summary+=("$preset: BUILD FAILED")
    failed=1
    return
  fi
  vx_section "$preset: tests"
  local status=0
  (cd "$VX_ROOT" && "$@" ctest --preset "$preset" --test-dir "$dir" --output-on-failure --no-tests=error \
    -j "$VX_JOBS") 2>&1 | tee "$log" || status=$?
  summary+=("$preset: $(grep -E 'tests passed|tests failed' "$log" | tail -n 1)")
  if [[ $status -ne 0 ]]; then
    summary+=("$(sed -n '/The following tests FAILED/,$p' "$log")")
    failed=1
  fi
  rm -f "$log"
}

# ---- Sanitizers: the native tests again, built from the same sources with
# AddressSanitizer and UndefinedBehaviorSanitizer (preset "asan", whose test preset sets
# their options); any report fails.
run_sanitizers() {
  run_build asan "${VX_ASAN_BUILD_DIR:-$VX_ROOT/build/asan}"
}

# ---- Fuzzing: every target of fuzz/ is built with clang (preset "fuzz"), replays its seed
# corpus (fuzz/corpus/NAME, as ctest tests in the build's folder fuzz/) and then fuzzes for
# VX_FUZZ_SECONDS (20) each. New inputs go to a scratch folder; a crash input is kept in the
# build folder.
run_fuzz() {
  local dir=${VX_FUZZ_BUILD_DIR:-$VX_ROOT/build/fuzz} seconds=${VX_FUZZ_SECONDS:-20} name work
  vx_section "fuzz: build, seed replay, ${seconds} s per target ($dir)"
  # A folder configured from fuzz/ alone is configured afresh from the preset.
  if [[ -f $dir/CMakeCache.txt ]] && ! grep -qxF "CMAKE_HOME_DIRECTORY:INTERNAL=$VX_ROOT" "$dir/CMakeCache.txt"; then
    rm -rf "$dir/CMakeCache.txt" "$dir/CMakeFiles"
  fi
  if ! vx_build fuzz "$dir" --target fuzz/all; then
    summary+=("fuzz: BUILD FAILED")
    failed=1
    return
  fi
  if ! ctest --test-dir "$dir/fuzz" --output-on-failure --no-tests=error; then
    summary+=("fuzz: SEED REPLAY FAILED")
    failed=1
    return
  fi
  local ran=() target
  # target:corpus name (fuzz/corpus/NAME, with fuzz/NAME.dict when there is one)
  for target in NwIni_text_fuzz:text NwIni_binary_fuzz:binary DropFiles_fuzz:dropfiles; do
    name=${target#*:}
    target=${target%%:*}
    work=$(mktemp -d)
    local dict=()
    [[ -f $VX_ROOT/fuzz/$name.dict ]] && dict=("-dict=$VX_ROOT/fuzz/$name.dict")
    if LC_ALL=C "$dir/$target" -max_total_time="$seconds" -rss_limit_mb=2048 -artifact_prefix="$dir/" \
         "${dict[@]}" "$work" "$VX_ROOT/fuzz/corpus/$name" >"$work.log" 2>&1; then
      ran+=("$name $(grep -oE 'Done [0-9]+ runs' "$work.log" | tail -n 1)")
    else
      tail -n 40 "$work.log"
      summary+=("fuzz: $target FAILED (crash input in $dir)")
      failed=1
    fi
    rm -rf "$work" "$work.log"
  done
  summary+=("fuzz: seeds replayed; ${ran[*]}")
}

run_build native "$VX_NATIVE_DIR"
run_sanitizers
run_fuzz
VX_WINE_ARCH=win32 run_build win32 "$VX_WIN32_DIR" vx_wine_session "$VX_WIN32_DIR/wineprefix"
# ---- ARM64 Windows: VxShellA64.dll, the tools and the tests under Wine for ARM64 (qemu-user,
# registered in binfmt_misc by scripts/install-deps.sh). Before the 64-bit build: its package
# tests take the ARM64 DLL. A kernel that refuses the emulator fails the run, unless
# VX_SKIP_ARM64=1 was set, which still builds (the DLL and its tables check need no Wine).
VX_ARM64_DIR=${VX_ARM64_BUILD_DIR:-$VX_ROOT/build/arm64}
arm64_ready() {
  local state=
  [[ -r /proc/sys/fs/binfmt_misc/qemu-aarch64 ]] && state=$(head -n 1 /proc/sys/fs/binfmt_misc/qemu-aarch64)
  [[ $state == enabled ]]
}
arm64_start=$SECONDS
if arm64_ready; then
  VX_WINE_ARCH=arm64 run_build arm64 "$VX_ARM64_DIR" vx_wine_session "$VX_ARM64_DIR/wineprefix"
elif [[ ${VX_SKIP_ARM64:-} == 1 ]]; then
  vx_section "arm64: configure and build ($VX_ARM64_DIR); tests SKIPPED (VX_SKIP_ARM64=1)"
  if vx_build arm64 "$VX_ARM64_DIR"; then
    summary+=("arm64: built; tests SKIPPED (VX_SKIP_ARM64=1: qemu-aarch64 is not registered in binfmt_misc)")
  else
    summary+=("arm64: BUILD FAILED")
    failed=1
  fi
else
  vx_section "arm64: CANNOT RUN"
  echo "qemu-aarch64 is not registered in binfmt_misc (the kernel refused it, or scripts/install-deps.sh ran without root):" >&2
  echo "Wine for ARM64 cannot start. Register it as root, or set VX_SKIP_ARM64=1 to build the ARM64 tree without its tests." >&2
  summary+=("arm64: FAILED: Wine for ARM64 cannot start (qemu-aarch64 not in binfmt_misc; VX_SKIP_ARM64=1 skips)")
  failed=1
fi
summary+=("arm64: $((SECONDS - arm64_start)) s")
VX_ARM64_BUILD_DIR=$VX_ARM64_DIR
export VX_ARM64_BUILD_DIR
# ---- 64-bit Windows: VxShell64.dll, the tools and the tests in a 64-bit prefix, and there
# both DLLs side by side (VxShell.dll and the 32-bit host from the win32 tree above).
VX_WIN64_DIR=${VX_WIN64_BUILD_DIR:-$VX_ROOT/build/win64}
VX_WIN32_BUILD_DIR=$VX_WIN32_DIR VX_WINE_ARCH=win64 run_build win64 "$VX_WIN64_DIR" vx_wine_session "$VX_WIN64_DIR/wineprefix"

vx_section "summary"
printf '%s\n' "${summary[@]}"
if [[ $failed -ne 0 ]]; then
  echo "FAILED"
  exit 1
fi
echo "all tests passed"
