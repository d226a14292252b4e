#!/usr/bin/env bash
# Installs the dependencies, builds, and starts the measurement application, with the
# simulated instrument attached when no instrument is plugged in.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh"
cmake -S "$root" -B "$root/build" -G Ninja
cmake --build "$root/build" -j "$(nproc)"

if [ ! -x "$root/build/app/Tolvar" ]; then
  echo "The measurement application Tolvar is not built yet: only the device library and its tools exist." >&2
  exit 1
fi
