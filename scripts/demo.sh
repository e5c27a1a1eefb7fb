#!/usr/bin/env bash
# The demonstration: installs what is missing, builds the command-line program
# vq42xx and runs its guided tour of the driver against the simulated
# instrument. The tour's plot goes to build/demo/demo-waveform.svg.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/packages.sh
ensure_packages "${DEMO_PACKAGES[@]}"

echo "Building vq42xx in build/demo (log: build/demo/build.log)"
mkdir -p build/demo
if ! { cmake --preset demo && cmake --build --preset demo; } >build/demo/build.log 2>&1; then
  cat build/demo/build.log
  exit 1
fi
echo
exec build/demo/tools/cli/vq42xx demo --plot build/demo/demo-waveform.svg
