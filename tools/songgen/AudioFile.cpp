/*
 * Turns float samples into a finished audio file held in memory. EncodeAudio picks a libsndfile
 * format from the extension and feeds the samples in blocks to an encoder whose reads, writes and
 * seeks go through the Mem callbacks into one MemoryFile. That buffer is complete only once the
 * encoder is closed; an Ogg stream then goes through SetOggSerial, which walks the pages and
 * patches each header. The caller's bytes are replaced last, so a failure leaves them as they
 * were.
 */
#include "AudioFile.h"

#include <sndfile.h>

#include <algorithm>
#include <array>
#include <cstring>

#include "Rng.h"

namespace songgen {
namespace {

// An in-memory file for libsndfile's virtual I/O.
struct MemoryFile {
  std::string data;
  // May lie past the end of data after a seek; a read there returns 0 and a write fills the gap
  // with zero bytes.
  sf_count_t pos = 0;
};

sf_count_t MemLength(void* user) { return static_cast<sf_count_t>(static_cast<MemoryFile*>(user)->data.size()); }

sf_count_t MemSeek(sf_count_t offset, int whence, void* user) {
  auto* f = static_cast<MemoryFile*>(user);
  sf_count_t base = 0;
  if (whence == SEEK_CUR) base = f->pos;
  if (whence == SEEK_END) base = static_cast<sf_count_t>(f->data.size());
  const sf_count_t next = base + offset;
  if (next < 0) return -1;
  f->pos = next;
  return f->pos;
}

sf_count_t MemRead(void* ptr, sf_count_t count, void* user) {
  auto* f = static_cast<MemoryFile*>(user);
  const auto size = static_cast<sf_count_t>(f->data.size());
  if (f->pos >= size) return 0;
  const sf_count_t n = std::min(count, size - f->pos);
  std::memcpy(ptr, f->data.data() + f->pos, static_cast<size_t>(n));
  f->pos += n;
  return n;
}

sf_count_t MemWrite(const void* ptr, sf_count_t count, void* user) {
  auto* f = static_cast<MemoryFile*>(user);
  const auto end = static_cast<size_t>(f->pos + count);
  // The buffer only grows: a write that ends inside it, after a seek back, overwrites in place.
  if (end > f->data.size()) f->data.resize(end);
  std::memcpy(f->data.data() + f->pos, ptr, static_cast<size_t>(count));
  f->pos += count;
  return count;
}

sf_count_t MemTell(void* user) { return static_cast<MemoryFile*>(user)->pos; }

// The Ogg page checksum: CRC-32, polynomial 0x04c11db7, no reflection, zero start.
uint32_t OggCrc(const unsigned char* data, size_t size) {
  // Entry i is what byte i leaves after eight shifts. For 1, seven shifts bring the bit to the top
  // and the eighth pushes it out, which gives 0x04c11db7.
  static const std::array<uint32_t, 256> table = [] {
    std::array<uint32_t, 256> t{};
    for (uint32_t i = 0; i < 256; ++i) {
      uint32_t r = i << 24;
      for (int k = 0; k < 8; ++k) r = (r & 0x80000000u) ? (r << 1) ^ 0x04c11db7u : (r << 1);
      t[i] = r;
    }
    return t;
  }();
  uint32_t crc = 0;
  for (size_t i = 0; i < size; ++i) crc = (crc << 8) ^ table[((crc >> 24) & 0xffu) ^ data[i]];
  return crc;
}

void PutLe32(unsigned char* p, uint32_t v) {
  for (int k = 0; k < 4; ++k) p[k] = static_cast<unsigned char>(v >> (8 * k));
}

}  // namespace

bool SetOggSerial(std::string& bytes, uint32_t serial) {
  auto* data = reinterpret_cast<unsigned char*>(bytes.data());
  size_t pos = 0;
  while (pos < bytes.size()) {
    if (bytes.size() - pos < 27 || std::memcmp(data + pos, "OggS", 4) != 0) return false;
    // Byte 26 counts the segment sizes that follow the 27 fixed bytes. Two segments of 255 and 10
    // bytes make a 29-byte header and a 265-byte body, so the next page starts 294 bytes on.
    const size_t segments = data[pos + 26];
    const size_t header = 27 + segments;
    if (bytes.size() - pos < header) return false;
    size_t body = 0;
    for (size_t k = 0; k < segments; ++k) body += data[pos + 27 + k];
    if (bytes.size() - pos < header + body) return false;
    PutLe32(data + pos + 14, serial);
    // The checksum is computed with its own field set to zero, so the field is cleared first and
    // filled in last, after the serial is in place.
    PutLe32(data + pos + 22, 0);
    PutLe32(data + pos + 22, OggCrc(data + pos, header + body));
    pos += header + body;
  }
  return true;
}

bool EncodeAudio(const std::vector<float>& interleaved, int channels, int sampleRate, std::string_view ext,
                 std::string_view name, std::string& bytes, std::string* error) {
  auto fail = [&](std::string why) {
    if (error) *error = std::move(why);
    return false;
  };
  SF_INFO info{};
  info.samplerate = sampleRate;
  info.channels = channels;
  if (ext == "wav")
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
  else if (ext == "flac")
    info.format = SF_FORMAT_FLAC | SF_FORMAT_PCM_16;
  else if (ext == "ogg")
    info.format = SF_FORMAT_OGG | SF_FORMAT_VORBIS;
  else
    return fail("unsupported extension \"" + std::string(ext) + "\" (wav, flac or ogg)");

  MemoryFile file;
  SF_VIRTUAL_IO io{MemLength, MemSeek, MemRead, MemWrite, MemTell};
  SNDFILE* sf = sf_open_virtual(&io, SFM_WRITE, &info, &file);
  if (!sf) return fail(std::string("libsndfile cannot open the encoder: ") + sf_strerror(nullptr));
  if (ext == "ogg") {
    // About 112 kbit/s for stereo music: transparent enough, a tenth of WAV.
    double quality = 0.3;
    sf_command(sf, SFC_SET_VBR_ENCODING_QUALITY, &quality, sizeof(quality));
  }
  // Integer formats: map [-1, 1] onto the full range without wrapping.
  sf_command(sf, SFC_SET_CLIPPING, nullptr, SF_TRUE);
  // Counts whole frames only: 7 values in 2 channels give 3 frames, and the odd value is dropped.
  const auto frames = static_cast<sf_count_t>(interleaved.size() / static_cast<size_t>(channels));
  // Small blocks: the Vorbis encoder allocates its analysis buffer per call.
  constexpr sf_count_t kBlock = 4096;
  sf_count_t written = 0;
  while (written < frames) {
    const sf_count_t n = std::min(kBlock, frames - written);
    const sf_count_t done = sf_writef_float(sf, interleaved.data() + written * channels, n);
    if (done != n) break;
    written += done;
  }
  // The message has to be copied before sf_close frees the handle. The close comes first in the
  // test below so that it also runs after a short write.
  const std::string writeError = sf_strerror(sf);
  if (sf_close(sf) != 0 || written != frames) return fail("libsndfile failed to encode: " + writeError);
  if (ext == "ogg" && !SetOggSerial(file.data, static_cast<uint32_t>(HashName(name))))
    return fail("the encoder produced a malformed Ogg stream");
  bytes = std::move(file.data);
  return true;
}

}  // namespace songgen
