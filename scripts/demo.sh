#!/usr/bin/env bash
# Installs what is needed, builds everything and runs the demo.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build -j"$(nproc)"
if [ -x build/src/demo/quelmdemo ]; then
  exec build/src/demo/quelmdemo
fi
echo "Built everything into build/. The demo program itself is not part of the engine yet;"
echo "try build/tools/quelm/quelm --help."
