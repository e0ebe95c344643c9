#!/usr/bin/env bash
# Rebuilds the built-in voice models in resources/models/, their lists models.tsv and
# characters.tsv, and their report REPORT.md, from the parallel speech of the Voice Conversion
# Challenge 2016 database (T. Toda, L.-H. Chen, D. Saito, F. Villavicencio, M. Wester, Z. Wu,
# J. Yamagishi; published by the University of Edinburgh under the Open Data Commons Attribution
# licence 1.0). CORPUS_DIR is the folder that holds its speakers SF1, SF2, SM1, TF1, TF2, TM1, TM2
# and TM3 of the training part, each with the sentences 100001.wav ... 100162.wav.
#
# Four characters, each the voice of one speaker: Mira (TF1), Tobin (TM1), Sela (TF2) and Bram
# (TM3). Each has a "Female voice" model, trained on every female speaker of the corpus but its
# own, and a "Male voice" model, trained on every male speaker but its own: eight packages at
# 16000 Hz whose pitch follows the speaker. Every narrator reads sentences 100001 ... 100100 for
# training; 100151 ... 100162 are held out and measure the models on each training narrator's
# held-out sentences (resources/models/REPORT.md). The same corpus gives the same packages, byte
# for byte.
#
# With --leave-one-out the script also trains every model once without each of its narrators in
# turn and measures it on that narrator's held-out sentences, a voice the model never heard
# (resources/models/leave-one-out.md, which REPORT.md includes). That takes about three times as
# long as the packages: 28 trainings.
#
# Usage: scripts/build-models.sh CORPUS_DIR [BUILD_DIR] [--leave-one-out]
#        (BUILD_DIR defaults to build/). JOBS (default 2) trainings run side by side.
set -euo pipefail

leave_one_out=no
arguments=()
for argument in "$@"; do
    if [ "$argument" = --leave-one-out ]; then leave_one_out=yes; else arguments+=("$argument"); fi
done
set -- "${arguments[@]}"
corpus=${1:?"usage: $0 CORPUS_DIR [BUILD_DIR] [--leave-one-out]  (the VCC 2016 folder with SF1, SF2, SM1, TF1, TF2, TM1, TM2, TM3)"}
root=$(cd "$(dirname "$0")/.." && pwd)
build=${2:-"$root/build"}
models="$root/resources/models"
jobs_max=${JOBS:-2}
started=$(date +%s)

female="SF1 SF2 TF1 TF2"
male="SM1 TM1 TM2 TM3"
training_sentences=$(seq 100001 100100)
# The sentences a user reads to make a model of their own voice against a character's (all of them
# among every model's training sentences).
reading_sentences=$(seq 100001 100030)
heldout_sentences=$(seq 100151 100162)
# The settings every model is trained with (chosen by the leave-one-speaker-out figures of the
# report).
settings=(--rate 16000 --classes 128 --rounds 3 --max-frames 120000 --normalise-speakers mean --narrator-warp 0.3)

. "$root/scripts/vcc2016.sh"
. "$root/scripts/model-figures.sh"
. "$root/scripts/model-tool.sh"
check_vcc2016_speakers "$corpus" "$female $male" "$training_sentences $heldout_sentences"

build_model_tool "$root" "$build"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/lists" "$work/loso" "$models"

# Each speaker's lists in a folder of its name, which training takes as the narrator's name.
for speaker in $female $male; do
    mkdir -p "$work/lists/$speaker"
    write_speaker_list "$corpus" "$speaker" "$training_sentences" "$work/lists/$speaker/train.txt"
    write_speaker_list "$corpus" "$speaker" "$heldout_sentences" "$work/lists/$speaker/heldout.txt"
done

# The characters: identifier, target speaker, package prefix, then their texts in English,
# Japanese and Chinese: name, description (the narrator's part follows per model).
characters=(Mira Tobin Sela Bram)
declare -A speaker_of prefix_of name_ja name_zh describe describe_ja describe_zh
speaker_of[Mira]=TF1 prefix_of[Mira]=mira name_ja[Mira]="ミラ" name_zh[Mira]="米拉"
describe[Mira]="A bright, clear young woman's voice."
describe_ja[Mira]="明るく澄んだ若い女性の声。" describe_zh[Mira]="明亮清澈的年轻女声。"
speaker_of[Tobin]=TM1 prefix_of[Tobin]=tobin name_ja[Tobin]="トビン" name_zh[Tobin]="托宾"
describe[Tobin]="A calm, warm man's voice."
describe_ja[Tobin]="落ち着いた温かい男性の声。" describe_zh[Tobin]="沉稳温暖的男声。"
speaker_of[Sela]=TF2 prefix_of[Sela]=sela name_ja[Sela]="セラ" name_zh[Sela]="塞拉"
describe[Sela]="A soft, gentle woman's voice."
describe_ja[Sela]="やわらかく穏やかな女性の声。" describe_zh[Sela]="柔和温婉的女声。"
speaker_of[Bram]=TM3 prefix_of[Bram]=bram name_ja[Bram]="ブラム" name_zh[Bram]="布拉姆"
describe[Bram]="A lively, friendly man's voice."
describe_ja[Bram]="明るく親しみやすい男性の声。" describe_zh[Bram]="活泼亲切的男声。"

# narrators_for GENDER TARGET: the speakers of that gender but the target.
narrators_for() {
    local s list=""
    for s in $([ "$1" = female ] && echo "$female" || echo "$male"); do
        [ "$s" = "$2" ] || list="$list $s"
    done
    echo $list
}

# A pool of JOBS background jobs; each leaves NAME.ok in the work folder when it succeeded.
start_job() {
    local name=$1
    shift
    while [ "$(jobs -rp | wc -l)" -ge "$jobs_max" ]; do wait -n || true; done
    ("$@" >"$work/$name.log" 2>&1 && touch "$work/$name.ok") &
}
check_jobs() {
    wait || true
    local name failed=0
    for name in "$@"; do
        if [ ! -f "$work/$name.ok" ]; then
            echo "build-models: $name failed:" >&2
            cat "$work/$name.log" >&2
            failed=1
        fi
    done
    [ "$failed" = 0 ] || exit 1
}

# train PACKAGE TARGET "NARRATOR..." [options]: one training, its summary in PACKAGE.train.txt.
train() {
    local package=$1 target=$2 narrators=$3 n
    shift 3
    local sources=()
    for n in $narrators; do sources+=("$work/lists/$n/train.txt"); done
    "$tool" train "${sources[@]}" "$work/lists/$target/train.txt" --output "$package" --force --quiet \
        "${settings[@]}" "$@" >"$package.train.txt"
}

# evaluate PACKAGE NARRATOR TARGET: the narrator's held-out sentences at GV 0 and 1, in
# PACKAGE.NARRATOR.eval.txt.
evaluate() {
    "$tool" eval "$1" "$work/lists/$2/heldout.txt" "$work/lists/$3/heldout.txt" --gv 0,1 >"$1.$2.eval.txt"
}

# A built-in model: trained, then measured on each narrator's held-out sentences.
build_model() {
    local character=$1 gender=$2
    local target=${speaker_of[$character]} file="${prefix_of[$character]}_$gender.ppc"
    local narrators n voice voice_ja voice_zh for for_ja for_zh
    narrators=$(narrators_for "$gender" "$target")
    if [ "$gender" = female ]; then
        voice="Female voice" voice_ja="女性の声" voice_zh="女声"
        for="For female speakers." for_ja="女性の話し手向け。" for_zh="适合女性说话人。"
    else
        voice="Male voice" voice_ja="男性の声" voice_zh="男声"
        for="For male speakers." for_ja="男性の話し手向け。" for_zh="适合男性说话人。"
    fi
    local ascii_voice=${voice% voice}
    train "$work/$file" "$target" "$narrators" \
        --target-id "$character" --narrator-id "$ascii_voice" \
        --title "$character (${voice,})" --target-name "$character" --narrator-name "$voice" \
        --description "${describe[$character]} $for" \
        --title-ja "${name_ja[$character]}（$voice_ja）" --target-name-ja "${name_ja[$character]}" \
        --narrator-name-ja "$voice_ja" --description-ja "${describe_ja[$character]}$for_ja" \
        --title-zh "${name_zh[$character]}（$voice_zh）" --target-name-zh "${name_zh[$character]}" \
        --narrator-name-zh "$voice_zh" --description-zh "${describe_zh[$character]}$for_zh"
    for n in $narrators; do evaluate "$work/$file" "$n" "$target"; done
}

# The same model without one narrator, measured on that narrator's held-out sentences.
leave_one_out() {
    local character=$1 gender=$2 left=$3
    local target=${speaker_of[$character]} file="${prefix_of[$character]}_${gender}_without_$3.ppc"
    local n rest=""
    for n in $(narrators_for "$gender" "$target"); do [ "$n" = "$left" ] || rest="$rest $n"; done
    train "$work/loso/$file" "$target" "$rest" --target-id "$character" --narrator-id "${gender^}"
    evaluate "$work/loso/$file" "$left" "$target"
}

names=()
for character in "${characters[@]}"; do
    for gender in female male; do
        echo "build-models: ${prefix_of[$character]}_$gender.ppc" >&2
        start_job "model-$character-$gender" build_model "$character" "$gender"
        names+=("model-$character-$gender")
    done
done
check_jobs "${names[@]}"
echo "build-models: the eight packages trained and measured in $(($(date +%s) - started)) s" >&2
if [ "$leave_one_out" = yes ]; then
    names=()
    for character in "${characters[@]}"; do
        for gender in female male; do
            for left in $(narrators_for "$gender" "${speaker_of[$character]}"); do
                start_job "loso-$character-$gender-$left" leave_one_out "$character" "$gender" "$left"
                names+=("loso-$character-$gender-$left")
            done
        done
    done
fi
check_jobs "${names[@]}"
echo "build-models: done training and measuring in $(($(date +%s) - started)) s" >&2

# The packages and their lists.
rm -f "$models"/*.ppc
: >"$work/models.tsv"
: >"$work/characters.tsv"
for character in "${characters[@]}"; do
    target=${speaker_of[$character]}
    for gender in female male; do
        file="${prefix_of[$character]}_$gender.ppc"
        cp "$work/$file" "$models/$file"
        printf '%s\t%s\t%s\t%s\n' "$file" "$target" "$gender" "$(narrators_for "$gender" "$target" | tr ' ' ',')" \
            >>"$work/models.tsv"
    done
    f0=$(sed -n "s/^pitch follows the speaker: target's typical F0 \([0-9.]*\) Hz$/\1/p" \
        "$work/${prefix_of[$character]}_female.ppc.train.txt")
    printf '%s\t%s\t%s\t%s\n' "$character" "$target" "$f0" "$(echo $reading_sentences | tr ' ' ',')" \
        >>"$work/characters.tsv"
done
cp "$work/models.tsv" "$work/characters.tsv" "$models/"

# The leave-one-out table, when this run measured it; otherwise the one of the last run that did
# (the packages are deterministic, so it still describes them while the settings stay).
if [ "$leave_one_out" = yes ]; then
    {
        cat <<'TEXT'
## Leave one speaker out: voices the model never heard

Each row trains the model without one of its narrators and measures it on that narrator's
held-out sentences (`scripts/build-models.sh CORPUS_DIR --leave-one-out`).

| model | left out | unconverted MCD | MCD at GV 0 / 1 | improvement at GV 0 / 1 (bar) | F0 output / target at GV 0 / 1 | speaker F0 heard, shift |
|---|---|---|---|---|---|---|
TEXT
        for character in "${characters[@]}"; do
            target=${speaker_of[$character]}
            for gender in female male; do
                bar=1.5
                [ "$gender" = female ] && [[ $male == *$target* ]] && bar=2.5
                [ "$gender" = male ] && [[ $female == *$target* ]] && bar=2.5
                for left in $(narrators_for "$gender" "$target"); do
                    e="$work/loso/${prefix_of[$character]}_${gender}_without_$left.ppc.$left.eval.txt"
                    i0=$(figure "$e" 0.00 improvement) i1=$(figure "$e" 1.00 improvement)
                    echo "| \`${prefix_of[$character]}_$gender\` ($target) | $left | $(figure "$e" 0.00 unconverted) dB | $(figure "$e" 0.00 converted) / $(figure "$e" 1.00 converted) dB | $i0 / $i1 dB ($bar dB: $(verdict "$i0" "$bar") / $(verdict "$i1" "$bar")) | $(figure "$e" 0.00 f0) / $(figure "$e" 1.00 f0) ($(f0_verdict "$e" 0.00) / $(f0_verdict "$e" 1.00)) | $(pitch_line "$e") |"
                done
            done
        done
    } >"$models/leave-one-out.md"
fi

report="$work/REPORT.md"
{
    cat <<'TEXT'
# Built-in voice models

Made by `scripts/build-models.sh CORPUS_DIR` from the Voice Conversion Challenge 2016 database
(T. Toda et al., Open Data Commons Attribution licence), all eight of its training speakers. Four
characters, each the voice of one speaker; each has a "Female voice" model trained on every
female speaker but its own and a "Male voice" model trained on every male speaker but its own.
Every narrator reads sentences 100001 ... 100100 for training; sentences 100151 ... 100162 are
held out of every training and measure the models. `characters.tsv` gives per character the
target speaker, its typical F0 and the 30 sentences (100001 ... 100030, among every model's
training sentences) a user reads to make a model of their own voice. Each model runs at 16000 Hz
with 128 classes, and its pitch follows the speaker: the package gives the target's typical F0
("targetF0"), each narrator was transposed to it for training, and the engine shifts each
speaker by the target's F0 over their own once it has heard a second of their voiced speech
("pitch" until then). Each narrator's average envelope was moved to the narrators' common one
before training; the package gives that average ("narratorMeanCepstrum"), and the engine moves
the voice it hears there as it learns the speaker's own average (fully after two seconds of
speech). The pitch shifter moves the formants with the pitch, and each narrator was transposed by
their own ratio: before that move, each narrator's envelope was warped back along the frequency
axis by 0.3 × ln(the package's "pitch" / their ratio), and the engine warps the speaker's by the
same rule from the ratio in use ("narratorWarp").

Figures from `tavilo-model eval MODEL.ppc SOURCE TARGET --gv 0,1`: the engine's real-time path as
the application runs it (input gate at the application's level, pitch shifter, engine, adaptive
limiter), one engine per speaker that hears all of their held-out sentences once before it is
measured on them (as a user meets it after some talk). Mel-cepstral distortion (MCD) over
c1 ... c24 of the engine's 16 kHz analysis, silence removed, frames aligned by slope-limited
dynamic time warping, averaged over the 12 sentences; the improvement is the unconverted voice's
MCD less the converted one's. F0 is the median over the voiced frames of all 12 sentences (the
eval's own estimate), of the output over the target's recordings of the same sentences.

Bars (leave one speaker out): the improvement is at least 2.5 dB when narrator and target
genders differ and at least 1.5 dB when they agree, and the output's median F0 lies within 10 %
of the target's.

TEXT
    if [ -f "$models/leave-one-out.md" ]; then
        cat "$models/leave-one-out.md"
    else
        echo "(No leave-one-out figures yet: run \`scripts/build-models.sh CORPUS_DIR --leave-one-out\`.)"
    fi
    # The figures of voices from another database (scripts/measure-other-voices.sh), when measured.
    if [ -f "$models/other-voices.md" ]; then
        echo
        cat "$models/other-voices.md"
    fi
    cat <<'TEXT'

## The training narrators' held-out sentences

| model | narrator | unconverted MCD | MCD at GV 0 / 1 | improvement at GV 0 / 1 | F0 output / target at GV 0 / 1 | speaker F0 heard, shift |
|---|---|---|---|---|---|---|
TEXT
    for character in "${characters[@]}"; do
        target=${speaker_of[$character]}
        for gender in female male; do
            for n in $(narrators_for "$gender" "$target"); do
                e="$work/${prefix_of[$character]}_$gender.ppc.$n.eval.txt"
                echo "| \`${prefix_of[$character]}_$gender\` ($target) | $n | $(figure "$e" 0.00 unconverted) dB | $(figure "$e" 0.00 converted) / $(figure "$e" 1.00 converted) dB | $(figure "$e" 0.00 improvement) / $(figure "$e" 1.00 improvement) dB | $(figure "$e" 0.00 f0) / $(figure "$e" 1.00 f0) | $(pitch_line "$e") |"
            done
        done
    done
    cat <<'TEXT'

## The packages

| package | target (typical F0) | narrators (typical F0) | pitch until heard | volume | training time |
|---|---|---|---|---|---|
TEXT
    for character in "${characters[@]}"; do
        for gender in female male; do
            t="$work/${prefix_of[$character]}_$gender.ppc.train.txt"
            tf0=$(sed -n "s/^pitch follows the speaker: target's typical F0 \([0-9.]*\) Hz$/\1/p" "$t")
            narrators=$(sed -n 's/^narrator \([A-Z0-9]*\): [0-9]* recordings, typical F0 \([0-9.]*\) Hz.*/\1 (\2 Hz)/p' "$t" | paste -sd, - | sed 's/,/, /g')
            pitch=$(sed -n 's/.*pitch \([0-9.]*\)$/\1/p' "$t" | head -n 1)
            volume=$(sed -n 's/.*; volume \([0-9.]*\)$/\1/p' "$t" | head -n 1)
            time=$(sed -n 's/^training time: \([0-9.]*\) s$/\1/p' "$t")
            echo "| \`${prefix_of[$character]}_$gender.ppc\` | $character: ${speaker_of[$character]} ($tf0 Hz) | $narrators | $pitch | $volume | $time s |"
        done
    done
    echo
    cat "$models/report-notes.md"
    echo
    echo "## Training and evaluation output"
    for character in "${characters[@]}"; do
        for gender in female male; do
            file="${prefix_of[$character]}_$gender.ppc"
            echo
            echo "### $file"
            echo
            echo '```'
            cat "$work/$file.train.txt"
            for n in $(narrators_for "$gender" "${speaker_of[$character]}"); do
                echo
                echo "tavilo-model eval $file $n/heldout.txt ${speaker_of[$character]}/heldout.txt --gv 0,1"
                cat "$work/$file.$n.eval.txt"
            done
            echo '```'
        done
    done
} >"$report"
cp "$report" "$models/REPORT.md"
echo "build-models: wrote $(ls "$models"/*.ppc | wc -l) packages, models.tsv, characters.tsv and REPORT.md in $(($(date +%s) - started)) s" >&2
