#!/usr/bin/env bash
# The network pipeline end to end on a tiny scale: generate a few games, train a few seconds, export, and
# check that the engine reads the exported file and computes exactly the trainer's integer values, close
# to its floating-point ones.
#   pipeline_check.sh BUILD_DIR
# Exits 77 (skipped) when Debian's python3 has no PyTorch.
set -euo pipefail
build=$1
here=$(cd "$(dirname "$0")" && pwd)
py=/usr/bin/python3
if ! "$py" -c 'import torch, numpy' 2>/dev/null; then
  echo "PyTorch and NumPy are not installed for $py; skipping"
  exit 77
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

"$build/velmar-datagen" --out "$work/data" --shards 2 --shard-positions 1000 --nodes 200 --workers 2 2>&1 | tail -1
"$py" "$here/data_test.py" "$work/data/shard-000001.bin"
export VELMAR_TRAIN_CACHE=$work
"$py" "$here/train.py" --data "$work/data" --out "$work/net.nnue" --epochs 2 --quantised-epochs 1 --batch 256 --holdout 0.4 \
  --workers 1 --threads 2 --check-positions 1000 --checker "$build/velmar-netcheck" | tee "$work/log"

# Every position evaluated identically by the engine and the trainer's integer reference.
grep -q '^engine vs integer reference: 0 positions differ' "$work/log"
# Quantisation stays small: the mean difference to the float model under eight raw units (ten internal).
mean=$(sed -n 's/.*vs float model.*largest difference [0-9.]*, mean \([0-9.]*\).*/\1/p' "$work/log")
awk -v m="$mean" 'BEGIN { exit !(m < 8.0) }'
# The quantised training model computes the engine's integers: at most a rare one-step difference.
exact=$(sed -n 's/.*quantised model: largest difference [0-9.]*, mean \([0-9.]*\).*/\1/p' "$work/log")
awk -v m="$exact" 'BEGIN { exit !(m < 0.05) }'
echo "pipeline check passed (mean difference $mean, quantised model $exact)"
