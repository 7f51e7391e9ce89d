#!/usr/bin/env bash
# Shows that reading stays linear in the (decompressed) input: builds a repository from input
# shapes that once made reading quadratic, at 1x, 4x and 16x size, and prints the user CPU
# seconds of each (or the refusal, for shapes past a documented limit). Linear reading grows
# about 4x per step; quadratic reading grew 16x.
# Usage: bench/reading_linearity.sh [build directory, default build/release]
# Needs: python3, gzip, GNU time (/usr/bin/time).
set -euo pipefail
cd "$(dirname "$0")/.."
repo=$(realpath "${1:-build/release}/builder/lodmatch-repo")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

# shape scale file: writes one input of the shape at scale 1, 4 or 16.
make_input() {
  python3 - "$@" <<'PY'
import sys
shape, scale, path = sys.argv[1], int(sys.argv[2]), sys.argv[3]
triple = '<http://ex.org/s> <http://ex.org/p> "x" .\n'
mb = 1024 * 1024
with open(path, "w") as out:
    if shape == "long-literal":       # one literal of 2 MB x scale
        out.write('<http://ex.org/s> <http://ex.org/p> "' + "ab " * (2 * mb * scale // 3) + '" .\n')
    elif shape == "blank-lines":      # 2 MB x scale of blank lines
        out.write(triple + "\n" * (2 * mb * scale))
    elif shape == "many-triples":     # 20,000 x scale ordinary triples
        for i in range(20000 * scale):
            out.write('<http://ex.org/s%d> <http://ex.org/name> "Name %d" .\n' % (i, i))
    elif shape == "rdfxml-depth":     # 30 x scale elements deep (the limit is 1,000)
        depth = 15 * scale
        out.write('<?xml version="1.0"?>\n<rdf:RDF xmlns:rdf="http://www.w3.org/1999/02/22-rdf-syntax-ns#" xmlns:ex="http://ex.org/">\n')
        record = '<rdf:Description rdf:about="http://ex.org/a"><ex:p>' * depth + "x" + "</ex:p></rdf:Description>" * depth + "\n"
        out.write(record * 200 + "</rdf:RDF>\n")
    elif shape == "rdfxml-wide":      # 20,000 x scale sibling descriptions
        out.write('<?xml version="1.0"?>\n<rdf:RDF xmlns:rdf="http://www.w3.org/1999/02/22-rdf-syntax-ns#" xmlns:ex="http://ex.org/">\n')
        for i in range(20000 * scale):
            out.write('<rdf:Description rdf:about="http://ex.org/s%d"><ex:p>v %d</ex:p></rdf:Description>\n' % (i, i))
        out.write("</rdf:RDF>\n")
PY
}

printf '%-16s %10s %10s %10s\n' shape 1x 4x 16x
for shape in long-literal blank-lines blank-lines-gz many-triples rdfxml-depth rdfxml-wide; do
  row=$(printf '%-16s' "$shape")
  for scale in 1 4 16; do
    case $shape in
      blank-lines-gz) make_input blank-lines "$((scale * 8))" in.nt; gzip -f in.nt; input=in.nt.gz ;;
      rdfxml-*) make_input "$shape" "$scale" in.rdf; input=in.rdf ;;
      *) make_input "$shape" "$scale" in.nt; input=in.nt ;;
    esac
    if /usr/bin/time -f '%U' -o time.txt "$repo" build in="$input" out=repo >/dev/null 2>err.txt; then
      row+=$(printf ' %9ss' "$(tail -1 time.txt)")
    else
      row+=$(printf ' %10s' "refused")
    fi
    rm -f "$input"
  done
  echo "$row"
done
