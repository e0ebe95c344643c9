#!/usr/bin/env bash
# Measures the built-in "Female voice" models on voices they never heard, speaking in a noisy room
# with a long pause: the two female speakers of CMU ARCTIC, clb and slt (sentences arctic_a0001 ...
# arctic_a0030; Carnegie Mellon University, under a licence that asks to keep its copyright
# notice), as scripts/measure-other-voices.sh takes them. VCC2016_DIR gives the targets' speech
# (the Voice Conversion Challenge 2016 speakers, as for scripts/build-models.sh).
#
# Each speaker's 30 sentences are read one after the other with a minute of the room alone after
# the fifteenth, as recorded and with pink noise added over the whole take at -46 and -40 dBFS
# (RMS; the sentences' speech is at about -18 dBFS). Each take is converted through one engine,
# once to hear the speaker and once to measure, with the application's settings (the engine's
# input gate at its default level of 0, which lets the room through), and measured as
# `tavilo-model eval --unpaired` measures: each speech frame's distortion to the nearest speech
# frame of the target's sentences 100101 ... 100150. Prints a table.
#
# Usage: scripts/measure-noisy-room.sh VCC2016_DIR ARCTIC_DIR [BUILD_DIR]
#        (TOOL=path/to/tavilo-model measures another build's engine with the same takes)
set -euo pipefail

vcc=${1:?"usage: $0 VCC2016_DIR ARCTIC_DIR [BUILD_DIR]"}
arctic=${2:?"usage: $0 VCC2016_DIR ARCTIC_DIR [BUILD_DIR]"}
root=$(cd "$(dirname "$0")/.." && pwd)
build=${3:-"$root/build"}
models="$root/resources/models"

. "$root/scripts/vcc2016.sh"
. "$root/scripts/model-tool.sh"
. "$root/scripts/arctic.sh"
check_vcc2016_speakers "$vcc" "TF1 TF2 TM1 TM3" "$(seq 100101 100150)"
check_arctic_speakers "$arctic"

tool=${TOOL:-}
if [ -z "$tool" ]; then
    build_model_tool "$root" "$build" >/dev/null
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
for speaker in TF1 TF2 TM1 TM3; do
    write_speaker_list "$vcc" "$speaker" "$(seq 100101 100150)" "$work/$speaker-reference.txt"
done

# pink_noise SECONDS LEVEL_DB FILE: pink noise at that RMS level, 16 bits at 16000 Hz.
pink_noise() {
    # -R: the same noise on every run, so that two builds are measured on the same takes.
    sox -R -n -r 16000 -c 1 -b 16 "$work/raw.wav" synth "$1" pinknoise
    local level
    level=$(sox "$work/raw.wav" -n stats 2>&1 | awk '/RMS lev dB/ { print $4 }')
    sox "$work/raw.wav" "$3" gain "$(awk -v want="$2" -v have="$level" 'BEGIN { print want - have }')"
}

for speaker in clb slt; do
    first=() second=()
    for n in $(seq -w 1 15); do first+=("$arctic/$speaker/arctic_a00$n.wav"); done
    for n in $(seq 16 30); do second+=("$arctic/$speaker/arctic_a00$n.wav"); done
    sox "${first[@]}" "$work/first.wav"
    sox "${second[@]}" "$work/second.wav"
    # The room alone: the recording's own quiet start, a minute long.
    sox "$arctic/$speaker/arctic_a0001.wav" "$work/quiet.wav" trim 0 0.1 repeat 599
    sox "$work/first.wav" "$work/quiet.wav" "$work/second.wav" "$work/$speaker-as-recorded.wav"
    length=$(soxi -D "$work/$speaker-as-recorded.wav")
    for room in -46 -40; do
        pink_noise "$length" "$room" "$work/room.wav"
        sox -m -v 1 "$work/$speaker-as-recorded.wav" -v 1 "$work/room.wav" -b 16 "$work/$speaker$room.wav"
    done
done

echo "| model | speaker | room | unconverted, nearest frame | at GV 1 | improvement at GV 1 |"
echo "|---|---|---|---|---|---|"
while IFS=$'\t' read -r file target gender narrators; do
    [ "$gender" = female ] || continue
    for speaker in clb slt; do
        for room in as-recorded -46 -40; do
            take="$work/$speaker$room.wav"
            [ "$room" = as-recorded ] && take="$work/$speaker-as-recorded.wav"
            echo "$take" >"$work/take.txt"
            line=$("$tool" eval "$models/$file" "$work/take.txt" "$work/$target-reference.txt" --unpaired --gv 1 |
                grep '^mean gv')
            label=$room
            [ "$room" = as-recorded ] || label="pink noise at $room dBFS"
            echo "$line" | awk -v model="${file%.ppc}" -v speaker="$speaker" -v room="$label" '{
                for (i = 1; i <= NF; ++i) {
                    if ($i == "converted") converted = $(i + 1)
                    if ($i == "unconverted") unconverted = $(i + 1)
                    if ($i == "improvement") improvement = $(i + 1)
                }
                printf "| `%s` | %s | %s | %s dB | %s dB | %s dB |\n", model, speaker, room, unconverted, converted, improvement
            }'
        done
    done
done <"$models/models.tsv"
