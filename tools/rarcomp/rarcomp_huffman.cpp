/*
 * Builds length-limited Huffman code lengths, assigns canonical codes from those lengths, and
 * prices a message under a set of lengths. huffmanLengths builds an unlimited tree (plainLengths)
 * and flattens the counts until its depth fits; huffmanCodes and huffmanCost work from lengths
 * like these.
 */
#include "rarcomp/rarcomp_huffman.h"

#include <algorithm>

namespace {

// Plain Huffman lengths (unlimited) for the symbols with a non-zero count.
// Returns the longest length.
int plainLengths(const uint32_t* counts, int n, uint8_t* lengths) {
  // Leaves come first, then merged nodes, each linked to its parent; the root keeps parent -1.
  struct nodet {
    uint64_t weight;
    int parent;
  };
  std::vector<nodet> nodes;
  std::vector<int> leafNode(n, -1);
  // Min-heap of (weight, node).
  std::vector<std::pair<uint64_t, int>> heap;
  for (int s = 0; s < n; s++) {
    lengths[s] = 0;
    if (counts[s]) {
      leafNode[s] = (int)nodes.size();
      nodes.push_back({counts[s], -1});
      heap.push_back({counts[s], leafNode[s]});
    }
  }
  // The greater-than comparator turns the std heap functions into a min-heap; equal weights are
  // ordered by node index.
  auto greater = [](const std::pair<uint64_t, int>& a, const std::pair<uint64_t, int>& b) { return a > b; };
  std::make_heap(heap.begin(), heap.end(), greater);
  while (heap.size() > 1) {
    std::pop_heap(heap.begin(), heap.end(), greater);
    auto a = heap.back();
    heap.pop_back();
    std::pop_heap(heap.begin(), heap.end(), greater);
    auto b = heap.back();
    heap.pop_back();
    int parent = (int)nodes.size();
    nodes.push_back({a.first + b.first, -1});
    nodes[a.second].parent = parent;
    nodes[b.second].parent = parent;
    heap.push_back({a.first + b.first, parent});
    std::push_heap(heap.begin(), heap.end(), greater);
  }
  int longest = 0;
  for (int s = 0; s < n; s++) {
    if (leafNode[s] < 0) continue;
    int depth = 0;
    // The code length is the number of parent links from the leaf up to the root.
    for (int i = leafNode[s]; nodes[i].parent >= 0; i = nodes[i].parent) depth++;
    lengths[s] = (uint8_t)depth;
    longest = std::max(longest, depth);
  }
  return longest;
}

}  // namespace

void huffmanLengths(const uint32_t* counts, int n, int maxLength, uint8_t* lengths) {
  std::vector<uint32_t> c(counts, counts + n);
  int used = 0;
  for (int s = 0; s < n; s++) used += c[s] != 0;
  // The lowest-numbered unused symbols get count 1, so a lone used symbol still gets a 1-bit code
  // rather than depth 0.
  for (int s = 0; s < n && used < 2; s++) {
    if (!c[s]) {
      c[s] = 1;
      used++;
    }
  }
  // Too long a code: flatten the counts until the tree fits.
  while (plainLengths(c.data(), n, lengths) > maxLength) {
    // Halving with |1 keeps every non-zero count at least 1, so no symbol loses its code; for
    // example, counts 1000 and 3 become 501 and 1.
    for (uint32_t& v : c)
      if (v) v = (v >> 1) | 1;
  }
}

void huffmanCodes(const uint8_t* lengths, int n, uint16_t* codes) {
  uint32_t count[17] = {0};
  for (int s = 0; s < n; s++) count[lengths[s]]++;
  // Unused symbols (length 0) must not shift the length-1 codes.
  count[0] = 0;
  uint32_t next[17] = {0};
  uint32_t code = 0;
  for (int len = 1; len <= 16; len++) {
    // Worked example: lengths {1,2,2} give next[1]=0 and next[2]=(0+1)<<1=2, so the codes are 0,
    // 10 and 11.
    code = (code + count[len - 1]) << 1;
    next[len] = code;
  }
  for (int s = 0; s < n; s++)
    if (lengths[s]) codes[s] = (uint16_t)next[lengths[s]]++;
}

uint64_t huffmanCost(const uint32_t* counts, const uint8_t* lengths, int n) {
  uint64_t bits = 0;
  for (int s = 0; s < n; s++) {
    if (!counts[s]) continue;
    // The maximum value makes the caller treat a set of lengths that cannot code the message as
    // the costliest choice.
    if (!lengths[s]) return ~0ull;
    bits += (uint64_t)counts[s] * lengths[s];
  }
  return bits;
}
