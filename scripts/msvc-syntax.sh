#!/usr/bin/env bash
# What cl.exe would reject or read otherwise, looked for on Linux, where there is no Visual
# Studio:
#  1. GNU-only constructs in the C++ sources, outside code kept for GCC and clang;
#  2. the project configured as a Visual Studio build would be, with clang-cl in the place of
#     cl.exe (cmake/toolchain-clang-cl.cmake), 64-bit and 32-bit: the flags CMake gives MSVC
#     and the tests that a build on Windows registers;
#  3. every C++ source of those builds checked in MSVC mode (clang-cl /Zs: parsed, templates
#     instantiated, no code made) over mingw-w64's headers and its libstdc++, with CMake's
#     flags, and once more without NOMINMAX, WIN32_LEAN_AND_MEAN and _WIN32_WINNT, windows.h
#     then defining min and max as the Windows SDK's does; GNU extensions are errors there;
#  4. the resource script compiled with llvm-rc, as CMake compiles it for clang-cl;
#  5. the one code path for MSVC alone (the bit scan) compiled in MSVC mode and run under Wine.
# Nothing is linked with the MSVC libraries (they are not here). Needs clang-cl, llvm-rc
# (Debian's clang and lld), mingw-w64, googletest's sources and, for 5, Wine; exits non-zero
# when anything fails.
#   scripts/msvc-syntax.sh        (folders build/msvc-check/*; VX_MSVC_CHECK_DIR for another)
set -uo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

out=${VX_MSVC_CHECK_DIR:-$VX_ROOT/build/msvc-check}
failed=0
summary=()
mkdir -p "$out"

# ---- 1. GNU-only constructs. Lines inside "#if defined(__GNUC__)" or "__clang__" (not
# their #else) are for those compilers and may use them.
gnu_only_scan() {
  awk '
    function gnu(cond) { return cond ~ /__GNUC__|__clang__/ && cond !~ /!|ifndef/ }
    function bad() { printf "%s:%d: %s\n", FILENAME, FNR, $0; found = 1 }
    FNR == 1 { d = 0 }
    /^[ \t]*#[ \t]*(include_next|warning)/ { bad(); next }
    /^[ \t]*#[ \t]*if/ { d++; g[d] = gnu($0); next }
    /^[ \t]*#[ \t]*elif/ { g[d] = gnu($0); next }
    /^[ \t]*#[ \t]*else/ { g[d] = 0; next }
    /^[ \t]*#[ \t]*endif/ { if (d > 0) d--; next }
    /^[ \t]*\/\// { next }
    /__builtin_|__attribute__|__typeof|(^|[^_a-zA-Z0-9])typeof[ \t]*\(|__int128|__extension__|__asm__|(^|[^_a-zA-Z0-9])asm[ \t]*\(|__label__|__thread[^_a-zA-Z0-9]|__PRETTY_FUNCTION__|#[ \t]*pragma[ \t]+GCC|__restrict__|__alignof__|\[\[gnu::/ {
      for (i = 1; i <= d; i++) if (g[i]) next
      bad()
    }
    END { exit found }
  ' "$@"
}

vx_section "GNU-only constructs in the C++ sources"
mapfile -t cxx_sources < <(cd "$VX_ROOT" && git ls-files '*.cpp' '*.h' '*.hpp' '*.cc' '*.h.in')
if (cd "$VX_ROOT" && gnu_only_scan "${cxx_sources[@]}"); then
  summary+=("GNU-only constructs: none in ${#cxx_sources[@]} files")
else
  summary+=("GNU-only constructs: FOUND (above)")
  failed=1
fi

# ---- 2. Configure as Visual Studio would: clang-cl, no emulator, so that the tests of a
# build on Windows are the ones registered. A second 64-bit tree with a stand-in emulator
# adds the sources of the Wine-only test folders to the check.
configure() {
  local dir=$1 triple=$2
  shift 2
  VX_CLANG_CL_TRIPLE=$triple cmake -S "$VX_ROOT" -B "$dir" -G Ninja \
    -DCMAKE_TOOLCHAIN_FILE="$VX_ROOT/cmake/toolchain-clang-cl.cmake" -DVX_CLANG_CL_TRIPLE="$triple" \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_EXPORT_COMPILE_COMMANDS=ON -DVX_BUILD_BENCH=ON "$@" >"$dir.configure.log" 2>&1
}

# The headers under the check: a folder of stand-ins first (below), then mingw-w64's
# libstdc++ and headers, then clang's own; clang's intrin.h would clash with mingw-w64's.
shim_headers() {
  local dir=$1 inc=$2
  mkdir -p "$dir"
  cat >"$dir/windows.h" <<EOF
// Check stand-in: mingw-w64's windows.h, then (VX_CHECK_SDK_MINMAX: the command line had no
// NOMINMAX; libstdc++ defines one of its own) min and max as the Windows SDK's defines them in
// C++ too. The standard library comes first, as MSVC's guards itself against them.
#include <bits/stdc++.h>
#include "$inc/windows.h"
#ifdef VX_CHECK_SDK_MINMAX
#ifndef max
#define max(a, b) (((a) > (b)) ? (a) : (b))
#endif
#ifndef min
#define min(a, b) (((a) < (b)) ? (a) : (b))
#endif
#endif
EOF
  cat >"$dir/rpcndr.h" <<EOF
// Check stand-in: the interfaces carry their GUID for __uuidof, as with the Windows SDK.
#include "$inc/rpcndr.h"
#undef MIDL_INTERFACE
#define MIDL_INTERFACE(x) struct __declspec(uuid(x)) __declspec(novtable)
EOF
}

# ---- 3. The pass: each compile command of the trees, once as configured and once without
# the three Windows macros. Diagnostics of the project's own files fail it.
syntax_pass() {
  python3 - "$VX_ROOT" "$VX_JOBS" "$@" <<'PY'
import concurrent.futures, json, os, shlex, subprocess, sys
root, jobs, label, extra_file, *trees = sys.argv[1:]
extra = open(extra_file).read().split('\n')[:-1]
bare = label.endswith('bare')
windows_macros = ('-DNOMINMAX', '-DWIN32_LEAN_AND_MEAN', '-D_WIN32_WINNT=0x0601')
seen, todo, faults = set(), [], []
for tree in trees:
    for c in json.load(open(os.path.join(tree, 'compile_commands.json'))):
        f = os.path.realpath(c['file'])
        # The resource script has a step of its own below.
        if not f.endswith(('.cpp', '.cc')) or f in seen:
            continue
        seen.add(f)
        args = [a for a in shlex.split(c['command'])
                if not (a.startswith('/Fo') or a.startswith('/Fd') or a == '-c' or (bare and a in windows_macros))]
        ours = f.startswith(root + '/')
        name = os.path.relpath(f, root) if ours else f
        # What CMake must give cl.exe: the static runtime for every object, GoogleTest's too
        # (no VCRUNTIME140 or api-ms-win-crt DLL), and /utf-8 for a source that is not ASCII
        # (else it is read in the ANSI code page).
        if not bare:
            if not any(a.lstrip('-/') in ('MT', 'MTd') for a in args) or any(a.lstrip('-/') in ('MD', 'MDd') for a in args):
                faults.append('%s: not compiled for the static runtime (/MT)' % name)
            if ours and any(b >= 0x80 for b in open(f, 'rb').read()) and not any(a in ('/utf-8', '-utf-8') for a in args):
                faults.append('%s: not ASCII, compiled without /utf-8' % name)
        if not ours:
            continue
        at = args.index('--')
        # Without NOMINMAX from the command line, windows.h defines min and max.
        sdk_minmax = [] if '-DNOMINMAX' in args else ['-DVX_CHECK_SDK_MINMAX']
        todo.append((f, args[:at] + ['/Zs'] + extra + sdk_minmax + args[at:], c['directory']))
if not todo:
    sys.exit('%s: no sources of the project in the compile commands' % label)
if bare and any(x in windows_macros for _, args, _ in todo for x in args):
    sys.exit('the bare pass still has a Windows macro')
def run(t):
    f, args, cwd = t
    p = subprocess.run(args, cwd=cwd, capture_output=True, text=True)
    return f, p.returncode, (p.stdout + p.stderr).strip()
bad = 0
with concurrent.futures.ThreadPoolExecutor(int(jobs)) as ex:
    for f, rc, text in ex.map(run, todo):
        if rc != 0:
            bad += 1
        if text:
            print('--- %s (%s, %s)\n%s' % (os.path.relpath(f, root), label, 'failed' if rc else 'warnings', text))
for fault in faults:
    print(fault)
print('%s: %d files, %d failed%s' % (label, len(todo), bad, ', %d flag faults' % len(faults) if faults else ''))
sys.exit(1 if bad or faults else 0)
PY
}

# The check's own flags. MSVC mode with the compiler version of Visual Studio 2022; mingw-w64's
# headers take their GCC paths (__GNUC__), the UCRT's declarations (as MSVC has them) and, for
# 32-bit, _X86_, which their compiler defines and the Windows SDK's windows.h sets.
check_flags() {
  local triple=$1 shim=$2 file=$3 gcc_triple inc cxx
  gcc_triple=${triple/-pc-windows-msvc/-w64-mingw32}
  inc=/usr/$gcc_triple/include
  cxx=$(ls -d /usr/lib/gcc/"$gcc_triple"/*-posix/include/c++ 2>/dev/null | sort -V | tail -n 1)
  if [[ -z $cxx || ! -f $inc/windows.h ]]; then
    echo "msvc-syntax.sh: mingw-w64 for $gcc_triple (headers, g++-posix) is missing" >&2
    return 1
  fi
  shim_headers "$shim" "$inc"
  local arch_macros=()
  [[ $triple == i?86-* ]] && arch_macros=(-D_X86_=1)
  printf '%s\n' "${arch_macros[@]}" -fms-compatibility-version=19.30 /clang:-fgnuc-version=12 -Wno-#warnings -D_UCRT \
    "-D__MINGW_IMPORT=extern __declspec(dllimport)" -DUSE_NO_MINGW_SETJMP_TWO_ARGS \
    "/clang:-isystem$shim" "/clang:-isystem$cxx" "/clang:-isystem$cxx/$gcc_triple" "/clang:-isystem$inc" \
    /clang:-pedantic-errors -Werror=microsoft -Werror=gnu -Werror=language-extension-token \
    -Wno-error=gnu-zero-variadic-macro-arguments -Wshorten-64-to-32 >"$file"
}

# Each flag of the check must reject what it is there for: a fixture per fault.
self_check() {
  local flags_file=$1 dir=$2 name status=0
  local -A fixtures=(
    [minmax]=$'#include <windows.h>\n#include <algorithm>\nlong f(long a) { return std::max(0L, a); }'
    [vla]=$'int f(int n) { int a[n]; a[0] = n; return a[0]; }'
    [designator]=$'struct P { int x, y; };\nP f() { return P{.x = 1, .y = 2}; }'
    [case_range]=$'int f(int v) { switch (v) { case 1 ... 3: return 1; } return 0; }'
    [statement_expression]=$'int f(int v) { return ({ int t = v; t; }); }'
    [zero_length_array]=$'struct Z { int n; int d[0]; };'
  )
  mapfile -t extra <"$flags_file"
  mkdir -p "$dir"
  for name in "${!fixtures[@]}"; do
    printf '%s\n' "${fixtures[$name]}" >"$dir/$name.cpp"
    if "$VX_CLANG_CL" /nologo -TP /W4 /utf-8 -std:c++17 /EHsc /Zs "${extra[@]}" -DVX_CHECK_SDK_MINMAX -- "$dir/$name.cpp" \
         >"$dir/$name.log" 2>&1; then
      echo "self-check: $name.cpp was accepted" >&2
      status=1
    fi
  done
  printf '%s\n' '#if defined(_MSC_VER)' 'int a;' '#elif defined(__GNUC__)' 'int b = __builtin_ctzll(1);' '#endif' \
    'int c = __builtin_ctzll(2);' >"$dir/builtin.cpp"
  if [[ $(gnu_only_scan "$dir/builtin.cpp" 2>&1) != "$dir/builtin.cpp:6: int c = __builtin_ctzll(2);" ]]; then
    echo "self-check: the GNU-only scan missed or misplaced __builtin_ctzll" >&2
    status=1
  fi
  return "$status"
}

llvm_bins=$(ls -d /usr/lib/llvm-*/bin 2>/dev/null | sort -V | tail -n 1)
VX_CLANG_CL=$(command -v clang-cl || echo "$llvm_bins/clang-cl")
if [[ ! -x $VX_CLANG_CL ]]; then
  echo "msvc-syntax.sh: clang-cl not found (Debian package clang)" >&2
  exit 1
fi

for arch in x64 x86; do
  if [[ $arch == x64 ]]; then triple=x86_64-pc-windows-msvc; else triple=i686-pc-windows-msvc; fi
  tree=$out/$arch
  vx_section "$arch: configure with clang-cl as cl.exe ($tree)"
  if ! configure "$tree" "$triple"; then
    cat "$tree.configure.log"
    summary+=("$arch: CONFIGURE FAILED")
    failed=1
    continue
  fi
  trees=("$tree")
  if [[ $arch == x64 ]]; then
    if configure "$tree-wine" "$triple" -DCMAKE_CROSSCOMPILING_EMULATOR=/bin/false; then
      trees+=("$tree-wine")
    else
      cat "$tree-wine.configure.log"
      summary+=("$arch: CONFIGURE FAILED (Wine-only folders)")
      failed=1
    fi
  fi
  flags=$(grep -m1 -o -- ' -MT .*-std:c++17' "$tree/build.ninja")
  tests=$(cd "$tree" && ctest -N 2>/dev/null | sed -n 's/^ *Test *#[0-9]*: //p' | tr '\n' ' ')
  echo "compiler flags: $flags"
  echo "tests a build on Windows registers: $tests"
  summary+=("$arch: configured; flags$flags; $(wc -w <<<"$tests") tests registered")
  # No test of a build on Windows may need bash or Wine.
  if grep -rlE '"bash"|wine-run\.sh|WINEDLLOVERRIDES|WINEARCH' --include=CTestTestfile.cmake "$tree" >"$out/$arch-wine-tests.txt"; then
    echo "tests that need bash or Wine are registered in:" >&2
    cat "$out/$arch-wine-tests.txt" >&2
    summary+=("$arch: TESTS NEEDING BASH OR WINE REGISTERED")
    failed=1
  fi

  check_flags "$triple" "$out/$arch-shim" "$out/$arch-flags.txt" || { failed=1; continue; }
  if [[ $arch == x64 ]] && ! self_check "$out/$arch-flags.txt" "$out/self-check"; then
    summary+=("self-check: FAILED (the check would miss a fault)")
    failed=1
  fi
  for pass in cmake bare; do
    vx_section "$arch: MSVC-mode pass ($pass)"
    log=$out/$arch-$pass.log
    if syntax_pass "$arch-$pass" "$out/$arch-flags.txt" "${trees[@]}" >"$log" 2>&1; then :; else failed=1; cat "$log"; fi
    summary+=("$(tail -n 1 "$log")")
  done

  # The version resource as CMake makes it for clang-cl (llvm-rc, not rc.exe).
  vx_section "$arch: resource script (llvm-rc)"
  res=shell/CMakeFiles/VxShell.dir/VxShell.rc.res
  gcc_triple=${triple/-pc-windows-msvc/-w64-mingw32}
  if INCLUDE=/usr/$gcc_triple/include ninja -C "$tree" "$res" >"$out/$arch-rc.log" 2>&1; then
    summary+=("$arch: VxShell.rc compiled ($(stat -c %s "$tree/$res") bytes)")
  else
    cat "$out/$arch-rc.log"
    summary+=("$arch: VxShell.rc FAILED")
    failed=1
  fi
done

# ---- 5. The one code path of the sources for MSVC alone, run: the bit scan of lib/util/NwBits.h
# (_BitScanForward64; two _BitScanForward on 32-bit) compiled by clang-cl in MSVC mode, linked
# into a mingw-w64 program (the object needs no runtime) and run under Wine, both bitnesses.
bits_run() {
  local dir=$out/bits status=0 arch triple gcc_triple
  mkdir -p "$dir"
  cat >"$dir/bits.cpp" <<'CPP'
#include <stdint.h>
#include "NwBits.h"
// Volatile inputs: the scans are made at run time, not folded.
extern "C" int vx_bits_failures() {
  volatile uint64_t one = 1, all = ~uint64_t{0}, top = uint64_t{1} << 63;
  int failures = 0;
  for (unsigned bit = 0; bit < 64; ++bit) {
    if (NwCountTrailingZeros(one << bit) != bit) ++failures;
    if (NwCountTrailingZeros(all << bit) != bit) ++failures;
    if (NwCountTrailingZeros((one << bit) | top) != bit) ++failures;
  }
  return failures;
}
CPP
  cat >"$dir/main.c" <<'C'
#include <stdio.h>
int vx_bits_failures(void);
int main(void) { int f = vx_bits_failures(); printf("%d failures of 192\n", f); return f != 0; }
C
  for arch in x64 x86; do
    if [[ $arch == x64 ]]; then triple=x86_64-pc-windows-msvc; else triple=i686-pc-windows-msvc; fi
    gcc_triple=${triple/-pc-windows-msvc/-w64-mingw32}
    mapfile -t extra <"$out/$arch-flags.txt"
    if ! "$VX_CLANG_CL" --target="$triple" /nologo -TP /O2 /GS- /Zl -std:c++17 "${extra[@]}" -I"$VX_ROOT/lib/util" \
           /c "/Fo$dir/bits-$arch.obj" -- "$dir/bits.cpp" ||
       ! "$gcc_triple-gcc" -O2 "$dir/main.c" "$dir/bits-$arch.obj" -o "$dir/bits-$arch.exe"; then
      summary+=("$arch: bit scan in MSVC mode: BUILD FAILED")
      status=1
      continue
    fi
    if "$VX_WINE_RUN" --arch win64 --prefix "$out/wineprefix" "$dir/bits-$arch.exe" >"$dir/bits-$arch.log" 2>/dev/null; then
      summary+=("$arch: bit scan in MSVC mode, run under Wine: $(tr -d '\r' <"$dir/bits-$arch.log")")
    else
      summary+=("$arch: bit scan in MSVC mode, run under Wine: FAILED ($(tr -d '\r' <"$dir/bits-$arch.log"))")
      status=1
    fi
  done
  return "$status"
}

if [[ -f $out/x64-flags.txt && -f $out/x86-flags.txt ]] && command -v wine >/dev/null; then
  vx_section "the MSVC bit scan, run under Wine"
  bits_run || failed=1
else
  summary+=("bit scan in MSVC mode: not run (no Wine, or a tree above failed)")
fi

vx_section "summary"
printf '%s\n' "${summary[@]}"
if [[ $failed -ne 0 ]]; then
  echo "FAILED"
  exit 1
fi
echo "MSVC-mode check passed (nothing linked with the MSVC libraries: see the Visual Studio section of docs/building.md)"
