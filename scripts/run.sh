#!/usr/bin/env bash
# Builds Corvane Summing (Release) and starts the standalone application.
# Arguments are passed through to the application.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
"$root/scripts/bootstrap.sh"

build="$root/build/release"
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DCORVANE_BUILD_TESTS=OFF -DCORVANE_BUILD_BENCH=OFF >/dev/null
cmake --build "$build" --target CorvaneSumming_Standalone -j "$(nproc)"

exec "$build/CorvaneSumming_artefacts/Release/Standalone/Corvane Summing" "$@"
