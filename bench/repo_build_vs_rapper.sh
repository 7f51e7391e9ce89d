#!/usr/bin/env bash
# Times building a repository from a generated 2,000,000-triple N-Triples file against Raptor's
# own parser (rapper) reading the same file, and reports lodmatch-repo's peak memory.
# Usage: bench/repo_build_vs_rapper.sh [build directory, default build/release]
# Needs: raptor2-utils (rapper), python3, GNU time (/usr/bin/time).
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/release}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# 200,000 people with 10 triples each: names, a birth year, a weight, a city node with a
# name and a population, a type and a homepage IRI. Fixed seed.
python3 - "$work/data.nt" <<'PY'
import random, sys
random.seed(1902741074)
first = ["anna", "bert", "carla", "dieter", "eva", "frank", "greta", "hans", "ines", "jan"]
last = ["meyer", "schmidt", "schulz", "weber", "fischer", "wagner", "becker", "hoffmann"]
with open(sys.argv[1], "w") as out:
    for i in range(200000):
        s = f"<http://ex.org/person/{i}>"
        c = f"<http://ex.org/city/{i % 5000}>"
        name = f"{random.choice(first).title()} {random.choice(last).title()} {i}"
        out.write(f'{s} <http://www.w3.org/1999/02/22-rdf-syntax-ns#type> <http://ex.org/Person> .\n')
        out.write(f'{s} <http://ex.org/name> "{name}" .\n')
        out.write(f'{s} <http://ex.org/label> "{name.lower()}"@en .\n')
        out.write(f'{s} <http://ex.org/born> "{1900 + i % 120}"^^<http://www.w3.org/2001/XMLSchema#integer> .\n')
        out.write(f'{s} <http://ex.org/weight> "{50 + (i % 500) / 10}" .\n')
        out.write(f'{s} <http://ex.org/homepage> <http://home.example/{i}> .\n')
        out.write(f'{s} <http://ex.org/city> {c} .\n')
        out.write(f'{s} <http://ex.org/note> "met in {random.choice(first)} street {i % 97}" .\n')
        out.write(f'{c} <http://ex.org/name> "City {i % 5000}" .\n')
        out.write(f'{c} <http://ex.org/population> "{(i % 5000) * 17}" .\n')
PY
echo "triples: $(wc -l < "$work/data.nt")"

/usr/bin/time -f "rapper: %e s, peak %M KiB" rapper -q -i ntriples -o ntriples "$work/data.nt" > /dev/null
/usr/bin/time -f "lodmatch-repo build: %e s, peak %M KiB" \
  "$build/builder/lodmatch-repo" build in="$work/data.nt" out="$work/repo" \
  class=http://ex.org/Person expand=1 > /dev/null
