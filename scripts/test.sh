#!/usr/bin/env bash
# Installs what is needed, builds everything and runs the whole test suite.
#   scripts/test.sh              normal build in build-tests/
#   QUELM_SANITIZE=1 scripts/test.sh   ASan + UBSan build in build-asan/
#   scripts/test.sh -L pack      extra arguments go to ctest
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh

if [ "${QUELM_SANITIZE:-0}" = 1 ]; then
  dir=build-asan
  opts=(-DQUELM_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS=-O1)
  export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=0:handle_segv=0:handle_sigbus=0:handle_sigfpe=0:handle_sigill=0}
  export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
else
  dir=build-tests
  opts=(-DCMAKE_BUILD_TYPE=RelWithDebInfo)
fi
cmake -S . -B "$dir" "${opts[@]}" >/dev/null
cmake --build "$dir" -j"$(nproc)"

# Drawing tests need a display and sound tests a real-time audio device:
# start a virtual X server and JACK's dummy backend for the run, stop them after.
pids=()
cleanup() { for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done; }
trap cleanup EXIT
if [ -z "${DISPLAY:-}" ] && command -v Xvfb >/dev/null; then
  for n in $(seq 90 120); do
    [ -e /tmp/.X11-unix/X$n ] || [ -e /tmp/.X$n-lock ] && continue
    Xvfb ":$n" -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
    pids+=($!)
    export DISPLAY=":$n"
    for _ in $(seq 50); do [ -e /tmp/.X11-unix/X$n ] && break; sleep 0.1; done
    break
  done
fi
if command -v jackd >/dev/null && ! pgrep -x jackd >/dev/null; then
  export JACK_NO_AUDIO_RESERVATION=1
  jackd --no-realtime -d dummy -r 44100 -p 1024 >/dev/null 2>&1 &
  pids+=($!)
  sleep 1
fi
# Error boxes must never wait for a click in a test run.
export QUELM_TEST_RUN=1

cd "$dir"
ctest --output-on-failure -j"$(nproc)" "$@"
