// MpegStream: an MP3 decoded by libmpg123 directly, set up exactly as
// libsndfile sets up its own handle (float output, gapless, no resampling,
// no stream joined after a second header), so it gives the samples a
// libsndfile decode gives, value for value.
//
// What libsndfile cannot offer, and several readers of one file need:
//   - reads through a buffer of the stream's own (pread on a descriptor the
//     readers share), instead of two read() calls for every frame;
//   - one frame index for the whole file, built once by a scan of the frame
//     headers (mpg123_scan) and handed to every later reader
//     (mpg123_set_index), so a seek starts from the nearest indexed frame
//     instead of walking every frame from where the reader stands.
#pragma once
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace engine::dsp {

// One MP3 file as several streams share it: the open descriptor and, once
// the first stream asked for it, the frame index. Thread-safe.
class MpegFile {
public:
  ~MpegFile();
  MpegFile(const MpegFile&) = delete;
  MpegFile& operator=(const MpegFile&) = delete;

  // Entries of the index the scan keeps. libmpg123 doubles the frames
  // between entries whenever it is full, so a 10-minute song gets one entry
  // every 8 frames and a 2-hour one every 128: a seek walks at most that many
  // frame headers in the buffer, and every stream's copy stays 32 KiB.
  static constexpr long kIndexEntries = 4096;

  // nullptr, with the reason in `error`, when the file cannot be opened.
  static std::shared_ptr<MpegFile> Open(const std::filesystem::path& path, std::string* error = nullptr,
                                        long indexEntries = kIndexEntries);

  int fd() const { return fd_; }
  const std::string& name() const { return name_; }

  // The frame index, scanned on the first call (the calls after it wait for
  // that one). `scannedLength` receives the length the scan found in
  // sample frames (-1 when the scan failed); a stream that declares another
  // length in its header lies about it.
  struct Index {
    std::vector<int64_t> offsets;  // byte offset of frame k·step
    int64_t step = 1;
    int64_t scannedLength = -1;
  };
  const Index& FrameIndex();

private:
  MpegFile() = default;
  int fd_ = -1;
  long indexEntries_ = kIndexEntries;
  std::string name_;
  std::once_flag scanned_;
  Index index_;
};

class MpegStream {
public:
  ~MpegStream();
  MpegStream(const MpegStream&) = delete;
  MpegStream& operator=(const MpegStream&) = delete;

  // A stream at frame 0 of `file`; with `index`, seeks use it. nullptr, with
  // the reason in `error`, when libmpg123 cannot read the file.
  static std::unique_ptr<MpegStream> Open(std::shared_ptr<MpegFile> file, const MpegFile::Index* index,
                                          std::string* error = nullptr);

  int channels() const { return channels_; }
  int sampleRate() const { return rate_; }
  // The length the header gives (gapless, in sample frames); -1 when unknown.
  int64_t declaredLength() const { return length_; }
  const std::shared_ptr<MpegFile>& file() const { return file_; }

  // Decodes up to `frames` frames into `out` (interleaved). Fewer only at
  // the end. Throws std::runtime_error when the decoder fails.
  int64_t Read(float* out, int64_t frames);

  // Moves to sample frame `frame`, exactly: libmpg123 seeks to a frame a
  // pre-roll earlier, and the pre-roll is decoded and dropped, so the bit
  // reservoir and the filter bank hold what a front-to-back decode would.
  // False when the file ends first or libmpg123 cannot get there (the
  // stream then stands at an unknown frame); throws as Read does.
  bool Seek(int64_t frame);

  // Seeks from now on start from the nearest frame of `index` (which the
  // stream's file keeps).
  bool UseIndex(const MpegFile::Index& index);

  // The buffered reader libmpg123 calls back (public for those callbacks).
  struct Buffer {
    int fd = -1;
    int64_t size = 0;      // of the file
    int64_t position = 0;  // where the decoder reads next
    int64_t start = 0;     // file offset of bytes[0]
    int64_t filled = 0;    // valid bytes in `bytes`
    std::vector<unsigned char> bytes;
  };

private:
  MpegStream() = default;
  std::shared_ptr<MpegFile> file_;
  void* handle_ = nullptr;  // mpg123_handle*
  Buffer buffer_;
  const MpegFile::Index* index_ = nullptr;
  int channels_ = 0;
  int rate_ = 0;
  int64_t length_ = -1;
  int64_t position_ = 0;
};

}  // namespace engine::dsp
