#!/usr/bin/env bash
# Runs block and match split into K shares, by shard=i/K plus job=merge and under
# mpirun -np K, for K = 1..4 and 8, and auto under mpirun -np 2 and 3, and checks every file
# equals the single process's byte for byte; then that a failing rank fails the run naming
# itself and leaves no whole file, and that job=merge refuses missing, misordered or repeated
# parts and keeps its parts when it fails.
# usage: shards_and_ranks.sh LODMATCH LODMATCH_REPO
set -euo pipefail
lodmatch=$(realpath "$1")
repo=$(realpath "$2")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

fail() { echo "FAIL: $*" >&2; exit 1; }
# Open MPI's plug-ins keep what they allocate until they are unloaded, where a leak checker
# sees them without a name: under mpirun leaks are not checked (the shares run alone are).
mpi=(env "ASAN_OPTIONS=${ASAN_OPTIONS:-}:detect_leaks=0" mpirun --oversubscribe)
[ "$(id -u)" -ne 0 ] || mpi+=(--allow-run-as-root)

# Two sides of the same people, the target's names and cities slightly changed.
awk -v n=3000 'BEGIN { for (i = 0; i < n; i++) {
  printf "<http://a.org/s%d> <http://a.org/name> \"Person %d %s\" .\n", i, i * 7919 % 10007, (i % 3 ? "Smith" : "Jones")
  printf "<http://a.org/s%d> <http://a.org/city> \"City %d north\" .\n", i, i % 97 } }' >source.nt
awk -v n=3000 'BEGIN { for (i = 0; i < n; i++) {
  printf "<http://b.org/t%d> <http://b.org/label> \"%s Person %d\" .\n", i, (i % 3 ? "Smith" : "Jonas"), (i * 7919 + (i % 5 == 0)) % 10007
  printf "<http://b.org/t%d> <http://b.org/town> \"City %d\" .\n", i, i % 89 } }' >target.nt
"$repo" build in=source.nt out=source >/dev/null 2>&1
"$repo" build in=target.nt out=target >/dev/null 2>&1

run() { "$lodmatch" log=log.txt thread=1 "$@" >/dev/null; }
same() { cmp -s "$1" "$2" || fail "$2 differs from $1"; }

run job=default src=source trg=target output=one/ name=d
run job=match src=source trg=target align=one/d.align block=one/d.block detail=1 \
  output=one/ name=detail
[ "$(wc -l <one/d.result)" -gt 100 ] || fail "the reference run links too little to compare"

# K=8 splits match into a grid of 2 pair ranges by 4 source ranges.
for k in 1 2 3 4 8; do
  rm -rf shares
  for i in $(seq 1 "$k"); do
    run job=block src=source trg=target align=one/d.align output=shares/ name=d shard="$i/$k"
  done
  run job=merge output=shares/ name=d parts="$k"
  same one/d.block shares/d.block
  for i in $(seq 1 "$k"); do
    run job=match src=source trg=target align=one/d.align block=shares/d.block \
      config=one/d.config.default output=shares/ name=d shard="$i/$k"
    run job=match src=source trg=target align=one/d.align block=shares/d.block detail=1 \
      output=shares/ name=detail shard="$i/$k"
  done
  run job=merge output=shares/ name=d parts="$k"
  run job=merge output=shares/ name=detail parts="$k"
  same one/d.score shares/d.score
  same one/detail.score shares/detail.score
  [ -z "$(find shares -name '*-part*.block' -o -name '*-part*.score')" ] || fail "merge left parts"

  "${mpi[@]}" -np "$k" "$lodmatch" job=default src=source trg=target output=ranks$k/ name=d \
    log=log.txt thread=1 >/dev/null 2>mpi.err || { cat mpi.err >&2; fail "mpirun -np $k failed"; }
  for file in d.align d.block d.config.default d.score d.result; do same "one/$file" "ranks$k/$file"; done
  [ -z "$(find "ranks$k" -name '*-part*' ! -name '*.lock')" ] || fail "the ranks left parts"
  echo "K=$k: shares and ranks write the single process's files"
done

# Auto shares candidate generation and comparison over the ranks; rank 0 fits the model and
# writes every file and the report. Its model file ends with the stages' seconds. Its people
# have made-up names: the target's family names lose a letter now and then, some birth years
# are off by one, and a tenth of the sources have no partner.
people() {
  awk -v n=3000 -v side="$1" -v twins="${2:-}" 'BEGIN { split("ka lo mi ne ru sa ti vo be da fe gi ho ju", syl, " ")
    for (i = 0; i < n; i++) {
      given = syl[i % 14 + 1] syl[int(i / 14) % 14 + 1] "n"
      family = syl[int(i / 196) % 14 + 1] syl[(i * 7) % 14 + 1] syl[(i * 3) % 14 + 1] "r"
      year = 1900 + (i * 37) % 100
      if (side == "source") {
        printf "<http://a.org/s%d> <http://a.org/name> \"%s %s\" .\n", i, given, family
        printf "<http://a.org/s%d> <http://a.org/born> \"%d\" .\n", i, year
      } else if (i % 10 != 9) {
        if (i % 4 == 0) family = substr(family, 2)
        printf "<http://b.org/t%d> <http://b.org/label> \"%s, %s\" .\n", i, family, given
        printf "<http://b.org/t%d> <http://b.org/year> \"%d\" .\n", i, year + (i % 7 == 0)
        if (twins && i % 2 == 0) {  # a namesake born the same year: the model cannot tell
          printf "<http://b.org/w%d> <http://b.org/label> \"%s, %s\" .\n", i, family, given
          printf "<http://b.org/w%d> <http://b.org/year> \"%d\" .\n", i, year
        }
      } } }' >"people-$1${2:-}.nt"
  "$repo" build in="people-$1${2:-}.nt" out="people-$1${2:-}" >/dev/null 2>&1
}
people source
people target
run job=auto src=people-source trg=people-target output=one/ name=a report=0
[ "$(wc -l <one/a.result)" -gt 2000 ] || fail "the reference auto run links too little to compare"
# With namesakes beside half the targets the model is unsure of many pairs, and rank 0 trains
# the trees after the shared stages.
people target -twins
run job=auto src=people-source trg=people-target-twins output=one/ name=w report=0
grep -q '^refine	trees' one/w.model || fail "the namesakes did not call for the trees"
# One to many, the model's one-to-one links teach the trees and further partners are linked.
run job=auto src=people-source trg=people-target-twins output=one/ name=m report=0 cardinality=1:n
grep -q '^links	[0-9]*	([0-9]* held to one' one/m.model || fail "1:n wrote no one-to-one count"
for name in a w m; do grep -v '^seconds' "one/$name.model" >"one/$name.model.fitted"; done
for k in 2 3; do
  for name in a w m; do
    target=people-target$([ "$name" != a ] && echo -twins || true)
    cardinality=$([ "$name" = m ] && echo 1:n || echo 1:1)
    "${mpi[@]}" -np "$k" "$lodmatch" job=auto src=people-source trg="$target" name="$name" \
      output=auto$k/ log=log.txt thread=1 cardinality=$cardinality >/dev/null 2>mpi.err ||
      { cat mpi.err >&2; fail "auto on $k ranks failed"; }
    for suffix in align block score result; do same "one/$name.$suffix" "auto$k/$name.$suffix"; done
    grep -v '^seconds' "auto$k/$name.model" >"auto$k/$name.model.fitted"
    same "one/$name.model.fitted" "auto$k/$name.model.fitted"
    [ -s "auto$k/$name.html" ] || fail "auto on $k ranks wrote no report"
  done
  echo "K=$k: auto's ranks write the single process's files, with and without trees, 1:1 and 1:n"
done

# A rank that cannot write its share: the run fails, names the rank, and no block file appears.
mkdir -p failing/d-part2of3.block/in-the-way
if "${mpi[@]}" -np 3 "$lodmatch" job=block src=source trg=target align=one/d.align \
    output=failing/ name=d log=log.txt >/dev/null 2>mpi.err; then
  fail "a failing rank did not fail the run"
fi
grep -q '^lodmatch: rank 1 of 3: .*d-part2of3.block' mpi.err || { cat mpi.err >&2; fail "no rank in the message"; }
[ ! -e failing/d.block ] || fail "a failed run left a block file"
echo "failing rank: run failed, rank named, no block file"
# The same for match, whose ranks then write their pieces into one score file rank 0 makes.
mkdir -p failing/d-scored-part3of3.score/in-the-way
if "${mpi[@]}" -np 3 "$lodmatch" job=match src=source trg=target align=one/d.align \
    block=one/d.block config=one/d.config.default output=failing/ name=d log=log.txt \
    >/dev/null 2>mpi.err; then
  fail "a failing match rank did not fail the run"
fi
grep -q '^lodmatch: rank 2 of 3: .*d-scored-part3of3.score' mpi.err || { cat mpi.err >&2; fail "no match rank in the message"; }
[ ! -e failing/d.score ] || fail "a failed match run left a score file"
echo "failing match rank: run failed, rank named, no score file"

# Merge refuses a missing part and parts out of order.
rm -rf bad && mkdir bad
for i in 1 2; do
  run job=block src=source trg=target align=one/d.align output=bad/ name=d shard="$i/3"
done
if run job=merge output=bad/ name=d parts=3 2>err.txt; then fail "merged without part 3"; fi
grep -q 'part missing' err.txt || fail "missing part not named: $(cat err.txt)"
run job=block src=source trg=target align=one/d.align output=bad/ name=d shard=3/3
mv bad/d-part1of3.block swap && mv bad/d-part3of3.block bad/d-part1of3.block && mv swap bad/d-part3of3.block
if run job=merge output=bad/ name=d parts=3 2>err.txt; then fail "merged parts out of order"; fi
grep -q 'do not follow' err.txt || fail "misordered parts not reported: $(cat err.txt)"
[ ! -e bad/d.block ] || fail "a refused merge left a block file"
# Score parts interleave (each holds its range of sources) and are merged in pair order; a part
# that repeats another's pairs is refused.
for i in 1 2; do
  run job=match src=source trg=target align=one/d.align block=one/d.block \
    config=one/d.config.default output=bad/ name=d shard="$i/2"
done
cp bad/d-part1of2.score bad/d-part2of2.score
if run job=merge output=bad/ name=d parts=2 2>err.txt; then fail "merged a repeated score part"; fi
grep -q 'not in pair order' err.txt || fail "repeated score part not reported: $(cat err.txt)"
[ ! -e bad/d.score ] || fail "a refused merge left a score file"
echo "merge: missing and misordered parts refused"

# A merge that cannot put its whole file in place fails and leaves every part as it was; the
# rerun gives the single process's file.
rm -rf bad && mkdir -p bad/d.block/in-the-way
for i in 1 2 3; do
  run job=block src=source trg=target align=one/d.align output=bad/ name=d shard="$i/3"
done
cat bad/d-part*of3.block >parts.before
if run job=merge output=bad/ name=d parts=3 2>err.txt; then fail "merged onto a directory"; fi
cat bad/d-part*of3.block | cmp -s - parts.before || fail "a failed merge changed its parts"
[ -z "$(find bad -name '*.tmp[0-9]*')" ] || fail "a failed merge left temporaries"
rm -r bad/d.block
run job=merge output=bad/ name=d parts=3
same one/d.block bad/d.block
echo "merge: a failed merge keeps its parts"
