# Shared by the scripts: the source tree, the build folders and Wine sessions. Sourced.
VX_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
VX_NATIVE_DIR=${VX_NATIVE_BUILD_DIR:-$VX_ROOT/build/native}
VX_WIN32_DIR=${VX_WIN32_BUILD_DIR:-$VX_ROOT/build/win32}
VX_JOBS=${VX_JOBS:-$(nproc 2>/dev/null || echo 4)}
VX_WINE_RUN=$VX_ROOT/cmake/wine-run.sh

vx_section() {
  printf '\n===== %s =====\n' "$*"
}

# Configures (from the preset, in the given folder) and builds.
vx_build() {
  local preset=$1 dir=$2
  shift 2
  (cd "$VX_ROOT" && cmake --preset "$preset" -B "$dir") &&
    cmake --build "$dir" -j "$VX_JOBS" "$@"
}

# Runs a command with an X display for the Wine programs it starts: the caller's, or one
# Xvfb for the whole command, after which the prefix's wineserver is let finish first.
vx_wine_session() {
  local prefix=$1
  shift
  if [[ -n ${DISPLAY:-} ]]; then
    "$@"
    return
  fi
  xvfb-run -a -s "-screen 0 1024x768x24 -nolisten tcp" bash -c '
    prefix=$1; shift
    status=0
    "$@" || status=$?
    if [[ -d $prefix ]]; then WINEPREFIX=$prefix wineserver -w 2>/dev/null || true; fi
    exit "$status"' vx-wine-session "$prefix" "$@"
}
