// quelm ogg: the soundtrack as the demo hears it.
//   quelm ogg decode IN.ogg OUT.raw   the vorbis service's PCM, raw 16-bit LE stereo
//   quelm ogg info FILE               length, format, bit rate, peaks and loudness of that PCM
//   quelm ogg play FILE               plays through the sound service, prints the clock
#include <math.h>
#include <stdio.h>
#include <string.h>

#include <functional>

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
    "usage: quelm ogg decode [--pack ARCHIVE|EXECUTABLE] IN.ogg OUT.raw\n"
    "       quelm ogg info [--pack ARCHIVE|EXECUTABLE] IN.ogg\n"
    "       quelm ogg play [--pack ARCHIVE|EXECUTABLE] IN.ogg\n"
    "\n"
    "IN.ogg is a file, or with --pack a member of a RAR archive or of a program\n"
    "carrying a data pack, named as the demo names it (\"music.ogg\").\n"
    "\n"
    "decode  writes the PCM the demo's Vorbis decoder yields, fed and decoded in\n"
    "        the same order as during playback: raw signed 16-bit little-endian,\n"
    "        channels interleaved (compare with: oggdec -R -b 16 -e 0 -s 1).\n"
    "info    decodes the same PCM and prints its length, rate and channels, the\n"
    "        average bit rate, the sample peak and true peak (four times\n"
    "        oversampled), the integrated loudness (EBU R 128 / ITU BS.1770:\n"
    "        K-weighted, gated), the samples at full scale and the DC offset.\n"
    "play    plays the soundtrack on the demo's audio output (a running JACK\n"
    "        server first, else the default device) and prints the music clock\n"
    "        once a second until the data ends.\n";

// Checks the file and sets up the heap and the tables the services need.
static bool oggPrepareFile(const char* command, const char* path) {
  FILE* f = fopen(path, "rb");
  if (!f) return toolError(command, "cannot open '%s'", path), false;
  fseek(f, 0, SEEK_END);
  long size = ftell(f);
  fclose(f);
  if (size > TEMP_SIZE)
    return toolError(command, "'%s' has %ld bytes; a soundtrack must fit the %d-byte scratch block", path, size,
                     int(TEMP_SIZE)),
           false;
  interfaces.log = getLogInterface();
  interfaces.mem = getMemInterface();
  interfaces.file = diskMemberFiles(path, path);  // the vorbis service loads it by that name
  interfaces.vorbis = getVorbisInterface();
  interfaces.sound = getSoundInterface();
  interfaces.mem->init(int(size) + int(sizeof(vorbis_streamt) + sizeof(kelb_streamt)) + 4096);
  return true;
}

// The pack service on an archive or a program with a data pack, as the demo
// reads its own; checks that the member is there.
static bool oggPreparePack(const char* command, const char* pack, const char* member) {
  bool archive;
  packStatust status = useArchiveOrProgram(pack, &archive);
  if (status == PACK_CANNOT_OPEN && !archive) return toolError(command, "cannot open '%s'", pack), false;
  if (status != PACK_OK) return toolError(command, "%s: %s", pack, packStatusText(status)), false;
  interfaces.log = getLogInterface();
  interfaces.mem = getMemInterface();
  interfaces.mem->init(TEMP_SIZE + int(sizeof(vorbis_streamt) + sizeof(kelb_streamt)) + 4096);
  interfaces.file = getFileInterface();
  interfaces.file->init(nullptr);
  interfaces.vorbis = getVorbisInterface();
  interfaces.sound = getSoundInterface();
  if (!interfaces.file->loadFileToTemp(member))
    return toolError(command, "%s has no member '%s' (or it is empty)", pack, member), false;
  return true;
}

static void oggWarnFormat(const char* command, vorbis_streamt* stream) {
  if (stream->info.channels != 2 || stream->info.rate != SAMPLE_RATE)
    fprintf(stderr, "quelm %s: warning: the stream is %ld Hz with %d channel(s); the demo plays 44100 Hz stereo\n",
            command, stream->info.rate, stream->info.channels);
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
  if (!(pack ? oggPreparePack("ogg decode", pack, in) : oggPrepareFile("ogg decode", in))) return 1;
  vorbis_streamt* stream = interfaces.vorbis->open(in);
  if (!stream) return toolError("ogg decode", "cannot open '%s'", in);
  oggWarnFormat("ogg decode", stream);
  FILE* out = fopen(outPath, "wb");
  if (!out) return toolError("ogg decode", "cannot write '%s'", outPath);

  const int channels = stream->info.channels;
  bool ok = true;
  long long frames = oggDecodeStream(stream, [&](const short* pcm, int n) {
    ok = ok && fwrite(pcm, sizeof(short) * channels, size_t(n), out) == size_t(n);
  });
  long rate = stream->info.rate > 0 ? stream->info.rate : long(SAMPLE_RATE);
  interfaces.vorbis->close(stream);
  if (fclose(out) != 0 || !ok) return toolError("ogg decode", "writing '%s' failed", outPath);
  printf("%s: %lld frames, %d channel(s), %.3f s\n", outPath, frames, channels, double(frames) / double(rate));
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
  if (!(pack ? oggPreparePack("ogg info", pack, path) : oggPrepareFile("ogg info", path))) return 1;
  long bytes = oggCompressedBytes(pack, path);
  vorbis_streamt* stream = interfaces.vorbis->open(path);
  if (!stream) return toolError("ogg info", "cannot open '%s'", path);
  oggWarnFormat("ogg info", stream);
  const int channels = stream->info.channels;
  const long rate = stream->info.rate;
  const long nominal = stream->info.bitrate_nominal;
  loudnessMetert* meter = new loudnessMetert;
  if (!loudnessStart(meter, int(rate), channels)) {
    delete meter;
    interfaces.vorbis->close(stream);
    return toolError("ogg info", "%s: cannot measure %ld Hz with %d channel(s)", path, rate, channels);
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
  printf("  format      %ld Hz, %d channel(s)\n", rate, channels);
  if (seconds > 0)
    printf("  bitrate     %.0f kbit/s average", bytes * 8.0 / seconds / 1000.0);
  if (nominal > 0) printf(" (nominal %ld kbit/s)", nominal / 1000);
  printf("\n");
  if (r.integrated > -70.0) printf("  loudness    %.1f LUFS integrated\n", r.integrated);
  else printf("  loudness    below -70 LUFS (silence)\n");
  printf("  peak        %.2f dBFS sample, %.2f dBTP true\n", loudnessDecibels(r.samplePeak),
         loudnessDecibels(r.truePeak));
  printf("  full scale  %lld sample(s)\n", fullScale);
  printf("  dc offset  ");
  for (int c = 0; c < channels; c++) printf(" %+.5f", frames ? sums[c] / double(frames) / 32767.0 : 0.0);
  printf(" (of full scale, per channel)\n");
  return 0;
}

static int oggPlayCommand(const char* pack, const char* path) {
  if (!(pack ? oggPreparePack("ogg play", pack, path) : oggPrepareFile("ogg play", path))) return 1;
  vorbis_streamt* stream = interfaces.vorbis->open(path);
  if (!stream) return toolError("ogg play", "cannot open '%s'", path);
  oggWarnFormat("ogg play", stream);
  interfaces.sound->init();
  const char* device = soundOutputName();
  if (!device) {
    interfaces.sound->terminate();
    return toolError("ogg play", "no audio output device (is a JACK server or a sound card there?)");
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
    printf("the output ran dry %d time(s): the device or the machine could not keep up\n", underflows);
  interfaces.sound->closeStream(out);
  interfaces.vorbis->close(stream);
  interfaces.sound->terminate();
  return 0;
}

int cmdOgg(int argc, char** argv) {
  if (argc >= 2 && (!strcmp(argv[1], "--help") || !strcmp(argv[1], "-h"))) {
    fputs(usageText, stdout);
    return 0;
  }
  const char* pack = nullptr;
  if (argc >= 4 && !strcmp(argv[2], "--pack")) {
    pack = argv[3];
    argv[3] = argv[1];  // drop the option: the verb moves up behind it
    argv += 2;
    argc -= 2;
  }
  if (argc == 4 && !strcmp(argv[1], "decode")) return oggDecodeCommand(pack, argv[2], argv[3]);
  if (argc == 3 && !strcmp(argv[1], "info")) return oggInfoCommand(pack, argv[2]);
  if (argc == 3 && !strcmp(argv[1], "play")) return oggPlayCommand(pack, argv[2]);
  fputs(usageText, stderr);
  return 2;
}
