#!/usr/bin/env bash
# Runs every test: installs what is missing, then configures, builds and tests the native
# build and the Windows build (tests under Wine). Exits non-zero when anything fails.
set -uo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

bash "$VX_ROOT/scripts/install-deps.sh" || exit 1

summary=()
failed=0

# native|win32, build folder, ctest launcher (prefix of the ctest command)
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
  "$@" ctest --test-dir "$dir" --output-on-failure --no-tests=error -j "$VX_JOBS" 2>&1 | tee "$log" ||
    status=$?
  summary+=("$preset: $(grep -E 'tests passed|tests failed' "$log" | tail -n 1)")
  if [[ $status -ne 0 ]]; then
    summary+=("$(sed -n '/The following tests FAILED/,$p' "$log")")
    failed=1
  fi
  rm -f "$log"
}

run_build native "$VX_NATIVE_DIR"
run_build win32 "$VX_WIN32_DIR" vx_wine_session "$VX_WIN32_DIR/wineprefix"

vx_section "summary"
printf '%s\n' "${summary[@]}"
if [[ $failed -ne 0 ]]; then
  echo "FAILED"
  exit 1
fi
echo "all tests passed"
