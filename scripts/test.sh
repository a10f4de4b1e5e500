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
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  for p in "${pids[@]}"; do wait "$p" 2>/dev/null || true; done
}
trap cleanup EXIT
if [ -z "${DISPLAY:-}" ] && command -v Xvfb >/dev/null; then
  for n in $(seq 90 120); do
    [ -e /tmp/.X11-unix/X$n ] || [ -e /tmp/.X$n-lock ] && continue
    Xvfb ":$n" -screen 0 1024x768x24 -nolisten tcp -noreset >/dev/null 2>&1 &
    pids+=($!)
    export DISPLAY=":$n"
    for _ in $(seq 50); do [ -e /tmp/.X11-unix/X$n ] && break; sleep 0.1; done
    break
  done
fi
if command -v jackd >/dev/null && ! pgrep -x jackd >/dev/null; then
  export JACK_NO_AUDIO_RESERVATION=1
  # Real-time scheduling and 2048-frame periods keep the dummy backend on
  # time on a busy machine (without them it fell 1-6 % behind wall time);
  # where real-time scheduling is refused, it runs without.
  jackd -R -d dummy -r 44100 -p 2048 >/dev/null 2>&1 &
  jack=$!
  sleep 1
  if ! kill -0 "$jack" 2>/dev/null; then
    jackd --no-realtime -d dummy -r 44100 -p 2048 >/dev/null 2>&1 &
    jack=$!
    sleep 1
  fi
  pids+=("$jack")
fi
# Error boxes must never wait for a click in a test run.
export QUELM_TEST_RUN=1

cd "$dir"
ctest --output-on-failure -j"$(nproc)" "$@"
