#!/usr/bin/env bash
# Times building a repository from ../shared/bench/gen_pairs.py data (N subjects a side; the
# source file) against Raptor's parse-only run (rapper -c) on the same file, in the same run:
# CPU seconds (user + system) of each, their ratio, and lodmatch-repo's peak memory and wall time.
# Usage: bench/repo_build_vs_rapper.sh [N, default 1000000] [data folder, default a new one]
#          [memory= of the build, default the builder's 2G]
#   (run from the project root after a release build; the data folder is kept when given; the
#   repository and the build's spill file go to a new folder beside the data)
# Needs: raptor2-utils (rapper), python3, GNU time (/usr/bin/time).
set -euo pipefail
cd "$(dirname "$0")/.."
n=${1:-1000000}
data=${2:-}
memory=${3:-2G}
build=build/release
work=$(mktemp -d -p "$(dirname "${data:-/tmp/x}")")
trap 'rm -rf "$work"' EXIT
if [[ -z $data ]]; then data=$work/data; fi
if [[ ! -s $data/source.nt ]]; then
  mkdir -p "$data"
  python3 ../shared/bench/gen_pairs.py "$n" "$data" >/dev/null
fi
input=$data/source.nt
echo "input: $input, $(wc -l <"$input") triples, $(du -h "$input" | cut -f1)"

cpu() { awk '{ print $1 + $2 }' "$1"; }
/usr/bin/time -f "%U %S %M" -o "$work/rapper.time" rapper -q -c -i ntriples "$input"
/usr/bin/time -f "%U %S %M %e" -o "$work/build.time" \
  "$build/builder/lodmatch-repo" build in="$input" out="$work/repo" memory="$memory" \
  2>"$work/build.log" >/dev/null
cat "$work/build.log"
rapper=$(cpu "$work/rapper.time")
repo=$(cpu "$work/build.time")
peak=$(awk '{ print $3 }' "$work/build.time")
wall=$(awk '{ print $4 }' "$work/build.time")
printf 'rapper -c: %.1f CPU s\nlodmatch-repo build memory=%s: %.1f CPU s (%.2f times rapper), %.1f s wall, peak %d MiB\n' \
  "$rapper" "$memory" "$repo" "$(echo "$repo / $rapper" | bc -l)" "$wall" $((peak / 1024))
