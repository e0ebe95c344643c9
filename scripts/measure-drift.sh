#!/usr/bin/env bash
# Whether the conversion's delay holds through a long pause: converts a sentence, a second of
# silence, the sentence again, SILENCE seconds of digital silence and the sentence once more through
# each model with `tavilo-model convert`, and prints per model how much later the last sentence
# comes out than the second (0 when the delay holds) and how many "buffer underrun" lines the
# engine printed. The first sentence lets a model whose pitch follows the speaker hear them: its
# shift moves once, between the first sentence and the second, which moves the delay by up to half
# the time stretcher's window, as a new shift does.
#
# Usage: scripts/measure-drift.sh [SILENCE_SECONDS] [MODEL.ppc ...]
#        (defaults: 300 s and every package in resources/models/; BUILD_DIR defaults to build/)
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-"$root/build"}
silence=${1:-300}
shift || true
models=("$@")
[ ${#models[@]} -gt 0 ] || models=("$root"/resources/models/*.ppc)
tool="$build/tools/tavilo-model/tavilo-model"
[ -x "$tool" ] || { echo "measure-drift: build tavilo-model first ($tool)" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
sentence="$root/tests/data/speech/vcc2016_SF1_100001.wav"
sox -n -r 16000 -b 16 -c 1 "$work/pause.wav" trim 0 "$silence"
sox -n -r 16000 -b 16 -c 1 "$work/second.wav" trim 0 1
sox "$sentence" "$work/second.wav" "$sentence" "$work/pause.wav" "$sentence" "$work/in.wav"
length=$(soxi -s "$sentence")

printf '%-22s %14s %10s\n' model "drift (ms)" underruns
for model in "${models[@]}"; do
    "$tool" convert --model "$model" "$work/in.wav" "$work/out.wav" --block-size 256 --verbose \
        >"$work/log.txt" 2>&1
    underruns=$(grep -c 'buffer underrun' "$work/log.txt" || true)
    drift=$(python3 - "$work/out.wav" "$length" "$silence" <<'EOF'
import array, sys, wave
path, length, pause = sys.argv[1], int(sys.argv[2]), float(sys.argv[3])
w = wave.open(path)
rate = w.getframerate()
x = array.array('h', w.readframes(w.getnframes()))
second = length + rate
third = second + length + int(pause * rate)
span = length + rate // 2          # the sentence and whatever the delay moves past its end
a, b = x[second:second + span], x[third:third + span]

def envelope(s, hop):
    return [sum(v * v for v in s[i:i + hop]) for i in range(0, len(s) - hop, hop)]

# Coarse: 10-ms energy envelopes; fine: samples around the coarse lag.
hop = rate // 100
ea, eb = envelope(a, hop), envelope(b, hop)
def score(lag, p, q):
    return sum(p[i] * q[i + lag] for i in range(max(0, -lag), min(len(p), len(q) - lag)))
coarse = max(range(-20, 21), key=lambda k: score(k, ea, eb)) * hop
start, count = rate // 4, rate // 2
best = max(range(coarse - hop, coarse + hop + 1),
           key=lambda k: sum(a[start + i] * b[start + i + k] for i in range(0, count, 2)))
print(f"{1000.0 * best / rate:.3f}")
EOF
)
    printf '%-22s %14s %10s\n' "$(basename "$model" .ppc)" "$drift" "$underruns"
done
