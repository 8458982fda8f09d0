#!/usr/bin/env bash
# Runs every fuzz harness of a VELMAR_FUZZ build for the given number of seconds, all at once, each
# on a working copy of its seed corpus, and prints each one's executions and coverage. Fails when
# any harness finds a crash, a sanitizer report, a failed check, a leak or a hang; the input that
# did it is kept as BUILD/fuzz-artifacts/HARNESS-*.
#   tools/fuzz/run.sh BUILD SECONDS [HARNESS ...]
set -uo pipefail
build=$(cd "$1" && pwd)
seconds=$2
shift 2
here=$(cd "$(dirname "$0")" && pwd)
# The harnesses run in a folder of their own: name the shared data (../shared beside the repository).
if [ -z "${VELMAR_SHARED:-}" ] && [ -d "$here/../../../shared" ]; then
  export VELMAR_SHARED=$(cd "$here/../../../shared" && pwd)
fi
harnesses=("$@")
[ ${#harnesses[@]} -gt 0 ] || harnesses=(position uci book tablebase)
[ -e "$build/nnue_fuzz" ] && [ $# -eq 0 ] && harnesses+=(nnue)

declare -A maxlen=([position]=512 [uci]=2048 [book]=4096 [tablebase]=34000 [nnue]=4096)
work=$(mktemp -d)
artifacts="$build/fuzz-artifacts"
mkdir -p "$artifacts"
trap 'rm -rf "$work"' EXIT

pids=()
for h in "${harnesses[@]}"; do
  mkdir -p "$work/$h"
  cp "$here/corpus/$h"/* "$work/$h/"
  (cd "$work" && exec nice -n 5 "$build/${h}_fuzz" -max_total_time="$seconds" -max_len="${maxlen[$h]}" \
    -timeout=30 -rss_limit_mb=4096 -print_final_stats=1 -artifact_prefix="$artifacts/$h-" "$work/$h" \
    >"$work/$h.log" 2>&1) &
  pids+=($!)
done

failed=0
for i in "${!harnesses[@]}"; do
  h=${harnesses[$i]}
  if wait "${pids[$i]}"; then status=ok; else status=FAILED; failed=1; fi
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$work/$h.log")
  cov=$(grep -a -o 'cov: [0-9]* ft: [0-9]*' "$work/$h.log" | tail -1)
  echo "fuzz $h: $status, ${runs:-?} runs in ${seconds} s, $cov"
  if [ $status = FAILED ]; then
    grep -a -A30 -E '^==[0-9]+==|fuzz check failed|runtime error|ERROR: libFuzzer' "$work/$h.log" | head -60
  fi
done
exit $failed
