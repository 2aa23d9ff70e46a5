#!/usr/bin/env bash
# The store's benchmarks beside SimpleIni, inih's INIReader and Boost.PropertyTree, in one
# run: installs the peer libraries when missing, builds Release, generates the files, then
#   1. per process (vx_ini_peak): load and save of every file by every reader, VX_BENCH_RUNS
#      (5) paired runs, median CPU time, throughput and peak memory (VmHWM), ratios;
#   2. in process (vx_bench, Google Benchmark): the same loads and saves, and lookups by
#      name in keys of 10, 1,000 and 100,000 children.
# VX_BENCH_SIZES (MB, default "1 10 100") picks the many-section files; a file of one
# section of 1,000,000 values is always made. Build folder: VX_BENCH_BUILD_DIR.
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
sizes=${VX_BENCH_SIZES:-1 10 100}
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

# median of the numbers on stdin
median() { sort -g | awk '{a[NR]=$1} END {if (NR % 2) print a[(NR+1)/2]; else print (a[NR/2]+a[NR/2+1])/2}'; }
field() { sed -n "s/.*$1=\([0-9.]*\).*/\1/p"; }

vx_section "per process: $runs paired runs, median CPU ms, MB/s, peak MiB (ratio = peer's time / ours)"
readers=(ours simpleini inireader ptree)
results=$(mktemp)
for n in "${names[@]}"; do
  mb=$(awk -v b="$(stat -c %s "$data/$n.ini")" 'BEGIN {print b / 1e6}')
  for op in load save; do
    for ((r = 0; r < runs; ++r)); do  # paired: every reader once per round
      for reader in "${readers[@]}" ours-bin; do
        [[ $op == save && $reader == inireader ]] && continue
        file=$data/$n.ini
        [[ $reader == ours-bin ]] && file=$data/$n.bin
        out=$("$peak" "$reader" "$op" "$file" "$data/out.tmp")
        echo "$n $op $reader $(echo "$out" | field cpu_ms) $(echo "$out" | field peak_kib) $mb" >>"$results"
      done
    done
  done
done
rm -f "$data/out.tmp"
awk '{print $1, $2, $3}' "$results" | sort -u | while read -r n op reader; do
  cpu=$(awk -v n="$n" -v o="$op" -v r="$reader" '$1==n && $2==o && $3==r {print $4}' "$results" | median)
  kib=$(awk -v n="$n" -v o="$op" -v r="$reader" '$1==n && $2==o && $3==r {print $5}' "$results" | median)
  mb=$(awk -v n="$n" '$1==n {print $6; exit}' "$results")
  echo "$n $op $reader $cpu $kib $mb"
done >"$results.med"
printf '%-12s %-5s %-10s %10s %9s %9s %14s %14s\n' file op reader cpu_ms MB/s peak_MiB "time/ours" "peak/ours"
awk '
  { key = $1 " " $2; t[key, $3] = $4; m[key, $3] = $5; mb[key] = $6; if (!(key in seen)) { seen[key] = 1; order[++k] = key } }
  END {
    split("ours ours-bin simpleini inireader ptree", rs, " ")
    for (i = 1; i <= k; ++i) for (j = 1; j <= 5; ++j) {
      key = order[i]; r = rs[j]
      if (!((key, r) in t)) continue
      split(key, f, " ")
      printf "%-12s %-5s %-10s %10.1f %9.1f %9.1f %14.2f %14.2f\n", f[1], f[2], r, t[key, r], mb[key] / (t[key, r] / 1000), m[key, r] / 1024, t[key, r] / t[key, "ours"], m[key, r] / m[key, "ours"]
    }
  }' "$results.med"

vx_section "goals"
awk '
  { t[$1, $2, $3] = $4; m[$1, $2, $3] = $5; if ($1 ~ /^many_/) { s = $1; gsub(/[^0-9]/, "", s); size[$1] = s + 0 } }
  END {
    for (n in size) {
      printf "%-12s text load vs SimpleIni: %.2fx as fast (goal 3x); peak %.0f%% of SimpleIni'"'"'s (goal <= 100%%)\n", n, t[n, "load", "simpleini"] / t[n, "load", "ours"], 100 * m[n, "load", "ours"] / m[n, "load", "simpleini"]
      printf "%-12s binary load %.2fx as fast as text load (goal 2x); text save/load time %.2f (goal <= 1)\n", n, t[n, "load", "ours"] / t[n, "load", "ours-bin"], t[n, "save", "ours"] / t[n, "load", "ours"]
    }
    # growth: time per doubling between the smallest and the largest file
    lo = ""; hi = ""
    for (n in size) { if (lo == "" || size[n] < size[lo]) lo = n; if (hi == "" || size[n] > size[hi]) hi = n }
    if (lo != hi) printf "growth %s -> %s: %.2fx per doubling of the file (goal <= 2.2x)\n", lo, hi, exp(log(t[hi, "load", "ours"] / t[lo, "load", "ours"]) / (log(size[hi] / size[lo]) / log(2)))
  }' "$results.med"
rm -f "$results" "$results.med"

vx_section "in process (Google Benchmark): loads, saves, lookups"
VX_BENCH_DIR=$data "$build/bench/vx_bench" --benchmark_min_time="${VX_BENCH_MIN_TIME:-0.2}" 2>&1 | grep -v '^\*\*\*'
