#!/usr/bin/env bash
# Draws the same frames through renderer codes 32 and 16 and puts them side
# by side, OpenGL on the left, Direct3D 8 in the middle and their difference
# (times four) on the right, one PNG per frame, and prints each frame's mean
# difference (0 .. 255 per channel).
#   tests/render/compare_pictures.sh BUILD_DIR OUT_DIR [NAME...]       render_compare's frames
#   tests/render/compare_pictures.sh BUILD_DIR OUT_DIR --scene FILE.q9x SECONDS [OPTION...]
#   tests/render/compare_pictures.sh BUILD_DIR OUT_DIR --dzn FILE.dzn POSITION [OPTION...]
# A scene or animation is drawn by quelm scene/dzn render in its own folder,
# so that the pictures and clips beside it are found; the options go to
# quelm (--camera NAME, --from P0, ...).
# Needs a display (run under xvfb-run -a) and ImageMagick.
set -euo pipefail
build=$(realpath "$1")
out=$2
shift 2
mkdir -p "$out"
# The project's typeface (scripts/setup.sh installs it), or any the system has.
font=/usr/share/fonts/opentype/inter/Inter-Medium.otf
[ -e "$font" ] || font=$(fc-match -f "%{file}" sans)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/32" "$work/16"

case "${1:-}" in
  --scene | --dzn)
    [ $# -ge 3 ] || { echo "usage: $0 BUILD_DIR OUT_DIR $1 FILE SECONDS|POSITION [OPTION...]" >&2; exit 2; }
    file=$(realpath "$2")
    name=$(basename "$file")
    name=${name%.*}
    for code in 32 16; do
      if [ "$1" = --scene ]; then
        args=(scene render "$file" "$work/$code/$name.png" --time "$3" --renderer "$code" "${@:4}")
      else
        args=(dzn render "$file" "$work/$code/$name.png" --position "$3" --renderer "$code" "${@:4}")
      fi
      (cd "$(dirname "$file")" && "$build/tools/quelm/quelm" "${args[@]}" >/dev/null)
    done
    ;;
  *)
    "$build/tests/render/render_compare" 32 "$work/32" "$@" >/dev/null
    "$build/tests/render/render_compare" 16 "$work/16" "$@" >/dev/null
    ;;
esac

label() { convert "$1" -gravity north -background black -fill white -font "$font" -pointsize 20 -splice 0x32 -annotate +0+4 "$2" "$3"; }
for gl in "$work"/32/*.png; do
  name=$(basename "$gl" .png)
  d3d="$work/16/$name.png"
  convert "$gl" "$d3d" -compose difference -composite -evaluate multiply 4 "$work/$name-diff.png"
  label "$gl" "OpenGL (renderer code 32)" "$work/$name-a.png"
  label "$d3d" "Direct3D 8 (renderer code 16)" "$work/$name-b.png"
  label "$work/$name-diff.png" "difference x 4" "$work/$name-c.png"
  convert "$work/$name-a.png" "$work/$name-b.png" "$work/$name-c.png" +append "$out/$name.png"
  # compare prints the mean absolute error and, in brackets, the same as a
  # share of full scale; it exits 1 when the pictures differ at all.
  share=$(compare -metric MAE "$gl" "$d3d" null: 2>&1 | sed -n 's/.*(\(.*\)).*/\1/p' || true)
  awk -v f="$out/$name.png" -v s="${share:-0}" 'BEGIN { printf "%s  mean difference %.2f\n", f, s * 255 }'
done
