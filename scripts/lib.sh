# Shared by the scripts: the source tree, the build folders and Wine sessions. Sourced.
VX_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
VX_NATIVE_DIR=${VX_NATIVE_BUILD_DIR:-$VX_ROOT/build/native}
VX_WIN32_DIR=${VX_WIN32_BUILD_DIR:-$VX_ROOT/build/win32}
VX_JOBS=${VX_JOBS:-$(nproc 2>/dev/null || echo 4)}
VX_WINE_RUN=$VX_ROOT/cmake/wine-run.sh

# Sets VX_HANDLER_CLSID and VX_COMMAND_CLSID (registry text form) from the file CMake writes
# into a build tree (cmake/VxIdentity.cmake). PATH is the tree or anything inside it.
vx_identity() {
  local dir
  dir=$(realpath -m "$1")
  [[ -d $dir ]] || dir=$(dirname "$dir")
  while [[ ! -f $dir/CMakeCache.txt && $dir != / ]]; do dir=$(dirname "$dir"); done
  if [[ ! -f $dir/shell/VxIdentity.sh ]]; then
    echo "vx_identity: $1 is in no configured build tree (no shell/VxIdentity.sh)" >&2
    return 1
  fi
  source "$dir/shell/VxIdentity.sh"
}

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
# With VX_WINE_ARCH (the prefix's kind, for a prefix not made yet) a keeper program holds
# the session open: Wine starts its server and system processes (services, the desktop)
# from the first program of a session, and they keep that program's output open, so ctest
# would wait for such a test until the whole session ended. The keeper starts them with
# its output elsewhere and lives until the command is done.
vx_wine_session() {
  if [[ -n ${DISPLAY:-} ]]; then
    vx_wine_session_body "$@"
    return
  fi
  xvfb-run -a -s "-screen 0 1024x768x24 -nolisten tcp" \
    bash -c 'source "$1"; shift; vx_wine_session_body "$@"' vx-wine-session "${BASH_SOURCE[0]}" "$@"
}

vx_wine_session_body() {
  local prefix=$1 status=0 sleeper="" keeper=""
  shift
  if [[ -n ${VX_WINE_ARCH:-} ]]; then
    # "set /p" waits for a line; the end of its input (the sleep killed) ends it.
    exec 7< <(exec sleep 86400)
    sleeper=$!
    "$VX_WINE_RUN" --arch "$VX_WINE_ARCH" --prefix "$prefix" cmd /c "set /p x=" <&7 >/dev/null 2>&1 &
    keeper=$!
    exec 7<&-
    # Makes the prefix if needed and waits until its server runs.
    "$VX_WINE_RUN" --arch "$VX_WINE_ARCH" --prefix "$prefix" cmd /c exit >/dev/null 2>&1 || true
  fi
  "$@" || status=$?
  if [[ -n $keeper ]]; then
    kill "$sleeper" 2>/dev/null || true
    wait "$keeper" 2>/dev/null || true
  fi
  local server=wineserver
  if [[ ${VX_WINE_ARCH:-} == arm64 || -f $prefix/.vx-arm64 ]]; then
    server=${VX_WINE_ARM64_DIR:-$VX_ROOT/build/toolchains/wine-arm64}/root/usr/lib/wine/wineserver64
  fi
  if [[ -d $prefix ]]; then WINEPREFIX=$prefix "$server" -w 2>/dev/null || true; fi
  return "$status"
}
