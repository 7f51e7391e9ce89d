#!/usr/bin/env bash
# Times job=auto against job=default on ../shared/bench/gen_pairs.py data of N subjects a side:
# wall and CPU seconds, peak memory, candidates, block recall and F-measure of each, and auto's
# stage times from its model file.
# Usage: bench/auto_vs_default.sh [N] [work folder] [threads]   (after a release build)
set -euo pipefail
cd "$(dirname "$0")/.."
n=${1:-100000}
work=${2:-$(mktemp -d)}
threads=${3:-2}
repo=$PWD/build/release/builder/lodmatch-repo
lodmatch=$PWD/build/release/app/lodmatch
mkdir -p "$work"
cd "$work"
if [[ ! -f gold.labels ]]; then
  python3 "$OLDPWD/../shared/bench/gen_pairs.py" "$n" . >/dev/null
  "$repo" build in=source.nt out=s >/dev/null 2>&1
  "$repo" build in=target.nt out=t >/dev/null 2>&1
  "$repo" labels src=s trg=t in=gold.tsv out=gold.labels 2>/dev/null
fi
collect() { "$lodmatch" "$@" log=run.log | grep -v '^Start\|^Finish' | tail -1 | cut -d, -f2-; }
printf '%-8s %8s %8s %9s %11s %7s %7s\n' job wall_s cpu_s peak_MB candidates blockR F1
for job in default auto; do
  rm -rf "out_$job"
  /usr/bin/env time -f '%e %U %S %M' -o "time_$job" "$lodmatch" job=$job src=s trg=t \
    output="out_$job/" name=g log=run.log thread="$threads" >/dev/null
  read -r wall user system peak <"time_$job"
  IFS=, read -r pairs labels found <<<"$(collect job=collect block="out_$job/g.block" label=gold.labels)"
  IFS=, read -r _ _ _ _ _ fmeasure <<<"$(collect job=collect result="out_$job/g.result" label=gold.labels)"
  printf '%-8s %8.1f %8.1f %9d %11d %7.4f %7.4f\n' "$job" "$wall" "$(echo "$user + $system" | bc)" \
    "$((peak / 1024))" "$pairs" "$(echo "$found / $labels" | bc -l)" "$fmeasure"
done
grep '^seconds' out_auto/g.model | sed 's/^seconds/auto stages (s):/'
