#!/usr/bin/env bash
# Builds Release and makes the Debian package and a .tar.gz of the same
# installed tree in build/release/package/, then checks the package with
# lintian (no errors allowed).
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/deps.sh
cmake --preset release
cmake --build --preset release --target vesperline_package
ls -l build/release/package/*.deb build/release/package/*.tar.gz
dpkg-deb --info build/release/package/*.deb | sed -n '/Package:/,$p'
lintian --fail-on error --info build/release/package/*.deb
