# Shared by the scripts that read the Voice Conversion Challenge 2016 training data (see
# scripts/build-models.sh for where it comes from). Sourced, not run.

# check_vcc2016 CORPUS_DIR: fails naming the first missing recording of speakers SF1, SM1, TF1 and
# TM1, sentences 100001 ... 100030 (what scripts/offline-reference.sh reads).
check_vcc2016() {
    check_vcc2016_speakers "$1" "SF1 SM1 TF1 TM1" "$(seq 100001 100030)"
}

# check_vcc2016_speakers CORPUS_DIR "SPEAKER..." "SENTENCE...": fails naming the first missing
# recording.
check_vcc2016_speakers() {
    local speaker sentence
    for speaker in $2; do
        for sentence in $3; do
            if [ ! -f "$1/$speaker/$sentence.wav" ]; then
                echo "$(basename "$0"): $1/$speaker/$sentence.wav is missing" >&2
                exit 1
            fi
        done
    done
}

# write_vcc2016_lists CORPUS_DIR FOLDER: SPEAKER-train.txt (100001 ... 100025) and
# SPEAKER-heldout.txt (100026 ... 100030) for each of SF1, SM1, TF1 and TM1, in FOLDER.
write_vcc2016_lists() {
    local speaker sentence
    for speaker in SF1 SM1 TF1 TM1; do
        for sentence in $(seq 100001 100025); do echo "$1/$speaker/$sentence.wav"; done >"$2/$speaker-train.txt"
        for sentence in $(seq 100026 100030); do echo "$1/$speaker/$sentence.wav"; done >"$2/$speaker-heldout.txt"
    done
}

# write_speaker_list CORPUS_DIR SPEAKER "SENTENCE..." FILE: the recordings' paths, one a line.
write_speaker_list() {
    local sentence
    for sentence in $3; do echo "$1/$2/$sentence.wav"; done >"$4"
}
