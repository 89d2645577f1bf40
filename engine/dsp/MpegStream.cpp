#include "engine/dsp/MpegStream.h"

#include <fcntl.h>
#include <mpg123.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <stdexcept>

#include <fmt/format.h>

namespace engine::dsp {

static_assert(sizeof(off_t) == sizeof(int64_t), "frame offsets are kept as 64-bit values");

namespace {

// Large enough that a stream reads a file in a few hundred calls, small
// enough that fifteen streams of one file stay under a megabyte together.
constexpr size_t kBufferBytes = 64 * 1024;

// Frames an MPEG-1 layer III decode needs before a frame to produce it as a
// front-to-back decode does: the bit reservoir reaches back at most 511
// bytes (six frames at 32 kbit/s), the overlap of the transform one granule,
// the synthesis filter bank 512 samples. Twelve frames cover that twice.
constexpr int64_t kPrerollFrames = 12;

void SetError(std::string* error, std::string text) {
  if (error) *error = std::move(text);
}

mpg123_handle* Handle(void* h) { return static_cast<mpg123_handle*>(h); }

mpg123_ssize_t BufferedRead(void* opaque, void* out, size_t want) {
  auto& b = *static_cast<MpegStream::Buffer*>(opaque);
  auto* to = static_cast<unsigned char*>(out);
  size_t done = 0;
  while (done < want) {
    if (b.position >= b.start && b.position < b.start + b.filled) {
      const size_t take = std::min<size_t>(want - done, static_cast<size_t>(b.start + b.filled - b.position));
      std::memcpy(to + done, b.bytes.data() + (b.position - b.start), take);
      done += take;
      b.position += static_cast<int64_t>(take);
      continue;
    }
    // A request larger than the buffer goes straight to its destination.
    const bool direct = want - done >= b.bytes.size();
    unsigned char* into = direct ? to + done : b.bytes.data();
    const size_t room = direct ? want - done : b.bytes.size();
    const ssize_t got = ::pread(b.fd, into, room, b.position);
    if (got < 0) {
      if (errno == EINTR) continue;
      return done > 0 ? static_cast<mpg123_ssize_t>(done) : -1;
    }
    if (got == 0) break;
    if (direct) {
      done += static_cast<size_t>(got);
      b.position += got;
    } else {
      b.start = b.position;
      b.filled = got;
    }
  }
  return static_cast<mpg123_ssize_t>(done);
}

off_t BufferedSeek(void* opaque, off_t offset, int whence) {
  auto& b = *static_cast<MpegStream::Buffer*>(opaque);
  int64_t base = 0;
  switch (whence) {
    case SEEK_SET:
      base = 0;
      break;
    case SEEK_CUR:
      base = b.position;
      break;
    case SEEK_END:
      base = b.size;
      break;
    default:
      errno = EINVAL;
      return -1;
  }
  if (base + offset < 0) {
    errno = EINVAL;
    return -1;
  }
  b.position = base + offset;
  return static_cast<off_t>(b.position);
}

// A handle set up as libsndfile sets up its own: the same flags give the
// same samples.
mpg123_handle* NewHandle(MpegStream::Buffer& buffer, long indexEntries, std::string* error) {
  static std::once_flag initialised;
  std::call_once(initialised, [] { mpg123_init(); });
  int status = MPG123_OK;
  mpg123_handle* mh = mpg123_new(nullptr, &status);
  if (!mh) {
    SetError(error, fmt::format("the MP3 decoder cannot start ({})", mpg123_plain_strerror(status)));
    return nullptr;
  }
  mpg123_replace_reader_handle(mh, BufferedRead, BufferedSeek, nullptr);
  mpg123_param(mh, MPG123_REMOVE_FLAGS, MPG123_AUTO_RESAMPLE, 0.0);
  mpg123_param(mh, MPG123_ADD_FLAGS, MPG123_FORCE_FLOAT | MPG123_GAPLESS, 0.0);
  mpg123_param(mh, MPG123_ADD_FLAGS, MPG123_NO_FRANKENSTEIN, 0.0);
  // Its notes on damaged frames would go to the player's terminal.
  mpg123_param(mh, MPG123_ADD_FLAGS, MPG123_QUIET, 0.0);
  if (indexEntries > 0) mpg123_param(mh, MPG123_INDEX_SIZE, indexEntries, 0.0);
  if ((status = mpg123_open_handle(mh, &buffer)) != MPG123_OK) {
    SetError(error, fmt::format("the MP3 decoder cannot read it ({})", mpg123_strerror(mh)));
    mpg123_delete(mh);
    return nullptr;
  }
  return mh;
}

void CloseHandle(mpg123_handle* mh) {
  if (!mh) return;
  mpg123_close(mh);
  mpg123_delete(mh);
}

MpegStream::Buffer BufferFor(const MpegFile& file, int64_t size) {
  MpegStream::Buffer b;
  b.fd = file.fd();
  b.size = size;
  b.bytes.resize(kBufferBytes);
  return b;
}

int64_t FileSize(int fd) {
  struct stat st {};
  return ::fstat(fd, &st) == 0 ? static_cast<int64_t>(st.st_size) : 0;
}

}  // namespace

MpegFile::~MpegFile() {
  if (fd_ >= 0) ::close(fd_);
}

std::shared_ptr<MpegFile> MpegFile::Open(const std::filesystem::path& path, std::string* error, long indexEntries) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    SetError(error, fmt::format("cannot open it ({})", std::strerror(errno)));
    return nullptr;
  }
  std::shared_ptr<MpegFile> file(new MpegFile());
  file->fd_ = fd;
  file->name_ = path.filename().string();
  file->indexEntries_ = std::max(1L, indexEntries);
  return file;
}

const MpegFile::Index& MpegFile::FrameIndex() {
  std::call_once(scanned_, [this] {
    MpegStream::Buffer buffer = BufferFor(*this, FileSize(fd_));
    mpg123_handle* mh = NewHandle(buffer, indexEntries_, nullptr);
    if (!mh) return;
    off_t* offsets = nullptr;
    off_t step = 0;
    size_t fill = 0;
    if (mpg123_scan(mh) == MPG123_OK && mpg123_index(mh, &offsets, &step, &fill) == MPG123_OK && step > 0) {
      index_.scannedLength = mpg123_length(mh);
      index_.step = step;
      index_.offsets.assign(offsets, offsets + fill);
    }
    CloseHandle(mh);
  });
  return index_;
}

MpegStream::~MpegStream() { CloseHandle(Handle(handle_)); }

std::unique_ptr<MpegStream> MpegStream::Open(std::shared_ptr<MpegFile> file, const MpegFile::Index* index,
                                             std::string* error) {
  std::unique_ptr<MpegStream> s(new MpegStream());
  s->file_ = std::move(file);
  s->buffer_ = BufferFor(*s->file_, FileSize(s->file_->fd()));
  mpg123_handle* mh = NewHandle(s->buffer_, 0, error);
  if (!mh) return nullptr;
  s->handle_ = mh;
  long rate = 0;
  int channels = 0, encoding = 0;
  if (mpg123_getformat(mh, &rate, &channels, &encoding) != MPG123_OK) {
    SetError(error, fmt::format("the MP3 decoder finds no audio format in it ({})", mpg123_strerror(mh)));
    return nullptr;
  }
  if (encoding != MPG123_ENC_FLOAT_32 && mpg123_format(mh, rate, channels, MPG123_ENC_FLOAT_32) != MPG123_OK) {
    SetError(error, "the MP3 decoder cannot give float samples");
    return nullptr;
  }
  s->rate_ = static_cast<int>(rate);
  s->channels_ = channels;
  s->length_ = mpg123_length(mh);
  if (index && !s->UseIndex(*index)) {
    SetError(error, "the MP3 decoder refuses the frame index");
    return nullptr;
  }
  return s;
}

bool MpegStream::UseIndex(const MpegFile::Index& index) {
  index_ = &index;
  if (index.offsets.empty()) return true;  // nothing to go by: seeks walk the frames
  std::vector<off_t> copy(index.offsets.begin(), index.offsets.end());
  return mpg123_set_index(Handle(handle_), copy.data(), static_cast<off_t>(index.step), copy.size()) == MPG123_OK;
}

int64_t MpegStream::Read(float* out, int64_t frames) {
  mpg123_handle* mh = Handle(handle_);
  const size_t frameBytes = static_cast<size_t>(channels_) * sizeof(float);
  const size_t want = static_cast<size_t>(frames) * frameBytes;
  auto* to = reinterpret_cast<unsigned char*>(out);
  size_t done = 0;
  while (done < want) {
    size_t got = 0;
    const int status = mpg123_read(mh, to + done, want - done, &got);
    done += got;
    if (status == MPG123_DONE) break;
    if (status != MPG123_OK) {
      throw std::runtime_error(
          fmt::format("decoding {} failed: {}", file_->name(),
                      status == MPG123_NEW_FORMAT ? "the audio format changes midway" : mpg123_strerror(mh)));
    }
    if (got == 0) break;
  }
  const int64_t got = static_cast<int64_t>(done / frameBytes);
  position_ += got;
  return got;
}

bool MpegStream::Seek(int64_t frame) {
  mpg123_handle* mh = Handle(handle_);
  // libmpg123's seek keeps state from the frames decoded before it: a mono
  // stream then gives other last bits after a seek than a decode from the
  // start whenever the frames it went through differ in number by an odd
  // count (its synthesis buffers change places from frame to frame; stereo
  // shows no such effect, but nothing promises it). So a seek starts on a
  // fresh decoder, as the decode from the start does, on a frame whose
  // number is a multiple of four, the longest such cycle of the decoder.
  const int spf = mpg123_spf(mh);
  if (spf <= 0) return false;
  int64_t start = std::max<int64_t>(0, frame / spf - kPrerollFrames);
  start -= start % 4;
  mpg123_close(mh);
  buffer_.position = 0;
  if (mpg123_open_handle(mh, &buffer_) != MPG123_OK) return false;
  long rate = 0;
  int channels = 0, encoding = 0;
  if (mpg123_getformat(mh, &rate, &channels, &encoding) != MPG123_OK || rate != rate_ || channels != channels_)
    return false;
  if (encoding != MPG123_ENC_FLOAT_32 && mpg123_format(mh, rate, channels, MPG123_ENC_FLOAT_32) != MPG123_OK)
    return false;
  if (index_ && !UseIndex(*index_)) return false;
  if (start > 0 && mpg123_seek_frame(mh, static_cast<off_t>(start), SEEK_SET) != start) return false;
  position_ = mpg123_tell(mh);
  if (position_ < 0 || position_ > frame) return false;
  std::vector<float> dropped;
  while (position_ < frame) {
    const int64_t n = std::min<int64_t>(frame - position_, 4096);
    dropped.resize(static_cast<size_t>(n) * static_cast<size_t>(channels_));
    if (Read(dropped.data(), n) != n) return false;
  }
  return true;
}

}  // namespace engine::dsp
