#!/usr/bin/env bash
# Block, match and auto split over K MPI ranks on ../shared/bench/gen_pairs.py data of N
# subjects a side: per K the wall seconds of each stage, the largest rank's peak memory, and
# whether the files equal K=1's; then a model of each stage's time and disk at 10^7, 10^8 and 10^9
# subjects on K nodes, fitted from the measured K=1 and K=2 times as
# time(N, K) = serial(N) + divided(N) / K (serial: the work every rank repeats, such as
# numbering the tokens and reading the block file; both scale with N as measured here).
# Usage: bench/ranks_scaling.sh [N] [work folder] [largest K]   (after a release build)
set -euo pipefail
cd "$(dirname "$0")/.."
n=${1:-1000000}
work=${2:-$(mktemp -d)}
largest=${3:-2}
repo=$PWD/build/release/builder/lodmatch-repo
lodmatch=$PWD/build/release/app/lodmatch
mkdir -p "$work"
cd "$work"
if [[ ! -d s || ! -d t ]]; then
  python3 "$OLDPWD/../shared/bench/gen_pairs.py" "$n" . >/dev/null
  "$repo" build in=source.nt out=s >/dev/null 2>&1
  "$repo" build in=target.nt out=t >/dev/null 2>&1
fi
# The ranks share one machine: shared memory between them. Left to choose, Open MPI probes its
# network transports (UCX, OFI) at every start, 0.2 s a stage here.
mpi=(mpirun --oversubscribe --mca pml ob1 --mca btl self,vader)
[ "$(id -u)" -ne 0 ] || mpi+=(--allow-run-as-root)

# The alignment and configuration every K shares.
rm -rf base && mkdir base
"$lodmatch" job=align src=s trg=t output=base/ name=g log=run.log >/dev/null
"$lodmatch" job=default src=s trg=t output=base/ name=g log=run.log thread=1 >/dev/null

# Runs one stage on K ranks, each under /usr/bin/time; prints "wall_s peak_MB".
stage() {
  local k=$1
  shift
  rm -f rank_time.*
  local start end
  start=$(date +%s.%N)
  "${mpi[@]}" -np "$k" bash -c '/usr/bin/env time -f "%M" -o rank_time.$OMPI_COMM_WORLD_RANK "$@"' \
    rank "$lodmatch" "$@" log=run.log thread=1 >/dev/null
  end=$(date +%s.%N)
  printf '%.1f %d\n' "$(echo "$end - $start" | bc)" "$(($(sort -n rank_time.* | tail -1) / 1024))"
}

printf '%3s %9s %9s %9s %9s %10s %8s %8s %s\n' K block_s block_MB match_s match_MB "block+match" \
  auto_s auto_MB same
declare -A blockTime matchTime autoTime
for k in $(seq 1 "$largest"); do
  rm -rf "k$k"
  read -r bs bm <<<"$(stage "$k" job=block src=s trg=t align=base/g.align output="k$k/" name=g)"
  read -r ms mm <<<"$(stage "$k" job=match src=s trg=t align=base/g.align block="k$k/g.block" \
    config=base/g.config.default output="k$k/" name=g)"
  rm -rf "a$k"
  read -r as am <<<"$(stage "$k" job=auto src=s trg=t output="a$k/" name=g report=0)"
  same=yes
  cmp -s base/g.block "k$k/g.block" && cmp -s base/g.score "k$k/g.score" || same=NO
  for file in g.align g.block g.score g.result; do cmp -s "a1/$file" "a$k/$file" || same=NO; done
  blockTime[$k]=$bs
  matchTime[$k]=$ms
  autoTime[$k]=$as
  printf '%3d %9.1f %9d %9.1f %9d %10.1f %8.1f %8d %s\n' "$k" "$bs" "$bm" "$ms" "$mm" \
    "$(echo "$bs + $ms" | bc)" "$as" "$am" "$same"
done
[[ $largest -ge 2 ]] || exit 0
echo "speed-up of block+match at K=2: $(echo "(${blockTime[1]} + ${matchTime[1]}) / (${blockTime[2]} + ${matchTime[2]})" | bc -l | cut -c1-4)"
echo "speed-up of auto at K=2: $(echo "${autoTime[1]} / ${autoTime[2]}" | bc -l | cut -c1-4)"

pairs=$(od -An -t d8 -N 8 base/g.block | tr -d ' ')
echo
echo "model (pairs per subject $(echo "$pairs / $n" | bc -l | cut -c1-5), block file 8 and score file 12 bytes a pair):"
printf '%12s %6s %10s %10s %10s %10s\n' subjects nodes block_h match_h block_GB score_GB
for subjects in 10000000 100000000 1000000000; do
  for nodes in 1 8 64; do
    awk -v n="$n" -v s="$subjects" -v k="$nodes" -v p="$pairs" \
      -v b1="${blockTime[1]}" -v b2="${blockTime[2]}" -v m1="${matchTime[1]}" -v m2="${matchTime[2]}" '
      function model(t1, t2,   shared, serial) {
        shared = 2 * (t1 - t2); if (shared < 0) shared = 0; serial = t1 - shared; if (serial < 0) serial = 0
        return (serial + shared / k) * s / n / 3600 }
      BEGIN { printf "%12d %6d %10.2f %10.2f %10.1f %10.1f\n", s, k, model(b1, b2), model(m1, m2),
                     p * s / n * 8 / 1e9, p * s / n * 12 / 1e9 }'
  done
done
