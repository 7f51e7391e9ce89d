#!/usr/bin/env bash
# The engine's stages against an earlier commit of the project, built in the same run, on
# ../shared/bench/gen_pairs.py data of N subjects a side: block, match (thread=1 and 2) and
# filter of the default configuration, each timed with /usr/bin/time; prints pairs per
# CPU-second, wall and peak memory of both builds and the ratio new/old, and checks that both
# wrote the same files; then how many times its similarity kernels' time this build's
# one-thread match takes (bench/match_kernel_bound.cpp). Last, two one-thread matches side by
# side against one alone: the most any two workers can gain on this machine, beside the two
# threads' figure.
# Usage: bench/engine_vs_commit.sh [N] [work folder] [commit]   (after a release build)
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
n=${1:-100000}
work=${2:-$(mktemp -d)}
commit=${3:-0361796}
repo=$root/build/release/builder/lodmatch-repo
new=$root/build/release/app/lodmatch
mkdir -p "$work"
cd "$work"

# The earlier build, from a worktree of that commit.
old=$work/old-build/app/lodmatch
if [[ ! -x $old ]]; then
  rm -rf old-source
  git -C "$root" worktree add -f "$work/old-source" "$commit" >/dev/null 2>&1
  cmake -S old-source -B old-build -G Ninja -DCMAKE_BUILD_TYPE=Release -DLODMATCH_BUILD_TESTS=OFF \
    -DLODMATCH_BUILD_BENCHMARKS=OFF >/dev/null
  ninja -C old-build lodmatch >/dev/null
  git -C "$root" worktree remove --force "$work/old-source"
fi
if [[ ! -d s || ! -d t ]]; then
  python3 "$root/../shared/bench/gen_pairs.py" "$n" . >/dev/null
  "$repo" build in=source.nt out=s >/dev/null 2>&1
  "$repo" build in=target.nt out=t >/dev/null 2>&1
fi
"$new" job=align src=s trg=t output=base/ name=g log=run.log >/dev/null
"$new" job=default src=s trg=t output=base/ name=g log=run.log thread=2 >/dev/null
pairs=$(od -An -t d8 -N 8 base/g.block | tr -d ' ')

# Runs one stage with one build; prints "cpu_s wall_s peak_MB".
timed() {
  local build=$1
  shift
  /usr/bin/env time -f '%U %S %e %M' -o time.txt "$build" "$@" log=run.log >/dev/null
  read -r user system wall peak <time.txt
  echo "$(echo "$user + $system" | bc) $wall $((peak / 1024))"
}

printf '%-14s %10s %10s %8s %8s %10s %10s %8s %8s %7s\n' stage new_cpu_s new_wall \
  new_MB new_Mp/s old_cpu_s old_wall old_MB old_Mp/s speedup
row() {
  local stage=$1 file=$2
  shift 2
  rm -rf out_new out_old
  read -r nc nw nm <<<"$(timed "$new" "$@" output=out_new/)"
  read -r oc ow om <<<"$(timed "$old" "$@" output=out_old/)"
  cmp -s "out_new/$file" "out_old/$file" || echo "FILES DIFFER: $file" >&2
  printf '%-14s %10.1f %10.1f %8d %8.2f %10.1f %10.1f %8d %8.2f %7.2f\n' "$stage" "$nc" "$nw" "$nm" \
    "$(echo "$pairs / $nc / 1000000" | bc -l)" "$oc" "$ow" "$om" \
    "$(echo "$pairs / $oc / 1000000" | bc -l)" "$(echo "$oc / $nc" | bc -l)"
  eval "${stage//[^a-z0-9]/_}_wall_new=$nw; ${stage//[^a-z0-9]/_}_wall_old=$ow"
}
row block g.block job=block src=s trg=t align=base/g.align name=g
row match-thread1 g.score job=match src=s trg=t align=base/g.align block=base/g.block \
  config=base/g.config.default name=g thread=1
row match-thread2 g.score job=match src=s trg=t align=base/g.align block=base/g.block \
  config=base/g.config.default name=g thread=2
row filter g.result job=filter score=base/g.score config=base/g.config.default name=g
# The kernel-only bound: this build's one-thread match against its own similarity kernels over
# entries already loaded, in the same process.
rm -rf out_bound
"$root/build/release/bench/match_kernel_bound" src=s trg=t align=base/g.align block=base/g.block \
  config=base/g.config.default output=out_bound/ name=g log=run.log | tail -4
echo "match thread=2 against thread=1 (wall): new $(echo "$match_thread1_wall_new / $match_thread2_wall_new" | bc -l | cut -c1-4), old $(echo "$match_thread1_wall_old / $match_thread2_wall_old" | bc -l | cut -c1-4)"

# What two cores give this job at all: two one-thread matches of this build side by side
# against one alone. Processes that share nothing but the machine do 2 * alone / together the
# work of one in the same time, which two threads of one process can hardly beat.
side_by_side() {
  local match=(job=match src=s trg=t align=base/g.align block=base/g.block
    config=base/g.config.default name=g thread=1 log=run.log)
  local start alone together
  rm -rf out_a out_b
  start=$EPOCHREALTIME
  "$new" "${match[@]}" output=out_a/ >/dev/null
  alone=$(echo "$EPOCHREALTIME - $start" | bc -l)
  rm -rf out_a
  start=$EPOCHREALTIME
  "$new" "${match[@]}" output=out_a/ >/dev/null &
  local other=$!
  "$new" "${match[@]}" output=out_b/ >/dev/null
  wait "$other"
  together=$(echo "$EPOCHREALTIME - $start" | bc -l)
  echo "two one-thread matches side by side: $(echo "$together" | cut -c1-5) s against $(echo "$alone" | cut -c1-5) s alone; the most two workers can gain here: $(echo "2 * $alone / $together" | bc -l | cut -c1-4) times"
}
side_by_side
