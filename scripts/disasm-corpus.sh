#!/usr/bin/env bash
# Compares the crash report's disassembler with objdump over the code of the
# system's big libraries (several hundred thousand instructions per mode).
#   scripts/disasm-corpus.sh [BUILD_DIR]
set -euo pipefail
build=${1:-build}
compare="$build/tools/disasmcheck/disasm_compare"
[ -x "$compare" ] || { echo "build disasm_compare first ($compare)" >&2; exit 2; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
files=()
for lib in libc.so.6 libstdc++.so.6 libm.so.6 libSDL2-2.0.so.0 libvorbis.so.0 libjpeg.so.62; do
  for dir in /lib/x86_64-linux-gnu /usr/lib/x86_64-linux-gnu; do
    if [ -e "$dir/$lib" ]; then
      objcopy -O binary --only-section=.text "$dir/$lib" "$work/$lib.text"
      files+=("$work/$lib.text")
      break
    fi
  done
done
echo "corpus: ${#files[@]} libraries"
status=0
"$compare" --64 --show 15 "${files[@]}" || status=1
"$compare" --32 --show 15 "${files[@]}" || status=1
exit $status
