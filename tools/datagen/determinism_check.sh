#!/usr/bin/env bash
# A shard depends only on its seed and the settings: two runs with different worker counts write the same
# bytes, and a run with the shard already present leaves it alone.
#   determinism_check.sh BUILD_DIR
set -euo pipefail
gen="$1/velmar-datagen"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
args=(--shards 3 --first-seed 41 --shard-positions 300 --nodes 150)
"$gen" --out "$work/a" --workers 1 "${args[@]}" 2>/dev/null
"$gen" --out "$work/b" --workers 3 "${args[@]}" 2>/dev/null
for s in 41 42 43; do cmp "$work/a/shard-0000$s.bin" "$work/b/shard-0000$s.bin"; done
# Different seeds make different games.
! cmp -s "$work/a/shard-000041.bin" "$work/a/shard-000042.bin"
# Resuming: present shards are not made again.
before=$(stat -c %Y "$work/a/shard-000041.bin")
sleep 1
"$gen" --out "$work/a" --workers 2 "${args[@]}" 2>/dev/null
[ "$(stat -c %Y "$work/a/shard-000041.bin")" = "$before" ]
echo "datagen determinism check passed"
