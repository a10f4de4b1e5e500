// RAR 2.0 compressor. It keeps an exact model of the decompressor's state
// (recent distances, last match, current tables and the lengths they are
// delta-coded against, predictor channels, window contents) so that every
// symbol it writes means to the decompressor what it meant here.
//
// Normal mode: hash-bucket match finder over the whole 1 MiB window, lazy
// parsing that weighs each candidate by its coded cost under the tables of
// the previous block (at the highest level, a cost-based parse of the whole
// block instead: rarcomp_optimal.cpp), every match form of the format (last
// match, the four recent distances, short distances, full matches), and
// tables rebuilt per block when that is cheaper than keeping the current
// ones.
// Multimedia mode: the decompressor's own predictor run forwards, deltas
// coded with one table per channel; 1 to 4 channels are tried.
#include "rarcomp/rarcomp.h"

#include <string.h>

#include <algorithm>

#include "rarcomp/rarcomp_internal.h"

namespace rarcomp {

const leveltuningt tunings[RAR_LEVEL_MAX + 1] = {
    {1, 0, 0, 0, false},      {4, 8, 16, 0, false},     {8, 16, 32, 16, false},
    {16, 32, 96, 32, false},  {64, 64, 160, 128, false}, {256, 258, 258, 258, true},
};

void resetModel(modelt& m) {
  memset(&m, 0, sizeof m);
  m.channelCount = 1;
}


// ---- table sets ----

// Code-length symbols for a new length list, against the lengths it is
// delta-coded with.
struct lengthSymbolt {
  uint8_t symbol, bits;
  uint8_t extra;
};

void lengthSymbols(const uint8_t* lengths, const uint8_t* base, int size, std::vector<lengthSymbolt>& out) {
  out.clear();
  int i = 0;
  while (i < size) {
    if (lengths[i] == 0) {
      int run = 1;
      while (i + run < size && lengths[i + run] == 0 && run < 138) run++;
      if (run >= 11) {
        out.push_back({18, 7, (uint8_t)(run - 11)});
        i += run;
        continue;
      }
      if (run >= 3 && base[i] != 0) {
        run = std::min(run, 10);
        out.push_back({17, 3, (uint8_t)(run - 3)});
        i += run;
        continue;
      }
    } else if (i > 0 && lengths[i] == lengths[i - 1]) {
      int run = 0;
      while (i + run < size && lengths[i + run] == lengths[i - 1] && run < 6) run++;
      if (run >= 3) {
        out.push_back({16, 2, (uint8_t)(run - 3)});
        i += run;
        continue;
      }
    }
    out.push_back({(uint8_t)((lengths[i] - base[i]) & 15), 0, 0});
    i++;
  }
}

// Writes a table set (audio flag, keep flag, channel count, the code-length
// code and the lengths) or, with out null, only counts its bits. Chooses
// between coding against the previous lengths and starting from zeros.
uint64_t writeTables(modelt& m, bitWritert* out, int audio, int channels, const uint8_t* lengths) {
  int size = audio ? UNPACK_AUDIO_SYMBOLS * channels : UNPACK_NORMAL_TABLE;
  static const uint8_t zeros[UNPACK_TABLE_BYTES] = {0};
  // Keeping the previous lengths is only offered within the same kind of
  // table set, so that what lies beyond a smaller set never matters.
  bool mayKeep = m.started && m.audioBlock == audio && (!audio || m.channelCount == channels);
  uint64_t bestBits = ~0ull;
  int bestKeep = 0;
  std::vector<lengthSymbolt> symbols[2];
  uint8_t codeLengths[2][UNPACK_LENGTH_SYMBOLS];
  for (int keep = 0; keep < (mayKeep ? 2 : 1); keep++) {
    lengthSymbols(lengths, keep ? m.previousLengths : zeros, size, symbols[keep]);
    uint32_t counts[UNPACK_LENGTH_SYMBOLS] = {0};
    for (const lengthSymbolt& s : symbols[keep]) counts[s.symbol]++;
    huffmanLengths(counts, UNPACK_LENGTH_SYMBOLS, 15, codeLengths[keep]);
    uint64_t bits = 2 + (audio ? 2 : 0) + 4 * UNPACK_LENGTH_SYMBOLS;
    for (const lengthSymbolt& s : symbols[keep]) bits += codeLengths[keep][s.symbol] + s.bits;
    if (bits < bestBits) {
      bestBits = bits;
      bestKeep = keep;
    }
  }
  if (!out) return bestBits;

  out->put((audio ? 2 : 0) | bestKeep, 2);
  if (audio) out->put(channels - 1, 2);
  const uint8_t* cl = codeLengths[bestKeep];
  for (int i = 0; i < UNPACK_LENGTH_SYMBOLS; i++) out->put(cl[i], 4);
  uint16_t codes[UNPACK_LENGTH_SYMBOLS];
  huffmanCodes(cl, UNPACK_LENGTH_SYMBOLS, codes);
  for (const lengthSymbolt& s : symbols[bestKeep]) {
    out->put(codes[s.symbol], cl[s.symbol]);
    out->put(s.extra, s.bits);
  }

  // The decompressor's view after reading it.
  m.started = true;
  m.audioBlock = audio;
  if (audio) {
    m.channelCount = channels;
    if (m.currentChannel >= channels) m.currentChannel = 0;
  }
  memset(m.lengths, 0, sizeof m.lengths);
  memcpy(m.lengths, lengths, size);
  memcpy(m.previousLengths, m.lengths, sizeof m.previousLengths);
  if (audio) {
    for (int c = 0; c < channels; c++)
      huffmanCodes(m.lengths + c * UNPACK_AUDIO_SYMBOLS, UNPACK_AUDIO_SYMBOLS, m.codes + c * UNPACK_AUDIO_SYMBOLS);
  } else {
    huffmanCodes(literalLengths(m), UNPACK_LITERAL_SYMBOLS, m.codes);
    huffmanCodes(distanceLengths(m), UNPACK_DISTANCE_SYMBOLS, m.codes + UNPACK_LITERAL_SYMBOLS);
    huffmanCodes(repeatLengths(m), UNPACK_REPEAT_SYMBOLS, m.codes + UNPACK_LITERAL_SYMBOLS + UNPACK_DISTANCE_SYMBOLS);
  }
  return bestBits;
}

inline void putSymbol(const modelt& m, bitWritert& out, int index) { out.put(m.codes[index], m.lengths[index]); }

// Announces a new table set where the decompressor is not at a member's
// start: the table marker in the current mode's code.
void writeMarker(modelt& m, bitWritert& out) {
  m.kinds |= RAR_KIND_NEW_TABLES;
  if (m.audioBlock)
    putSymbol(m, out, m.currentChannel * UNPACK_AUDIO_SYMBOLS + AUDIO_MARKER);
  else
    putSymbol(m, out, NORMAL_MARKER);
}

// ---- match finder ----


void resetMatchFinder(rarCompressort* c) {
  uint64_t next = (uint64_t)c->base + c->history.size() + 1;
  c->history.clear();
  c->inserted = 0;
  if (next < 0x80000000u) {
    c->base = (uint32_t)next;
    return;
  }
  c->base = 0;
  std::fill(c->buckets.begin(), c->buckets.end(), 0);
  std::fill(c->ring.begin(), c->ring.end(), 0);
  std::fill(c->head2.begin(), c->head2.end(), 0);
  std::fill(c->head3.begin(), c->head3.end(), 0);
}

void insertUpTo(rarCompressort* c, uint32_t end) {
  const uint8_t* h = c->history.data();
  uint32_t size = (uint32_t)c->history.size();
  for (uint32_t p = c->inserted; p < end; p++) {
    uint32_t entry = c->base + p + 1;
    if (p + 1 < size) c->head2[h[p] | (h[p + 1] << 8)] = entry;
    if (p + 2 < size) c->head3[hash3(h + p)] = entry;
    if (p + 3 < size) {
      uint32_t k = hash4(h + p, c->bucketBits);
      uint32_t ways = (uint32_t)c->tuning.ways;
      c->buckets[k * ways + (c->ring[k] & (ways - 1))] = entry;
      c->ring[k]++;
    }
  }
  if (end > c->inserted) c->inserted = end;
}


// ---- normal mode ----

// The last slot of an ascending base table whose base is v or less.
template <class T, size_t N>
int slotOf(const T (&base)[N], uint32_t v) {
  int lo = 0, hi = int(N) - 1;
  while (lo < hi) {
    int mid = (lo + hi + 1) / 2;
    if (base[mid] <= v)
      lo = mid;
    else
      hi = mid - 1;
  }
  return lo;
}

int distanceSlot(uint32_t d) { return slotOf(unpackDistanceBase, d); }
int lengthSlot(uint32_t v) { return slotOf(unpackLengthBase, v); }


// Costs in bits of the symbols under the tables in force, for the parser.
struct costst {
  uint16_t literal[UNPACK_LITERAL_SYMBOLS];
  uint16_t distance[UNPACK_DISTANCE_SYMBOLS];
  uint16_t repeat[UNPACK_REPEAT_SYMBOLS];
};

void costsFromModel(modelt& m, costst& k) {
  bool have = m.started && !m.audioBlock;
  for (int s = 0; s < UNPACK_LITERAL_SYMBOLS; s++) {
    int len = have ? literalLengths(m)[s] : 0;
    k.literal[s] = len ? len : (have ? NO_CODE_COST : (s < 256 ? 8 : 9));
  }
  for (int s = 0; s < UNPACK_DISTANCE_SYMBOLS; s++) {
    int len = have ? distanceLengths(m)[s] : 0;
    k.distance[s] = len ? len : (have ? NO_CODE_COST : 5);
  }
  for (int s = 0; s < UNPACK_REPEAT_SYMBOLS; s++) {
    int len = have ? repeatLengths(m)[s] : 0;
    k.repeat[s] = len ? len : (have ? NO_CODE_COST : 4);
  }
}


struct parsert {
  rarCompressort* c;
  modelt* m;
  costst* k;
  const uint8_t* h;
  uint32_t end;              // end of the member in history
  const uint32_t* litPrefix; // litPrefix[i - base] = literal bits of history[base .. i)
  uint32_t base;
};

inline int literalBits(const parsert& p, uint32_t pos, uint32_t len) {
  return (int)(p.litPrefix[pos + len - p.base] - p.litPrefix[pos - p.base]);
}

int fullMatchBits(const costst& k, uint32_t length, uint32_t distance) {
  uint32_t v = length - 3 - longDistanceBonus(distance);
  int j = lengthSlot(v);
  int d = distanceSlot(distance - 1);
  return k.literal[270 + j] + unpackLengthBits[j] + k.distance[d] + unpackDistanceBits[d];
}

int repeatBits(const costst& k, int which, uint32_t length, uint32_t distance) {
  int r = lengthSlot(length - 2 - repeatBonus(distance));
  return k.literal[256 + which] + k.repeat[r] + unpackLengthBits[r];
}

inline void consider(candidatet& best, const parsert& p, uint32_t pos, uint32_t length, uint32_t distance,
                     int kind, int bits) {
  int score = literalBits(p, pos, length) - bits;
  if (score > best.score) best = {length, distance, kind, score};
}

candidatet findCandidate(const parsert& p, uint32_t pos) {
  candidatet best = {0, 0, 0, 0};
  const modelt& m = *p.m;
  const uint8_t* cur = p.h + pos;
  uint32_t avail = p.end - pos;
  if (avail < 2) return best;
  uint32_t maxLen = std::min<uint32_t>(avail, MAX_MATCH);

  // The last match again, and the four recent distances.
  if (m.lastLength && m.lastDistance && m.lastDistance <= pos && m.lastLength <= avail &&
      matchLength(cur, cur - m.lastDistance, m.lastLength) == m.lastLength)
    consider(best, p, pos, m.lastLength, m.lastDistance, 1, p.k->literal[256]);
  for (int which = 1; which <= 4; which++) {
    uint32_t d = m.recent[(m.recentIndex - which) & 3];
    if (!d || d > pos) continue;
    uint32_t bonus = repeatBonus(d);
    uint32_t len = matchLength(cur, cur - d, std::min<uint32_t>(maxLen, 257 + bonus));
    if (len >= 2 + bonus) consider(best, p, pos, len, d, 1 + which, repeatBits(*p.k, which, len, d));
  }
  // A pair of bytes close by.
  uint32_t base = p.c->base;
  uint32_t q2 = p.c->head2[cur[0] | (cur[1] << 8)];
  if (q2 > base && pos - (q2 - 1 - base) <= 256) {
    uint32_t d = pos - (q2 - 1 - base);
    int j = 7;
    while (unpackShortBase[j] >= d) j--;
    consider(best, p, pos, 2, d, 6, p.k->literal[261 + j] + unpackShortBits[j]);
  }
  // The nearest group of three equal bytes, then longer matches among the
  // latest positions of the same 4-byte group.
  uint32_t longest = 2;
  if (avail >= 3) {
    uint32_t q3 = p.c->head3[hash3(cur)];
    if (q3 > base && pos - (q3 - 1 - base) <= MAX_DISTANCE) {
      uint32_t d = pos - (q3 - 1 - base);
      uint32_t len = matchLength(cur, cur - d, std::min<uint32_t>(maxLen, 258 + longDistanceBonus(d)));
      if (len >= 3 + longDistanceBonus(d)) {
        consider(best, p, pos, len, d, 7, fullMatchBits(*p.k, len, d));
        longest = len;
      }
    }
  }
  if (avail >= 4 && longest < (uint32_t)p.c->tuning.niceLength && longest < maxLen) {
    uint32_t ways = (uint32_t)p.c->tuning.ways;
    uint32_t k = hash4(cur, p.c->bucketBits);
    const uint32_t* bucket = p.c->buckets.data() + k * ways;
    uint32_t newest = p.c->ring[k];
    int depth = (int)ways;
    if (longest >= (uint32_t)p.c->tuning.goodLength) depth >>= 2;
    for (uint32_t i = 1; depth-- > 0; i++) {
      uint32_t q = bucket[(newest - i) & (ways - 1)];
      if (q <= base) break;
      uint32_t from = q - 1 - base;
      uint32_t d = pos - from;
      if (d > MAX_DISTANCE) break;
      const uint8_t* cand = p.h + from;
      if (cand[longest] == cur[longest] || longest >= maxLen) {
        uint32_t limit = std::min<uint32_t>(maxLen, 258 + longDistanceBonus(d));
        uint32_t len = matchLength(cur, cand, limit);
        if (len > longest) {
          longest = len;
          if (len >= 3 + longDistanceBonus(d)) consider(best, p, pos, len, d, 7, fullMatchBits(*p.k, len, d));
          if (len >= (uint32_t)p.c->tuning.niceLength || len >= maxLen) break;
          if (len >= (uint32_t)p.c->tuning.goodLength && depth > 4) depth >>= 2;
        }
      }
    }
  }
  return best;
}

tokent matchToken(modelt& m, const candidatet& cand) {
  tokent t = {0, 0xFFFF, 0, 0, 0, 0, 0, cand.length};
  uint32_t len = cand.length, d = cand.distance;
  if (cand.kind == 1) {
    t.symbol = 256;
    t.kinds = RAR_KIND_LAST_MATCH;
  } else if (cand.kind <= 5) {
    t.kinds = RAR_KIND_RECENT | (d >= 0x101 ? RAR_KIND_RECENT_FAR : 0);
    t.symbol = (uint16_t)(256 + cand.kind - 1);
    uint32_t v = len - 2 - repeatBonus(d);
    int r = lengthSlot(v);
    t.sub = (uint16_t)r;
    t.bits2 = unpackLengthBits[r];
    t.extra2 = v - unpackLengthBase[r];
  } else if (cand.kind == 6) {
    int j = 7;
    while (unpackShortBase[j] >= d) j--;
    t.symbol = (uint16_t)(261 + j);
    t.kinds = RAR_KIND_SHORT;
    t.bits1 = unpackShortBits[j];
    t.extra1 = d - 1 - unpackShortBase[j];
  } else {
    uint32_t v = len - 3 - longDistanceBonus(d);
    int j = lengthSlot(v);
    int ds = distanceSlot(d - 1);
    t.symbol = (uint16_t)(270 + j);
    t.kinds = RAR_KIND_MATCH | (d >= 0x2000 ? RAR_KIND_LONG_8K : 0) | (d >= 0x40000 ? RAR_KIND_LONG_256K : 0);
    t.bits1 = unpackLengthBits[j];
    t.extra1 = v - unpackLengthBase[j];
    t.sub = (uint16_t)ds;
    t.bits2 = unpackDistanceBits[ds];
    t.extra2 = d - 1 - unpackDistanceBase[ds];
  }
  m.recent[m.recentIndex & 3] = d;
  m.recentIndex++;
  m.lastDistance = d;
  m.lastLength = len;
  return t;
}

// Parses history[pos .. blockEnd) into tokens (the last match may run past
// blockEnd, never past the member's end). Returns where the parse stopped.
uint32_t parseBlock(rarCompressort* c, modelt& m, uint32_t pos, uint32_t blockEnd, uint32_t end,
                    std::vector<tokent>& tokens) {
  costst k;
  costsFromModel(m, k);
  static thread_local std::vector<uint32_t> prefix;
  uint32_t span = std::min<uint32_t>(end, blockEnd + MAX_MATCH + 2) - pos;
  prefix.resize(span + 1);
  prefix[0] = 0;
  const uint8_t* h = c->history.data();
  for (uint32_t i = 0; i < span; i++) prefix[i + 1] = prefix[i] + k.literal[h[pos + i]];
  parsert p = {c, &m, &k, h, end, prefix.data(), pos};

  uint32_t lazyLength = (uint32_t)c->tuning.lazyLength;
  candidatet next = {0, 0, 0, 0};
  bool haveNext = false;
  while (pos < blockEnd) {
    insertUpTo(c, pos);
    candidatet cand = haveNext ? next : findCandidate(p, pos);
    haveNext = false;
    if (cand.kind && cand.length < lazyLength && pos + 1 < end &&
        pos + 1 - p.base < span) {
      insertUpTo(c, pos + 1);
      next = findCandidate(p, pos + 1);
      if (next.score > cand.score) {
        haveNext = true;
        cand.kind = 0;
      }
    }
    if (!cand.kind) {
      tokens.push_back({h[pos], 0xFFFF, 0, 0, 0, 0, RAR_KIND_LITERAL, 1});
      pos++;
      continue;
    }
    tokens.push_back(matchToken(m, cand));
    pos += cand.length;
  }
  insertUpTo(c, pos);
  return pos;
}

void countTokens(const std::vector<tokent>& tokens, uint32_t* lit, uint32_t* dist, uint32_t* rep) {
  for (const tokent& t : tokens) {
    lit[t.symbol]++;
    if (t.symbol >= 270)
      dist[t.sub]++;
    else if (t.symbol >= 257 && t.symbol <= 260)
      rep[t.sub]++;
  }
}


void writeTokens(modelt& m, bitWritert& out, const std::vector<tokent>& tokens) {
  for (const tokent& t : tokens) {
    m.kinds |= t.kinds;
    putSymbol(m, out, t.symbol);
    out.put(t.extra1, t.bits1);
    if (t.symbol >= 270) {
      putSymbol(m, out, UNPACK_LITERAL_SYMBOLS + t.sub);
      out.put(t.extra2, t.bits2);
    } else if (t.symbol >= 257 && t.symbol <= 260) {
      putSymbol(m, out, UNPACK_LITERAL_SYMBOLS + UNPACK_DISTANCE_SYMBOLS + t.sub);
      out.put(t.extra2, t.bits2);
    }
  }
}

void writeNormalBlock(modelt& m, bitWritert& out, const std::vector<tokent>& tokens, bool atMemberStart) {
  uint32_t lit[UNPACK_LITERAL_SYMBOLS] = {0}, dist[UNPACK_DISTANCE_SYMBOLS] = {0}, rep[UNPACK_REPEAT_SYMBOLS] = {0};
  countTokens(tokens, lit, dist, rep);
  // The marker keeps a code so that a later block or member can switch.
  uint32_t litWithMarker[UNPACK_LITERAL_SYMBOLS];
  memcpy(litWithMarker, lit, sizeof lit);
  if (!litWithMarker[NORMAL_MARKER]) litWithMarker[NORMAL_MARKER] = 1;
  uint8_t fresh[UNPACK_NORMAL_TABLE];
  huffmanLengths(litWithMarker, UNPACK_LITERAL_SYMBOLS, 15, fresh);
  huffmanLengths(dist, UNPACK_DISTANCE_SYMBOLS, 15, fresh + UNPACK_LITERAL_SYMBOLS);
  huffmanLengths(rep, UNPACK_REPEAT_SYMBOLS, 15, fresh + UNPACK_LITERAL_SYMBOLS + UNPACK_DISTANCE_SYMBOLS);

  bool mustStart = atMemberStart && !m.started;  // a member that does not continue: tables come first
  bool haveNormal = m.started && !m.audioBlock;
  uint64_t keepCost = ~0ull;
  if (haveNormal && !mustStart) {
    uint64_t a = huffmanCost(lit, literalLengths(m), UNPACK_LITERAL_SYMBOLS);
    uint64_t b = huffmanCost(dist, distanceLengths(m), UNPACK_DISTANCE_SYMBOLS);
    uint64_t r = huffmanCost(rep, repeatLengths(m), UNPACK_REPEAT_SYMBOLS);
    if (a != ~0ull && b != ~0ull && r != ~0ull) keepCost = a + b + r;
  }
  uint64_t freshCost = huffmanCost(lit, fresh, UNPACK_LITERAL_SYMBOLS) +
                       huffmanCost(dist, fresh + UNPACK_LITERAL_SYMBOLS, UNPACK_DISTANCE_SYMBOLS) +
                       huffmanCost(rep, fresh + UNPACK_LITERAL_SYMBOLS + UNPACK_DISTANCE_SYMBOLS,
                                   UNPACK_REPEAT_SYMBOLS) +
                       writeTables(m, nullptr, 0, 1, fresh);
  if (keepCost == ~0ull || freshCost + (haveNormal ? m.lengths[NORMAL_MARKER] : 0) < keepCost) {
    if (!mustStart) writeMarker(m, out);
    writeTables(m, &out, 0, 1, fresh);
  }
  writeTokens(m, out, tokens);
}

void compressNormal(rarCompressort* c, modelt& m, bitWritert& out, uint32_t start, uint32_t end) {
  if (c->tuning.optimal) {
    compressNormalOptimal(c, m, out, start, end);
    return;
  }
  std::vector<tokent> tokens;
  uint32_t pos = start;
  bool first = true;
  while (pos < end) {
    tokens.clear();
    uint32_t blockEnd = std::min<uint32_t>(end, pos + BLOCK_BYTES);
    pos = parseBlock(c, m, pos, blockEnd, end, tokens);
    writeNormalBlock(m, out, tokens, first);
    first = false;
  }
}

// ---- multimedia mode ----

// Deltas of data[0 .. size) for the given channel count, from the model's
// predictor state (advanced). channelOf[i] is the channel of byte i.
void audioDeltas(modelt& m, int channels, const uint8_t* data, size_t size, std::vector<uint8_t>& deltas,
                 std::vector<uint8_t>& channelOf) {
  deltas.resize(size);
  channelOf.resize(size);
  int ch = m.currentChannel >= channels ? 0 : m.currentChannel;
  for (size_t i = 0; i < size; i++) {
    audioChannelt& st = m.channels[ch];
    uint32_t predicted = audioPredict(st, m.interChannelDelta);
    uint32_t delta = (predicted - data[i]) & 0xFF;
    audioUpdate(st, m.interChannelDelta, delta, data[i]);
    deltas[i] = (uint8_t)delta;
    channelOf[i] = (uint8_t)ch;
    if (++ch >= channels) ch = 0;
  }
  m.currentChannel = ch;
}

// Entropy estimate in bits of the deltas coded per channel in blocks.
double audioEstimate(const std::vector<uint8_t>& deltas, const std::vector<uint8_t>& channelOf, int channels) {
  double bits = 0;
  size_t block = (size_t)AUDIO_BLOCK * channels;
  for (size_t s = 0; s < deltas.size(); s += block) {
    size_t e = std::min(deltas.size(), s + block);
    uint32_t counts[4][256] = {{0}};
    for (size_t i = s; i < e; i++) counts[channelOf[i]][deltas[i]]++;
    for (int ch = 0; ch < channels; ch++) {
      uint32_t total = 0;
      for (int v = 0; v < 256; v++) total += counts[ch][v];
      for (int v = 0; v < 256; v++) {
        if (!counts[ch][v]) continue;
        double pr = (double)counts[ch][v] / total;
        bits -= counts[ch][v] * __builtin_log2(pr);
      }
      bits += 600;  // about what a table costs
    }
  }
  return bits;
}

void compressAudio(modelt& m, bitWritert& out, const uint8_t* data, size_t size, bool memberStart) {
  // Try every channel count on a copy of the predictor state, over the
  // first megabyte.
  int bestChannels = 1;
  double bestBits = 0;
  std::vector<uint8_t> deltas, channelOf;
  size_t sample = std::min<size_t>(size, 1 << 20);
  for (int channels = 1; channels <= 4; channels++) {
    modelt trial = m;
    if (trial.currentChannel >= channels) trial.currentChannel = 0;
    audioDeltas(trial, channels, data, sample, deltas, channelOf);
    double bits = audioEstimate(deltas, channelOf, channels);
    if (channels == 1 || bits < bestBits) {
      bestBits = bits;
      bestChannels = channels;
    }
  }
  int channels = bestChannels;
  // The channel the first byte goes to, once the table set is read.
  modelt run = m;
  if (run.currentChannel >= channels) run.currentChannel = 0;
  audioDeltas(run, channels, data, size, deltas, channelOf);

  bool mustStart = memberStart && !m.started;
  size_t block = (size_t)AUDIO_BLOCK * channels;
  for (size_t s = 0; s < size; s += block) {
    size_t e = std::min(size, s + block);
    uint32_t counts[4][UNPACK_AUDIO_SYMBOLS] = {{0}};
    for (size_t i = s; i < e; i++) counts[channelOf[i]][deltas[i]]++;
    uint8_t fresh[UNPACK_TABLE_BYTES] = {0};
    uint64_t freshCost = 0, keepCost = 0;
    bool haveSame = m.started && m.audioBlock && m.channelCount == channels && !mustStart;
    for (int ch = 0; ch < channels; ch++) {
      uint32_t withMarker[UNPACK_AUDIO_SYMBOLS];
      memcpy(withMarker, counts[ch], sizeof withMarker);
      withMarker[AUDIO_MARKER] = 1;
      huffmanLengths(withMarker, UNPACK_AUDIO_SYMBOLS, 15, fresh + ch * UNPACK_AUDIO_SYMBOLS);
      freshCost += huffmanCost(counts[ch], fresh + ch * UNPACK_AUDIO_SYMBOLS, UNPACK_AUDIO_SYMBOLS);
      if (haveSame && keepCost != ~0ull) {
        uint64_t k = huffmanCost(counts[ch], m.lengths + ch * UNPACK_AUDIO_SYMBOLS, UNPACK_AUDIO_SYMBOLS);
        keepCost = k == ~0ull ? ~0ull : keepCost + k;
      }
    }
    if (!haveSame) keepCost = ~0ull;
    freshCost += writeTables(m, nullptr, 1, channels, fresh);
    if (keepCost == ~0ull || freshCost < keepCost) {
      // The marker is coded in the table of the channel whose turn it is.
      if (s > 0) m.currentChannel = channelOf[s];
      if (!mustStart) writeMarker(m, out);
      writeTables(m, &out, 1, channels, fresh);
    }
    mustStart = false;
    for (size_t i = s; i < e; i++) putSymbol(m, out, channelOf[i] * UNPACK_AUDIO_SYMBOLS + deltas[i]);
    m.kinds |= RAR_KIND_AUDIO;
  }
  // Predictor state and channel position as the decompressor leaves them.
  run.started = m.started;
  run.audioBlock = m.audioBlock;
  run.channelCount = m.channelCount;
  memcpy(run.previousLengths, m.previousLengths, sizeof run.previousLengths);
  memcpy(run.lengths, m.lengths, sizeof run.lengths);
  memcpy(run.codes, m.codes, sizeof run.codes);
  run.kinds = m.kinds;
  m = run;
}

}  // namespace rarcomp

using namespace rarcomp;

rarCompressort* rarCompressorCreate(bool solid, int level) {
  rarCompressort* c = new rarCompressort;
  c->solid = solid;
  if (level < RAR_LEVEL_MIN) level = RAR_LEVEL_MIN;
  if (level > RAR_LEVEL_MAX) level = RAR_LEVEL_MAX;
  c->tuning = tunings[level];
  resetModel(c->model);
  int waysBits = 0;
  while ((1 << waysBits) < c->tuning.ways) waysBits++;
  c->bucketBits = std::max(12, 20 - waysBits);
  c->buckets.assign((size_t)c->tuning.ways << c->bucketBits, 0);
  c->ring.assign((size_t)1 << c->bucketBits, 0);
  c->head2.assign(1u << 16, 0);
  c->head3.assign(1u << HASH_BITS, 0);
  c->inserted = 0;
  c->base = 0;
  return c;
}

void rarCompressorFree(rarCompressort* c) { delete c; }

void rarCompressorRestart(rarCompressort* c) {
  resetModel(c->model);
  resetMatchFinder(c);
}

namespace {

// Compresses the member already appended to history[start .. end) in one
// mode, on the given model.
std::vector<uint8_t> encodeMember(rarCompressort* c, modelt& m, rarModet mode, uint32_t start, uint32_t end) {
  bitWritert out;
  if (mode == RAR_MODE_NORMAL)
    compressNormal(c, m, out, start, end);
  else
    compressAudio(m, out, c->history.data() + start, end - start, true);
  out.finish();
  // Zero bytes behind the last symbol for readers that fetch whole words
  // ahead of what they decode. Fewer than five bytes follow the last symbol,
  // so the decompressor does not take them for a table set.
  for (int i = 0; i < TAIL_PADDING; i++) out.bytes.push_back(0);
  return out.bytes;
}

}  // namespace

rarCompressedt rarCompress(rarCompressort* c, const uint8_t* data, size_t size, rarModet method) {
  rarCompressedt result;
  result.flags = 0;
  result.method = 0x30;
  result.chosen = RAR_MODE_STORE;
  result.kinds = 0;
  // Empty members are stored, which leaves a solid stream as it is. (Some
  // readers lose their place in a solid stream at an empty member between
  // compressed ones; the pack tool writes empty members first.)
  if (size == 0 || method == RAR_MODE_STORE || size >= 0x7FFFFFFF) {
    result.bytes.assign(data, data + size);
    return result;
  }

  bool continues = c->solid && c->model.started;
  if (!continues) {
    resetModel(c->model);
    resetMatchFinder(c);
  }
  uint32_t start = (uint32_t)c->history.size();
  c->history.insert(c->history.end(), data, data + size);
  uint32_t end = (uint32_t)c->history.size();

  c->model.kinds = 0;
  modelt before = c->model;
  std::vector<uint8_t> best;
  rarModet chosen = RAR_MODE_NORMAL;
  modelt bestModel;
  if (method == RAR_MODE_NORMAL || method == RAR_MODE_BEST) {
    best = encodeMember(c, c->model, RAR_MODE_NORMAL, start, end);
    bestModel = c->model;
  }
  if (method == RAR_MODE_MULTIMEDIA || method == RAR_MODE_BEST) {
    modelt m = before;
    std::vector<uint8_t> bytes = encodeMember(c, m, RAR_MODE_MULTIMEDIA, start, end);
    if (method == RAR_MODE_MULTIMEDIA || bytes.size() < best.size()) {
      best.swap(bytes);
      bestModel = m;
      chosen = RAR_MODE_MULTIMEDIA;
    }
    // The window holds the member either way: the buckets must know it.
    insertUpTo(c, end);
  }
  // Storing is only offered outside solid streams: a stored member leaves
  // the decompressor's window untouched, which the stream would not expect.
  if (!c->solid && method == RAR_MODE_BEST && best.size() >= size) {
    result.bytes.assign(data, data + size);
    return result;
  }
  c->model = bestModel;
  result.bytes.swap(best);
  result.method = chosen == RAR_MODE_MULTIMEDIA ? 0x35 : 0x33;
  result.flags = RAR_DICTIONARY_FLAG | (continues ? RAR_SOLID_FLAG : 0);
  result.chosen = chosen;
  result.kinds = bestModel.kinds;
  return result;
}

bool rarParseMode(const char* text, rarModet* method) {
  static const char* names[] = {"store", "normal", "multimedia", "best"};
  for (int i = 0; i < 4; i++) {
    if (!strcmp(text, names[i])) {
      *method = (rarModet)i;
      return true;
    }
  }
  return false;
}

const char* rarModeName(rarModet method) {
  static const char* names[] = {"store", "normal", "multimedia", "best"};
  return (unsigned)method < 4 ? names[method] : "?";
}
