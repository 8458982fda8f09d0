#!/usr/bin/env bash
# Makes the shipped network from nothing: data generation, training, export and the engine's check, with
# the settings of tools/train/network.conf. The network lands in nets/ under its content name.
#   tools/train/make_network.sh [WORK_DIR]     (default: ./network-work, never committed)
# Data generation resumes from the shards already in WORK_DIR/data.
set -euo pipefail
cd "$(dirname "$0")/../.."
source tools/train/network.conf
work=${1:-network-work}
mkdir -p "$work"

echo "== build"
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build -j"$(nproc)" --target velmar-datagen velmar-netcheck velmar >/dev/null

echo "== data generation ($DATA_SHARDS shards of $DATA_SHARD_POSITIONS positions, $DATA_NODES nodes per move)"
start=$(date +%s)
./build/velmar-datagen --out "$work/data" --first-seed "$DATA_FIRST_SEED" --shards "$DATA_SHARDS" \
  --shard-positions "$DATA_SHARD_POSITIONS" --nodes "$DATA_NODES" --chess960-percent "$DATA_CHESS960_PERCENT"
echo "data generation took $(( ($(date +%s) - start) / 60 )) min"

echo "== training"
start=$(date +%s)
shards=()
for ((i = 0; i < DATA_SHARDS; i++)); do shards+=("$(printf '%s/data/shard-%06d.bin' "$work" $((DATA_FIRST_SEED + i)))"); done
/usr/bin/python3 tools/train/train.py --data "${shards[@]}" --out "$work/net.nnue" --seed "$TRAIN_SEED" \
  --epochs "$TRAIN_EPOCHS" --epoch-size "$TRAIN_EPOCH_SIZE" --batch "$TRAIN_BATCH" --lr "$TRAIN_LR" \
  --quantised-epochs "$TRAIN_QUANTISED_EPOCHS" --lambda "$TRAIN_LAMBDA" --classical-weight "$TRAIN_CLASSICAL_WEIGHT" \
  --scale "$TRAIN_SCALE" --holdout "$TRAIN_HOLDOUT" --checker build/velmar-netcheck
echo "training took $(( ($(date +%s) - start) / 60 )) min"

name="nn-$(sha256sum "$work/net.nnue" | cut -c1-12).nnue"
rm -f nets/*.nnue
cp "$work/net.nnue" "nets/$name"
echo "== nets/$name"
