#!/usr/bin/env bash
# Rebuilds the voice kits in resources/kits/: for each character, its recordings of the sentences a
# user repeats to make a model of their own voice (the character's own corpus speaker, 16000 Hz,
# mono, 16 bits, silence at either end cut to 0.25 s), with the character's identifier, names,
# artwork and typical F0 from its built-in "Female voice" package. The characters, their speakers,
# typical F0 and sentences come from resources/models/characters.tsv (written by
# scripts/build-models.sh); without it, from the table below.
#
# The recordings are the Voice Conversion Challenge 2016 database's (T. Toda, L.-H. Chen, D. Saito,
# F. Villavicencio, M. Wester, Z. Wu, J. Yamagishi; University of Edinburgh, Open Data Commons
# Attribution licence 1.0). CORPUS_DIR holds its speakers' folders (TF1, TM1, TF2, TM3, ...).
#
# Usage: scripts/build-kits.sh CORPUS_DIR [BUILD_DIR]   (BUILD_DIR defaults to build/)
set -euo pipefail
corpus=${1:?"usage: $0 CORPUS_DIR [BUILD_DIR]"}
root=$(cd "$(dirname "$0")/.." && pwd)
build=${2:-"$root/build"}
models="$root/resources/models"
kits="$root/resources/kits"
. "$root/scripts/model-tool.sh"
build_model_tool "$root" "$build" >/dev/null

table=$(mktemp)
trap 'rm -f "$table"' EXIT
if [ -f "$models/characters.tsv" ]; then
    cp "$models/characters.tsv" "$table"
else
    sentences=$(seq -s, 100001 100030)
    printf 'Mira\tTF1\t-\t%s\nTobin\tTM1\t-\t%s\nSela\tTF2\t-\t%s\nBram\tTM3\t-\t%s\n' \
        "$sentences" "$sentences" "$sentences" "$sentences" >"$table"
fi

mkdir -p "$kits"
while IFS=$'\t' read -r character speaker f0 sentences; do
    lower=$(echo "$character" | tr '[:upper:]' '[:lower:]')
    package="$models/${lower}_female.ppc"
    if [ ! -f "$package" ]; then
        echo "build-kits: no $package; $character's kit is left as it was" >&2
        continue
    fi
    [ "$f0" != - ] || f0=""
    recordings=()
    for sentence in ${sentences//,/ }; do recordings+=("$corpus/$speaker/$sentence.wav"); done
    "$tool" kit --package "$package" --output "$kits/$lower.kit" --force ${f0:+--f0 "$f0"} "${recordings[@]}"
done <"$table"
