#include "ogg_maker.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>
#include <vorbis/vorbisenc.h>
#include <vorbis/vorbisfile.h>

#include "core/core.h"
#include "served_members.h"
#include "test_support.h"
#include "sound/sound.h"
#include "sound/vorbis.h"

bytest encodeOgg(const signalt& signal, int channels, long rate, long frames, float quality) {
  bytest out;
  vorbis_info vi;
  vorbis_info_init(&vi);
  if (vorbis_encode_init_vbr(&vi, channels, rate, quality) != 0) return out;
  vorbis_comment vc;
  vorbis_comment_init(&vc);
  vorbis_dsp_state vd;
  vorbis_block vb;
  vorbis_analysis_init(&vd, &vi);
  vorbis_block_init(&vd, &vb);
  ogg_stream_state os;
  ogg_stream_init(&os, 12345);
  ogg_page og;
  ogg_packet op, header, comments, codebooks;
  auto put = [&](const ogg_page& page) {
    out.insert(out.end(), page.header, page.header + page.header_len);
    out.insert(out.end(), page.body, page.body + page.body_len);
  };
  vorbis_analysis_headerout(&vd, &vc, &header, &comments, &codebooks);
  ogg_stream_packetin(&os, &header);
  ogg_stream_packetin(&os, &comments);
  ogg_stream_packetin(&os, &codebooks);
  while (ogg_stream_flush(&os, &og)) put(og);

  const long chunk = 1024;
  for (long at = 0;; at += chunk) {
    long n = frames - at < chunk ? frames - at : chunk;
    if (n <= 0) {
      vorbis_analysis_wrote(&vd, 0);
    } else {
      float** buffer = vorbis_analysis_buffer(&vd, int(n));
      for (int c = 0; c < channels; c++)
        for (long j = 0; j < n; j++) buffer[c][j] = signal(c, at + j);
      vorbis_analysis_wrote(&vd, int(n));
    }
    bool eos = false;
    while (vorbis_analysis_blockout(&vd, &vb) == 1) {
      vorbis_analysis(&vb, nullptr);
      vorbis_bitrate_addblock(&vb);
      while (vorbis_bitrate_flushpacket(&vd, &op)) {
        ogg_stream_packetin(&os, &op);
        while (ogg_stream_pageout(&os, &og)) {
          put(og);
          if (ogg_page_eos(&og)) eos = true;
        }
      }
    }
    if (n <= 0) {
      while (ogg_stream_flush(&os, &og)) put(og);
      (void)eos;
      break;
    }
  }
  ogg_stream_clear(&os);
  vorbis_block_clear(&vb);
  vorbis_dsp_clear(&vd);
  vorbis_comment_clear(&vc);
  vorbis_info_clear(&vi);
  return out;
}

void useMemberPack(int heapBytes) {
  interfaces.mem = getMemInterface();
  interfaces.log = getLogInterface();
  if (interfaces.mem->temparea) interfaces.mem->close();
  interfaces.mem->init(heapBytes);
  serveMembers({});
  interfaces.vorbis = getVorbisInterface();
}

std::vector<short> decodeAll(vorbis_streamt* stream, int* largestDecode) {
  std::vector<short> all;
  std::vector<short> buffer(DECODE_MAX_SAMPLES);
  int largest = 0;
  bool exhausted = false;
  for (;;) {
    int n = interfaces.vorbis->decode(buffer.data(), stream);
    if (n > largest) largest = n;
    if (n > 0) all.insert(all.end(), buffer.begin(), buffer.begin() + long(n) * stream->info.channels);
    else if (exhausted) break;
    if (interfaces.vorbis->feed(stream) == -1) exhausted = true;
  }
  if (largestDecode) *largestDecode = largest;
  return all;
}

struct memReadert {
  const bytest* bytes;
  size_t at;
};
static size_t memRead(void* ptr, size_t size, size_t count, void* source) {
  memReadert* r = static_cast<memReadert*>(source);
  size_t want = size * count, left = r->bytes->size() - r->at;
  if (want > left) want = left - left % (size ? size : 1);
  memcpy(ptr, r->bytes->data() + r->at, want);
  r->at += want;
  return size ? want / size : 0;
}

std::vector<float> referenceFloats(const bytest& ogg, int* channels) {
  std::vector<float> out;
  memReadert reader = {&ogg, 0};
  ov_callbacks callbacks = {memRead, nullptr, nullptr, nullptr};
  OggVorbis_File vf;
  if (ov_open_callbacks(&reader, &vf, nullptr, 0, callbacks) != 0) return out;
  *channels = ov_info(&vf, -1)->channels;
  for (;;) {
    float** pcm;
    int section;
    long n = ov_read_float(&vf, &pcm, 4096, &section);
    if (n <= 0) break;
    for (long j = 0; j < n; j++)
      for (int c = 0; c < *channels; c++) out.push_back(pcm[c][j]);
  }
  ov_clear(&vf);
  return out;
}

std::string tempPath(const std::string& name) {
  static scratchFolder folder("sound");
  return folder.path(name);
}
