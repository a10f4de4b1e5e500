// The cost-based parse of the highest level. For a stretch of input (64 KiB),
// the match finder first lists at every position the matches it can take
// there; a shortest-path search then chooses between a literal and every
// match form of the format (last match, recent distances, short and full
// matches, each at every length it can have) by the bits they cost. The
// costs start from the symbol counts of a greedy parse and are refitted to
// the symbols of each parse; the parse whose symbols code smallest under
// tables built for them is kept. The stretch is then cut into blocks of
// their own tables wherever that codes smaller (sound and pictures change
// their statistics within a few kilobytes), and each block is parsed again
// with prices fitted to it.
//
// The last-match and recent-distance forms depend on the matches chosen
// before them: every position carries the match state of the cheapest way
// found to reach it, which is the state the decompressor has there when the
// block is written along those cheapest ways.
#include <algorithm>

#include "rarcomp/rarcomp_internal.h"

namespace rarcomp {
namespace {

enum {
  OPTIMAL_PASSES = 6,  // parses per block at most: from a greedy parse's statistics, then refitted to the last
  SPLIT_BYTES = 2048,  // the smallest block the parse is cut into
  JUMP_LENGTH = 258,   // a match this long is taken whole: positions inside it start nothing
  MAX_CODE_BITS = 15,
};

struct matchPairt {
  uint32_t length;
  uint32_t distance;
};

// The matches found at each position of the block: pairs[first[i] ..
// first[i + 1]) for position i, longer ones at greater distances; and the
// nearest earlier pair of equal bytes within 256 bytes (0: none).
struct blockMatchest {
  std::vector<uint32_t> first;
  std::vector<matchPairt> pairs;
  std::vector<uint16_t> shortDistance;
};

// Fractional bits per symbol, and the per-length parts of a match's price.
struct pricest {
  float literal[UNPACK_LITERAL_SYMBOLS];
  float distance[UNPACK_DISTANCE_SYMBOLS];  // with the extra bits of the slot
  float repeat[UNPACK_REPEAT_SYMBOLS];
  float fullLength[256];    // literal/length symbol and extra bits of a coded length 0 .. 255
  float repeatLength[256];  // repeat-length symbol and extra bits
  float shortMatch[8];      // symbol and extra bits of a short distance slot
};

struct matchStatet {
  uint32_t recent[4];
  uint32_t recentIndex;
  uint32_t lastDistance, lastLength;
};

struct nodet {
  float price;
  uint32_t from;
  uint32_t length;    // 1 for a literal
  uint32_t distance;
  int kind;           // 0 literal, otherwise a candidatet kind (1 last match .. 7 full match)
  matchStatet state;  // after the step that reached this position
};

void collectMatches(rarCompressort* c, uint32_t pos, uint32_t blockEnd, blockMatchest& bm) {
  const uint32_t n = blockEnd - pos;
  bm.first.resize(n + 1);
  bm.pairs.clear();
  bm.shortDistance.assign(n, 0);
  const uint8_t* h = c->history.data();
  const uint32_t ways = (uint32_t)c->tuning.ways;
  for (uint32_t p = pos; p < blockEnd; p++) {
    const uint32_t i = p - pos;
    bm.first[i] = (uint32_t)bm.pairs.size();
    insertUpTo(c, p);
    const uint32_t base = c->base;
    const uint8_t* cur = h + p;
    const uint32_t avail = blockEnd - p;
    if (avail < 2) continue;
    const uint32_t maxLen = std::min<uint32_t>(avail, MAX_MATCH);
    uint32_t q2 = c->head2[cur[0] | (cur[1] << 8)];
    if (q2 > base && p - (q2 - 1 - base) <= 256) bm.shortDistance[i] = (uint16_t)(p - (q2 - 1 - base));
    if (avail < 3) continue;
    uint32_t longest = 2;
    uint32_t q3 = c->head3[hash3(cur)];
    if (q3 > base && p - (q3 - 1 - base) <= MAX_DISTANCE) {
      uint32_t d = p - (q3 - 1 - base);
      uint32_t len = matchLength(cur, cur - d, std::min<uint32_t>(maxLen, 258 + longDistanceBonus(d)));
      if (len >= 3 + longDistanceBonus(d)) {
        bm.pairs.push_back({len, d});
        longest = len;
      }
    }
    if (avail < 4 || longest >= maxLen) continue;
    uint32_t k = hash4(cur, c->bucketBits);
    const uint32_t* bucket = c->buckets.data() + k * ways;
    uint32_t newest = c->ring[k];
    for (uint32_t w = 1; w <= ways; w++) {
      uint32_t q = bucket[(newest - w) & (ways - 1)];
      if (q <= base) break;
      uint32_t from = q - 1 - base;
      uint32_t d = p - from;
      if (d > MAX_DISTANCE) break;
      const uint8_t* cand = h + from;
      if (cand[longest] != cur[longest]) continue;
      uint32_t len = matchLength(cur, cand, std::min<uint32_t>(maxLen, 258 + longDistanceBonus(d)));
      if (len > longest && len >= 3 + longDistanceBonus(d)) {
        bm.pairs.push_back({len, d});
        longest = len;
        if (len >= maxLen) break;
      }
    }
  }
  bm.first[n] = (uint32_t)bm.pairs.size();
  insertUpTo(c, blockEnd);
}

// The per-length and per-slot parts, with the extra bits.
void completePrices(pricest& k) {
  for (int s = 0; s < UNPACK_DISTANCE_SYMBOLS; s++) k.distance[s] += unpackDistanceBits[s];
  for (uint32_t v = 0; v < 256; v++) {
    int j = lengthSlot(v);
    k.fullLength[v] = k.literal[270 + j] + unpackLengthBits[j];
    k.repeatLength[v] = k.repeat[j] + unpackLengthBits[j];
  }
  for (int j = 0; j < 8; j++) k.shortMatch[j] = k.literal[261 + j] + unpackShortBits[j];
}

// Prices from symbol counts: the bits of each symbol's Huffman code; a
// symbol that was not used gets one bit more than the longest code, as a
// table built with it would give it about that.
void pricesFromCounts(const uint32_t* lit, const uint32_t* dist, const uint32_t* rep, pricest& k) {
  auto fit = [](const uint32_t* counts, int n, float* out) {
    uint8_t lengths[UNPACK_LITERAL_SYMBOLS];
    huffmanLengths(counts, n, MAX_CODE_BITS, lengths);
    int longest = 1;
    for (int s = 0; s < n; s++) longest = std::max<int>(longest, counts[s] ? lengths[s] : 0);
    for (int s = 0; s < n; s++) out[s] = counts[s] ? lengths[s] : std::min(longest + 1, int(MAX_CODE_BITS));
  };
  fit(lit, UNPACK_LITERAL_SYMBOLS, k.literal);
  fit(dist, UNPACK_DISTANCE_SYMBOLS, k.distance);
  fit(rep, UNPACK_REPEAT_SYMBOLS, k.repeat);
  completePrices(k);
}

// First prices: the symbol counts of a greedy parse of the block (the
// longest full match wherever there is one, else a literal).
void firstPrices(const uint8_t* data, uint32_t n, const blockMatchest& bm, pricest& k) {
  uint32_t lit[UNPACK_LITERAL_SYMBOLS] = {0}, dist[UNPACK_DISTANCE_SYMBOLS] = {0}, rep[UNPACK_REPEAT_SYMBOLS] = {0};
  for (uint32_t i = 0; i < n;) {
    if (bm.first[i + 1] == bm.first[i] || bm.pairs[bm.first[i + 1] - 1].length > n - i) {
      lit[data[i]]++;
      i++;
      continue;
    }
    const matchPairt& pair = bm.pairs[bm.first[i + 1] - 1];
    lit[270 + lengthSlot(pair.length - 3 - longDistanceBonus(pair.distance))]++;
    dist[distanceSlot(pair.distance - 1)]++;
    i += pair.length;
  }
  pricesFromCounts(lit, dist, rep, k);
}

int shortSlot(uint32_t d) {
  int j = 7;
  while (unpackShortBase[j] >= d) j--;
  return j;
}

// The cheapest way through history[pos .. pos + n) under the prices; the
// steps go to `steps` in order. Position i is entry at + i of the match
// lists.
void shortestPath(const rarCompressort* c, const modelt& m, uint32_t pos, uint32_t n, const blockMatchest& bm,
                  uint32_t at, const pricest& k, std::vector<nodet>& nodes, std::vector<candidatet>& steps) {
  const uint8_t* h = c->history.data();
  const float unreached = 1e30f;
  nodes.assign(n + 1, nodet{});
  for (nodet& node : nodes) node.price = unreached;
  nodet& start = nodes[0];
  start.price = 0;
  memcpy(start.state.recent, m.recent, sizeof m.recent);
  start.state.recentIndex = m.recentIndex;
  start.state.lastDistance = m.lastDistance;
  start.state.lastLength = m.lastLength;

  uint32_t skipUntil = 0;
  for (uint32_t i = 0; i < n; i++) {
    const nodet& here = nodes[i];
    if (here.price >= unreached || i < skipUntil) continue;
    const uint32_t p = pos + i;
    const uint8_t* cur = h + p;
    const float price = here.price;
    nodet& next = nodes[i + 1];
    if (price + k.literal[cur[0]] < next.price) {
      next.price = price + k.literal[cur[0]];
      next.from = i;
      next.length = 1;
      next.kind = 0;
      next.state = here.state;
    }
    const uint32_t avail = n - i;
    if (avail < 2) continue;
    const uint32_t maxLen = std::min<uint32_t>(avail, MAX_MATCH);
    const matchStatet& st = here.state;
    uint32_t longest = 0;
    auto step = [&](uint32_t len, uint32_t d, int kind, float cost) {
      nodet& to = nodes[i + len];
      if (price + cost >= to.price) return;
      to.price = price + cost;
      to.from = i;
      to.length = len;
      to.distance = d;
      to.kind = kind;
      to.state = st;
      to.state.recent[st.recentIndex & 3] = d;
      to.state.recentIndex = st.recentIndex + 1;
      to.state.lastDistance = d;
      to.state.lastLength = len;
    };

    // The last match again.
    if (st.lastLength && st.lastDistance && st.lastDistance <= p && st.lastLength <= maxLen &&
        matchLength(cur, cur - st.lastDistance, st.lastLength) == st.lastLength) {
      step(st.lastLength, st.lastDistance, 1, k.literal[256]);
      longest = st.lastLength;
    }
    // The four recent distances, at every length.
    for (int which = 1; which <= 4; which++) {
      uint32_t d = st.recent[(st.recentIndex - which) & 3];
      if (!d || d > p) continue;
      uint32_t bonus = repeatBonus(d);
      uint32_t len = matchLength(cur, cur - d, std::min<uint32_t>(maxLen, 257 + bonus));
      if (len < 2 + bonus) continue;
      float symbol = k.literal[256 + which];
      for (uint32_t l = 2 + bonus; l <= len; l++) step(l, d, 1 + which, symbol + k.repeatLength[l - 2 - bonus]);
      longest = std::max(longest, len);
    }
    // A pair of bytes close by.
    if (uint32_t d = bm.shortDistance[at + i]) step(2, d, 6, k.shortMatch[shortSlot(d)]);
    // Full matches: every length, each at the nearest distance that has it
    // (the lists were made for a longer block: lengths stop at this one's end).
    uint32_t shorter = 2;
    for (uint32_t e = bm.first[at + i]; e < bm.first[at + i + 1] && shorter < maxLen; e++) {
      const matchPairt& pair = bm.pairs[e];
      uint32_t bonus = longDistanceBonus(pair.distance);
      uint32_t top = std::min(pair.length, maxLen);
      float distancePart = k.distance[distanceSlot(pair.distance - 1)];
      for (uint32_t l = std::max(shorter + 1, 3 + bonus); l <= top; l++)
        step(l, pair.distance, 7, distancePart + k.fullLength[l - 3 - bonus]);
      shorter = top;
      longest = std::max(longest, top);
    }
    if (longest >= JUMP_LENGTH) skipUntil = i + longest;
  }

  steps.clear();
  for (uint32_t i = n; i > 0; i = nodes[i].from) {
    const nodet& node = nodes[i];
    steps.push_back({node.length, node.distance, node.kind, 0});
  }
  std::reverse(steps.begin(), steps.end());
}

// Symbols of the steps, written on the model as the decompressor will see
// them.
void stepsToTokens(const rarCompressort* c, modelt& m, uint32_t pos, const std::vector<candidatet>& steps,
                   std::vector<tokent>& tokens) {
  const uint8_t* h = c->history.data();
  tokens.clear();
  uint32_t p = pos;
  for (const candidatet& s : steps) {
    if (s.kind == 0)
      tokens.push_back({h[p], 0xFFFF, 0, 0, 0, 0, RAR_KIND_LITERAL, 1});
    else
      tokens.push_back(matchToken(m, s));
    p += s.length;
  }
}

void countTokens(const std::vector<tokent>& tokens, uint32_t* lit, uint32_t* dist, uint32_t* rep, uint64_t* extra) {
  memset(lit, 0, sizeof(uint32_t) * UNPACK_LITERAL_SYMBOLS);
  memset(dist, 0, sizeof(uint32_t) * UNPACK_DISTANCE_SYMBOLS);
  memset(rep, 0, sizeof(uint32_t) * UNPACK_REPEAT_SYMBOLS);
  *extra = 0;
  for (const tokent& t : tokens) {
    lit[t.symbol]++;
    if (t.symbol >= 270)
      dist[t.sub]++;
    else if (t.symbol >= 257 && t.symbol <= 260)
      rep[t.sub]++;
    *extra += t.bits1 + t.bits2;
  }
}

// Bits of the block written with tables built for its own symbols.
uint64_t blockBits(modelt& m, const uint32_t* lit, const uint32_t* dist, const uint32_t* rep, uint64_t extra) {
  uint32_t withMarker[UNPACK_LITERAL_SYMBOLS];
  memcpy(withMarker, lit, sizeof withMarker);
  if (!withMarker[NORMAL_MARKER]) withMarker[NORMAL_MARKER] = 1;
  uint8_t lengths[UNPACK_NORMAL_TABLE];
  huffmanLengths(withMarker, UNPACK_LITERAL_SYMBOLS, MAX_CODE_BITS, lengths);
  huffmanLengths(dist, UNPACK_DISTANCE_SYMBOLS, MAX_CODE_BITS, lengths + UNPACK_LITERAL_SYMBOLS);
  huffmanLengths(rep, UNPACK_REPEAT_SYMBOLS, MAX_CODE_BITS, lengths + UNPACK_LITERAL_SYMBOLS + UNPACK_DISTANCE_SYMBOLS);
  return huffmanCost(lit, lengths, UNPACK_LITERAL_SYMBOLS) +
         huffmanCost(dist, lengths + UNPACK_LITERAL_SYMBOLS, UNPACK_DISTANCE_SYMBOLS) +
         huffmanCost(rep, lengths + UNPACK_LITERAL_SYMBOLS + UNPACK_DISTANCE_SYMBOLS, UNPACK_REPEAT_SYMBOLS) + extra +
         writeTables(m, nullptr, 0, 1, lengths);
}

// Parses history[pos .. pos + n) from the model m, a few times, each time
// with prices fitted to the symbols of the parse before; keeps the parse
// that codes smallest. m leaves with the match state after its tokens.
// Returns the bits of the kept parse.
uint64_t parseRange(const rarCompressort* c, modelt& m, uint32_t pos, uint32_t n, const blockMatchest& bm,
                    uint32_t at, pricest& k, std::vector<tokent>& tokens) {
  static thread_local std::vector<nodet> nodes;
  static thread_local std::vector<candidatet> steps;
  static thread_local std::vector<tokent> trial;
  const modelt start = m;
  uint64_t bestBits = ~0ull;
  uint32_t lit[UNPACK_LITERAL_SYMBOLS], dist[UNPACK_DISTANCE_SYMBOLS], rep[UNPACK_REPEAT_SYMBOLS];
  for (int pass = 0; pass < OPTIMAL_PASSES; pass++) {
    shortestPath(c, start, pos, n, bm, at, k, nodes, steps);
    modelt after = start;
    stepsToTokens(c, after, pos, steps, trial);
    uint64_t extra;
    countTokens(trial, lit, dist, rep, &extra);
    modelt tables = start;
    uint64_t bits = blockBits(tables, lit, dist, rep, extra);
    if (bits >= bestBits) break;  // refitting no longer pays
    bestBits = bits;
    tokens.assign(trial.begin(), trial.end());
    m = after;
    pricesFromCounts(lit, dist, rep, k);
  }
  return bestBits;
}

// Bits of tokens[from .. to) as a block of its own, with tables built for it.
uint64_t rangeBits(const modelt& m, const std::vector<tokent>& tokens, size_t from, size_t to) {
  std::vector<tokent> part(tokens.begin() + from, tokens.begin() + to);
  uint32_t lit[UNPACK_LITERAL_SYMBOLS], dist[UNPACK_DISTANCE_SYMBOLS], rep[UNPACK_REPEAT_SYMBOLS];
  uint64_t extra;
  countTokens(part, lit, dist, rep, &extra);
  modelt tables = m;
  return blockBits(tables, lit, dist, rep, extra);
}

// Where to end blocks within a parse of tokens (input offset at[t] before
// token t): the halves of a stretch become blocks of their own when their
// tables together cost less than the stretch's, down to SPLIT_BYTES. Returns
// the best bits of tokens[from .. to) and appends the offsets where its blocks end.
uint64_t chooseBlocks(const modelt& m, const std::vector<tokent>& tokens, const std::vector<uint32_t>& at,
                      size_t from, size_t to, std::vector<uint32_t>& ends) {
  uint64_t whole = rangeBits(m, tokens, from, to);
  if (at[to] - at[from] >= 2 * SPLIT_BYTES) {
    uint32_t middle = at[from] + (at[to] - at[from]) / 2;
    size_t mid = size_t(std::lower_bound(at.begin() + from, at.begin() + to, middle) - at.begin());
    if (mid > from && mid < to) {
      std::vector<uint32_t> split;
      uint64_t parts = chooseBlocks(m, tokens, at, from, mid, split) + chooseBlocks(m, tokens, at, mid, to, split);
      if (parts < whole) {
        ends.insert(ends.end(), split.begin(), split.end());
        return parts;
      }
    }
  }
  ends.push_back(at[to]);
  return whole;
}

}  // namespace

void compressNormalOptimal(rarCompressort* c, modelt& m, bitWritert& out, uint32_t start, uint32_t end) {
  static thread_local blockMatchest bm;
  std::vector<tokent> tokens;
  std::vector<uint32_t> at, ends;
  bool first = true;
  for (uint32_t pos = start; pos < end;) {
    const uint32_t blockEnd = std::min<uint32_t>(end, pos + BLOCK_BYTES);
    const uint32_t n = blockEnd - pos;
    collectMatches(c, pos, blockEnd, bm);

    // The whole stretch parsed as one block, then cut where separate tables
    // pay for themselves.
    pricest k;
    firstPrices(c->history.data() + pos, n, bm, k);
    modelt trial = m;
    parseRange(c, trial, pos, n, bm, 0, k, tokens);
    at.assign(1, 0);
    for (const tokent& t : tokens) at.push_back(at.back() + t.length);
    ends.clear();
    chooseBlocks(m, tokens, at, 0, tokens.size(), ends);

    // Each block parsed again with prices fitted to its own part of the
    // first parse, and written.
    uint32_t from = 0;
    size_t t = 0;
    std::vector<tokent> blockTokens;
    for (uint32_t to : ends) {
      uint32_t lit[UNPACK_LITERAL_SYMBOLS], dist[UNPACK_DISTANCE_SYMBOLS], rep[UNPACK_REPEAT_SYMBOLS];
      uint64_t extra;
      size_t u = t;
      while (u < tokens.size() && at[u] < to) u++;
      countTokens(std::vector<tokent>(tokens.begin() + t, tokens.begin() + u), lit, dist, rep, &extra);
      pricesFromCounts(lit, dist, rep, k);
      parseRange(c, m, pos + from, to - from, bm, from, k, blockTokens);
      writeNormalBlock(m, out, blockTokens, first);
      first = false;
      from = to;
      t = u;
    }
    pos = blockEnd;
  }
}

}  // namespace rarcomp
