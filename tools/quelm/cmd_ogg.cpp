// quelm ogg: the soundtrack as the demo hears it.
//   quelm ogg decode IN.ogg OUT.raw   the vorbis service's PCM, raw 16-bit LE stereo
//   quelm ogg info FILE               length, format, bit rate, peaks and loudness of that PCM
//   quelm ogg play FILE               plays through the sound service, prints the clock
#include <math.h>
#include <stdio.h>
#include <string.h>

#include <functional>

#include "cli.h"
#include "commands.h"
#include "member_source.h"
#include "core/core.h"
#include "core/errors.h"
#include "loudness.h"
#include "pack/pack.h"
#include "platform/platform.h"
#include "sound/kelb.h"
#include "sound/sound.h"
#include "sound/vorbis.h"

static const char usageText[] =
    "usage: quelm ogg decode [--pack ARCHIVE|PROGRAM] IN.ogg OUT.raw|-\n"
    "       quelm ogg info [--pack ARCHIVE|PROGRAM] IN.ogg\n"
    "       quelm ogg play [--pack ARCHIVE|PROGRAM] IN.ogg\n"
    "\n"
    "IN.ogg is a file, or with --pack a member of a RAR archive or of a program\n"
    "carrying a data pack, named as the demo names it (\"music.ogg\").\n"
    "\n"
    "decode  writes the PCM the demo's Vorbis decoder yields, fed and decoded in\n"
    "        the same order as during playback: raw signed 16-bit little-endian,\n"
    "        channels interleaved (compare with: oggdec -R -b 16 -e 0 -s 1);\n"
    "        - writes it to standard output. An existing OUT that holds another kind\n"
    "        of file (an Ogg stream, a picture, ...) is replaced only with --force.\n"
    "info    decodes the same PCM and prints its length, rate and channels, the\n"
    "        average bit rate, the sample peak and true peak (four times\n"
    "        oversampled), the integrated loudness (EBU R 128 / ITU BS.1770:\n"
    "        K-weighted, gated), the samples at full scale and the DC offset.\n"
    "play    plays the soundtrack on the demo's audio output (a running JACK\n"
    "        server first, else the default device) and prints the music clock\n"
    "        once a second until the data ends.\n";

static const clioptiont oggOptions[] = {{"--pack", true}, {nullptr, false}};

// Checks the file and sets up the heap and the tables the services need.
static bool oggPrepareFile(const char* command, const char* path) {
  uint64_t size = 0;
  if (!cliInputFile(command, path, CLI_MEMBER_LIMIT, &size)) return false;
  interfaces.log = getLogInterface();
  interfaces.mem = getMemInterface();
  interfaces.file = diskMemberFiles(path, path);  // the vorbis service loads it by that name
  interfaces.vorbis = getVorbisInterface();
  interfaces.sound = getSoundInterface();
  interfaces.mem->init(int(size) + int(sizeof(vorbis_streamt) + sizeof(kelb_streamt)) + 4096);
  return true;
}

// The pack service on an archive or a program with a data pack, as the demo
// reads its own; checks that the member is there and whole.
static bool oggPreparePack(const char* command, const char* pack, const char* member) {
  if (!memberUsePack(command, pack)) return false;
  interfaces.log = getLogInterface();
  interfaces.mem = getMemInterface();
  interfaces.mem->init(TEMP_SIZE + int(sizeof(vorbis_streamt) + sizeof(kelb_streamt)) + 4096);
  interfaces.file = getFileInterface();
  interfaces.file->init(nullptr);
  interfaces.vorbis = getVorbisInterface();
  interfaces.sound = getSoundInterface();
  uint32_t size = 0;
  return memberLoad(command, pack, member, false, &size);
}

static void oggWarnFormat(const char* command, vorbis_streamt* stream) {
  if (stream->info.channels != 2 || stream->info.rate != SAMPLE_RATE)
    cliWarn(command, "the stream is %ld Hz with %s; the demo plays 44100 Hz stereo", stream->info.rate,
            cliCount(stream->info.channels, "channel").c_str());
}

// Runs the demo's decoder over the whole stream in the audio callback's
// order (decode what was fed, then feed; once the data is used up, decode
// until nothing more comes), handing every decoded stretch to `take`.
// Returns the frames decoded.
static long long oggDecodeStream(vorbis_streamt* stream, const std::function<void(const short*, int)>& take) {
  static short buffer[DECODE_MAX_SAMPLES];
  long long frames = 0;
  bool exhausted = false;
  for (;;) {
    int n = interfaces.vorbis->decode(buffer, stream);
    if (n > 0) {
      take(buffer, n);
      frames += n;
    } else if (exhausted) {
      break;
    }
    if (interfaces.vorbis->feed(stream) == -1) exhausted = true;
  }
  return frames;
}

static int oggDecodeCommand(const char* pack, const char* in, const char* outPath) {
  if (!(pack ? oggPreparePack("ogg", pack, in) : oggPrepareFile("ogg", in))) return 1;
  clioutputt output;
  if (!cliOpenOutput("ogg", outPath, CLI_KIND_RAW, {pack ? pack : in}, &output)) return 1;
  vorbis_streamt* stream = interfaces.vorbis->open(in);
  if (!stream) {
    cliDiscardOutput(&output);
    return toolError("ogg", "%s: not an Ogg Vorbis stream the demo can play", in);
  }
  oggWarnFormat("ogg", stream);
  FILE* out = output.file;

  const int channels = stream->info.channels;
  bool ok = true;
  long long frames = oggDecodeStream(stream, [&](const short* pcm, int n) {
    ok = ok && fwrite(pcm, sizeof(short) * channels, size_t(n), out) == size_t(n);
  });
  long rate = stream->info.rate > 0 ? stream->info.rate : long(SAMPLE_RATE);
  interfaces.vorbis->close(stream);
  if (!ok) {
    cliDiscardOutput(&output);
    return toolError("ogg", "cannot write %s", outPath);
  }
  if (!cliCloseOutput("ogg", &output)) return 1;
  fprintf(cliReport(), "%s: %s, %s, %.3f s\n", outPath, cliCount(frames, "frame").c_str(),
          cliCount(channels, "channel").c_str(), double(frames) / double(rate));
  return 0;
}

// The compressed size: of the file, or of the member as the pack serves it.
static long oggCompressedBytes(const char* pack, const char* path) {
  if (pack) return long(interfaces.file->loadFileToTemp(path));
  FILE* f = fopen(path, "rb");
  if (!f) return 0;
  fseek(f, 0, SEEK_END);
  long size = ftell(f);
  fclose(f);
  return size;
}

static int oggInfoCommand(const char* pack, const char* path) {
  if (!(pack ? oggPreparePack("ogg", pack, path) : oggPrepareFile("ogg", path))) return 1;
  long bytes = oggCompressedBytes(pack, path);
  vorbis_streamt* stream = interfaces.vorbis->open(path);
  if (!stream) return toolError("ogg", "%s: not an Ogg Vorbis stream the demo can play", path);
  oggWarnFormat("ogg", stream);
  const int channels = stream->info.channels;
  const long rate = stream->info.rate;
  const long nominal = stream->info.bitrate_nominal;
  loudnessMetert* meter = new loudnessMetert;
  if (!loudnessStart(meter, int(rate), channels)) {
    delete meter;
    interfaces.vorbis->close(stream);
    return toolError("ogg", "%s: cannot measure %ld Hz with %d channel(s)", path, rate, channels);
  }
  // The samples the demo plays, back on a float scale where 32767 is 1.
  std::vector<float> scaled;
  std::vector<double> sums(channels, 0.0);
  long long fullScale = 0;
  long long frames = oggDecodeStream(stream, [&](const short* pcm, int n) {
    scaled.resize(size_t(n) * channels);
    for (size_t i = 0; i < scaled.size(); i++) {
      scaled[i] = pcm[i] / 32767.0f;
      sums[i % channels] += pcm[i];
      fullScale += pcm[i] >= 32767 || pcm[i] <= -32767;
    }
    loudnessAdd(meter, scaled.data(), n);
  });
  interfaces.vorbis->close(stream);
  loudnesst r = loudnessResult(meter);
  delete meter;

  double seconds = rate > 0 ? double(frames) / double(rate) : 0.0;
  printf("%s\n", path);
  printf("  duration    %.3f s (%d:%06.3f), %lld frames\n", seconds, int(seconds / 60), fmod(seconds, 60.0), frames);
  printf("  format      %ld Hz, %s\n", rate, cliCount(channels, "channel").c_str());
  if (seconds > 0)
    printf("  bitrate     %.0f kbit/s average", bytes * 8.0 / seconds / 1000.0);
  if (nominal > 0) printf(" (nominal %ld kbit/s)", nominal / 1000);
  printf("\n");
  if (r.integrated > -70.0) printf("  loudness    %.1f LUFS integrated\n", r.integrated);
  else printf("  loudness    below -70 LUFS (silence)\n");
  printf("  peak        %.2f dBFS sample, %.2f dBTP true\n", loudnessDecibels(r.samplePeak),
         loudnessDecibels(r.truePeak));
  printf("  full scale  %s\n", cliCount(fullScale, "sample").c_str());
  printf("  dc offset  ");
  for (int c = 0; c < channels; c++) printf(" %+.5f", frames ? sums[c] / double(frames) / 32767.0 : 0.0);
  printf(" (of full scale, per channel)\n");
  return 0;
}

static int oggPlayCommand(const char* pack, const char* path) {
  if (!(pack ? oggPreparePack("ogg", pack, path) : oggPrepareFile("ogg", path))) return 1;
  vorbis_streamt* stream = interfaces.vorbis->open(path);
  if (!stream) return toolError("ogg", "%s: not an Ogg Vorbis stream the demo can play", path);
  oggWarnFormat("ogg", stream);
  interfaces.sound->init();
  const char* device = soundOutputName();
  if (!device) {
    interfaces.sound->terminate();
    return toolError("ogg", "no audio output device (is a JACK server or a sound card there?)");
  }
  printf("playing %s on %s\n", path, device);
  fflush(stdout);
  uint32_t start = platTicks();
  kelb_streamt* out = interfaces.sound->openStream(stream);
  if (!out) {
    interfaces.sound->terminate();
    return 1;
  }
  // The device's own time beside the clock shows whether the output keeps
  // real time at all (an overloaded JACK server does not).
  double device0 = Pa_GetStreamTime(out->paStream);
  uint32_t next = 1000;
  while (soundStreamPlaying(out)) {
    uint32_t elapsed = platTicks() - start;
    if (elapsed >= next) {
      printf("clock %8.3f s   device %8.3f s   wall %8.3f s\n", interfaces.sound->getTime(out),
             Pa_GetStreamTime(out->paStream) - device0, elapsed / 1000.0);
      fflush(stdout);
      next += 1000;
    }
    platSleep(10);
  }
  printf("end clock %8.3f s   wall %8.3f s\n", interfaces.sound->getTime(out), (platTicks() - start) / 1000.0);
  if (int underflows = out->underflows.load())
    printf("the output ran dry %s: the device or the machine could not keep up\n",
           cliCount(underflows, "time").c_str());
  interfaces.sound->closeStream(out);
  interfaces.vorbis->close(stream);
  interfaces.sound->terminate();
  return 0;
}

int cmdOgg(int argc, char** argv) {
  if (argc < 2) {  // no action: the usage, as a reminder
    fputs(usageText, stderr);
    return CLI_USAGE;
  }
  if (!strcmp(argv[1], "--help") || !strcmp(argv[1], "-h")) {
    fputs(usageText, stdout);
    return 0;
  }
  const char* action = argv[1];
  bool decode = !strcmp(action, "decode");
  if (!decode && strcmp(action, "info") != 0 && strcmp(action, "play") != 0)
    return cliUsageError("ogg", "unknown action %s", action);
  cliargst a;
  int status = cliParse("ogg", argc, argv, 2, oggOptions, usageText, &a);
  if (status >= 0) return status;
  if (decode && a.words.size() != 2) return cliUsageError("ogg", "decode takes IN.ogg and OUT.raw");
  if (!decode && a.words.size() != 1) return cliUsageError("ogg", "%s takes IN.ogg", action);
  const char* pack = a.value("--pack");
  if (decode) return oggDecodeCommand(pack, a.words[0], a.words[1]);
  if (!strcmp(action, "info")) return oggInfoCommand(pack, a.words[0]);
  return oggPlayCommand(pack, a.words[0]);
}
