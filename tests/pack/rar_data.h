// Test data generators: text, structured binary, noise and 16-bit stereo
// PCM, all from fixed seeds.
#pragma once
#include <math.h>
#include <stdint.h>

#include <string>
#include <vector>

// A linear congruential step that updates state in place, so successive calls continue one
// sequence. It returns bits 16 to 30 of the state, a value from 0 to 32767.
inline uint32_t testRandom(uint32_t& state) {
  state = state * 1103515245u + 12345u;
  return (state >> 16) & 0x7FFF;
}

// Each word is followed by a separator drawn from r % 16: 0 gives a newline, 1 a comma, anything
// else a space. For r == 2 a number also follows the space. The output is cut to size, possibly in
// mid-word.
inline std::vector<uint8_t> makeText(size_t size, uint32_t seed) {
  static const char* words[] = {"the", "demo", "scene", "camera", "light", "vector", "window", "frame",
                                "time", "music", "pack", "member", "quelm", "engine", "texture", "node",
                                "track", "key", "and", "of", "to", "in", "is", "with"};
  std::vector<uint8_t> out;
  uint32_t s = seed;
  while (out.size() < size) {
    const char* w = words[testRandom(s) % 24];
    out.insert(out.end(), w, w + strlen(w));
    uint32_t r = testRandom(s) % 16;
    out.push_back(r == 0 ? '\n' : r == 1 ? ',' : ' ');
    if (r == 2) {
      std::string n = std::to_string(testRandom(s));
      out.insert(out.end(), n.begin(), n.end());
    }
  }
  out.resize(size);
  return out;
}

inline std::vector<uint8_t> makeNoise(size_t size, uint32_t seed) {
  std::vector<uint8_t> out(size);
  uint32_t s = seed;
  // The 15-bit value shifted right by 3 has 12 bits; the cast keeps the low 8.
  for (auto& b : out) b = (uint8_t)(testRandom(s) >> 3);
  return out;
}

// Records of a small binary structure: counters, floats, repeated fields.
inline std::vector<uint8_t> makeBinary(size_t size, uint32_t seed) {
  std::vector<uint8_t> out;
  uint32_t s = seed;
  uint32_t i = 0;
  while (out.size() < size) {
    float f[4] = {sinf(i * 0.01f), cosf(i * 0.013f), (float)(testRandom(s) % 100), 1.0f};
    uint32_t id = i++;
    out.insert(out.end(), (uint8_t*)&id, (uint8_t*)&id + 4);
    out.insert(out.end(), (uint8_t*)f, (uint8_t*)f + 16);
    uint32_t flags = testRandom(s) % 4;
    out.insert(out.end(), (uint8_t*)&flags, (uint8_t*)&flags + 4);
  }
  out.resize(size);
  return out;
}

// 16-bit little-endian stereo PCM at 44.1 kHz: two tones with a little noise.
inline std::vector<uint8_t> makePcm(size_t frames, uint32_t seed) {
  // Each frame is 4 bytes: left, then right, each a 16-bit little-endian sample.
  std::vector<uint8_t> out(frames * 4);
  uint32_t s = seed;
  for (size_t i = 0; i < frames; i++) {
    double t = i / 44100.0;
    double env = 0.5 + 0.5 * sin(t * 0.7);
    // The left peak is at most 9000 + 3000 + 32 = 12032, and the right at most 8000 + 3500 + 32 =
    // 11532, so both fit in 16 signed bits.
    int l = (int)(9000 * env * sin(2 * M_PI * 220 * t) + 3000 * sin(2 * M_PI * 331 * t) + (int)(testRandom(s) % 64) - 32);
    int r = (int)(8000 * env * sin(2 * M_PI * 220 * t + 0.4) + 3500 * sin(2 * M_PI * 440 * t) + (int)(testRandom(s) % 64) - 32);
    out[4 * i] = l & 0xFF;
    out[4 * i + 1] = (l >> 8) & 0xFF;
    out[4 * i + 2] = r & 0xFF;
    out[4 * i + 3] = (r >> 8) & 0xFF;
  }
  return out;
}
