#!/usr/bin/env bash
# Renders through the LV2 bundle with vesperline-lv2 COUNT times, JOBS at a
# time, as a user running the tool over and over would. Every run must end
# cleanly: a crash while the host frees the instance fails the test.
# usage: repeat-render.sh TOOL BUNDLE COUNT JOBS
set -euo pipefail
tool=$1 bundle=$2 count=$3 jobs=$4

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

render() {
    local run=$1
    if ! "$tool" render "$work/$run.wav" --bundle "$bundle" --block 256 >/dev/null 2>"$work/$run.err"; then
        echo "run $run failed with exit status $?:"
        cat "$work/$run.err"
        return 1
    fi
    rm -f "$work/$run.wav" "$work/$run.err"
}
export -f render
export tool bundle work

if seq 1 "$count" | xargs -P "$jobs" -I{} bash -c 'render {}'; then
    echo "$count renders, all clean"
else
    exit 1
fi
