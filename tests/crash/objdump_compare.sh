#!/usr/bin/env bash
# The report disassembler against objdump on real machine code: zlib and the
# crash test program as 64-bit code; as 32-bit code, a 32-bit library when
# one is installed, and the same 64-bit code read as 32-bit code. Every
# instruction length the disassembler claims to know must agree, and in
# 64-bit code every mnemonic too (32-bit code keeps a few spellings of its
# time, such as "cbw" for 98 whatever the operand size).
set -euo pipefail
compare=$1
shift
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
text() {
  local out="$work/$(echo "$1" | tr / _).text"
  objcopy -O binary --only-section=.text "$1" "$out"
  echo "$out"
}
files=()
for f in "$@" /lib/x86_64-linux-gnu/libz.so.1; do
  [ -e "$f" ] && files+=("$(text "$f")")
done
files32=("${files[@]}")
[ -e /usr/lib32/libgcc_s.so.1 ] && files32+=("$(text /usr/lib32/libgcc_s.so.1)")
status=0
"$compare" --64 --strict --show 10 "${files[@]}" || status=1
"$compare" --32 --show 10 "${files32[@]}" || status=1
exit $status
