#!/usr/bin/env bash
# Builds the Linux program and starts it on the simulated Windows PC.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/deps.sh" linux
cmake -S "$root" -B "$root/build/linux" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$root/build/linux" -j "$(nproc)" --target torvane
exec "$root/build/linux/src/app/torvane" "$@"
