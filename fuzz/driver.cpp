// Runs a fuzz target without libFuzzer: every seed file in the folders or
// files given, then random mutations of them (bit flips, byte changes, cuts,
// splices), with a fixed seed so that a failure repeats.
#include <dirent.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>

#include <random>
#include <string>
#include <vector>

// The target under test, called once for each seed and then once for each mutated input.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

// Reads the whole file in 64 KiB chunks into one seed. A file that cannot be opened adds nothing,
// and an empty file adds an empty seed.
static void addFile(const std::string& path, std::vector<std::vector<uint8_t>>& seeds) {
  FILE* f = fopen(path.c_str(), "rb");
  if (!f) return;
  std::vector<uint8_t> bytes;
  uint8_t buf[65536];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, f)) > 0) bytes.insert(bytes.end(), buf, buf + n);
  fclose(f);
  seeds.push_back(bytes);
}

// A non-folder becomes a seed, and a folder is searched recursively. Names starting with '.' are
// skipped, which also avoids "." and "..", and paths that stat rejects are ignored.
static void addPath(const std::string& path, std::vector<std::vector<uint8_t>>& seeds) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0) return;
  if (!S_ISDIR(st.st_mode)) {
    addFile(path, seeds);
    return;
  }
  DIR* d = opendir(path.c_str());
  if (!d) return;
  while (dirent* e = readdir(d))
    if (e->d_name[0] != '.') addPath(path + "/" + e->d_name, seeds);
  closedir(d);
}

int main(int argc, char** argv) {
  std::vector<std::vector<uint8_t>> seeds;
  for (int i = 1; i < argc; i++) addPath(argv[i], seeds);
  // An empty input keeps later `rng() % seeds.size()` calls from dividing by zero.
  if (seeds.empty()) seeds.push_back({});
  for (auto& s : seeds) LLVMFuzzerTestOneInput(s.data(), s.size());

  const char* env = getenv("QUELM_FUZZ_RUNS");
  // atoi yields 0 for a non-numeric value, which means no mutations.
  int runs = env ? atoi(env) : 3000;
  std::mt19937 rng(12345);
  for (int r = 0; r < runs; r++) {
    std::vector<uint8_t> v = seeds[rng() % seeds.size()];
    int edits = 1 + rng() % 8;
    for (int e = 0; e < edits; e++) {
      switch (rng() % 5) {
        case 0:
          if (!v.empty()) v[rng() % v.size()] ^= uint8_t(1u << (rng() % 8));
          break;
        case 1:
          if (!v.empty()) v[rng() % v.size()] = uint8_t(rng());
          break;
        case 2:
          // Truncates to a shorter length, so 10 bytes become 0 to 9.
          if (!v.empty()) v.resize(rng() % v.size());
          break;
        case 3: {
          const auto& o = seeds[rng() % seeds.size()];
          if (!o.empty() && !v.empty()) {
            size_t at = rng() % v.size(), from = rng() % o.size(), n = 1 + rng() % 64;
            // Copies up to n bytes from another seed, stopping at the end of either buffer, so the
            // size never grows.
            for (size_t k = 0; k < n && at + k < v.size() && from + k < o.size(); k++) v[at + k] = o[from + k];
          }
          break;
        }
        default:
          if (!v.empty()) {  // an extreme 32-bit value at a random position
            size_t at = rng() % v.size();
            // Either all ones or a value from 0x7FFFFFF0 up to INT32_MAX, written little-endian
            // and cut off at the buffer's end.
            uint32_t x = rng() % 2 ? 0xFFFFFFFFu : 0x7FFFFFF0u + rng() % 16;
            for (int k = 0; k < 4 && at + k < v.size(); k++) v[at + k] = uint8_t(x >> (8 * k));
          }
      }
    }
    LLVMFuzzerTestOneInput(v.data(), v.size());
  }
  // Reached only if no input made the target abort.
  printf("%zu seeds, %d mutations: no failure\n", seeds.size(), runs);
  return 0;
}
