#!/usr/bin/env bash
# A fuzzing campaign: builds both fuzz targets (clang, ASan + UBSan) and runs
# each for the given time, one after the other.
#
#   scripts/fuzz.sh [SECONDS_PER_TARGET] [TARGET...]     (default 1800 s, both)
#
# Each target grows a working corpus under build/fuzz/campaign/<target>,
# seeded from its corpus in the source tree and kept between runs. At the end
# new inputs that add coverage are merged into the source tree's corpus (for
# review and commit; the tests replay those folders). A failing input is kept
# under build/fuzz/campaign/artifacts and the script stops with its report.
# The summary of each run (executions, coverage, time) is in
# build/fuzz/campaign/<target>.log.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${1:-1800}
shift || true
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(state_fuzzer vst3_fuzzer)

declare -A seeds=([state_fuzzer]=tests/fuzz/corpus [vst3_fuzzer]=tests/fuzz/vst3-corpus)
declare -A limits=([state_fuzzer]=8192 [vst3_fuzzer]=16384)

cmake --preset fuzz >/dev/null
cmake --build --preset fuzz --target "${targets[@]}"

campaign=build/fuzz/campaign
mkdir -p "$campaign/artifacts"
export ASAN_OPTIONS=detect_leaks=0:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1

for target in "${targets[@]}"; do
    seed=${seeds[$target]:?unknown target $target}
    work="$campaign/$target"
    mkdir -p "$work"
    echo "== $target for $seconds s (corpus $work, seeds $seed)"

    build/fuzz/tests/fuzz/$target -max_total_time="$seconds" -timeout=10 -rss_limit_mb=4096 \
        -max_len="${limits[$target]}" -print_final_stats=1 \
        -artifact_prefix="$campaign/artifacts/$target-" "$work" "$seed" 2>&1 | tee "$campaign/$target.log" | grep -E "^#[0-9]+ +(pulse|DONE)|ERROR|SUMMARY|stat::" || true

    if grep -qE "ERROR: (AddressSanitizer|UndefinedBehaviorSanitizer|libFuzzer)|runtime error|deadly signal|Test unit written" "$campaign/$target.log"; then
        echo "$target found a failing input:"; ls -l "$campaign/artifacts"
        exit 1
    fi

    # Inputs that add coverage over the committed corpus join it.
    build/fuzz/tests/fuzz/$target -merge=1 -max_len="${limits[$target]}" "$seed" "$work" 2>&1 | grep -E "MERGE-OUTER: [0-9]+ new files" || true
done
