#!/usr/bin/env bash
# Crash consistency of the default job: kills `job=default` at random moments (SIGKILL or
# SIGTERM, 30 times by default) on generated repositories of several seconds' work, reruns it
# in the same output folder each time, and compares every file of the rerun with an
# uninterrupted run, byte for byte. Also checks that no temporary survives a rerun.
# Usage: bench/crash_consistency.sh [build directory, default build/release] [kills, default 30]
set -euo pipefail
cd "$(dirname "$0")/.."
lodmatch=$(realpath "${1:-build/release}/app/lodmatch")
repo=$(realpath "${1:-build/release}/builder/lodmatch-repo")
kills=${2:-30}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

for side in a b; do
  awk -v n=60000 -v side="$side" 'BEGIN { srand(side == "a" ? 7 : 11); for (i = 0; i < n; i++) {
    printf "<http://%s.org/p%d> <http://%s.org/name> \"Person %d %s\" .\n", side, i, side, i * 7919 % 100003, (i % 3 ? "Smith" : "Jones")
    printf "<http://%s.org/p%d> <http://%s.org/city> \"City %d\" .\n", side, i, side, int(rand() * 977)
    printf "<http://%s.org/p%d> <http://%s.org/born> \"%d\"^^<http://www.w3.org/2001/XMLSchema#integer> .\n", side, i, side, 1900 + i % 100 } }' > $side.nt
  "$repo" build in=$side.nt out=repos/$side >/dev/null 2>&1
done

# exec: the background job is lodmatch itself, so the signal reaches it and not a subshell.
run() { exec "$lodmatch" job=default src=repos/a trg=repos/b output="$1" name=run log=log.txt; }
start=$(date +%s%N)
(run reference >/dev/null)
seconds=$(awk -v a="$start" -v b="$(date +%s%N)" 'BEGIN { printf "%.2f", (b - a) / 1e9 }')
echo "uninterrupted run: ${seconds}s"

mismatches=0
for ((k = 1; k <= kills; k++)); do
  signal=$([ $((k % 2)) -eq 0 ] && echo TERM || echo KILL)
  moment=$(awk -v s="$seconds" -v seed="$k" 'BEGIN { srand(seed); printf "%.2f", rand() * s }')
  run out >/dev/null 2>&1 &
  pid=$!
  sleep "$moment"
  kill -s "$signal" "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  (run out >/dev/null 2>rerun.err) || { echo "kill $k: rerun failed: $(cat rerun.err)"; exit 1; }
  for file in run.align run.block run.config.default run.score run.result; do
    if ! cmp -s "out/$file" "reference/$file"; then
      echo "kill $k (SIG$signal after ${moment}s): $file differs"
      mismatches=$((mismatches + 1))
    fi
  done
  if [ -n "$(find out . -maxdepth 1 -name '*.tmp[0-9]*')" ]; then
    echo "kill $k: temporaries left after the rerun"
    mismatches=$((mismatches + 1))
  fi
  # Start the next round from a part-finished folder too: keep what this run left only half
  # the time.
  [ $((k % 4)) -lt 2 ] || rm -rf out
done
echo "$kills kills, $mismatches mismatches"
[ "$mismatches" -eq 0 ]
