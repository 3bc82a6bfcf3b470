#!/usr/bin/env bash
# Scans one tree a few times per delay, the default (readers found by the scan) interleaved with fixed
# reader counts, and prints the median items per second of each and the default's share of the best.
#
#   bench/latency/readers.sh TREE [--kind shim|fuse] [--delays "100 500 3000"] [--fixed "64 256 1024"]
#                                 [--rounds 3] [--cpus 0,1] [--build build]
#
# shim: the delay is added inside the process (liblatshim.so through LD_PRELOAD).
# fuse: TREE is shown through delayfs with the delay on every request, and the mount is scanned.
# --cpus runs every scan under taskset with that processor list.
set -euo pipefail

tree=${1:?usage: readers.sh TREE [--kind shim|fuse] [--delays LIST] [--fixed LIST] [--rounds N] [--cpus LIST]}
shift
kind=shim delays="100 500 3000" fixed="64 256 1024" rounds=3 cpus="" build=build
while (($#)); do
  case $1 in
    --kind) kind=$2 ;;
    --delays) delays=$2 ;;
    --fixed) fixed=$2 ;;
    --rounds) rounds=$2 ;;
    --cpus) cpus=$2 ;;
    --build) build=$2 ;;
    *) echo "unknown option $1" >&2; exit 2 ;;
  esac
  shift 2
done
bench=$(realpath "$build/bench/zentorra-bench")
shim=$(realpath "$build/bench/liblatshim.so")
delayfs=$(realpath "$build/tests/support/stallfs/delayfs" 2>/dev/null || true)
pin=()
[[ -n $cpus ]] && pin=(taskset -c "$cpus")

mount_dir="" daemon=""
cleanup() {
  [[ -n $daemon ]] && kill "$daemon" 2>/dev/null && wait "$daemon" 2>/dev/null || true
  [[ -n $mount_dir ]] && { fusermount3 -u -z "$mount_dir" 2>/dev/null || true; rmdir "$mount_dir" 2>/dev/null || true; }
  daemon="" mount_dir=""
}
trap cleanup EXIT

# One scan; prints "items/s readers".
scan() {  # delay workers-option...
  local delay=$1 target=$tree; shift
  if [[ $kind == shim ]]; then
    LAT_US=$delay LD_PRELOAD=$shim "${pin[@]}" "$bench" scan "$target" "$@"
  else
    "${pin[@]}" "$bench" scan "$mount_dir" "$@"
  fi | awk '/^items\/s:/ {gsub(",", "", $2); rate=$2} /^readers:/ {readers=$2} END {print rate, readers}'
}

median() { sort -n | awk '{v[NR]=$1} END {print (NR % 2) ? v[(NR + 1) / 2] : int((v[NR / 2] + v[NR / 2 + 1]) / 2)}'; }

printf '%-6s %-8s %12s %9s' kind delay_us default readers
for f in $fixed; do printf ' %10s' "fixed$f"; done
printf ' %8s\n' share
for delay in $delays; do
  if [[ $kind == fuse ]]; then
    [[ -x $delayfs ]] || { echo "delayfs was not built (libfuse3 missing)" >&2; exit 1; }
    mount_dir=$(mktemp -d /tmp/delayfs-XXXXXX)
    "$delayfs" --source="$tree" --delay-us="$delay" "$mount_dir" &
    daemon=$!
    for _ in $(seq 50); do mountpoint -q "$mount_dir" && break; sleep 0.1; done
    scan "$delay" >/dev/null  # the first scan of a fresh mount fills the kernel's inode cache: not counted
  fi
  declare -A rates=()
  readers=()
  for ((r = 0; r < rounds; r++)); do
    read -r rate settled < <(scan "$delay")
    rates[default]+="$rate "
    readers+=("$settled")
    for f in $fixed; do
      read -r rate _ < <(scan "$delay" --workers "$f")
      rates[$f]+="$rate "
    done
  done
  def=$(tr ' ' '\n' <<<"${rates[default]}" | grep . | median)
  best=0
  printf '%-6s %-8s %12s %9s' "$kind" "$delay" "$def" "$(printf '%s\n' "${readers[@]}" | median)"
  for f in $fixed; do
    m=$(tr ' ' '\n' <<<"${rates[$f]}" | grep . | median)
    ((m > best)) && best=$m
    printf ' %10s' "$m"
  done
  printf ' %7s%%\n' "$((100 * def / (best > 0 ? best : 1)))"
  unset rates
  cleanup
done
