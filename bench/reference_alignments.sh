#!/usr/bin/env bash
# Builds the repositories of every OAEI set in ../shared/data and converts its reference
# alignment into a label file, printing links read and mapped per set. Every link should map.
# Usage: bench/reference_alignments.sh [work folder]   (run from the project root after a build)
set -euo pipefail
cd "$(dirname "$0")/.."
repo=build/release/builder/lodmatch-repo
data=../shared/data
work=${1:-$(mktemp -d)}
mkdir -p "$work"

# name, source file, target file, reference alignment, extra labels options
sets=(
  "person1 oaei2010-pr/person1/person11.rdf oaei2010-pr/person1/person12.rdf oaei2010-pr/person1/dataset11_dataset12_goldstandard_person.xml ignorecase=1"
  "person2 oaei2010-pr/person2/person21.rdf oaei2010-pr/person2/person22.rdf oaei2010-pr/person2/dataset21_dataset22_goldstandard_person.xml ignorecase=1"
  "restaurants oaei2010-pr/restaurants-fixed/restaurant1.rdf oaei2010-pr/restaurants-fixed/restaurant2.rdf oaei2010-pr/restaurants-fixed/restaurant1_restaurant2_goldstandard.rdf"
  "spimbench oaei-spimbench-small/Abox1.nt oaei-spimbench-small/Abox2.nt oaei-spimbench-small/refalign.rdf"
  "uobm oaei-uobm-small/Abox1.nt oaei-uobm-small/Abox2.nt oaei-uobm-small/refalign.rdf"
  "doremus-9 oaei2017-doremus/9-heterogeneities/BnF-1.owl oaei2017-doremus/9-heterogeneities/PP-1.owl oaei2017-doremus/9-heterogeneities/refalign.rdf"
  "doremus-4 oaei2017-doremus/4-heterogeneities/BnF-2.owl oaei2017-doremus/4-heterogeneities/PP-2.owl oaei2017-doremus/4-heterogeneities/refalign.rdf"
  "doremus-fp oaei2017-doremus/fp-trap/BnF-3.owl oaei2017-doremus/fp-trap/PP-3.owl oaei2017-doremus/fp-trap/refalign.rdf"
  "sabine-linking oaei2015-sabine/sabine_linking/sabine_source.owl oaei2015-sabine/sabine_linking/sabine_target.owl oaei2015-sabine/sabine_linking/refalign.rdf"
  "sabine-linguistic oaei2015-sabine/sabine_linguistic/sabine_source.owl oaei2015-sabine/sabine_linguistic/sabine_target.owl oaei2015-sabine/sabine_linguistic/refalign.rdf"
)
for entry in "${sets[@]}"; do
  read -r name source target gold extra <<<"$entry"
  for side in source target; do
    file=${!side}
    if ! "$repo" build in="$data/$file" out="$work/$name.$side" >/dev/null 2>"$work/$name.log"; then
      cat "$work/$name.log" >&2
      exit 1
    fi
  done
  counts=$("$repo" labels src="$work/$name.source" trg="$work/$name.target" in="$data/$gold" \
    out="$work/$name.labels" ${extra:-} 2>&1 | head -1)
  echo "$name: ${counts#lodmatch-repo: }"
done
