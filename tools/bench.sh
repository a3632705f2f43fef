#!/usr/bin/env bash
# Measures the door: the in-process benchmarks (build/bench/quip_bench) and
# the whole-process figures of the real door with a scripted socket caller
# (build/bench/door_caller) under public tools: /usr/bin/time, strace, perf
# stat (software events and syscall tracepoints, where the kernel allows
# them) and, with --profile, valgrind's callgrind and perf record.
#
# The ratios set the door beside plain programs in the same run
# (build/bench/speed_anchor): its display against a 4 KiB copy through a
# socketpair, the AVATAR display against the ANSI one, its idle wall screen
# against a bare 18.2 Hz poll loop.
#
# Usage: tools/bench.sh [--out DIR] [--seconds S] [--runs N] [--rounds N] [--profile]
#   --out DIR     where the raw outputs go [build/bench-results]
#   --seconds S   length of each idle window [20]
#   --runs N      start-up runs for the median [51]
#   --rounds N    rounds of each ratio, for its medians [7]
#   --profile     also write callgrind and perf profiles of the output path
#
# Whatever is missing is installed with apt-get: libbenchmark-dev, strace,
# time, linux-perf and (for --profile) valgrind.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build="$here/build"
out="$build/bench-results"
seconds=20
runs=51
rounds=7
profile=0
while [ $# -gt 0 ]; do
  case "$1" in
    --out) out=$2; shift 2 ;;
    --seconds) seconds=$2; shift 2 ;;
    --runs) runs=$2; shift 2 ;;
    --rounds) rounds=$2; shift 2 ;;
    --profile) profile=1; shift ;;
    *) sed -n '2,22p' "$0"; exit 2 ;;
  esac
done

need=()
dpkg -s libbenchmark-dev >/dev/null 2>&1 || need+=(libbenchmark-dev)
command -v strace >/dev/null || need+=(strace)
[ -x /usr/bin/time ] || need+=(time)
command -v perf >/dev/null || need+=(linux-perf)
[ "$profile" = 1 ] && ! command -v valgrind >/dev/null && need+=(valgrind)
if [ ${#need[@]} -gt 0 ]; then
  apt-get update -qq
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${need[@]}"
fi

cmake -S "$here" -B "$build" -G Ninja >/dev/null
ninja -C "$build" quipwall quip_bench door_caller speed_anchor >/dev/null
mkdir -p "$out"
caller="$build/bench/door_caller"
# perf works here only where the kernel lets it; every perf step is optional.
perf_ok=0
perf stat -e task-clock -o /dev/null true 2>/dev/null && perf_ok=1
tp_ok=0
perf stat -e syscalls:sys_enter_write -o /dev/null true 2>/dev/null && tp_ok=1
soft="task-clock,context-switches,cpu-migrations,page-faults"
calls="raw_syscalls:sys_enter,syscalls:sys_enter_poll,syscalls:sys_enter_read,syscalls:sys_enter_write,syscalls:sys_enter_pread64"

step() { printf '\n== %s\n' "$*"; }

step "in-process benchmarks (quip_bench)"
"$build/bench/quip_bench" --benchmark_out="$out/quip_bench.json" --benchmark_out_format=json \
  | tee "$out/quip_bench.txt"

step "start-up: exec to the wall drawn, $runs runs"
"$caller" startup --runs "$runs" | tee "$out/startup.txt"
"$caller" startup --runs 1 --wrap "/usr/bin/time -v -o $out/startup_time.txt" >/dev/null
grep -E "Maximum resident|Elapsed|User time|System time" "$out/startup_time.txt"
if [ "$perf_ok" = 1 ]; then
  "$caller" startup --runs 1 --wrap "perf stat -e $soft -o $out/startup_perf.txt" >/dev/null
  grep -E "task-clock|page-faults" "$out/startup_perf.txt"
fi

for scene in idle-wall idle-entry; do
  step "$scene: caller connected and silent, ${seconds} s"
  "$caller" "$scene" --seconds "$seconds" | tee "$out/$scene.txt"
  "$caller" "$scene" --seconds "$seconds" \
    --during "timeout -s INT $seconds strace -c -o $out/${scene}_strace.txt -p {pid}" >/dev/null 2>&1
  echo "system calls in the window (strace -c -p):"
  sed -n '3,8p' "$out/${scene}_strace.txt"
  if [ "$perf_ok" = 1 ]; then
    "$caller" "$scene" --seconds "$seconds" \
      --during "perf stat -e $soft -p {pid} -o $out/${scene}_perf.txt -- sleep $seconds" >/dev/null
    grep -E "task-clock|context-switches" "$out/${scene}_perf.txt"
  fi
done

step "output: a 4 MiB ANSI picture, paging off, the caller reading as fast as it can"
"$caller" output | tee "$out/output.txt"
"$caller" output --wrap "/usr/bin/time -v -o $out/output_time.txt" >/dev/null
grep -E "Maximum resident|Elapsed|User time|System time|context switches" "$out/output_time.txt"
# Only the writes stop under strace here (seccomp filter), so the run stays
# quick; the link is descriptor 3.
"$caller" output --wrap "strace -f --seccomp-bpf -e trace=write -o $out/output_writes.txt" >/dev/null
awk '/ write\(3,/ { n++; if (match($0, /= [0-9]+$/)) b += substr($0, RSTART + 2) }
     END { printf "writes to the link: %d, bytes: %d, bytes per write: %.1f\n", n, b, n ? b / n : 0 }' \
  "$out/output_writes.txt" | tee "$out/output_writes_summary.txt"
if [ "$tp_ok" = 1 ]; then
  "$caller" output --wrap "perf stat -e $soft,$calls -o $out/output_perf.txt" >/dev/null
  grep -E "task-clock|sys_enter" "$out/output_perf.txt"
elif [ "$perf_ok" = 1 ]; then
  "$caller" output --wrap "perf stat -e $soft -o $out/output_perf.txt" >/dev/null
  grep -E "task-clock" "$out/output_perf.txt"
fi
# Every system call of a smaller picture, counted (strace -c stops at each).
"$caller" output --art-bytes 262144 --wrap "strace -f -c -o $out/output_256k_strace.txt" >/dev/null
echo "system calls for a 256 KiB picture (strace -c):"
sed -n '3,9p' "$out/output_256k_strace.txt"

step "ratios: each figure beside its anchor in the same run, $rounds rounds"
"$caller" avatar-ratio --rounds "$rounds" | tee "$out/output-ratio.txt"
idle_window=$(( seconds / 4 > 2 ? seconds / 4 : 2 ))
"$caller" idle-ratio --rounds "$rounds" --seconds "$idle_window" | tee "$out/idle-ratio.txt"

step "a flood of keys: 50,000 at the menu and inside a line's entry, $rounds rounds"
"$caller" flood --rounds "$rounds" | tee "$out/flood.txt"

if [ "$profile" = 1 ]; then
  step "profiles of the output path (256 KiB picture)"
  "$caller" output --art-bytes 262144 \
    --wrap "valgrind --tool=callgrind --callgrind-out-file=$out/callgrind.output" >/dev/null 2>&1
  callgrind_annotate --inclusive=yes "$out/callgrind.output" 2>/dev/null | sed -n '/file:function/,+30p' \
    >"$out/callgrind.output.txt"
  head -32 "$out/callgrind.output.txt"
  if [ "$perf_ok" = 1 ]; then
    "$caller" output --art-bytes 1048576 --wrap "perf record -q -e cpu-clock -F 2000 -g -o $out/perf.output.data" \
      >/dev/null 2>&1 || true
    perf report -i "$out/perf.output.data" --no-children -g none --percent-limit 1 --stdio 2>/dev/null \
      | grep -v '^#' | grep -v '^$' >"$out/perf.output.txt" || true
    head -20 "$out/perf.output.txt"
  fi
fi

step "summary (targets in brackets)"
fig() { sed -n "s/^$2: //p" "$out/$1" | head -1; }
echo "idle wall screen:  $(fig idle-wall.txt cpu_share)  [<= 0.2 %]"
echo "idle line entry:   $(fig idle-entry.txt cpu_share)  [<= 0.2 %]"
echo "output:            $(fig output.txt throughput)  [>= 50 MiB/s]"
echo "                   $(cat "$out/output_writes_summary.txt")  [>= 100 bytes per write]"
echo "start-up median:   $(fig startup.txt startup_median)  [<= 15 ms]"
echo "peak RSS:          $(fig startup.txt peak_rss_max)  [<= 8 MiB]"
echo "display vs copy:   $(fig output-ratio.txt output_ratio)  [>= 0.25]"
echo "AVATAR vs ANSI:    $(fig output-ratio.txt avatar_ratio)  [>= 0.6]"
echo "idle vs poll loop: $(fig idle-ratio.txt idle_ratio)  [<= 1.3]"
echo "flood entry/menu:  $(fig flood.txt flood_ratio)  [<= 2]"
grep -E "^BM_WallDraw" "$out/quip_bench.txt" | sed 's/^/wall on the wire:  /'
echo "raw outputs: $out"
