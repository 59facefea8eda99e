#!/usr/bin/env bash
# What one call through the Windows bundle costs under Wine against the
# Linux bundle, on this machine: vesperline_vst3_call_bench (bench/host), the
# same source built for both, at blocks of 64 and 512, both modes. The two
# run one after the other ROUNDS times (default 5), alternating, so a slow
# minute hits both; the medians of CPU time per call and their ratio are
# printed; then the band stage alone (vesperline_kernel_bench) at each
# 16-byte offset of the stack pointer on both. Google Benchmark for MinGW is
# built from Debian's source package (as scripts/build-windows-libs.sh builds
# libjpeg and libpng), into build/windows-libs/benchmark; the Windows
# benchmark builds in build/windows-bench.
set -euo pipefail
cd "$(dirname "$0")/.."
rounds=${1:-5}

scripts/deps.sh --windows
libs=$(scripts/build-windows-libs.sh | tail -1)
work=$PWD/build/windows-libs
prefix=$work/benchmark

if [ ! -f "$prefix/lib/libbenchmark.a" ]; then
    export APT_CONFIG=$work/apt/apt.conf
    version=$(dpkg-query -W -f='${Version}' libbenchmark-dev)
    rm -rf "$work/src-benchmark" && mkdir -p "$work/src-benchmark"
    (cd "$work/src-benchmark" && apt-get source -qq "benchmark=$version")
    cmake -S "$(ls -d "$work"/src-benchmark/benchmark-*/ | head -1)" -B "$work/build-benchmark" -G Ninja \
        -DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/MinGW-w64-x86_64.cmake" -DCMAKE_BUILD_TYPE=Release \
        -DCMAKE_INSTALL_PREFIX="$prefix" -DBENCHMARK_ENABLE_TESTING=OFF -DBENCHMARK_ENABLE_GTEST_TESTS=OFF \
        -DBENCHMARK_ENABLE_WERROR=OFF -DBENCHMARK_ENABLE_INSTALL=ON -DGIT_VERSION="${version%%-*}"
    cmake --build "$work/build-benchmark" -j2
    cmake --install "$work/build-benchmark"
    rm -rf "$work/src-benchmark" "$work/build-benchmark"
fi

cmake --preset release
cmake --build --preset release --target vesperline_vst3_call_bench vesperline_kernel_bench
cmake --preset windows -B build/windows-bench -DVESPERLINE_BUILD_TESTS=OFF -DVESPERLINE_BUILD_BENCHMARKS=ON \
    -DVESPERLINE_WINDOWS_LIBS="$libs" -Dbenchmark_DIR="$prefix/lib/cmake/benchmark"
cmake --build build/windows-bench -j2 --target vesperline_vst3_call_bench vesperline_kernel_bench

export WINEPREFIX=$PWD/build/windows/wine
stop_wine() { timeout -k 5 30 wineserver -k 2>/dev/null || true; }
trap stop_wine EXIT
out=build/windows-bench/results
rm -rf "$out" && mkdir -p "$out"
options=(--benchmark_repetitions=3 --benchmark_report_aggregates_only=true --benchmark_format=csv)

xvfb-run -a -s "-screen 0 1280x1024x24" bash -c '
    set -e
    for round in $(seq 1 '"$rounds"'); do
        build/release/bench/vesperline_vst3_call_bench '"${options[*]}"' > '"$out"'/linux-$round.csv 2>/dev/null
        VESPERLINE_WINE_TIMEOUT=600 tests/windows/wine-run.sh build/windows-bench/bench/vesperline_vst3_call_bench.exe \
            '"${options[*]}"' > '"$out"'/windows-$round.csv
    done
    # The band stage alone, called with the stack pointer at each 16-byte
    # step of a cache line: the same time on Linux, not on Windows, where
    # GCC keeps the stack aligned to 16 bytes only.
    kernel=(--benchmark_filter=AtStackOffset --benchmark_min_time=1)
    build/release/bench/vesperline_kernel_bench "${kernel[@]}" > '"$out"'/kernel-linux.txt 2>/dev/null
    VESPERLINE_WINE_TIMEOUT=600 tests/windows/wine-run.sh build/windows-bench/bench/vesperline_kernel_bench.exe \
        "${kernel[@]}" > '"$out"'/kernel-windows.txt'

python3 - "$out" "$rounds" <<'PY'
import csv, statistics, sys
out, rounds = sys.argv[1], int(sys.argv[2])
def medians(platform):
    runs = {}
    for r in range(1, rounds + 1):
        lines = [l for l in open(f"{out}/{platform}-{r}.csv") if l.startswith('"vst3Call')]
        for row in csv.reader(lines):
            if row[0].endswith("_median"):
                runs.setdefault(row[0][:-len("_median")], []).append(float(row[3]))
    return {k: statistics.median(v) for k, v in runs.items()}
def kernel(platform):
    # The kernel benchmark prints its own table: name, time, ns, CPU time, ns, ...
    rows = [l.split() for l in open(f"{out}/kernel-{platform}.txt") if l.startswith("bandStage")]
    return {row[0].split("/min_time")[0]: float(row[3]) for row in rows}
def table(title, linux_heading, windows_heading, linux, windows):
    print(title)
    print(f"| benchmark | {linux_heading} | {windows_heading} | Windows / Linux |")
    print("|---|---:|---:|---:|")
    for name in linux:
        print(f"| {name} | {linux[name]:.0f} ns | {windows[name]:.0f} ns | {windows[name] / linux[name]:.3f} |")
table(f"CPU time per call, median of {rounds} alternating rounds (each the median of 3 repetitions):",
      "Linux bundle", "Windows bundle under Wine", medians("linux"), medians("windows"))
print()
table("The band stage alone, CPU time per call with the stack pointer moved down by stackOffset bytes:",
      "Linux", "Windows under Wine", kernel("linux"), kernel("windows"))
PY
