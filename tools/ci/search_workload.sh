#!/usr/bin/env bash
# A multi-threaded search workload for the checking builds (ThreadSanitizer, AddressSanitizer with
# its leak check): Threads 4, short and open-ended searches ended by stop, ponderhit and new
# commands, ucinewgame, Threads and Hash changed between searches, and bench with 4 threads.
# Fails when the engine exits with an error (a sanitizer report does that) or a go goes unanswered.
#   tools/ci/search_workload.sh path/to/velmar
set -euo pipefail
engine=$1
out=$(mktemp)
trap 'rm -f "$out"' EXIT

commands() {
  echo "setoption name Threads value 4"
  echo "isready"
  echo "position startpos moves e2e4 e7e5 g1f3"
  echo "go movetime 300"
  sleep 0.6
  echo "go infinite"
  sleep 0.3
  echo "stop"
  echo "position fen r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1"
  echo "go ponder wtime 2000 btime 2000"
  sleep 0.3
  echo "ponderhit"
  sleep 0.5
  echo "isready"
  echo "go depth 30"
  sleep 0.2
  echo "go nodes 20000"
  sleep 0.3
  echo "ucinewgame"
  echo "setoption name Threads value 3"
  echo "setoption name Hash value 8"
  echo "isready"
  echo "position startpos moves d2d4 d7d5 c2c4"
  echo "go wtime 1000 btime 1000 winc 10 binc 10"
  sleep 0.4
  echo "go infinite"
  sleep 0.2
  echo "ucinewgame"
  echo "setoption name Threads value 4"
  echo "setoption name Hash value 16"
  echo "go depth 6"
  sleep 0.5
  echo "setoption name MultiPV value 3"
  echo "go movetime 200"
  sleep 0.4
  echo "setoption name MultiPV value 1"
  echo "bench 16 4 5 current"
  echo "go infinite"
  sleep 0.2
  echo "quit"
}

status=0
commands | "$engine" >"$out" || status=$?
gos=11
answers=$(grep -c '^bestmove ' "$out" || true)
echo "search workload: exit status $status, $answers bestmove lines for $gos searches"
[ "$status" -eq 0 ] && [ "$answers" -eq "$gos" ]
