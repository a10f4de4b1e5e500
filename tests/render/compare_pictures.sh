#!/usr/bin/env bash
# Draws the comparison frames through renderer codes 32 and 16 and puts
# them side by side, OpenGL on the left, Direct3D 8 in the middle and their
# difference (times four) on the right, one PNG per frame.
#   tests/render/compare_pictures.sh BUILD_DIR OUT_DIR [NAME...]
# Needs a display (run under xvfb-run -a) and ImageMagick.
set -euo pipefail
build=$1
out=$2
shift 2
mkdir -p "$out"
# The project's typeface (scripts/setup.sh installs it), or any the system has.
font=/usr/share/fonts/opentype/inter/Inter-Medium.otf
[ -e "$font" ] || font=$(fc-match -f "%{file}" sans)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/32" "$work/16"
"$build/tests/render/render_compare" 32 "$work/32" "$@"
"$build/tests/render/render_compare" 16 "$work/16" "$@"
for gl in "$work"/32/*.png; do
  name=$(basename "$gl" .png)
  d3d="$work/16/$name.png"
  convert "$gl" "$d3d" -compose difference -composite -evaluate multiply 4 "$work/$name-diff.png"
  label() { convert "$1" -gravity north -background black -fill white -font "$font" -pointsize 20 -splice 0x32 -annotate +0+4 "$2" "$3"; }
  label "$gl" "OpenGL (renderer code 32)" "$work/$name-a.png"
  label "$d3d" "Direct3D 8 (renderer code 16)" "$work/$name-b.png"
  label "$work/$name-diff.png" "difference x 4" "$work/$name-c.png"
  convert "$work/$name-a.png" "$work/$name-b.png" "$work/$name-c.png" +append "$out/$name.png"
  echo "$out/$name.png"
done
