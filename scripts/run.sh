#!/usr/bin/env bash
# Installs the dependencies, builds, and starts the measurement application from its run
# folder, with a simulated instrument attached when no instrument is plugged in.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh"
cmake -S "$root" -B "$root/build" -G Ninja
cmake --build "$root/build" -j "$(nproc)"

run_dir="$root/build/run"
if [ ! -x "$run_dir/Tolvar" ]; then
  echo "The build did not produce $run_dir/Tolvar." >&2
  exit 1
fi

# True when a polarimeter (USB 4306:5743) is attached.
instrument_attached() {
  local dev
  for dev in /sys/bus/usb/devices/*; do
    [ "$(cat "$dev/idVendor" 2>/dev/null)" = 4306 ] &&
      [ "$(cat "$dev/idProduct" 2>/dev/null)" = 5743 ] && return 0
  done
  return 1
}

# Tolvar keeps config.ini beside itself and writes its log under ./log.
cd "$run_dir"
if instrument_attached; then
  exec ./Tolvar
fi
echo "No instrument attached (USB 4306:5743): starting Tolvar with a simulated one." >&2
exec ../tools/siminstrument/simrun -n 1 -- ./Tolvar
