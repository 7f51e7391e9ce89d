#!/usr/bin/env bash
# Kills builds and default runs part way (SIGTERM, then SIGKILL), reruns them, and checks that
# no temporary of a killed run is left behind and that the rerun's result equals an
# uninterrupted run's.
# usage: interrupted_runs.sh LODMATCH LODMATCH_REPO
set -euo pipefail
lodmatch=$(realpath "$1")
repo=$(realpath "$2")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# A command that fails outside the checks below names itself, so the run does not end silently.
trap 'echo "FAIL: line $LINENO: $BASH_COMMAND exited $?" >&2' ERR
cd "$work"

fail() { echo "FAIL: $*" >&2; exit 1; }
# Temporaries under the given paths; a path a run was killed too early to create holds none.
temporaries() {
  for path in "$@"; do
    if [ -e "$path" ]; then find "$path" -name '*.tmp[0-9]*' -o -name '*.old[0-9]*'; fi
  done | sort
}

# Long enough to interrupt: some seconds of building and matching.
awk -v n=30000 'BEGIN { for (i = 0; i < n; i++) {
  printf "<http://ex.org/s%d> <http://ex.org/name> \"Person %d %s\" .\n", i, i * 7919 % 100003, (i % 2 ? "Smith" : "Jones")
  printf "<http://ex.org/s%d> <http://ex.org/city> \"City %d\" .\n", i, i % 977 } }' > people.nt

# Builds the same output as a reference, then interrupted.
"$repo" build in=people.nt out=repos/reference >/dev/null 2>&1
for signal in TERM KILL; do
  "$repo" build in=people.nt out=repos/people >/dev/null 2>&1 &
  pid=$!
  sleep 0.2
  kill -s "$signal" "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  if [ "$signal" = TERM ] && [ -n "$(temporaries repos)" ]; then
    fail "SIGTERM left temporaries of a build: $(temporaries repos)"
  fi
  left=$(temporaries repos | wc -l)
  "$repo" build in=people.nt out=repos/people >/dev/null 2>&1
  [ -z "$(temporaries repos)" ] || fail "rerun left temporaries of a killed build: $(temporaries repos)"
  diff -r repos/reference repos/people >/dev/null || fail "rebuilt repository differs"
  echo "build killed by SIG$signal: $left temporaries left, none after the rerun"
done

"$lodmatch" job=default src=repos/people trg=repos/reference output=reference name=run \
  log=log.txt >/dev/null
for moment in 0.3 1; do
  for signal in TERM KILL; do
    rm -rf out
    "$lodmatch" job=default src=repos/people trg=repos/reference output=out name=run \
      log=log.txt >/dev/null 2>&1 &
    pid=$!
    sleep "$moment"
    kill -s "$signal" "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
    if [ "$signal" = TERM ] && [ -n "$(temporaries out)" ]; then
      fail "SIGTERM left temporaries of a default run: $(temporaries out)"
    fi
    left=$(temporaries out | wc -l)
    "$lodmatch" job=default src=repos/people trg=repos/reference output=out name=run \
      log=log.txt >/dev/null 2>&1
    [ -z "$(temporaries out .)" ] || fail "rerun left temporaries of a killed run: $(temporaries out .)"
    cmp -s out/run.result reference/run.result || fail "result after a killed run differs"
    echo "default run killed by SIG$signal after ${moment}s: $left temporaries left, none after the rerun"
  done
done
echo "interrupted runs leave no temporaries"
