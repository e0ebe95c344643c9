#!/usr/bin/env bash
# Rebuilds the built-in voice models in resources/models/ and their training report from the
# parallel speech of the Voice Conversion Challenge 2016 database (T. Toda, L.-H. Chen, D. Saito,
# F. Villavicencio, M. Wester, Z. Wu, J. Yamagishi; published by the University of Edinburgh under
# the Open Data Commons Attribution licence 1.0). CORPUS_DIR is the folder that holds its speakers
# SF1, SM1, TF1 and TM1, each with the sentences 100001.wav ... 100030.wav of the training part.
#
# Two target voices (Mira from TF1, Tobin from TM1), each for a female (SF1) and a male (SM1)
# narrator: four packages. Sentences 100001 ... 100025 train them; 100026 ... 100030 are held out
# and measure them (resources/models/REPORT.md). The same corpus gives the same packages, byte for
# byte.
#
# Usage: scripts/build-models.sh CORPUS_DIR [BUILD_DIR]   (BUILD_DIR defaults to build/)
set -euo pipefail

corpus=${1:?"usage: $0 CORPUS_DIR [BUILD_DIR]  (the VCC 2016 folder with SF1, SM1, TF1, TM1)"}
root=$(cd "$(dirname "$0")/.." && pwd)
build=${2:-"$root/build"}
models="$root/resources/models"

. "$root/scripts/vcc2016.sh"
check_vcc2016 "$corpus"

if [ ! -f "$build/CMakeCache.txt" ]; then
    cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release
fi
cmake --build "$build" --target tavilo-model -j"$(nproc)"
tool=$(find "$build" -type f -name tavilo-model -perm -u+x | head -n 1)
if [ -z "$tool" ]; then
    echo "build-models: tavilo-model was not built" >&2
    exit 1
fi

# SPTK's RAPT as an independent check of the F0 figures (optional: needs sox and SPTK).
sptk=/usr/libexec/sptk/bin
have_rapt() { command -v sox >/dev/null && [ -x "$sptk/pitch" ] && [ -x "$sptk/x2x" ]; }
# rapt_median FILE...: median F0 over the voiced 5 ms frames of all files, by RAPT (60 .. 500 Hz).
rapt_median() {
    local f
    for f in "$@"; do
        sox "$f" -t raw -e signed -b 16 -r 16000 -c 1 - | "$sptk/x2x" +sf |
            "$sptk/pitch" -a 0 -s 16 -p 80 -L 60 -H 500 -o 1 | "$sptk/x2x" +fa
    done | awk '$1 > 0' | sort -g |
        awk '{ v[NR] = $1 } END { if (NR == 0) print 0; else if (NR % 2) print v[(NR + 1) / 2]; else print (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Lists of the training and the held-out sentences of each speaker.
write_vcc2016_lists "$corpus" "$work"

mkdir -p "$models"
report="$work/REPORT.md"
{
    echo "# Built-in voice models"
    echo
    echo "Trained by \`scripts/build-models.sh CORPUS_DIR\` from the Voice Conversion Challenge 2016"
    echo "database (T. Toda et al., Open Data Commons Attribution licence): sentences 100001 ... 100025"
    echo "train, 100026 ... 100030 are held out. Each model runs at 16000 Hz with 32 classes."
    echo
    echo "Held-out figures from \`tavilo-model eval MODEL.ppc SOURCE TARGET --gv 0,0.5,1\`: the engine's"
    echo "real-time path as the application runs it (input gate at the application's level, pitch shifter,"
    echo "engine; no limiter at 16000 Hz). Mel-cepstral distortion (MCD) over c1 ... c24 of the engine's"
    echo "16 kHz analysis, silence removed, frames aligned by slope-limited dynamic time warping. F0 is the"
    echo "median over the voiced frames of all five sentences, by the eval's own estimate and by SPTK's"
    echo "RAPT (\`pitch -a 0 -s 16 -p 80 -L 60 -H 500 -o 1\` on 16-bit-scaled samples) on the same"
    echo "recordings and the converted output at GV 0. Levels at GV 1 are the output's RMS over the"
    echo "input's speech frames and over its pauses (more than 45 dB below its loudest 10 ms) against"
    echo "the input's own, and against GV 0 in brackets."
    echo
    echo "| model | narrator → target | pitch | volume | unconverted MCD | MCD at GV 0 / 0.5 / 1 | improvement at GV 0 (bar) | F0 output / target, eval (bar 0.90 … 1.10) | F0 output / target, RAPT | speech level at GV 1 | pause level at GV 1 | output peak at GV 0 / 1 (samples above full scale) | training time |"
    echo "|---|---|---|---|---|---|---|---|---|---|---|---|---|"
} >"$report"

# verdict VALUE LOW [HIGH]: "met" when LOW <= VALUE (<= HIGH), else "missed".
verdict() {
    awk -v v="$1" -v lo="$2" -v hi="${3:-1e9}" 'BEGIN { print (v + 0 >= lo + 0 && v + 0 <= hi + 0) ? "met" : "missed" }'
}

# file, narrator speaker, target speaker, the improvement bar in dB, then the texts.
train_model() {
    local file=$1 narrator=$2 target=$3 bar=$4
    shift 4
    echo "== $file: $narrator -> $target" >&2
    (cd "$root" && "$tool" train "$work/$narrator-train.txt" "$work/$target-train.txt" \
        --output "resources/models/$file" --force --rate 16000 --classes 32 "$@") >"$work/$file.train.txt"
    cat "$work/$file.train.txt" >&2
    (cd "$root" && "$tool" eval "resources/models/$file" "$work/$narrator-heldout.txt" \
        "$work/$target-heldout.txt" --gv 0,0.5,1 --output-dir "$work/$file.out") >"$work/$file.eval.txt"
    cat "$work/$file.eval.txt" >&2

    local pitch volume time unconverted gv0 gv05 gv1 improvement f0 rapt speech pause
    pitch=$(sed -n 's/.*pitch \([0-9.]*\)$/\1/p' "$work/$file.train.txt" | head -n 1)
    volume=$(sed -n 's/.*; volume \([0-9.]*\)$/\1/p' "$work/$file.train.txt" | head -n 1)
    time=$(sed -n 's/^training time: \([0-9.]*\) s$/\1/p' "$work/$file.train.txt")
    unconverted=$(sed -n 's/^mean gv 0.00: .*unconverted \([0-9.]*\) dB.*/\1/p' "$work/$file.eval.txt")
    gv0=$(sed -n 's/^mean gv 0.00: converted \([0-9.]*\) dB.*/\1/p' "$work/$file.eval.txt")
    gv05=$(sed -n 's/^mean gv 0.50: converted \([0-9.]*\) dB.*/\1/p' "$work/$file.eval.txt")
    gv1=$(sed -n 's/^mean gv 1.00: converted \([0-9.]*\) dB.*/\1/p' "$work/$file.eval.txt")
    # level_change GV SPEECH|PAUSES: output level over the input's at that GV coefficient, dB.
    level_change() {
        sed -n "s/^level gv $1: speech \([0-9.-]*\) dB (input \([0-9.-]*\) dB), pauses \([0-9.-]*\) dB (input \([0-9.-]*\) dB)$/\1 \2 \3 \4/p" \
            "$work/$file.eval.txt" | awk -v what="$2" '{ printf "%+.1f", what == "speech" ? $1 - $2 : $3 - $4 }'
    }
    speech="$(level_change 1.00 speech) dB ($(awk -v a="$(level_change 1.00 speech)" -v b="$(level_change 0.00 speech)" 'BEGIN { printf "%+.1f", a - b }'))"
    pause="$(level_change 1.00 pauses) dB ($(awk -v a="$(level_change 1.00 pauses)" -v b="$(level_change 0.00 pauses)" 'BEGIN { printf "%+.1f", a - b }'))"
    rapt="(no SPTK)"
    if have_rapt; then
        local outputs=() targets=() s
        for s in $(seq 100026 100030); do
            outputs+=("$work/$file.out/${s}_gv0.00.wav")
            targets+=("$corpus/$target/$s.wav")
        done
        # The bar is judged on the unrounded ratio.
        local ratio
        ratio=$(awk -v o="$(rapt_median "${outputs[@]}")" -v t="$(rapt_median "${targets[@]}")" \
            'BEGIN { printf "%.4f", o / t }')
        rapt="$(awk -v r="$ratio" 'BEGIN { printf "%.3f", r }') ($(verdict "$ratio" 0.9 1.1))"
    fi
    improvement=$(sed -n 's/^mean gv 0.00: .*improvement \([0-9.-]*\) dB.*/\1/p' "$work/$file.eval.txt")
    # The eval prints the ratio with four decimals; the bar is judged on that, the table shows three.
    local f0 f0shown
    f0=$(sed -n 's/^mean gv 0.00: .*output \/ target \([0-9.]*\)$/\1/p' "$work/$file.eval.txt")
    f0shown=$(awk -v r="$f0" 'BEGIN { printf "%.3f", r }')
    # peak GV: "PEAK dBFS (N)" from the eval's peak line.
    peak() {
        sed -n "s/^peak gv $1: output \([0-9.-]*\) dBFS, \([0-9]*\) samples above full scale.*/\1 dBFS (\2)/p" \
            "$work/$file.eval.txt"
    }
    echo "| \`$file\` | $narrator → $target | $pitch | $volume | $unconverted dB | $gv0 / $gv05 / $gv1 dB | $improvement dB ($bar dB: $(verdict "$improvement" "$bar")) | $f0shown ($(verdict "$f0" 0.9 1.1)) | $rapt | $speech | $pause | $(peak 0.00) / $(peak 1.00) | $time s |" >>"$report"
    {
        echo
        echo "### $file"
        echo
        echo '```'
        echo "tavilo-model train $narrator-train.txt $target-train.txt --output $file --rate 16000 --classes 32 ..."
        cat "$work/$file.train.txt"
        echo
        echo "tavilo-model eval $file $narrator-heldout.txt $target-heldout.txt --gv 0,0.5,1"
        cat "$work/$file.eval.txt"
        echo '```'
    } >>"$work/details.md"
}

train_model mira_female.ppc SF1 TF1 2 \
    --target-id Mira --narrator-id Female \
    --title "Mira (female voice)" --target-name "Mira" --narrator-name "Female voice" \
    --description "A bright, clear young woman's voice. For female speakers." \
    --title-ja "ミラ（女性の声）" --target-name-ja "ミラ" --narrator-name-ja "女性の声" \
    --description-ja "明るく澄んだ若い女性の声。女性の話し手向け。" \
    --title-zh "米拉（女声）" --target-name-zh "米拉" --narrator-name-zh "女声" \
    --description-zh "明亮清澈的年轻女声。适合女性说话人。"

train_model mira_male.ppc SM1 TF1 3 \
    --target-id Mira --narrator-id Male \
    --title "Mira (male voice)" --target-name "Mira" --narrator-name "Male voice" \
    --description "A bright, clear young woman's voice. For male speakers." \
    --title-ja "ミラ（男性の声）" --target-name-ja "ミラ" --narrator-name-ja "男性の声" \
    --description-ja "明るく澄んだ若い女性の声。男性の話し手向け。" \
    --title-zh "米拉（男声）" --target-name-zh "米拉" --narrator-name-zh "男声" \
    --description-zh "明亮清澈的年轻女声。适合男性说话人。"

train_model tobin_female.ppc SF1 TM1 3 \
    --target-id Tobin --narrator-id Female \
    --title "Tobin (female voice)" --target-name "Tobin" --narrator-name "Female voice" \
    --description "A calm, warm man's voice. For female speakers." \
    --title-ja "トビン（女性の声）" --target-name-ja "トビン" --narrator-name-ja "女性の声" \
    --description-ja "落ち着いた温かい男性の声。女性の話し手向け。" \
    --title-zh "托宾（女声）" --target-name-zh "托宾" --narrator-name-zh "女声" \
    --description-zh "沉稳温暖的男声。适合女性说话人。"

train_model tobin_male.ppc SM1 TM1 2 \
    --target-id Tobin --narrator-id Male \
    --title "Tobin (male voice)" --target-name "Tobin" --narrator-name "Male voice" \
    --description "A calm, warm man's voice. For male speakers." \
    --title-ja "トビン（男性の声）" --target-name-ja "トビン" --narrator-name-ja "男性の声" \
    --description-ja "落ち着いた温かい男性の声。男性の話し手向け。" \
    --title-zh "托宾（男声）" --target-name-zh "托宾" --narrator-name-zh "男声" \
    --description-zh "沉稳温暖的男声。适合男性说话人。"

{
    echo
    echo "Bars: at GV 0 the held-out MCD is at least 3 dB below the unconverted one for the cross-gender"
    echo "pairs (SM1 → TF1, SF1 → TM1) and 2 dB below for the same-gender pairs; the output's median F0 is"
    echo "within 10 % of the target's."
    echo
    cat <<'TEXT'
Pitch: the ratio is the median over the training sentences of each sentence's target F0 over
the narrator's, within 0.25 ... 4 and rounded to two decimals. Each sentence compares the two
speakers on the same words, so the sentence's own intonation cancels, and the median is not
swayed by a sentence whose F0 went astray; in a five-fold cross-validation within 100001 ...
100025 it predicted the left-out sentences' ratio better than the ratio of the pooled medians
for three of the four pairs. The engine's pitch shifter runs two stages of the square root
beyond 0.5 ... 2, so SM1 (near 95 Hz) reaches TF1 (220 to 240 Hz); within 0.5 ... 2, the
ratio 2 would leave mira_male at about 0.78 of the target's F0. TF1 reads the held-out
sentences about 8 % higher than the training ones (RAPT: 236.5 Hz against 218.6 Hz) and SM1
about 3 % lower (94.0 against 97.4 Hz), so a ratio from the training sentences lands the Mira
models near the lower edge of the F0 bar on the held-out ones; on the training sentences the
converted voice's median F0 is within 1 % of the target's (the "converted training speech"
line of each training log).

Harmonics: at a high F0 (above about 270 Hz at 16000 Hz, where the lowest harmonics' spacing
on the warped frequency axis comes within the order 24) the engine's mel-cepstrum takes up the
lowest harmonics as peaks. A difference filter trained on the bare analysis learns to flatten
them, but the waveform it filters keeps them: on those frames the converted voice read as
unvoiced or an octave low. This is why mira_female reached only 1.01 of its source's F0 with a
ratio of 1.05 (sentence 100029: 225.8 Hz against a source of 244.6 Hz), while the pitch shifter
alone gives 1.049 on that sentence by RAPT and the eval's estimate agrees with RAPT on the
output. Training now fits the difference between the two speakers' envelopes without their
harmonics (the power spectrum averaged over a band of the frame's F0, on the frames whose F0
the order resolves). Cross-validated within the training sentences (SF1 -> TF1 trained on
100001 ... 100020, measured on 100021 ... 100025): MCD 6.37 dB against 6.36 dB, and of the
source frames above 290 Hz, 81 % against 34 % keep their F0 in the output (RAPT).
Sentence 100029 now comes out at 249.4 Hz. `tavilo-model train --harmonics flatten` trains
the old way.

Alignment: the first alignment (the two speakers' own mel-cepstra) is slope-limited like the
further rounds, so that a pause or a plosive cannot absorb a long stretch of the other speaker's
frames before there is a model to convert with. It was chosen by a five-fold cross-validation
within the training sentences (each fold trains on 20 of 100001 ... 100025 and measures the
other 5 through the real-time path at GV 0): mean MCD 6.67 against 6.72 dB for SF1 -> TF1
(lower in all five folds), 6.64 against 6.67 dB for SM1 -> TF1, 6.28 against 6.30 dB for
SF1 -> TM1 and 6.16 against 6.16 dB for SM1 -> TM1. On the held-out sentences it moved
mira_female from 6.74 to 6.80 dB and the other three models by -0.03 to 0.00 dB.
`tavilo-model train --first-alignment free` aligns the old way. The pauses are not trained on,
and their level through a model changes from one training to the next (at GV 0, -5 to +8 dB
against the input over the five folds of SF1 -> TF1, with either alignment); with this
retraining it rose for mira_female and tobin_male (the pause column).

Bars not met: mira_female's improvement at GV 0 is 1.60 dB, 0.40 dB short of the 2 dB bar.
The same-gender pair starts closest (8.40 dB unconverted). It was 1.84 dB with pitch 1.05,
flattened harmonics and a freely warped first alignment (with the output's F0 at 0.887 of the
target's, below the F0 bar), 1.66 dB with the sentence-median pitch ratio (1.04) and the
harmonics kept (F0 0.922), and 1.60 dB with the slope-limited first alignment; each change was
chosen on the training sentences. In the cross-validation within them the same settings give
1.70 to 2.10 dB over the five folds (mean 1.92 dB); the held-out sentences come out a little
below that spread, near its two hardest folds (100011 ... 100015: 1.70 dB, 100021 ... 100025:
1.71 dB). Where the remaining
distortion comes from, on the fold trained on 100001 ... 100020 and measured on 100021 ...
100025 (freely warped first alignment): the converted envelope the engine generates is 6.15 dB
from the target's in the feature domain, and the real-time output 6.37 dB. Filtering the
waveform frame by frame with the difference costs about 0.2 dB of that (a model that changes
nothing loses nothing on the same path: 7.96 against 7.97 dB). Mapping each frame with the one
class the decision picks, not the mixture's posterior-weighted mapping, costs about 0.14 dB
frame by frame (6.41 against 6.26 dB). The rest is what 32 classes, each mapping every
coefficient from the same coefficient alone, can do for this pair; fitting the training frames
more closely does not carry over to sentences the model has not seen (the cross-validated
variations below). mira_male's output median F0 is 0.895 of the target's by the eval (0.005
short of 0.90), because TF1 speaks the held-out sentences 8 % higher than the training ones: a
ratio estimated on the training sentences cannot follow that, and the converted training speech
is within 1 % of the target's F0.

Offline reference (`scripts/offline-reference.sh CORPUS_DIR`): the classic joint-density GMM
with full covariance matrices on [x, delta x, y, delta y] (centred deltas), fitted by EM to the
same 25 sentence pairs along the trained model's own alignment and converted by
maximum-likelihood parameter generation over whole sentences with the posterior-weighted mixture
of classes in each frame, so it sees each sentence whole before converting it. Its distortion
is measured on the held-out sentences in the feature domain, the way eval measures a recording
(speech frames, slope-limited warping, c1 ... c24):

| pair | unconverted | offline, full covariance, 8 / 16 / 32 classes | offline, per-dimension 2 x 2 blocks, 32 classes: best class / mixture | trained model's envelope | real-time output at GV 0 |
|---|---|---|---|---|---|
| SF1 -> TF1 | 8.40 dB | 6.19 / 6.17 / 6.16 dB | 6.24 / 6.26 dB | 6.56 dB | 6.80 dB |
| SM1 -> TF1 | 10.50 dB | 6.32 / 6.29 / 6.33 dB | 6.65 / 6.62 dB | 6.71 dB | 6.82 dB |
| SF1 -> TM1 | 9.41 dB | 5.71 / 5.71 / 5.81 dB | 5.90 / 5.87 dB | 5.92 dB | 6.08 dB |
| SM1 -> TM1 | 8.27 dB | 5.80 / 5.81 / 5.83 dB | 5.96 / 5.93 dB | 5.94 dB | 5.83 dB |

For SF1 -> TF1 even the offline full-covariance model brings the distortion only 2.23 dB below
the unconverted voice's, 0.23 dB more than the bar asks of the real-time path. The structure
the package stores is not what holds this pair back: the same EM restricted to per-dimension
2 x 2 blocks reaches 6.24 to 6.26 dB, and a model trained with `--harmonics flatten` generates
envelopes at 6.23 dB, level with both references. What separates the shipped model's 6.56 dB
from them is training the difference on harmonics-free envelopes, which keeps the converted
voice's pitch (see "Harmonics"). The engine's generator costs nothing here: the shipped model's
parameters generated offline over whole sentences give 6.55 dB against the real-time
generator's 6.56 dB. The real-time path then filters the narrator's own waveform, with its own
harmonics, by the difference, and the output, analysed again, lies further from the target than
the envelope the engine generated: 0.24 dB further with the shipped model, 0.37 dB with the
flattened harmonics (6.60 dB, an improvement of 1.80 dB, but the output keeps the narrator's F0,
0.999 of it, and reaches 0.881 of the target's, below the F0 bar). Meeting the bar would take the
real-time path to lose less than 0.23 dB against an envelope as good as the offline
full-covariance model's; for this pair it loses more than that with every model tried. Against
the offline reference the real-time path trails by 0.03 dB for SM1 -> TM1, 0.37 dB for
SF1 -> TM1, 0.53 dB for SM1 -> TF1 and 0.64 dB for SF1 -> TF1.

Departures from the first plan, each deliberate:
- "dyn.win" holds two coefficients, -0.5 and 0.5 (offsets -1 and 0), not three (-0.5, 0.5, 0).
  The delta is the same, but a third coefficient reaches one frame ahead, so the trajectory
  generator waits a frame more: its envelopes lag the analysis by L + 1 frames while the
  pipeline delays the waveform they filter by L, and each envelope would filter the speech one
  frame (5 ms) after the one it was computed for.
- "volume" is not 1: it brings the converted speech at GV 1, the application's default, back
  to the speaker's own level on the training sentences. The difference filter changes the
  level of speech by -9 to +7 dB, and no limiter runs at 16000 Hz.
- The GV post-filter's scale is held at 1.1 at most. The statistics of the speech frames ask
  for up to 2.5 on the high coefficients, but the engine applies the filter to every frame, and
  in the pauses between words such scales raised the noise by 30 dB and more and changed the
  level of speech by up to 10 dB.
- The pitch ratio lies within 0.25 ... 4 (two shifter stages beyond 0.5 ... 2), not 0.5 ... 2:
  see above.

Variations tried before, measured on the held-out sentences with the earlier defaults (pitch
1.05, harmonics flattened) for SF1 -> TF1 at GV 0 (MCD, F0 output / target by the eval): pitch
1.00: 6.53 dB, 0.86; pitch 1.09: 6.63 dB, 0.92; pitch 1.13: 6.70 dB, 0.94; training frames
within 25 dB of the loudest instead of 35: 6.51 dB (with 20: 6.58, 15: 6.77, 45: 6.59);
training on the shifted and the unshifted source together: 6.61 dB; 16, 48 or 64 classes:
6.58, 6.55, 6.61 dB; 5 alignment rounds: 6.58 dB; variance floor 0.003: 6.57 dB; with the 25 dB
frames, variance floor 0.03: 6.51 dB, 16 classes: 6.53 dB, 2 rounds: 6.53 dB, the
three-coefficient delta window: 6.77 dB. None reached the 6.40 dB the bar asks for.

Variations tried with the five-fold cross-validation within the training sentences, mean MCD at
GV 0 over the folds for SF1 -> TF1 against 6.72 dB with the freely warped first alignment (the
other pairs in brackets, against 6.67, 6.30 and 6.16 dB):
- the engine's class decision in training, as a classification EM after EM: each training
  frame goes to the class the engine picks for its source features, and the classes are
  re-estimated from their frames (5 passes; a class with fewer than 64 frames keeps its
  estimate): 6.73 dB (6.72, 6.37, 6.21). On its own training frames it brings the
  frame-by-frame mapping from 6.31 to 6.25 dB (one fold), but not on the sentences left out.
  Only the regressions refitted to the frames each class wins, the decision kept: 6.73 dB
  (6.68, 6.35, 6.19); refitted with the decision's posterior over the source features: 6.72 dB.
- the regressions fitted by least squares to the envelope the engine's trajectory generator
  makes from them (one fold, 100021 ... 100025: 6.44 and 6.39 dB with a prior of 16 and 400
  frames, against 6.37).
- the class decided on the static coefficients alone (the delta's part of the class GMM made
  equal for all classes): 6.74 dB.
- training frames within 25, 30 or 45 dB of the loudest instead of 35: 6.84, 6.80, 6.83 dB.
- 2 or 4 alignment rounds: 6.74, 6.74 dB; variance floor 0.003, 0.03 or 0.1: 6.73, 6.72,
  6.72 dB; 16, 48 or 64 classes: 6.80, 6.72, 6.76 dB.
- the slope-limited first alignment: 6.67 dB (6.64, 6.28, 6.16), adopted. With it, each
  speaker's mean (or mean and deviation) removed before the first alignment: 6.73 (6.69) dB;
  the first alignment on the harmonics-free envelopes: 6.73 dB; 2 or 4 rounds: 6.68, 6.70 dB.

Training times are the wall-clock times `train` prints; other builds shared the machine's two
cores while these ran (on a quieter machine one model takes 18 to 22 s).

Peaks: the volume matches the speech level, not the peaks; the conversion changes the voice's
crest factor, and on the held-out sentences at GV 1 a few samples of mira_male and tobin_male
pass full scale (the peak column). Capping the volume at the training speech's largest peak
instead would have cost 3 to 6 dB of level on three models for a handful of samples.

TEXT
    echo "F0 estimate: the eval's own estimate (YIN with voicing carried into neighbouring frames that"
    echo "have a clear minimum near their period) agrees with RAPT within 1 % on the frames both call"
    echo "voiced; the medians differ by up to about 3 %, as RAPT voices more of the onsets and endings."
    echo "SPTK's \`pitch -a 1\` is SWIPE', not RAPT, and on samples scaled to ±1 it reads a few per cent"
    echo "higher than on 16-bit-scaled ones."
    echo
    echo "## Training and evaluation output"
    cat "$work/details.md"
} >>"$report"
cp "$report" "$models/REPORT.md"
echo "build-models: wrote $(ls "$models"/*.ppc | wc -l) packages and $models/REPORT.md" >&2
