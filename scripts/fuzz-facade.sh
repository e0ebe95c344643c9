#!/usr/bin/env bash
# Runs the facade fuzzer for a bounded time on the seed corpus written by its seed writer and on
# the corpus of earlier runs in the same work folder (kept between runs, so that a long run can be
# made in pieces; --fresh starts from the seeds alone).
# Usage: scripts/fuzz-facade.sh <facade_fuzzer> <facade_fuzz_seeds> <seconds> <work-folder> [--fresh]
# Fails on any crash, hang (10 s for one input), sanitizer report, leak, or a converted sample that
# is not finite or beyond full scale; the failing input is kept in the work folder. Each run adds
# a line to <work-folder>/runs.log: executions, seconds, corpus size, and the totals so far.
set -euo pipefail
fuzzer=$1
seeder=$2
seconds=$3
work=$4
fresh=${5:-}

rm -rf "$work/seeds"
[ "$fresh" = --fresh ] && rm -rf "$work/corpus" "$work/runs.log"
mkdir -p "$work/seeds" "$work/corpus" "$work/artifacts"
"$seeder" "$work/seeds"

log="$work/fuzz.log"
status=0
start=$(date +%s)
ASAN_OPTIONS=detect_leaks=1:abort_on_error=0 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    "$fuzzer" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len=512 \
    -artifact_prefix="$work/artifacts/" -print_final_stats=1 \
    "$work/corpus" "$work/seeds" >"$log" 2>&1 || status=$?
elapsed=$(($(date +%s) - start))

tail -n 25 "$log"
if [ "$status" -ne 0 ] || grep -q -E "runtime error|ERROR: AddressSanitizer|ERROR: libFuzzer|SUMMARY:|facade fuzzer:" "$log"; then
    echo "fuzz-facade: FAILED (exit status $status), see $log and $work/artifacts/"
    exit 1
fi

executions=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)
corpus=$(find "$work/corpus" -type f | wc -l)
read -r total_executions total_seconds <<<"$(awk '{e += $3; s += $5} END {print e + 0, s + 0}' "$work/runs.log" 2>/dev/null || echo "0 0")"
total_executions=$((total_executions + ${executions:-0}))
total_seconds=$((total_seconds + elapsed))
echo "$(date -u +%Y-%m-%dT%H:%M:%SZ) executions ${executions:-0} seconds $elapsed corpus $corpus total_executions $total_executions total_seconds $total_seconds" >>"$work/runs.log"
echo "fuzz-facade: no findings in $elapsed s, ${executions:-0} executions (all runs in $work: $total_executions in $total_seconds s), corpus $corpus inputs"
