# Shared by the scripts that measure voice models with `tavilo-model eval ... --gv 0,1`: the
# figures of its summary lines. Sourced, not run.

# figure EVAL GV WHAT: from an eval summary, WHAT = converted, unconverted, improvement or f0 (output
# over the target's F0) at GV 0.00 or 1.00.
figure() {
    local line
    line=$(grep "^mean gv $2: " "$1")
    case $3 in
        converted) sed 's/.*converted \([0-9.-]*\) dB, unconverted.*/\1/' <<<"$line" ;;
        unconverted) sed 's/.*unconverted \([0-9.-]*\) dB.*/\1/' <<<"$line" ;;
        improvement) sed 's/.*improvement \([0-9.-]*\) dB.*/\1/' <<<"$line" ;;
        f0) sed 's/.*output \/ target \([0-9.]*\)$/\1/' <<<"$line" | awk '{ printf "%.3f", $1 }' ;;
    esac
}
# verdict VALUE LOW [HIGH]: "met" when LOW <= VALUE (<= HIGH), else "missed".
verdict() {
    awk -v v="$1" -v lo="$2" -v hi="${3:-1e9}" 'BEGIN { print (v + 0 >= lo + 0 && v + 0 <= hi + 0) ? "met" : "missed" }'
}
# f0_verdict EVAL GV: the output's median F0 within 10 % of the target's.
f0_verdict() { verdict "$(figure "$1" "$2" f0)" 0.9 1.1; }
# pitch_line EVAL: "speaker F0 -> shift" of the engine at the end.
pitch_line() {
    sed -n 's/^pitch gv 0.00: follows the speaker: speaker.s typical F0 \([0-9.]*\) Hz, target.s [0-9.]* Hz, shifted by \([0-9.]*\)$/\1 Hz, ×\2/p' "$1"
}
# clipped EVAL GV: the converted samples at full scale (clipped) at GV 0.00 or 1.00.
clipped() {
    sed -n "s/^peak gv $2: output .* dBFS, \([0-9]*\) samples at full scale.*/\1/p" "$1"
}
