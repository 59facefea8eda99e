#!/usr/bin/env bash
# lintian finds no error in the package. Every tag it reports is shown, down
# to the pedantic ones, so new warnings are seen in the log.
#   check-lintian.sh PACKAGE.deb
set -uo pipefail
deb=$1

output=$(lintian --fail-on error --display-info --pedantic "$deb" 2>&1)
status=$?
# Running as root (CI's containers do) is allowed, and said on every run.
grep -v '^running with root privileges' <<< "$output"
if [ $status -ne 0 ] || grep -q '^E: ' <<< "$output"; then
    echo "FAIL: lintian reports errors (status $status)" >&2
    exit 1
fi
echo "lintian: no errors"
