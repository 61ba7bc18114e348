#!/usr/bin/env bash
# Runs every benchmark binary of a build folder.
set -euo pipefail
build="${1:?build folder}"
find "$build/bin" -type f -name 'bench_*' -perm -u+x | sort | while read -r b; do
    echo "== $b"; "$b"
done
