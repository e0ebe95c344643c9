#!/usr/bin/env bash
# Measures the built-in "Female voice" models on voices recorded apart from the database they were
# trained on: the two female speakers of CMU ARCTIC, clb and slt (sentences arctic_a0001 ...
# arctic_a0030; Carnegie Mellon University, under a licence that asks to keep its copyright
# notice). ARCTIC_DIR holds their folders clb/ and slt/; VCC2016_DIR the Voice Conversion Challenge
# 2016 speakers, as for scripts/build-models.sh.
#
# These voices read other sentences than the models' targets, so each converted sentence is measured
# by the distortion of its speech frames to the nearest frame of the target's speech
# (`tavilo-model eval --unpaired`), here the target's sentences 100101 ... 100150, which no
# training reads. That measure is lower than the distortion of aligned recordings of one sentence;
# to show how the two compare, every training narrator's held-out sentences (100151 ... 100162) are
# measured both ways. The F0 bar is the same as for every voice: the output's median F0 within 10 %
# of the target's. The samples the conversion takes to full scale (where the facade clips) are
# counted with the adaptive limiter on, as the application runs it, and off. Writes
# resources/models/other-voices.md, which REPORT.md includes.
#
# Usage: scripts/measure-other-voices.sh VCC2016_DIR ARCTIC_DIR [BUILD_DIR]
set -euo pipefail

vcc=${1:?"usage: $0 VCC2016_DIR ARCTIC_DIR [BUILD_DIR]"}
arctic=${2:?"usage: $0 VCC2016_DIR ARCTIC_DIR [BUILD_DIR]"}
root=$(cd "$(dirname "$0")/.." && pwd)
build=${3:-"$root/build"}
models="$root/resources/models"
started=$(date +%s)

. "$root/scripts/vcc2016.sh"
. "$root/scripts/model-figures.sh"
. "$root/scripts/model-tool.sh"
. "$root/scripts/arctic.sh"
check_vcc2016_speakers "$vcc" "SF1 SF2 TF1 TF2 TM1 TM3" "$(seq 100101 100162)"
check_arctic_speakers "$arctic"

build_model_tool "$root" "$build"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
for speaker in SF1 SF2 TF1 TF2 TM1 TM3; do
    write_speaker_list "$vcc" "$speaker" "$(seq 100101 100150)" "$work/$speaker-reference.txt"
    write_speaker_list "$vcc" "$speaker" "$(seq 100151 100162)" "$work/$speaker-heldout.txt"
done
for speaker in clb slt; do
    for n in $(seq -w 1 30); do echo "$arctic/$speaker/arctic_a00$n.wav"; done >"$work/$speaker.txt"
done

{
    cat <<'TEXT'
## Voices from another database

The "Female voice" models measured on the two female speakers of CMU ARCTIC, clb and slt (30
sentences each, recorded in another studio with other microphones; `scripts/measure-other-voices.sh
VCC2016_DIR ARCTIC_DIR`). They read other sentences than the targets, so each converted sentence
is measured by the distortion of its speech frames to the nearest frame of the target's speech
(its sentences 100101 ... 100150, read by no training; `tavilo-model eval --unpaired`). That
figure is lower than the distortion of aligned recordings of one sentence; the training narrators'
held-out sentences, measured both ways in the second table, show how the two compare. F0 as in the
other tables, against the median of the same target recordings. The last column counts the
converted samples at full scale (where the conversion clips its output) at GV 0, with the adaptive
limiter on, as the application runs every model, and off, as it ran 16000-Hz models before: in
about 1.5 million samples of each speaker.

| model | speaker | unconverted, nearest frame | at GV 0 / 1 | improvement at GV 0 / 1 | F0 output / target at GV 0 / 1 (bar) | speaker F0 heard, shift | samples at full scale, limiter on / off |
|---|---|---|---|---|---|---|---|
TEXT
    while IFS=$'\t' read -r file target gender narrators; do
        [ "$gender" = female ] || continue
        for speaker in clb slt; do
            e="$work/$file.$speaker.txt"
            "$tool" eval "$models/$file" "$work/$speaker.txt" "$work/$target-reference.txt" --unpaired --gv 0,1 >"$e"
            "$tool" eval "$models/$file" "$work/$speaker.txt" "$work/$target-reference.txt" --unpaired --gv 0 \
                --limiter off >"$e.off"
            echo "| \`${file%.ppc}\` ($target) | $speaker | $(figure "$e" 0.00 unconverted) dB | $(figure "$e" 0.00 converted) / $(figure "$e" 1.00 converted) dB | $(figure "$e" 0.00 improvement) / $(figure "$e" 1.00 improvement) dB | $(figure "$e" 0.00 f0) / $(figure "$e" 1.00 f0) ($(f0_verdict "$e" 0.00) / $(f0_verdict "$e" 1.00)) | $(pitch_line "$e") | $(clipped "$e" 0.00) / $(clipped "$e.off" 0.00) |"
        done
    done <"$models/models.tsv"
    cat <<'TEXT'

The same models on their training narrators' held-out sentences, measured to the nearest frame as
above and against the target's recordings of the same sentences (the report's first measure), at
GV 0:

| model | narrator | improvement, nearest frame | improvement, aligned sentences |
|---|---|---|---|
TEXT
    while IFS=$'\t' read -r file target gender narrators; do
        [ "$gender" = female ] || continue
        for narrator in ${narrators//,/ }; do
            u="$work/$file.$narrator.unpaired.txt" p="$work/$file.$narrator.paired.txt"
            "$tool" eval "$models/$file" "$work/$narrator-heldout.txt" "$work/$target-reference.txt" --unpaired --gv 0 >"$u"
            "$tool" eval "$models/$file" "$work/$narrator-heldout.txt" "$work/$target-heldout.txt" --gv 0 >"$p"
            echo "| \`${file%.ppc}\` ($target) | $narrator | $(figure "$u" 0.00 improvement) dB | $(figure "$p" 0.00 improvement) dB |"
        done
    done <"$models/models.tsv"
} >"$work/other-voices.md"
cp "$work/other-voices.md" "$models/other-voices.md"
echo "measure-other-voices: done in $(($(date +%s) - started)) s" >&2
