#!/usr/bin/env bash
# Measures each built-in pair of speakers against the offline reference (bench/training/
# OfflineReference.cpp): a full-covariance joint-density GMM with maximum-likelihood parameter
# generation over whole sentences, trained on the same sentences as the built-in models
# (100001 ... 100025) and measured on the held-out ones (100026 ... 100030), next to the model
# `tavilo-model train` makes and its real-time path. CORPUS_DIR is the Voice Conversion Challenge
# 2016 folder with SF1, SM1, TF1 and TM1 (see scripts/build-models.sh). Takes about two minutes
# per pair.
#
# Usage: scripts/offline-reference.sh CORPUS_DIR [BUILD_DIR]   (BUILD_DIR defaults to build/)
set -euo pipefail

corpus=${1:?"usage: $0 CORPUS_DIR [BUILD_DIR]  (the VCC 2016 folder with SF1, SM1, TF1, TM1)"}
root=$(cd "$(dirname "$0")/.." && pwd)
build=${2:-"$root/build"}
. "$root/scripts/vcc2016.sh"
check_vcc2016 "$corpus"

if [ ! -f "$build/CMakeCache.txt" ]; then
    cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release
fi
cmake --build "$build" --target training_reference -j"$(nproc)"
tool=$(find "$build" -type f -name training_reference -perm -u+x | head -n 1)

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
write_vcc2016_lists "$corpus" "$work"

for pair in SF1:TF1 SM1:TF1 SF1:TM1 SM1:TM1; do
    source=${pair%:*} target=${pair#*:}
    echo "== $source -> $target"
    # The engine's own status lines go to stdout as well; only the figures are kept.
    "$tool" "$work/$source-train.txt" "$work/$target-train.txt" \
        "$work/$source-heldout.txt" "$work/$target-heldout.txt" 8 16 32 2>/dev/null |
        grep -v -e '^GV coefficient is set' -e '^mSilence'
done
