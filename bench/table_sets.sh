#!/usr/bin/env bash
# Builds the repositories of the CSV benchmark sets in ../shared/data straight from their
# tables, converts their gold tables, runs job=default on each and prints the collect figures
# (result, labels, links, correct, recall, precision, F-measure).
# Usage: bench/table_sets.sh [work folder]   (run from the project root after a build)
set -euo pipefail
cd "$(dirname "$0")/.."
repo=build/release/builder/lodmatch-repo
lodmatch=build/release/app/lodmatch
data=../shared/data
work=${1:-$(mktemp -d)}
mkdir -p "$work"

# Febrl4 ships no gold table: record rec-N-org of 4a is rec-N-dup-0 of 4b.
awk -F, 'NR == 1 { print "source,target"; next }
         $1 ~ /-org$/ { id = $1; sub(/-org$/, "-dup-0", id); print $1 "," id }' \
  "$data/febrl/dataset4a.csv" >"$work/febrl4_gold.csv"

# name | source table | target table | gold table | table options
sets=(
  "dblp-acm|leipzig-dblp-acm/DBLP2.csv|leipzig-dblp-acm/ACM.csv|leipzig-dblp-acm/DBLP-ACM_perfectMapping.csv|id=id"
  "abt-buy|leipzig-abt-buy/abt.csv|leipzig-abt-buy/buy.csv|leipzig-abt-buy/abt_buy_perfect_mapping.csv|id=id"
  "amazon-google|leipzig-amazon-google/Amazon.csv|leipzig-amazon-google/Google.csv|leipzig-amazon-google/amazon_google_matches.csv|id=id"
  "walmart-amazon|walmart-amazon/walmart.csv|walmart-amazon/amazon.csv|walmart-amazon/walmart-amazon_perfectMapping.csv|id=id"
  "fodors-zagat|fodors-zagat/fodors.csv|fodors-zagat/zagats.csv|fodors-zagat/matches_fodors_zagats.csv|id=id quote=' escape=\\"
  "febrl4|febrl/dataset4a.csv|febrl/dataset4b.csv|$work/febrl4_gold.csv|id=rec_id"
)
for entry in "${sets[@]}"; do
  IFS='|' read -r name source target gold options <<<"$entry"
  [[ $gold == /* ]] || gold=$data/$gold
  read -r -a tableOptions <<<"$options"
  for side in source target; do
    file=${!side}
    if ! "$repo" build in="$data/$file" out="$work/$name.$side" "${tableOptions[@]}" \
        >/dev/null 2>"$work/$name.log"; then
      cat "$work/$name.log" >&2
      exit 1
    fi
  done
  counts=$("$repo" labels src="$work/$name.source" trg="$work/$name.target" in="$gold" \
    out="$work/$name.labels" 2>&1 | head -1)
  "$lodmatch" job=default src="$work/$name.source" trg="$work/$name.target" output="$work/out/" \
    name="$name" log="$work/$name.runlog" >/dev/null
  figures=$("$lodmatch" job=collect result="$work/out/$name.result" label="$work/$name.labels" \
    log="$work/$name.runlog" | grep -v '^Start\|^Finish' | tail -1)
  echo "$name: ${counts#lodmatch-repo: }; default job: $figures"
done
