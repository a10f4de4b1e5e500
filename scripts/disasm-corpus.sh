#!/usr/bin/env bash
# Compares the crash report's disassembler with objdump over the code of the
# system's big libraries (several hundred thousand instructions per mode):
# 64-bit libraries in 64-bit mode, the 32-bit libraries of /usr/lib32 (when
# installed) in 32-bit mode, else the 64-bit code decoded as 32-bit code.
#   scripts/disasm-corpus.sh [BUILD_DIR]
#
# It fails (exit status 1) when any instruction length disagrees on an
# instruction we claim to know, or when agreement falls below these
# thresholds, in percent: the share of objdump's instructions we decode, and
# the share of those whose mnemonic agrees. What stays apart by design:
# AVX-512 is not named (64-bit), and 32-bit code is shown with the
# instruction set of its time (no unprefixed SSE forms such as movaps, "cbw"
# for 98 whatever the operand size).
set -euo pipefail
MIN_DECODED_64=99.5
MIN_MNEMONIC_64=99.99
MIN_DECODED_32=99.5
MIN_MNEMONIC_32=99.99
build=${1:-build}
compare="$build/tools/disasmcheck/disasm_compare"
[ -x "$compare" ] || { echo "build disasm_compare first ($compare)" >&2; exit 2; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
text() {  # text FILE -> prints the path of its extracted code
  local out="$work/$(echo "$1" | tr / _).text"
  objcopy -O binary --only-section=.text "$1" "$out"
  echo "$out"
}
files64=()
for lib in libc.so.6 libstdc++.so.6 libm.so.6 libSDL2-2.0.so.0 libvorbis.so.0 libjpeg.so.62; do
  for dir in /lib/x86_64-linux-gnu /usr/lib/x86_64-linux-gnu; do
    if [ -e "$dir/$lib" ]; then files64+=("$(text "$dir/$lib")"); break; fi
  done
done
files32=()
for lib in libc.so.6 libm.so.6 libstdc++.so.6 libgcc_s.so.1; do
  [ -e "/usr/lib32/$lib" ] && files32+=("$(text "/usr/lib32/$lib")")
done
[ ${#files32[@]} -gt 0 ] || files32=("${files64[@]}")
echo "corpus: ${#files64[@]} 64-bit libraries, ${#files32[@]} for 32-bit mode"
status=0
"$compare" --64 --show 15 --min-decoded $MIN_DECODED_64 --min-mnemonic $MIN_MNEMONIC_64 "${files64[@]}" || status=1
"$compare" --32 --show 15 --min-decoded $MIN_DECODED_32 --min-mnemonic $MIN_MNEMONIC_32 "${files32[@]}" || status=1
[ $status = 0 ] && echo "agreement at or above the thresholds" || echo "FAILED: see above" >&2
exit $status
