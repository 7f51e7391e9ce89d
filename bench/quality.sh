#!/usr/bin/env bash
# Link quality on the public benchmarks in ../shared/data: builds every set with lodmatch-repo
# (tables straight from their CSV files), converts its gold links, runs job=default, job=auto
# (self-training where its model is unsure) and job=auto refine=none (the model alone), and
# prints one table: set, subjects of each side, gold links, then per run the candidates, block
# recall, precision, recall, F-measure and seconds; last, job=learn's held-out F-measure (mean
# over 5 folds of the labelled sources).
# Usage: bench/quality.sh [work folder] [set ...]   (run from the project root after a build)
set -euo pipefail
cd "$(dirname "$0")/.."
repo=$PWD/build/release/builder/lodmatch-repo
lodmatch=$PWD/build/release/app/lodmatch
data=$PWD/../shared/data
work=${1:-$(mktemp -d)}
shift || true
mkdir -p "$work"
only=("$@")

# Febrl4 ships no gold table: record rec-N-org of 4a is rec-N-dup-0 of 4b.
awk -F, 'NR == 1 { print "source,target"; next }
         $1 ~ /-org$/ { id = $1; sub(/-org$/, "-dup-0", id); print $1 "," id }' \
  "$data/febrl/dataset4a.csv" >"$work/febrl4_gold.csv"

p1='http://www.okkam.org/ontology_person1.owl#'
p2='http://www.okkam.org/ontology_person2.owl#'
r1='http://www.okkam.org/ontology_restaurant1.owl#'
r2='http://www.okkam.org/ontology_restaurant2.owl#'
cw='http://www.bbc.co.uk/ontologies/creativework/'
works="class=${cw}CreativeWork,${cw}BlogPost,${cw}NewsItem,${cw}Programme"
# The OAEI sets that ship their ontologies: classes they declare disjoint never link.
# (SPIMBENCH's Tbox2.nt is Turtle under an N-Triples name; Tbox1.nt declares the same.)
spimbenchOntology="ontology=$data/oaei-spimbench-small/Tbox1.nt"
uobmOntology="ontology=$data/oaei-uobm-small/Tbox1.nt,$data/oaei-uobm-small/Tbox2.nt"
# Sets whose sources have several partners run one to many, as a user who knows the data would
# run them: person2 (one source, several targets), Amazon-Google and Walmart-Amazon (their data
# notes say they are not one to one; a source there is offered several times by the target).
# name | source file | target file | gold | source build options | target build options |
#   labels options | auto options
sets=(
  "person1|oaei2010-pr/person1/person11.rdf|oaei2010-pr/person1/person12.rdf|oaei2010-pr/person1/dataset11_dataset12_goldstandard_person.xml|class=${p1}Person expand=3|class=${p2}Person expand=3|ignorecase=1|"
  "person2|oaei2010-pr/person2/person21.rdf|oaei2010-pr/person2/person22.rdf|oaei2010-pr/person2/dataset21_dataset22_goldstandard_person.xml|class=${p1}Person expand=3|class=${p2}Person expand=3|ignorecase=1|cardinality=1:n"
  "restaurants|oaei2010-pr/restaurants-fixed/restaurant1.rdf|oaei2010-pr/restaurants-fixed/restaurant2.rdf|oaei2010-pr/restaurants-fixed/restaurant1_restaurant2_goldstandard.rdf|class=${r1}Restaurant expand=2|class=${r2}Restaurant expand=2||"
  "spimbench|oaei-spimbench-small/Abox1.nt|oaei-spimbench-small/Abox2.nt|oaei-spimbench-small/refalign.rdf|$works|$works||$spimbenchOntology"
  "uobm|oaei-uobm-small/Abox1.nt|oaei-uobm-small/Abox2.nt|oaei-uobm-small/refalign.rdf||||$uobmOntology"
  "dblp-acm|leipzig-dblp-acm/DBLP2.csv|leipzig-dblp-acm/ACM.csv|leipzig-dblp-acm/DBLP-ACM_perfectMapping.csv|id=id|id=id||"
  "abt-buy|leipzig-abt-buy/abt.csv|leipzig-abt-buy/buy.csv|leipzig-abt-buy/abt_buy_perfect_mapping.csv|id=id|id=id||"
  "amazon-google|leipzig-amazon-google/Amazon.csv|leipzig-amazon-google/Google.csv|leipzig-amazon-google/amazon_google_matches.csv|id=id|id=id||cardinality=1:n"
  "walmart-amazon|walmart-amazon/walmart.csv|walmart-amazon/amazon.csv|walmart-amazon/walmart-amazon_perfectMapping.csv|id=id|id=id||cardinality=1:n"
  "fodors-zagat|fodors-zagat/fodors.csv|fodors-zagat/zagats.csv|fodors-zagat/matches_fodors_zagats.csv|id=id quote=' escape=\\|id=id quote=' escape=\\||"
  "febrl4|febrl/dataset4a.csv|febrl/dataset4b.csv|$work/febrl4_gold.csv|id=rec_id|id=rec_id||"
)

# The last line of a collect run, without the file name.
collect() { "$lodmatch" "$@" log="$work/run.log" | grep -v '^Start\|^Finish' | tail -1 | cut -d, -f2-; }
subjects() { "$repo" info "$1" | head -1 | cut -f2; }

printf '%-15s %6s %6s %5s | %-40s | %-40s | %-40s | %s\n' set source target gold \
  "default: cand  blockR   P      R      F1    s" "auto: cand  blockR   P      R      F1    s" \
  "plain: cand  blockR   P      R      F1    s" "learn F1"
for entry in "${sets[@]}"; do
  IFS='|' read -r name source target gold sourceOptions targetOptions labelOptions autoOptions <<<"$entry"
  if [[ ${#only[@]} -gt 0 && ! " ${only[*]} " =~ " $name " ]]; then continue; fi
  [[ $gold == /* ]] || gold=$data/$gold
  for side in source target; do
    file=${!side}
    optionsName=${side}Options
    read -r -a options <<<"${!optionsName}"
    if ! "$repo" build in="$data/$file" out="$work/$name.$side" "${options[@]}" \
        >/dev/null 2>"$work/$name.build.log"; then
      cat "$work/$name.build.log" >&2
      exit 1
    fi
  done
  read -r -a options <<<"$labelOptions"
  "$repo" labels src="$work/$name.source" trg="$work/$name.target" in="$gold" \
    out="$work/$name.labels" "${options[@]}" 2>/dev/null
  labels=$(wc -l <"$work/$name.labels")
  row=""
  for run in default auto plain; do
    job=$([[ $run == default ]] && echo default || echo auto)
    rm -rf "${work:?}/$run"
    read -r -a options <<<"$([[ $job == auto ]] && echo "$autoOptions")"
    [[ $run != plain ]] || options+=(refine=none)
    start=$(date +%s.%N)
    "$lodmatch" job=$job src="$work/$name.source" trg="$work/$name.target" output="$work/$run/" \
      name="$name" log="$work/run.log" "${options[@]}" >/dev/null
    seconds=$(echo "$(date +%s.%N) - $start" | bc)
    IFS=, read -r pairs _ found <<<"$(collect job=collect block="$work/$run/$name.block" label="$work/$name.labels")"
    IFS=, read -r _ _ _ recall precision fmeasure <<<"$(collect job=collect result="$work/$run/$name.result" label="$work/$name.labels")"
    row+=$(printf ' | %9d  %.3f  %.3f  %.3f  %.3f %5.1f' "$pairs" "$(echo "$found / $labels" | bc -l)" \
      "$precision" "$recall" "$fmeasure" "$seconds")
  done
  # job=learn: held-out F-measure, mean over 5 folds, with the labels (cardinality as auto's).
  rm -rf "$work/learn"
  read -r -a options <<<"$autoOptions"
  "$lodmatch" job=learn src="$work/$name.source" trg="$work/$name.target" \
    label="$work/$name.labels" output="$work/learn/" name="$name" log="$work/run.log" \
    "${options[@]}" >"$work/learn.out"
  chosen=$(grep '^chosen' "$work/learn.out" | cut -f2 | cut -d' ' -f1)
  learned=$(grep "^$chosen	precision" "$work/learn.out" | sed 's/.*f-measure \([0-9.]*\).*/\1/')
  row+=" | $learned"
  printf '%-15s %6s %6s %5s%s\n' "$name" "$(subjects "$work/$name.source")" \
    "$(subjects "$work/$name.target")" "$labels" "$row"
done
