#!/usr/bin/env bash
# The store's benchmarks beside SimpleIni, inih's INIReader and Boost.PropertyTree, in one
# run: installs the peer libraries when missing, builds Release, generates the files, then
#   1. per process (vx_ini_peak), VX_BENCH_RUNS (5) paired rounds, every reader once a round,
#      medians: load and save of every file by every reader (CPU time, throughput, peak
#      memory as VmHWM, the loaded structure's teardown), the floor (the file read and split
#      at line ends and dividers, what any reader must do), and the whole program (start,
#      load, list the top-level keys, end) as the kernel counts it for the child process;
#      ratios and goals;
#   2. in process (vx_bench, Google Benchmark): the same loads and saves, teardowns, and
#      lookups by name in keys of 10, 1,000 and 100,000 children.
# VX_BENCH_SIZES (MB, default "1 13 100") picks the many-section files; a file of one
# section of 1,000,000 values is always made. Build folder: VX_BENCH_BUILD_DIR. Every measured
# process runs on one core, VX_BENCH_CPU (default: the last core this shell may use).
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

peers=(libsimpleini-dev libinih-dev libboost-dev libbenchmark-dev cmake ninja-build g++)
missing=()
for p in "${peers[@]}"; do
  [[ $(dpkg-query -W -f='${db:Status-Abbrev}' "$p" 2>/dev/null) == ii* ]] || missing+=("$p")
done
if [[ ${#missing[@]} -gt 0 ]]; then
  echo "bench.sh: installing ${missing[*]}"
  sudo_=()
  [[ $(id -u) -ne 0 ]] && sudo_=(sudo --)
  "${sudo_[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends "${missing[@]}" ||
    { "${sudo_[@]}" apt-get update && "${sudo_[@]}" env DEBIAN_FRONTEND=noninteractive \
        apt-get install -y --no-install-recommends "${missing[@]}"; }
fi

build=${VX_BENCH_BUILD_DIR:-$VX_ROOT/build/bench}
runs=${VX_BENCH_RUNS:-5}
sizes=${VX_BENCH_SIZES:-1 13 100}
vx_section "build (Release, $build)"
cmake -S "$VX_ROOT" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVX_BUILD_BENCH=ON -DVX_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" -j "$VX_JOBS" --target vx_bench vx_ini_peak
peak=$build/bench/vx_ini_peak
data=$build/bench-data
mkdir -p "$data"

vx_section "files ($data)"
names=()
for mb in $sizes; do
  f=$data/many_${mb}MB.ini
  [[ -s $f ]] || "$peak" gen many $((mb * 1000000)) "$f"
  names+=("many_${mb}MB")
done
f=$data/one_1M.ini
[[ -s $f ]] || "$peak" gen one 1000000 "$f"
names+=(one_1M)
for n in "${names[@]}"; do
  [[ -s $data/$n.bin ]] || "$peak" tobin "$data/$n.ini" "$data/$n.bin"
  printf '%-12s text %6.1f MB  binary %6.1f MB\n' "$n" "$(($(stat -c %s "$data/$n.ini") / 100000))e-1" \
    "$(($(stat -c %s "$data/$n.bin") / 100000))e-1"
done

# One core for every measured process, so that a run is not spread over cores that other
# work shares, and the rounds compare like with like.
pin=()
if command -v taskset >/dev/null; then
  allowed=$(sed -n 's/^Cpus_allowed_list:[[:space:]]*//p' /proc/self/status)
  cpu=${VX_BENCH_CPU:-${allowed##*[,-]}}
  taskset -c "$cpu" true || { echo "bench.sh: cannot run on core $cpu (VX_BENCH_CPU)" >&2; exit 1; }
  pin=(taskset -c "$cpu")
  pinned="pinned to core $cpu"
else
  echo "bench.sh: taskset not found; the measured programs run unpinned"
  pinned=unpinned
fi

# The value of key=... in the line on stdin, "-" when it is missing.
field() { local v; v=$(sed -n "s/.*$1=\([0-9.]*\).*/\1/p"); echo "${v:--}"; }

vx_section "per process ($pinned): $runs paired rounds, medians (ratios: time/ours = reader's time / ours, load/floor = reader's load time / the floor's in the same round)"
results=$(mktemp)
for n in "${names[@]}"; do
  mb=$(awk -v b="$(stat -c %s "$data/$n.ini")" 'BEGIN {print b / 1e6}')
  for op in load save run; do
    case $op in
      load) readers=(ours ours-bin simpleini inireader ptree floor) ;;
      save) readers=(ours ours-bin simpleini ptree) ;;  # INIReader only reads
      run) readers=(ours ours-bin simpleini) ;;
    esac
    for ((r = 0; r < runs; ++r)); do  # paired: every reader once per round, each first in turn
      for ((i = 0; i < ${#readers[@]}; ++i)); do
        reader=${readers[(i + r) % ${#readers[@]}]}
        file=$data/$n.ini
        [[ $reader == ours-bin ]] && file=$data/$n.bin
        case $op:$reader in
          load:floor) out=$("${pin[@]}" "$peak" floor "$file") ;;
          run:*) out=$("${pin[@]}" "$peak" run "$reader" "$file") ;;
          *) out=$("${pin[@]}" "$peak" "$reader" "$op" "$file" "$data/out.tmp") ;;
        esac
        # What a save wrote goes to the disk now, not while the next reader is measured.
        [[ $op == save ]] && sync
        [[ $op == run ]] && reader+=-run
        down=-
        [[ $op == load ]] && down=$(echo "$out" | field teardown_ms)
        echo "$n $op $reader $r $(echo "$out" | field cpu_ms) $(echo "$out" | field peak_kib) $down $mb" >>"$results"
      done
    done
  done
done
rm -f "$data/out.tmp"

# Medians per file, operation and reader: cpu_ms peak_kib teardown_ms load/floor, in the
# order measured. load/floor pairs each round's load with that round's floor.
awk '
  function median(list,   a, n, i, j, x) {
    n = split(list, a, " ")
    if (n == 0) return "-"
    for (i = 2; i <= n; ++i) { x = a[i] + 0; for (j = i - 1; j >= 1 && a[j] + 0 > x; --j) a[j + 1] = a[j]; a[j + 1] = x }
    return n % 2 ? a[(n + 1) / 2] : (a[n / 2] + a[n / 2 + 1]) / 2
  }
  {
    k = $1 " " $2 " " $3
    if (!(k in mb)) order[++K] = k
    mb[k] = $8; cpu[k] = cpu[k] " " $5; kib[k] = kib[k] " " $6
    if ($7 != "-") down[k] = down[k] " " $7
    if ($3 == "floor") floor[$1, $4] = $5
    else if ($2 == "load" && $3 != "ours-bin") { lfk[k] = lfk[k] " " $4; lfc[k, $4] = $5 }
  }
  END {
    for (i = 1; i <= K; ++i) {
      k = order[i]; split(k, f, " "); lf = ""
      if (f[3] == "floor") lf = " 1"
      else { n = split(lfk[k], rs, " "); for (j = 1; j <= n; ++j) if (floor[f[1], rs[j]] > 0) lf = lf " " lfc[k, rs[j]] / floor[f[1], rs[j]] }
      print k, median(cpu[k]), median(kib[k]), median(down[k]), median(lf), mb[k]
    }
  }' "$results" >"$results.med"

printf '%-12s %-5s %-13s %10s %9s %9s %12s %10s %10s %11s\n' file op reader cpu_ms MB/s peak_MiB teardown_ms time/ours peak/ours load/floor
awk '
  function num(x, fmt) { return x == "-" ? "-" : sprintf(fmt, x) }
  function ratio(a, b) { return b > 0 ? sprintf("%.2f", a / b) : "-" }
  { row[++K] = $0; t[$1, $2, $3] = $4; m[$1, $2, $3] = $5 }
  END {
    for (i = 1; i <= K; ++i) {
      split(row[i], f, " ")
      ref = f[2] == "run" ? "ours-run" : "ours"
      printf "%-12s %-5s %-13s %10.1f %9.1f %9.1f %12s %10s %10s %11s\n", f[1], f[2], f[3], f[4], (f[4] > 0 ? f[8] / (f[4] / 1000) : 0), f[5] / 1024, num(f[6], "%.1f"), ratio(f[4], t[f[1], f[2], ref]), ratio(f[5], m[f[1], f[2], ref]), num(f[7], "%.2f")
    }
  }' "$results.med"

# Below 10 MB the start of a program weighs as much as its load: the whole program's time
# ratio is shown there, not judged.
vx_section "goals"
awk -v goalmb=10 '
  function ratio(a, b) { return b > 0 ? a / b : 0 }
  function verdict(ok) { return ok ? "met" : "MISSED" }
  { t[$1, $2, $3] = $4; m[$1, $2, $3] = $5; down[$1, $2, $3] = $6; lf[$1, $2, $3] = $7
    if ($1 ~ /^many_/ && !($1 in size)) { s = $1; gsub(/[^0-9]/, "", s); size[$1] = s + 0; many[++K] = $1 } }
  END {
    for (i = 2; i <= K; ++i) { x = many[i]; for (j = i - 1; j >= 1 && size[many[j]] > size[x]; --j) many[j + 1] = many[j]; many[j + 1] = x }
    for (i = 1; i <= K; ++i) {
      n = many[i]
      r = ratio(t[n, "run", "simpleini-run"], t[n, "run", "ours-run"])
      if (size[n] >= goalmb) printf "%-12s whole program (load, list keys, end) vs SimpleIni: %.2fx as fast (goal >= 4x) %s\n", n, r, verdict(r >= 4)
      else printf "%-12s whole program (load, list keys, end) vs SimpleIni: %.2fx as fast (informative)\n", n, r
      r = ratio(m[n, "run", "ours-run"], m[n, "run", "simpleini-run"])
      # At 1 MB the libraries the program loads are most of either peak.
      if (size[n] >= goalmb) printf "%-12s whole program peak memory: %.2f of SimpleIni'"'"'s (goal <= 0.8) %s\n", n, r, verdict(r <= 0.8)
      else printf "%-12s whole program peak memory: %.2f of SimpleIni'"'"'s (informative)\n", n, r
      r = ratio(t[n, "load", "simpleini"], t[n, "load", "ours"])
      printf "%-12s load alone vs SimpleIni: %.2fx as fast (goal >= 4x) %s\n", n, r, verdict(r >= 4)
      r = ratio(t[n, "load", "ours"], t[n, "load", "ours-bin"])
      printf "%-12s binary load vs text load: %.2fx as fast (goal >= 2x) %s; whole program %.2fx\n", n, r, verdict(r >= 2), ratio(t[n, "run", "ours-run"], t[n, "run", "ours-bin-run"])
      a = down[n, "load", "ours"]; b = down[n, "load", "simpleini"]
      printf "%-12s teardown: ours %.1f ms, SimpleIni %.1f ms (goal: ours <= SimpleIni'"'"'s) %s\n", n, a, b, verdict(a <= b)
      printf "%-12s load / floor: %.2fx the floor'"'"'s %.1f ms (informative, aim <= 4x)\n", n, lf[n, "load", "ours"], t[n, "load", "floor"]
      r = ratio(t[n, "save", "ours"], t[n, "load", "ours"])
      printf "%-12s text save / load time: %.2f (goal <= 1) %s\n", n, r, verdict(r <= 1)
    }
    # growth: time per doubling between the smallest and the largest file
    if (K > 1) {
      lo = many[1]; hi = many[K]
      r = exp(log(ratio(t[hi, "load", "ours"], t[lo, "load", "ours"])) / (log(size[hi] / size[lo]) / log(2)))
      printf "growth %s -> %s: load time %.2fx per doubling of the file (goal <= 2.2x) %s\n", lo, hi, r, verdict(r <= 2.2)
    }
    n = "one_1M"
    if ((n, "load", "ours") in t)
      printf "%-12s load alone vs SimpleIni: %.2fx as fast; whole program %.2fx; load / floor %.2fx (informative)\n", n, ratio(t[n, "load", "simpleini"], t[n, "load", "ours"]), ratio(t[n, "run", "simpleini-run"], t[n, "run", "ours-run"]), lf[n, "load", "ours"]
  }' "$results.med"
rm -f "$results" "$results.med"

vx_section "in process (Google Benchmark, $pinned): loads, saves, teardowns, lookups"
VX_BENCH_DIR=$data VX_BENCH_NAMES="${names[*]}" "${pin[@]}" "$build/bench/vx_bench" --benchmark_min_time="${VX_BENCH_MIN_TIME:-0.2}" 2>&1 | grep -v '^\*\*\*'
