/*
 * Reads a music file's title, artist, album, length and cover through TagLib and copies them into
 * an AudioTags that holds no TagLib pointers. ReadAudioTags drives it: each text passes through
 * CleanTagText, then ReadCover finds the concrete file class and offers its pictures to TakeCover
 * one after another. TakeCover fills out.cover at most once, and the loops check that same field
 * to know when to stop. The only state kept between calls is the TagLib listener, installed once
 * per process.
 */
#include "engine/audio/AudioTags.h"

#include <taglib/aifffile.h>
#include <taglib/attachedpictureframe.h>
#include <taglib/fileref.h>
#include <taglib/flacfile.h>
#include <taglib/id3v2tag.h>
#include <taglib/mp4file.h>
#include <taglib/mpegfile.h>
#include <taglib/opusfile.h>
#include <taglib/tag.h>
#include <taglib/tdebuglistener.h>
#include <taglib/vorbisfile.h>
#include <taglib/wavfile.h>

#include <mutex>

namespace engine {

namespace {

// TagLib writes its complaints about damaged tags to stderr; a player's
// folder is full of those, and they say nothing the import does not.
class QuietListener : public TagLib::DebugListener {
public:
  void printMessage(const TagLib::String&) override {}
};

// TagLib keeps the raw pointer for later messages, so the listener is static; call_once keeps
// threads that read tags at the same time from installing it twice.
void SilenceTagLib() {
  static std::once_flag once;
  static QuietListener listener;
  std::call_once(once, [] { TagLib::setDebugListener(&listener); });
}

// Only pictures the renderer can decode are kept; the type comes from the
// bytes, not from what the tag claims.
std::string PictureType(const TagLib::ByteVector& data) {
  // Read as unsigned: where plain char is signed, a 0xFF byte would compare as -1 and no JPEG
  // would match.
  const auto* p = reinterpret_cast<const unsigned char*>(data.data());
  if (data.size() >= 3 && p[0] == 0xFF && p[1] == 0xD8 && p[2] == 0xFF) return "jpg";
  if (data.size() >= 8 && p[0] == 0x89 && p[1] == 'P' && p[2] == 'N' && p[3] == 'G') return "png";
  return {};
}

// The first picture that passes is kept; later calls return at once. Size is tested before type,
// so an oversized picture of an unknown type is counted too. With a limit of 8 MiB, refused
// pictures of 9,000,000 and 12,000,000 bytes leave coverBytesRefused at 12,000,000, and a smaller
// picture after them can still become the cover.
void TakeCover(const TagLib::ByteVector& data, const AudioTagLimits& limits, AudioTags& out) {
  if (!out.cover.empty() || data.isEmpty()) return;
  if (data.size() > limits.maxCoverBytes) {
    out.coverBytesRefused = std::max<size_t>(out.coverBytesRefused, data.size());
    return;
  }
  std::string type = PictureType(data);
  if (type.empty()) return;
  out.cover.assign(reinterpret_cast<const uint8_t*>(data.data()),
                   reinterpret_cast<const uint8_t*>(data.data()) + data.size());
  out.coverType = std::move(type);
}

// A front cover that TakeCover turns down leaves out.cover empty, so the second pass runs and
// another picture can stand in for it.
void CoverFromId3(TagLib::ID3v2::Tag* tag, const AudioTagLimits& limits, AudioTags& out) {
  if (!tag) return;
  const TagLib::ID3v2::FrameList& frames = tag->frameListMap()["APIC"];
  // The front cover when the file marks one, else the first picture.
  for (int pass = 0; pass < 2 && out.cover.empty(); ++pass)
    for (TagLib::ID3v2::Frame* frame : frames) {
      auto* picture = dynamic_cast<TagLib::ID3v2::AttachedPictureFrame*>(frame);
      if (!picture) continue;
      if (pass == 0 && picture->type() != TagLib::ID3v2::AttachedPictureFrame::FrontCover) continue;
      TakeCover(picture->picture(), limits, out);
      if (!out.cover.empty()) break;
    }
}

void CoverFromPictures(const TagLib::List<TagLib::FLAC::Picture*>& pictures, const AudioTagLimits& limits,
                       AudioTags& out) {
  for (int pass = 0; pass < 2 && out.cover.empty(); ++pass)
    for (TagLib::FLAC::Picture* picture : pictures) {
      if (!picture) continue;
      if (pass == 0 && picture->type() != TagLib::FLAC::Picture::FrontCover) continue;
      TakeCover(picture->data(), limits, out);
      if (!out.cover.empty()) break;
    }
}

void ReadCover(TagLib::File* file, const AudioTagLimits& limits, AudioTags& out) {
  if (auto* mpeg = dynamic_cast<TagLib::MPEG::File*>(file)) {
    CoverFromId3(mpeg->ID3v2Tag(false), limits, out);
  } else if (auto* mp4 = dynamic_cast<TagLib::MP4::File*>(file)) {
    if (TagLib::MP4::Tag* tag = mp4->tag(); tag && tag->contains("covr"))
      for (const TagLib::MP4::CoverArt& art : tag->item("covr").toCoverArtList()) {
        TakeCover(art.data(), limits, out);
        if (!out.cover.empty()) break;
      }
  } else if (auto* flac = dynamic_cast<TagLib::FLAC::File*>(file)) {
    CoverFromPictures(flac->pictureList(), limits, out);
    // An ID3v2 tag is consulted only when the native picture blocks gave no cover; the call may
    // return null, which CoverFromId3 accepts.
    if (out.cover.empty()) CoverFromId3(flac->ID3v2Tag(false), limits, out);
  } else if (auto* vorbis = dynamic_cast<TagLib::Ogg::Vorbis::File*>(file)) {
    if (vorbis->tag()) CoverFromPictures(vorbis->tag()->pictureList(), limits, out);
  } else if (auto* opus = dynamic_cast<TagLib::Ogg::Opus::File*>(file)) {
    if (opus->tag()) CoverFromPictures(opus->tag()->pictureList(), limits, out);
  } else if (auto* wav = dynamic_cast<TagLib::RIFF::WAV::File*>(file)) {
    CoverFromId3(wav->ID3v2Tag(), limits, out);
  } else if (auto* aiff = dynamic_cast<TagLib::RIFF::AIFF::File*>(file)) {
    CoverFromId3(aiff->tag(), limits, out);
  }
}

// Length of the UTF-8 sequence starting at s[i], or 0 when it is not valid
// (overlong forms, surrogates and code points past U+10FFFF included).
size_t ValidSequence(std::string_view s, size_t i) {
  // Needs i < s.size(). The bytes E2 82 AC give n = 3 and cp = 2, then 2 * 64 + 2 = 130, then 130
  // * 64 + 44 = 8364 (U+20AC), so the result is 3.
  const auto b = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
  const unsigned char c = b(i);
  if (c < 0x80) return 1;
  size_t n = 0;
  uint32_t cp = 0;
  if ((c & 0xE0) == 0xC0) {
    n = 2;
    cp = c & 0x1F;
  } else if ((c & 0xF0) == 0xE0) {
    n = 3;
    cp = c & 0x0F;
  } else if ((c & 0xF8) == 0xF0) {
    n = 4;
    cp = c & 0x07;
  } else {
    return 0;
  }
  if (i + n > s.size()) return 0;
  for (size_t k = 1; k < n; ++k) {
    if ((b(i + k) & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (b(i + k) & 0x3F);
  }
  // The smallest code point that needs n bytes, indexed by n. C0 AF decodes to 0x2F, below kMin[2]
  // = 0x80, and is refused as overlong.
  static constexpr uint32_t kMin[] = {0, 0, 0x80, 0x800, 0x10000};
  if (cp < kMin[n] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
  return n;
}

}  // namespace

std::string CleanTagText(std::string_view text, size_t maxBytes) {
  std::string out;
  out.reserve(std::min(text.size(), maxBytes));
  for (size_t i = 0; i < text.size();) {
    const size_t n = ValidSequence(text, i);
    if (n == 0) {
      // Only one byte is skipped, so a character right after a broken sequence survives: of 41 E2
      // 42, just E2 is lost.
      ++i;
      continue;
    }
    const unsigned char c = static_cast<unsigned char>(text[i]);
    const bool control = n == 1 && (c < 0x20 || c == 0x7F);
    // C1 controls (U+0080..U+009F) are two bytes starting with 0xC2.
    const bool c1 = n == 2 && c == 0xC2 && static_cast<unsigned char>(text[i + 1]) < 0xA0;
    if (control || c1) {
      // A line break or tab inside a title reads as a space.
      if (c == '\t' || c == '\n' || c == '\r') out += ' ';
    } else {
      // Stops at the first character that does not fit instead of passing over it, so the result
      // has no gap. With 255 of 256 bytes used, a two-byte character ends the text at 255.
      if (out.size() + n > maxBytes) break;
      out.append(text.substr(i, n));
    }
    i += n;
  }
  // Spaces added for line breaks bypass the size check, but once out is full only more spaces can
  // follow, and this trim removes them, so the result stays within maxBytes.
  const size_t first = out.find_first_not_of(' ');
  if (first == std::string::npos) return {};
  const size_t last = out.find_last_not_of(' ');
  return out.substr(first, last - first + 1);
}

AudioTags ReadAudioTags(const std::filesystem::path& path, const AudioTagLimits& limits) {
  SilenceTagLib();
  AudioTags out;
  try {
    TagLib::FileRef ref(path.c_str(), true, TagLib::AudioProperties::Average);
    if (ref.isNull()) return out;
    out.readable = true;
    if (TagLib::Tag* tag = ref.tag()) {
      out.title = CleanTagText(tag->title().to8Bit(true), limits.maxTextBytes);
      out.artist = CleanTagText(tag->artist().to8Bit(true), limits.maxTextBytes);
      out.album = CleanTagText(tag->album().to8Bit(true), limits.maxTextBytes);
    }
    if (TagLib::AudioProperties* props = ref.audioProperties())
      out.durationMs = std::max(0, props->lengthInMilliseconds());
    ReadCover(ref.file(), limits, out);
  } catch (const std::exception&) {
    // A tag TagLib chokes on (memory for an absurd frame, say) is no tag.
    out = AudioTags{};
  }
  return out;
}

}  // namespace engine
