// RAR 2.0 decompression: LZ77 over a 1 MiB window with Huffman-coded
// symbols, and the multimedia mode that codes bytes as deltas from an
// adaptive linear predictor (1 to 4 interleaved channels).
//
// All state is module-level and survives between calls, so that a solid
// member continues exactly where the previous member stopped. Nothing is
// allocated: the window is the file service's, the input buffer and the
// tables are fixed arrays here.
//
// Damaged or hostile data never leads outside a buffer: window positions are
// masked, decoded symbols are bounded by their decoder's list, the input
// buffer has a zeroed margin behind its valid bytes, the destination only
// ever receives up to the member's unpacked size, and decoding stops as soon
// as it has consumed more bits than the data area holds.
#include "pack/unpack.h"

#include <string.h>

#include "pack/unpack_predictor.h"
#include "pack/unpack_tables.h"

namespace {

enum {
  WINDOW_MASK = UNPACK_WINDOW_SIZE - 1,
  INPUT_SIZE = 8192,
  INPUT_MARGIN = 64,   // zeroed bytes behind the buffer: peeks past the end read zeros
  FLUSH_MARGIN = 270,  // more than the longest match (260 + 2)
  QUICK_BITS = 10,
};

// A canonical Huffman decoder in the RAR 2.0 form: limit[n] is the exclusive
// upper bound of the left-aligned 16-bit codes of length <= n, first[n] the
// index of the first symbol of length n in the sorted list. The quick table
// resolves codes of up to QUICK_BITS bits with one look-up; it gives exactly
// the answer of the limit search, which handles the longer codes.
struct decodert {
  uint32_t limit[16];
  uint32_t first[16];
  uint32_t count;
  uint16_t symbols[UNPACK_MAX_SYMBOLS];
  uint32_t quick[1 << QUICK_BITS];  // (length << 16) | symbol; length 0 = use the search
};

// Window and output.
uint8_t* window;
uint32_t writePos, flushedPos;
uint8_t* dest;
uint32_t destSize;  // bytes written to dest so far (the size-out value)
uint32_t unpackedSize;
int64_t remaining;

// Input.
const uint8_t* source;
uint32_t sourceLeft;
uint8_t input[INPUT_SIZE + INPUT_MARGIN];
uint32_t inputPos, inputBit, inputTop;
uint32_t inputEnd;  // valid bytes in the buffer; past them the data area is used up

// Tables.
decodert literalDecoder, distanceDecoder, repeatDecoder, lengthDecoder;
decodert audioDecoders[4];
uint8_t previousLengths[UNPACK_TABLE_BYTES];

// Match state.
uint32_t recentDistances[4];
uint32_t recentIndex;
uint32_t lastDistance, lastLength;

// Multimedia state.
int audioBlock;
int channelCount = 1;
int currentChannel;
int interChannelDelta;
audioChannelt channels[4];

// ---- bit input ----

uint32_t readSource(uint8_t* to, uint32_t count) {
  if (count > sourceLeft) count = sourceLeft;
  if (count) memcpy(to, source, count);
  source += count;
  sourceLeft -= count;
  return count;
}

void clearMargin() { memset(input + inputEnd, 0, sizeof input - inputEnd); }

void firstFill() {
  inputTop = inputEnd = readSource(input, INPUT_SIZE);
  inputPos = 0;
  clearMargin();
}

void refill() {
  memmove(input, input + INPUT_SIZE - 32, 32);
  inputPos &= 31;
  uint32_t kept = inputEnd > INPUT_SIZE - 32 ? inputEnd - (INPUT_SIZE - 32) : 0;
  uint32_t got = readSource(input + 32, INPUT_SIZE - 32);
  inputTop = got ? got + 32 : inputPos;
  // Bytes of the old buffer that were not valid stay invalid: the new ones
  // follow the kept ones only when the kept ones filled all 32 places.
  inputEnd = got ? 32 + got : kept;
  clearMargin();
}

inline uint32_t peek16() {
  const uint8_t* p = input + inputPos;
  return ((((uint32_t)p[0] << 16) | ((uint32_t)p[1] << 8) | p[2]) >> (8 - inputBit)) & 0xFFFF;
}

inline void skipBits(uint32_t n) {
  n += inputBit;
  inputPos += n >> 3;
  inputBit = n & 7;
}

inline uint32_t readBits(uint32_t n) {
  if (n == 0) return 0;
  uint32_t v = peek16() >> (16 - n);
  skipBits(n);
  return v;
}

// True once decoding has consumed bits the data area does not hold.
inline bool inputExhausted() { return inputPos > inputEnd; }

// ---- Huffman decoders ----

uint32_t searchSymbol(const decodert& d, uint32_t v) {
  uint32_t len;
  if (v < d.limit[8]) {
    if (v < d.limit[4]) {
      len = v < d.limit[2] ? (v < d.limit[1] ? 1 : 2) : (v < d.limit[3] ? 3 : 4);
    } else {
      len = v < d.limit[6] ? (v < d.limit[5] ? 5 : 6) : (v < d.limit[7] ? 7 : 8);
    }
  } else if (v < d.limit[12]) {
    len = v < d.limit[10] ? (v < d.limit[9] ? 9 : 10) : (v < d.limit[11] ? 11 : 12);
  } else {
    len = v < d.limit[14] ? (v < d.limit[13] ? 13 : 14) : 15;
  }
  uint32_t i = d.first[len] + ((v - d.limit[len - 1]) >> (16 - len));
  // Codes outside the list (an over- or under-full set of lengths) give the
  // list's first entry; an empty list gives symbol 0.
  uint32_t symbol = i < d.count ? d.symbols[i] : (d.count ? d.symbols[0] : 0);
  return (len << 16) | symbol;
}

void buildDecoder(decodert& d, const uint8_t* lengths, uint32_t n) {
  uint32_t count[16] = {0};
  for (uint32_t i = 0; i < n; i++) count[lengths[i] & 15]++;
  count[0] = 0;
  d.limit[0] = 0;
  d.first[0] = 0;
  uint32_t code = 0;
  for (int len = 1; len < 16; len++) {
    code = 2 * (code + count[len]);
    uint32_t limit = code << (15 - len);
    d.limit[len] = limit > 0xFFFF ? 0xFFFF : limit;
    d.first[len] = d.first[len - 1] + count[len - 1];
  }
  uint32_t placed[16] = {0};
  uint32_t total = 0;
  for (uint32_t s = 0; s < n; s++) {
    uint32_t len = lengths[s] & 15;
    if (len) {
      d.symbols[d.first[len] + placed[len]++] = (uint16_t)s;
      total++;
    }
  }
  d.count = total;
  // Every v with the same top QUICK_BITS bits resolves to the same code of
  // at most QUICK_BITS bits, since the limits of those lengths are multiples
  // of 1 << (16 - QUICK_BITS) (or 0xFFFF, above every peeked value).
  for (uint32_t q = 0; q < (1u << QUICK_BITS); q++) {
    uint32_t r = searchSymbol(d, q << (16 - QUICK_BITS));
    d.quick[q] = (r >> 16) <= QUICK_BITS ? r : 0;
  }
}

inline uint32_t decodeSymbol(const decodert& d) {
  uint32_t v = peek16() & 0xFFFE;
  uint32_t r = d.quick[v >> (16 - QUICK_BITS)];
  if (!r) r = searchSymbol(d, v);
  skipBits(r >> 16);
  return r & 0xFFFF;
}

// ---- table sets ----

// Reads a table set. False when the data area ran out in the middle of it.
bool readTables() {
  if (inputPos > INPUT_SIZE - 25) refill();
  uint32_t b = peek16();
  audioBlock = (b >> 15) & 1;
  if (!(b & 0x4000)) memset(previousLengths, 0, sizeof previousLengths);
  skipBits(2);
  uint32_t tableSize;
  if (audioBlock) {
    channelCount = (int)((b >> 12) & 3) + 1;
    if (currentChannel >= channelCount) currentChannel = 0;
    skipBits(2);
    tableSize = UNPACK_AUDIO_SYMBOLS * (uint32_t)channelCount;
  } else {
    tableSize = UNPACK_NORMAL_TABLE;
  }
  uint8_t lengthLengths[UNPACK_LENGTH_SYMBOLS];
  for (int i = 0; i < UNPACK_LENGTH_SYMBOLS; i++) {
    lengthLengths[i] = (uint8_t)(peek16() >> 12);
    skipBits(4);
  }
  buildDecoder(lengthDecoder, lengthLengths, UNPACK_LENGTH_SYMBOLS);

  // Positions past the table size are not coded; they become 0 (and so does
  // the length before a repeat at position 0).
  uint8_t lengths[UNPACK_TABLE_BYTES] = {0};
  uint32_t i = 0;
  while (i < tableSize) {
    if (inputPos > INPUT_SIZE - 5) refill();
    if (inputExhausted()) return false;
    uint32_t s = decodeSymbol(lengthDecoder);
    if (s < 16) {
      lengths[i] = (uint8_t)((s + previousLengths[i]) & 15);
      i++;
    } else if (s == 16) {
      uint32_t n = (peek16() >> 14) + 3;
      skipBits(2);
      uint8_t v = i ? lengths[i - 1] : 0;
      while (n-- > 0 && i < tableSize) lengths[i++] = v;
    } else {
      uint32_t n;
      if (s == 17) {
        n = (peek16() >> 13) + 3;
        skipBits(3);
      } else {
        n = (peek16() >> 9) + 11;
        skipBits(7);
      }
      while (n-- > 0 && i < tableSize) lengths[i++] = 0;
    }
  }
  if (inputExhausted()) return false;
  if (audioBlock) {
    for (int c = 0; c < channelCount; c++)
      buildDecoder(audioDecoders[c], lengths + c * UNPACK_AUDIO_SYMBOLS, UNPACK_AUDIO_SYMBOLS);
  } else {
    buildDecoder(literalDecoder, lengths, UNPACK_LITERAL_SYMBOLS);
    buildDecoder(distanceDecoder, lengths + UNPACK_LITERAL_SYMBOLS, UNPACK_DISTANCE_SYMBOLS);
    buildDecoder(repeatDecoder, lengths + UNPACK_LITERAL_SYMBOLS + UNPACK_DISTANCE_SYMBOLS, UNPACK_REPEAT_SYMBOLS);
  }
  memcpy(previousLengths, lengths, sizeof previousLengths);
  return true;
}

// ---- output ----

void appendToDest(const uint8_t* from, uint32_t count) {
  memcpy(dest + destSize, from, count);
  destSize += count;
}

// Copies the window bytes from flushedPos up to writePos to the destination.
// Bytes beyond the member's unpacked size (a final match running past it) are
// cut off, and decoding ends there.
void flushWindow() {
  if (dest) {
    uint32_t count = (writePos - flushedPos) & WINDOW_MASK;
    if ((uint64_t)destSize + count > unpackedSize) {
      count = unpackedSize - destSize;
      remaining = -1;
    }
    uint32_t first = UNPACK_WINDOW_SIZE - flushedPos;
    if (first > count) first = count;
    appendToDest(window + flushedPos, first);
    appendToDest(window, count - first);
  }
  flushedPos = writePos;
}

inline void copyMatch(uint32_t length, uint32_t distance) {
  uint32_t from = (writePos - distance) & WINDOW_MASK;
  if (from + length <= UNPACK_WINDOW_SIZE && writePos + length <= UNPACK_WINDOW_SIZE) {
    uint8_t* d = window + writePos;
    const uint8_t* s = window + from;
    if (distance >= 8) {
      uint32_t n = length;
      while (n >= 8) {
        memcpy(d, s, 8);
        d += 8;
        s += 8;
        n -= 8;
      }
      while (n--) *d++ = *s++;
    } else {
      for (uint32_t n = 0; n < length; n++) d[n] = s[n];
    }
    writePos += length;
  } else {
    while (length--) {
      window[writePos] = window[(writePos - distance) & WINDOW_MASK];
      writePos = (writePos + 1) & WINDOW_MASK;
    }
  }
}

inline void storeMatch(uint32_t length, uint32_t distance) {
  recentDistances[recentIndex & 3] = distance;
  recentIndex++;
  lastDistance = distance;
  lastLength = length;
  remaining -= length;
  copyMatch(length, distance);
}

void resetState() {
  interChannelDelta = 0;
  currentChannel = 0;
  memset(channels, 0, sizeof channels);
  memset(recentDistances, 0, sizeof recentDistances);
  recentIndex = 0;
  lastDistance = lastLength = 0;
  memset(window, 0, UNPACK_WINDOW_SIZE);
  memset(previousLengths, 0, sizeof previousLengths);
  writePos = flushedPos = 0;
}

}  // namespace

int unpackMember(uint8_t* windowBuffer, const uint8_t* packed, uint32_t packedSize, uint32_t size, int solid,
                 uint8_t* destination) {
  if (!windowBuffer || (!packed && packedSize)) return -1;
  window = windowBuffer;
  source = packed;
  sourceLeft = packedSize;
  dest = destination;
  destSize = 0;
  unpackedSize = size;

  inputPos = inputBit = 0;
  if (!solid) resetState();
  firstFill();
  remaining = (int64_t)size - 1;
  if (!solid && !readTables()) remaining = -1;

  while (remaining >= 0) {
    writePos &= WINDOW_MASK;
    if (inputPos > INPUT_SIZE - 30) refill();
    if (inputExhausted()) break;
    if (((flushedPos - writePos) & WINDOW_MASK) < FLUSH_MARGIN && flushedPos != writePos) {
      flushWindow();
      if (remaining < 0) break;
    }

    if (audioBlock) {
      uint32_t s = decodeSymbol(audioDecoders[currentChannel]);
      if (s == 256) {
        if (!readTables()) break;
        continue;
      }
      audioChannelt& c = channels[currentChannel];
      uint32_t out = (audioPredict(c, interChannelDelta) - s) & 0xFF;
      audioUpdate(c, interChannelDelta, s, out);
      window[writePos++] = (uint8_t)out;
      if (++currentChannel >= channelCount) currentChannel = 0;
      remaining--;
      continue;
    }

    uint32_t s = decodeSymbol(literalDecoder);
    if (s < 256) {
      window[writePos++] = (uint8_t)s;
      remaining--;
    } else if (s >= 270) {
      uint32_t j = s - 270;
      uint32_t length = unpackLengthBase[j] + 3 + readBits(unpackLengthBits[j]);
      uint32_t d = decodeSymbol(distanceDecoder);
      uint32_t distance = unpackDistanceBase[d] + 1 + readBits(unpackDistanceBits[d]);
      if (distance >= 0x2000) {
        length++;
        if (distance >= 0x40000) length++;
      }
      storeMatch(length, distance);
    } else if (s == 269) {
      if (!readTables()) break;
    } else if (s == 256) {
      storeMatch(lastLength, lastDistance);
    } else if (s < 261) {
      uint32_t distance = recentDistances[(recentIndex - (s - 256)) & 3];
      uint32_t r = decodeSymbol(repeatDecoder);
      uint32_t length = unpackLengthBase[r] + 2 + readBits(unpackLengthBits[r]);
      if (distance >= 0x101) {
        length++;
        if (distance >= 0x2000) {
          length++;
          if (distance >= 0x40000) length++;
        }
      }
      storeMatch(length, distance);
    } else {
      uint32_t j = s - 261;
      uint32_t distance = unpackShortBase[j] + 1 + readBits(unpackShortBits[j]);
      storeMatch(2, distance);
    }
  }

  // A table set may follow the member's last symbol, for the solid member
  // after it.
  if (inputTop >= inputPos + 5 && !inputExhausted()) {
    if (audioBlock) {
      if (decodeSymbol(audioDecoders[currentChannel]) == 256) readTables();
    } else if (decodeSymbol(literalDecoder) == 269) {
      readTables();
    }
  }
  writePos &= WINDOW_MASK;
  flushWindow();
  return (int)destSize;
}
