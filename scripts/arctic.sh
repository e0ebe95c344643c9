# Shared by the scripts that read the two female speakers of CMU ARCTIC, clb and slt (Carnegie
# Mellon University, under a licence that asks to keep its copyright notice). Sourced, not run.

# check_arctic_speakers ARCTIC_DIR: fails naming the first missing recording of clb and slt,
# sentences arctic_a0001 ... arctic_a0030.
check_arctic_speakers() {
    local speaker n
    for speaker in clb slt; do
        for n in $(seq -w 1 30); do
            if [ ! -f "$1/$speaker/arctic_a00$n.wav" ]; then
                echo "$(basename "$0"): $1/$speaker/arctic_a00$n.wav is missing" >&2
                exit 1
            fi
        done
    done
}
