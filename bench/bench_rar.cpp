// RAR 2.0 compression and decompression on a mixed corpus of about 17 MiB,
// built at run time: C headers of this machine (text), its programs
// (binary), a synthetic 1024x1024 RGB picture and 25 s of synthetic 16-bit
// stereo PCM.
//
// Figures:
//   Decompress/*        engine decompressor throughput (bytes = unpacked bytes)
//   Compress/*          compressor throughput; counters ratio and packed bytes
//   ExternalReader      unar extracting the same normal-mode archive (wall
//                       clock, single run); 7z on this machine decodes no RAR method
//   Sizes               gzip -9 of every member against normal mode at the
//                       default level and at the highest (cost-based parse),
//                       and best; multimedia against normal on the PCM
//   TestWav             the RAR archiver's test file BoatModernEnglish.wav
//                       (tests/pack/data) in normal mode at every level and
//                       with gzip -9; the archiver's own normal mode packs it
//                       into 42,551 bytes
#include <benchmark/benchmark.h>
#include <dirent.h>
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "pack/unpack.h"
#include "rarcomp/rarcomp.h"
#include "rarpack/rarpack.h"

namespace {

typedef std::vector<uint8_t> bytes;

struct membert {
  std::string name;
  bytes data;
};

// Appends the file until out reaches limit and cuts the final chunk short. A file that cannot be
// opened adds nothing.
void appendFile(const std::string& path, bytes& out, size_t limit) {
  FILE* f = fopen(path.c_str(), "rb");
  if (!f) return;
  uint8_t buf[65536];
  size_t n;
  // With limit 5,000,000 and 4,990,000 bytes already held, only 10,000 bytes of the next chunk are
  // copied.
  while (out.size() < limit && (n = fread(buf, 1, sizeof buf, f)) > 0)
    out.insert(out.end(), buf, buf + std::min(n, limit - out.size()));
  fclose(f);
}

// Files under dir (sorted, recursively) whose names end with suffix and whose
// size is at least minSize, concatenated up to limit bytes.
void gather(const std::string& dir, const char* suffix, size_t minSize, bytes& out, size_t limit) {
  // A directory that cannot be opened contributes nothing.
  DIR* d = opendir(dir.c_str());
  if (!d) return;
  std::vector<std::string> names;
  while (dirent* e = readdir(d))
    if (e->d_name[0] != '.') names.push_back(e->d_name);
  closedir(d);
  // Sorting makes the corpus the same on every run on the same machine.
  std::sort(names.begin(), names.end());
  for (const std::string& n : names) {
    // The limit is checked before each entry, so recursion stops once out is full.
    if (out.size() >= limit) return;
    std::string path = dir + "/" + n;
    struct stat st;
    // lstat does not follow links, so symbolic links are neither directories nor regular files
    // here and are skipped.
    if (lstat(path.c_str(), &st) != 0) continue;
    if (S_ISDIR(st.st_mode)) {
      gather(path, suffix, minSize, out, limit);
    } else if (S_ISREG(st.st_mode) && (size_t)st.st_size >= minSize && n.size() >= strlen(suffix) &&
               n.compare(n.size() - strlen(suffix), std::string::npos, suffix) == 0) {
      appendFile(path, out, limit);
    }
  }
}

// A linear congruential step that returns 15 bits, 0 to 32767. The state is advanced through the
// reference.
uint32_t lcg(uint32_t& s) {
  s = s * 1103515245u + 12345u;
  return (s >> 16) & 0x7FFF;
}

// Stand-ins for a machine without headers or programs.
void fillText(bytes& out, size_t limit) {
  // Each word is picked by lcg % 10 and followed by a newline one time in 9, otherwise by a space.
  static const char* words[] = {"struct", "int", "return", "const", "void", "the", "of", "value", "size_t", "if"};
  uint32_t s = 5;
  while (out.size() < limit) {
    const char* w = words[lcg(s) % 10];
    out.insert(out.end(), w, w + strlen(w));
    out.push_back(lcg(s) % 9 ? ' ' : '\n');
  }
}
void fillBinary(bytes& out, size_t limit) {
  uint32_t s = 7;
  while (out.size() < limit) {
    uint8_t op[8] = {0x48, 0x89, (uint8_t)(0xC0 + lcg(s) % 64), 0xE8, (uint8_t)lcg(s), (uint8_t)lcg(s), 0, 0};
    // Each record appends 4 to 8 of op's bytes, and its last two bytes are always zero.
    out.insert(out.end(), op, op + 4 + lcg(s) % 5);
  }
}

bytes makeImage() {
  const int w = 1024, h = 1024;
  bytes img((size_t)w * h * 3);
  uint32_t s = 1;
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x++) {
      // Red ramps with x, green with y, and blue follows a sine along the diagonal. Tiles where (x
      // / 64 + y / 64) % 5 == 0 are solid red, and noise from -6 to 6 is added and clamped to 0 to
      // 255.
      int r = x * 255 / w, g = y * 255 / h, b = (int)(128 + 100 * sin((x + y) * 0.02));
      if ((x / 64 + y / 64) % 5 == 0) r = 200, g = 30, b = 30;
      int n = (int)(lcg(s) % 13) - 6;
      uint8_t* p = &img[((size_t)y * w + x) * 3];
      p[0] = (uint8_t)std::clamp(r + n, 0, 255);
      p[1] = (uint8_t)std::clamp(g + n, 0, 255);
      p[2] = (uint8_t)std::clamp(b + n, 0, 255);
    }
  return img;
}

bytes makePcm() {
  // 25 s at 44,100 frames, 4 bytes per stereo frame, makes 4,410,000 bytes.
  const size_t frames = 44100 * 25;
  bytes out(frames * 4);
  uint32_t s = 3;
  for (size_t i = 0; i < frames; i++) {
    double t = i / 44100.0, env = 0.5 + 0.5 * sin(t * 1.3);
    // The note rises a semitone every quarter second through 12 steps from 220 Hz; at t = 0.5 it
    // is step 2.
    double note = 220 * pow(2.0, ((int)(t * 4) % 12) / 12.0);
    int l = (int)(8000 * env * sin(2 * M_PI * note * t) + 3000 * sin(2 * M_PI * note * 1.5 * t)) + (int)(lcg(s) % 81) - 40;
    int r = (int)(7000 * env * sin(2 * M_PI * note * t + 0.3) + 3500 * sin(2 * M_PI * note * 2 * t)) + (int)(lcg(s) % 81) - 40;
    // Each sample is stored little-endian as 16 bits, low byte first; anything above 16 bits is
    // dropped.
    out[4 * i] = (uint8_t)l;
    out[4 * i + 1] = (uint8_t)(l >> 8);
    out[4 * i + 2] = (uint8_t)r;
    out[4 * i + 3] = (uint8_t)(r >> 8);
  }
  return out;
}

// The corpus is built once and cached. Its order is text, binary, image, PCM, and BM_Sizes relies
// on index 3 being the PCM.
const std::vector<membert>& corpus() {
  static std::vector<membert> members;
  if (!members.empty()) return members;
  // Each gathered part is capped at 5,000,000 bytes. With the 3,145,728-byte image and the
  // 4,410,000-byte PCM the total is 17,555,728 bytes.
  const size_t part = 5000000;
  bytes text, binary;
  gather("/usr/include", ".h", 0, text, part);
  // The synthetic text is appended after whatever was gathered, topping the part up to the limit.
  if (text.size() < part) fillText(text, part);
  gather("/usr/bin", "", 100000, binary, part);
  if (binary.size() < part) fillBinary(binary, part);
  members.push_back({"text.txt", text});
  members.push_back({"binary.bin", binary});
  members.push_back({"image.raw", makeImage()});
  members.push_back({"pcm.raw", makePcm()});
  return members;
}

size_t corpusBytes() {
  size_t n = 0;
  for (const membert& m : corpus()) n += m.data.size();
  return n;
}

struct packedMembert {
  rarCompressedt packed;
  uint32_t size;
};

// One non-solid compressor is used for all members, which it sees in corpus order. It is freed
// before returning.
std::vector<packedMembert> compressAll(rarModet mode, bool solid, int level) {
  std::vector<packedMembert> out;
  rarCompressort* c = rarCompressorCreate(solid, level);
  for (const membert& m : corpus()) out.push_back({rarCompress(c, m.data.data(), m.data.size(), mode), (uint32_t)m.data.size()});
  rarCompressorFree(c);
  return out;
}

const std::vector<packedMembert>& packedCorpus(rarModet mode) {
  // One slot per mode, each compressed once at the default level on first request.
  static std::vector<packedMembert> cache[4];
  if (cache[mode].empty()) cache[mode] = compressAll(mode, false, RAR_LEVEL_DEFAULT);
  return cache[mode];
}

size_t packedBytes(const std::vector<packedMembert>& p) {
  size_t n = 0;
  for (const packedMembert& m : p) n += m.packed.bytes.size();
  return n;
}

void decompress(benchmark::State& state, rarModet mode) {
  const std::vector<packedMembert>& packed = packedCorpus(mode);
  // The static window is allocated once and reused by every call and every pass.
  static bytes window(UNPACK_WINDOW_SIZE);
  size_t largest = 0;
  for (const membert& m : corpus()) largest = std::max(largest, m.data.size());
  // dest is sized to the largest member so that any member fits.
  bytes dest(largest);
  for (auto _ : state) {
    for (size_t i = 0; i < packed.size(); i++) {
      const packedMembert& m = packed[i];
      // 0x30 is RAR's store method: the packed bytes are the member itself, so they are copied,
      // not unpacked.
      if (m.packed.method == 0x30) {
        memcpy(dest.data(), m.packed.bytes.data(), m.size);
        continue;
      }
      int n = unpackMember(window.data(), m.packed.bytes.data(), (uint32_t)m.packed.bytes.size(), m.size,
                           (m.packed.flags & RAR_SOLID_FLAG) != 0, dest.data());
      // Each unpacked member is compared with the original. A mismatch marks the benchmark as
      // failed, but the pass carries on.
      if (n != (int)m.size || memcmp(dest.data(), corpus()[i].data.data(), m.size) != 0)
        state.SkipWithError("decoded bytes differ");
    }
  }
  // Throughput counts unpacked bytes, not packed ones.
  state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)corpusBytes());
}

void BM_DecompressNormal(benchmark::State& state) { decompress(state, RAR_MODE_NORMAL); }
void BM_DecompressBest(benchmark::State& state) { decompress(state, RAR_MODE_BEST); }

void compress(benchmark::State& state, rarModet mode) {
  size_t packed = 0;
  // Each iteration compresses the whole corpus at the level given as the argument; only the last
  // result is kept.
  for (auto _ : state) packed = packedBytes(compressAll(mode, false, (int)state.range(0)));
  state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)corpusBytes());
  state.counters["packed"] = (double)packed;
  // Packed size over unpacked size, so lower is better.
  state.counters["ratio"] = (double)packed / corpusBytes();
}

void BM_CompressBest(benchmark::State& state) { compress(state, RAR_MODE_BEST); }
void BM_CompressNormal(benchmark::State& state) { compress(state, RAR_MODE_NORMAL); }

bool writeFile(const std::string& path, const bytes& data) {
  FILE* f = fopen(path.c_str(), "wb");
  if (!f) return false;
  bool ok = fwrite(data.data(), 1, data.size(), f) == data.size();
  // The fclose result is checked too, because buffered write errors may only appear at close.
  return fclose(f) == 0 && ok;
}

size_t fileSize(const std::string& path) {
  struct stat st;
  // A missing file gives 0.
  return stat(path.c_str(), &st) == 0 ? (size_t)st.st_size : 0;
}

// unar extracting the normal-mode archive of the corpus, timed on the wall
// clock; the engine's figure to compare with is Decompress/Normal.
void BM_ExternalReader(benchmark::State& state) {
  // mkdtemp fills in the XXXXXX part of dir in place.
  char dir[] = "/tmp/benchrarXXXXXX";
  if (!mkdtemp(dir)) return state.SkipWithError("no temporary folder");
  std::string base = dir;
  rarWritert w;
  rarBegin(&w, false);
  const rarMethodt* normal = rarFindMethod("normal");
  for (const membert& m : corpus()) rarAddFile(&w, normal, m.name, m.data.data(), (uint32_t)m.data.size(), 0);
  writeFile(base + "/corpus.rar", w.out);
  double seconds = 0;
  for (auto _ : state) {
    auto t0 = std::chrono::steady_clock::now();
    // -f lets the second iteration overwrite the first one's output in base/out.
    int rc = system(("unar -q -f -o " + base + "/out " + base + "/corpus.rar > /dev/null 2>&1").c_str());
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    if (rc != 0) state.SkipWithError("unar failed (is it installed?)");
  }
  // Corpus bytes times iterations over the summed wall seconds: two runs of 17.5e6 bytes in 0.7 s
  // give 50.
  state.counters["unar_MBps"] = corpusBytes() * state.iterations() / seconds / 1e6;
  int rc = system(("rm -rf " + base).c_str());
  (void)rc;
}

// Sizes: gzip -9 per member against normal and best, multimedia against
// normal on the PCM.
void BM_Sizes(benchmark::State& state) {
  char dir[] = "/tmp/benchrarXXXXXX";
  if (!mkdtemp(dir)) return state.SkipWithError("no temporary folder");
  std::string base = dir;
  size_t gzip = 0;
  for (auto _ : state) {
    gzip = 0;
    for (const membert& m : corpus()) {
      writeFile(base + "/" + m.name, m.data);
      // gzip replaces the member with its .gz file, and -f overwrites the one left by an earlier
      // iteration.
      std::string cmd = "gzip -9 -f " + base + "/" + m.name;
      if (system(cmd.c_str()) != 0) state.SkipWithError("gzip failed");
      gzip += fileSize(base + "/" + m.name + ".gz");
    }
  }
  // Normal and best come from the cache. The highest level is compressed fresh here, outside the
  // timed loop.
  size_t normal = packedBytes(packedCorpus(RAR_MODE_NORMAL));
  size_t normalMax = packedBytes(compressAll(RAR_MODE_NORMAL, false, RAR_LEVEL_MAX));
  size_t best = packedBytes(packedCorpus(RAR_MODE_BEST));
  const bytes& pcm = corpus()[3].data;
  // A single compressor serves both PCM runs.
  rarCompressort* c = rarCompressorCreate(false, RAR_LEVEL_DEFAULT);
  size_t pcmNormal = rarCompress(c, pcm.data(), pcm.size(), RAR_MODE_NORMAL).bytes.size();
  size_t pcmAudio = rarCompress(c, pcm.data(), pcm.size(), RAR_MODE_MULTIMEDIA).bytes.size();
  rarCompressorFree(c);
  state.counters["corpus"] = (double)corpusBytes();
  state.counters["gzip9"] = (double)gzip;
  state.counters["normal"] = (double)normal;
  state.counters["best"] = (double)best;
  state.counters["normal_vs_gzip9"] = (double)normal / gzip;
  state.counters["normal_max"] = (double)normalMax;
  state.counters["normal_max_vs_gzip9"] = (double)normalMax / gzip;
  // The fraction saved by the highest level over the default; 0.05 means 5% smaller.
  state.counters["normal_max_saving"] = 1.0 - (double)normalMax / normal;
  state.counters["pcm_normal"] = (double)pcmNormal;
  state.counters["pcm_multimedia"] = (double)pcmAudio;
  state.counters["pcm_saving"] = 1.0 - (double)pcmAudio / pcmNormal;
  int rc = system(("rm -rf " + base).c_str());
  (void)rc;
}

// The archiver's test file: normal mode at every level, timed, and gzip -9.
void BM_TestWav(benchmark::State& state) {
  bytes wav;
  // At most 1 MiB of the test file is read.
  appendFile(RAR_TEST_WAV, wav, 1 << 20);
  if (wav.empty()) return state.SkipWithError("no " RAR_TEST_WAV);
  // Both arrays are indexed directly by level.
  size_t packed[RAR_LEVEL_MAX + 1] = {};
  double seconds[RAR_LEVEL_MAX + 1] = {};
  for (auto _ : state) {
    for (int level = RAR_LEVEL_MIN; level <= RAR_LEVEL_MAX; level++) {
      auto t0 = std::chrono::steady_clock::now();
      rarCompressort* c = rarCompressorCreate(false, level);
      packed[level] = rarCompress(c, wav.data(), wav.size(), RAR_MODE_NORMAL).bytes.size();
      rarCompressorFree(c);
      // Seconds accumulate over iterations and include creating and freeing the compressor.
      seconds[level] += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    }
  }
  char dir[] = "/tmp/benchrarXXXXXX";
  if (!mkdtemp(dir)) return state.SkipWithError("no temporary folder");
  std::string path = std::string(dir) + "/boat.wav";
  writeFile(path, wav);
  // -n leaves the name and timestamp out of the gzip header, so the size depends only on the data.
  if (system(("gzip -9 -n -f " + path).c_str()) != 0) state.SkipWithError("gzip failed");
  state.counters["gzip9"] = (double)fileSize(path + ".gz");
  int rc = system((std::string("rm -rf ") + dir).c_str());
  (void)rc;
  state.counters["archiver_normal"] = 42551;
  for (int level = RAR_LEVEL_MIN; level <= RAR_LEVEL_MAX; level++) {
    std::string name = "level" + std::to_string(level);
    state.counters[name] = (double)packed[level];
    // Megabytes per second at each level, over all iterations.
    state.counters[name + "_MBps"] = wav.size() * state.iterations() / seconds[level] / 1e6;
  }
}

}  // namespace

// MinTime(2) runs the benchmark for at least 2 seconds.
BENCHMARK(BM_DecompressNormal)->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK(BM_DecompressBest)->Unit(benchmark::kMillisecond)->MinTime(2);
// One iteration is enough because a single pass compresses the whole corpus.
BENCHMARK(BM_CompressBest)->Arg(RAR_LEVEL_DEFAULT)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_CompressNormal)->Arg(RAR_LEVEL_DEFAULT)->Arg(RAR_LEVEL_MAX)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_ExternalReader)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_Sizes)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_TestWav)->Unit(benchmark::kMillisecond)->Iterations(3);
