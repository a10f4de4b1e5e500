#!/usr/bin/env bash
# The report disassembler against objdump on real machine code: the text of
# zlib and of the crash test program, decoded as 64-bit and as 32-bit code.
# Every instruction length the disassembler claims to know must agree.
set -euo pipefail
compare=$1
shift
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
inputs=("$@")
for lib in /lib/x86_64-linux-gnu/libz.so.1 /usr/lib/x86_64-linux-gnu/libz.so.1; do
  if [ -e "$lib" ]; then inputs+=("$lib"); break; fi
done
files=()
for f in "${inputs[@]}"; do
  out="$work/$(basename "$f").text"
  objcopy -O binary --only-section=.text "$f" "$out"
  files+=("$out")
done
status=0
"$compare" --64 --show 10 "${files[@]}" || status=1
"$compare" --32 --show 10 "${files[@]}" || status=1
exit $status
