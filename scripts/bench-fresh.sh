#!/usr/bin/env bash
# The fresh-process right-click measure under Wine, beside scripts/bench-wine.sh: builds the
# handler DLL, the bare-bones baseline DLL and vx_fresh_bench (win32 and win64 builds with
# VX_BUILD_BENCH, Release), strips copies of both DLLs (what users load), and runs paired rounds
# in shuffled order (ours and baseline, each in a fresh process pinned to one core). Prints per
# bitness the medians and spread of each step, cold and warm, the private memory added, the
# ratio ours/baseline, and the goals met or MISSED.
#   scripts/bench-fresh.sh [--rounds N (default 31)] [--arch win32|win64|both] [--core C] [--versus DIR]
# --versus DIR puts the handler of an earlier run in the baseline's place, to weigh a change A/B:
# DIR is that run's VX_BENCH_FRESH_BUILD_DIR (its DIR-<arch>/fresh/ours.dll); no goals then.
# It exits non-zero only when a run broke; a missed goal is printed as MISSED.
# VX_BENCH_FRESH_BUILD_DIR moves the build folders (default build/bench-fresh-<arch>).
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

rounds=31 archs="win32 win64" core=${VX_BENCH_CORE:-2} versus=""
while (($#)); do
  case $1 in
    --rounds) rounds=$2; shift 2 ;;
    --arch) archs=$2; [[ $archs == both ]] && archs="win32 win64"; shift 2 ;;
    --core) core=$2; shift 2 ;;
    --versus) versus=$(realpath "$2"); shift 2 ;;
    --session) break ;;
    *) echo "usage: scripts/bench-fresh.sh [--rounds N] [--arch win32|win64|both] [--core C] [--versus DIR]" >&2; exit 2 ;;
  esac
done

# Inside the Wine session: the rounds, one line of figures a run, into $out.
if [[ ${1:-} == --session ]]; then
  work=$2 out=$3 rounds=$4 core=$5 baseline_flag=${6:---baseline}
  export WINEDEBUG=${WINEDEBUG:--all}
  bench=$work/vx_fresh_bench.exe
  file1=$(winepath -w "$work/Report 1.txt") file2=$(winepath -w "$work/Report 2.txt")
  ours=$(winepath -w "$work/ours.dll") base=$(winepath -w "$work/baseline.dll")
  primer=$(winepath -w "$work/primer.dll")
  : >"$out"
  for ((r = 1; r <= rounds; r++)); do
    if ((RANDOM % 2)); then order="ours baseline"; else order="baseline ours"; fi
    for who in $order; do
      if [[ $who == ours ]]; then dll=$ours flag=--ours; else dll=$base flag=$baseline_flag; fi
      line=$(taskset -c "$core" wine "$bench" --dll "$dll" "$flag" --prime "$primer" "$file1" "$file2")
      [[ $line == bits=* ]] || { echo "bench-fresh: $who run $r printed: $line" >&2; exit 1; }
      echo "$who $line" >>"$out"
    done
  done
  exit 0
fi

bash "$VX_ROOT/scripts/install-deps.sh"

results=()
for arch in $archs; do
  dir=${VX_BENCH_FRESH_BUILD_DIR:-$VX_ROOT/build/bench-fresh}-$arch
  vx_section "build the handler, the baseline and vx_fresh_bench ($dir)"
  (cd "$VX_ROOT" && cmake --preset "$arch" -B "$dir" -DVX_BUILD_BENCH=ON -DVX_BUILD_TESTS=OFF >/dev/null)
  cmake --build "$dir" -j "$VX_JOBS" --target VxShell vx_bare_handler vx_fresh_bench
  if [[ $arch == win64 ]]; then strip=x86_64-w64-mingw32-strip dll=$dir/shell/VxShell64.dll; else
    strip=i686-w64-mingw32-strip dll=$dir/shell/VxShell.dll; fi
  work=$dir/fresh
  mkdir -p "$work"
  cp "$dir/bench/win32/vx_fresh_bench.exe" "$work/"
  "$strip" -o "$work/ours.dll" "$dll"
  "$strip" -o "$work/baseline.dll" "$dir/bench/win32/vx_bare_handler.dll"
  # Loaded first, untimed, in every run: the first DLL a fresh Wine process loads pays about
  # 6 ms of the loader's own start-up, which a shell process has paid long before a handler.
  cp "$work/baseline.dll" "$work/primer.dll"
  baseline_flag=--baseline baseline_size=$(stat -c %s "$work/baseline.dll")
  if [[ -n $versus ]]; then
    before=$versus-$arch/fresh/ours.dll
    [[ -f $before ]] || { echo "bench-fresh: no earlier handler $before" >&2; exit 1; }
    cp "$before" "$work/baseline.dll"
    baseline_flag=--ours baseline_size=$(stat -c %s "$before")
  fi
  printf 'a report\n' >"$work/Report 1.txt"
  printf 'another report\n' >"$work/Report 2.txt"
  vx_section "$rounds paired rounds, fresh processes on core $core ($arch)"
  VX_WINE_ARCH=$arch vx_wine_session "$dir/wineprefix" \
    bash "$0" --session "$work" "$work/runs.txt" "$rounds" "$core" "$baseline_flag"
  results+=("$arch:$work/runs.txt:$(stat -c %s "$work/ours.dll"):$baseline_size")
done

vx_section "fresh-process right-click: ours against the bare-bones baseline"
python3 - "${versus:+versus}" "${results[@]}" <<'PY'
import statistics, sys
versus = sys.argv[1] == "versus"
other = "before" if versus else "baseline"

steps = [("load", "load"), ("class object", "class"), ("instance", "instance"),
         ("Initialize", "init"), ("QueryContextMenu", "qcm"), ("total", "total")]
missed = 0
for arg in sys.argv[2:]:
    parts = arg.split(":")
    arch, path, size, other_size = parts[0], ":".join(parts[1:-2]), int(parts[-2]), int(parts[-1])
    runs = {"ours": [], "baseline": []}
    for line in open(path):
        who, *fields = line.split()
        runs[who].append({k: float(v) for k, v in (f.split("=") for f in fields)})
    n = len(runs["ours"])
    def figure(who, key):
        values = sorted(r[key] for r in runs[who])
        return statistics.median(values), values[len(values) // 4], values[(3 * len(values)) // 4]
    def cell(who, key, scale=1.0, unit="us"):
        m, lo, hi = (v / scale for v in figure(who, key))
        return f"{m:9.1f} ({lo:.1f}-{hi:.1f}) {unit}"
    print(f"\n{arch}: {n} paired rounds, medians (interquartile range)")
    print(f"{'':24}{'ours':>30}{other:>30}{'ratio':>8}")
    ratios = {}
    for phase, prefix in (("cold", ""), ("warm", "w")):
        for title, key in steps:
            k = prefix + key
            ratio = figure("ours", k)[0] / max(figure("baseline", k)[0], 1e-9)
            ratios[k] = ratio
            print(f"{phase + ' ' + title:24}{cell('ours', k):>30}{cell('baseline', k):>30}{ratio:8.2f}")
    for r in runs["ours"] + runs["baseline"]:
        r["added1"] = r["mem1"] - r["mem0"]
        r["added2"] = r["mem2"] - r["mem0"]
    for title, key in (("memory added, cold", "added1"), ("memory added, warm", "added2")):
        ratio = figure("ours", key)[0] / max(figure("baseline", key)[0], 1.0)
        ratios[key] = ratio
        print(f"{title:24}{cell('ours', key, 1024, 'KiB'):>30}{cell('baseline', key, 1024, 'KiB'):>30}{ratio:8.2f}")
    print(f"stripped DLL: {size / 1024:.0f} KiB ({size} bytes), {other} {other_size / 1024:.0f} KiB")
    if versus:
        continue
    goals = [("cold total <= 1.5x baseline", ratios["total"] <= 1.5),
             ("warm total <= 2x baseline", ratios["wtotal"] <= 2.0),
             ("memory added <= 2x baseline", ratios["added2"] <= 2.0)]
    if arch == "win64":
        goals.append(("stripped 64-bit DLL <= 450 KB", size <= 450 * 1000))
    for title, met in goals:
        print(f"  {title:34} {'met' if met else 'MISSED'}")
PY
