#!/usr/bin/env bash
# Installs what is needed, builds everything and runs the demo.
#
# The demo needs a display and a sound output. Where either is missing (a
# server, a container, a remote shell), this renders the demo into a video
# file instead, build/quelmdemo.mp4, under a virtual X server, and says where
# it is.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build -j"$(nproc)"

demo=build/quelmdemo
quelm=build/tools/quelm/quelm
video=build/quelmdemo.mp4

# Every member the parts load must be in the program's data pack; a missing
# one would only end the demo in an error box while it loads.
if ! check=$("$quelm" play "$demo" --check 2>&1); then
  if grep -q '^missing: ' <<<"$check"; then
    echo
    echo "The demo is built ($demo), but its data pack still lacks these members:"
    sed -n 's/^missing: /  /p' <<<"$check"
    echo "They are made by the content generators under content/. Once they exist, run this again."
  else
    echo "$check"
  fi
  exit 1
fi
audio=$(sed -n 's/^audio: //p' <<<"$check")

# Members no content generator makes yet are packed as stand-ins (their
# names at the foot of the screen, the right length; silence for the music).
standins=build/quelmdemo-standins.txt
if [ -s "$standins" ]; then
  echo
  echo "Not made yet by the content generators under content/, so the demo carries"
  echo "stand-ins for them and plays the parts around them:"
  sed 's/^/  /' "$standins"
fi

display=no
if [ -n "${WAYLAND_DISPLAY:-}" ] || { [ -n "${DISPLAY:-}" ] && xdpyinfo >/dev/null 2>&1; }; then
  display=yes
fi
if [ "$display" = yes ] && [ "$audio" != none ]; then
  echo "Playing the demo on $audio. Escape ends it."
  exec "$demo"
fi

if [ "$display" = no ]; then why="no display"; else why="no sound output"; fi
echo
echo "There is $why here, so the demo is rendered into a video file instead"
echo "(every frame at 60 frames per second of music, with the soundtrack; a few minutes)."
if [ "$display" = yes ]; then
  "$quelm" capture "$video" --data "$demo"
else
  xvfb-run -a -s "-screen 0 1024x768x24" "$quelm" capture "$video" --data "$demo"
fi
echo
echo "The demo is in $video: watch it with any video player (for example: ffplay $video)."
