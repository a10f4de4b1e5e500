#!/usr/bin/env bash
# Pictures of the soundtrack to look at: a spectrogram of 0-22 kHz above one
# of 0-3 kHz (where the notes are) above the waveform, with the sections'
# bar lines in red.
#   scripts/music-spectrogram.sh SOUND OUT.png [FROM TO]   seconds, default the whole piece
# SOUND is anything sox reads (render a WAV with music_render --wav).
# WIDTH, HEIGHT and BARS (bar numbers to mark) may be set in the environment.
set -euo pipefail
if [ $# -lt 2 ]; then
  sed -n '2,7p' "$0" | sed 's/^# \{0,1\}//'
  exit 2
fi
sound=$1 out=$2
from=${3:-0}
to=${4:-$(soxi -D "$sound")}
width=${WIDTH:-1800} height=${HEIGHT:-400}
bars=${BARS:-0 8 14 24 40 52 60 68 80}
font=$(fc-match -f '%{file}' 'Inter' 2>/dev/null || true)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
length=$(awk -v a="$to" -v b="$from" 'BEGIN { print a - b }')

sox "$sound" -n remix 1,2 trim "$from" "$length" spectrogram -r -x "$width" -y "$height" -z 90 -o "$work/full.png"
sox "$sound" -n remix 1,2 trim "$from" "$length" rate 6k spectrogram -r -x "$width" -y "$height" -z 80 -o "$work/low.png"
ffmpeg -hide_banner -loglevel error -y -ss "$from" -t "$length" -i "$sound" \
  -filter_complex "aformat=channel_layouts=mono,showwavespic=s=${width}x160:colors=#9fd8ff" -frames:v 1 "$work/wave.png"
convert "$work/full.png" "$work/low.png" "$work/wave.png" -background black -alpha remove -append +repage "$work/all.png"

lines=""
for bar in $bars; do
  x=$(awk -v bar="$bar" -v from="$from" -v span="$length" -v width="$width" \
    'BEGIN { printf "%d", (bar * 1.92 - from) / span * width }')
  if [ "$x" -ge 0 ] && [ "$x" -le "$width" ]; then
    lines+="stroke '#ff4040' line $x,0 $x,$((2 * height + 160)) "
    lines+="stroke none fill white text $((x + 3)),14 'bar $bar' "
  fi
done
convert "$work/all.png" ${font:+-font "$font"} -pointsize 13 -draw "$lines" "$out"
echo "$out"
