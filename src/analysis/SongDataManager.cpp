/*
 * Turns analysis lists into JSON files and back, and reads camera actions from JSON resources. A
 * write builds the path from game mode and file name, formats the samples in pieces and streams
 * them in order through an AtomicFileWriter. A read first tries a fast parser that knows just the
 * writer's own layout, then a general SAX parser, and may go on to check the times against the
 * song's length and restore a packaged file. Failures come back as false or nullopt, with a reason
 * in the optional error string.
 */
#include "analysis/SongDataManager.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <climits>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <nlohmann/json.hpp>
#include <system_error>
#include <thread>

#include "data/FileManager.h"
#include "engine/assets/Resources.h"
#include "engine/core/Application.h"
#include "engine/core/Log.h"
#include "engine/dsp/ParallelDecode.h"
#include "engine/files/AtomicFile.h"
#include "state/Global.h"

namespace {

void SetError(std::string* error, std::string text) {
  if (error) *error = std::move(text);
}

// Compares bits because == treats 0.0 and -0.0 as equal.
bool SameBits(float a, float b) { return std::bit_cast<uint32_t>(a) == std::bit_cast<uint32_t>(b); }

// Appends `value` in the general format with `precision` significant digits:
// fixed notation for decimal exponents -5 < e < precision, otherwise
// d[.ddd]E+XX with at least two exponent digits; trailing zeros dropped.
void AppendGeneral(std::string& out, float value, int precision) {
  char buf[48];
  // The scientific form has one digit before the point, so precision - 1 after it makes
  // `precision` significant digits. These must fit digits[16]; the callers here ask for 7 or 9.
  auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific, precision - 1);
  const char* p = buf;
  const char* end = res.ptr;
  if (*p == '-') {
    out.push_back('-');
    ++p;
  }
  // p: "d.ddddde[+-]XX" or "de[+-]XX" for precision 1.
  char digits[16];
  int count = 0;
  while (p < end && *p != 'e') {
    if (*p != '.') digits[count++] = *p;
    ++p;
  }
  ++p;  // 'e'
  int exponent = 0;
  // std::from_chars takes a minus sign but not a plus, so a plus is stepped over.
  std::from_chars(*p == '+' ? p + 1 : p, end, exponent);
  while (count > 1 && digits[count - 1] == '0') --count;

  // With precision 7, 0.00001 has exponent -5 and becomes 1E-05, while 0.0001 stays in fixed
  // notation.
  if (exponent >= precision || exponent < -4) {
    out.push_back(digits[0]);
    if (count > 1) {
      out.push_back('.');
      out.append(digits + 1, static_cast<size_t>(count - 1));
    }
    out.push_back('E');
    out.push_back(exponent < 0 ? '-' : '+');
    int magnitude = exponent < 0 ? -exponent : exponent;
    if (magnitude < 10) out.push_back('0');
    out.append(std::to_string(magnitude));
    return;
  }
  if (exponent >= 0) {
    const int intDigits = exponent + 1;
    // Puts back zeros that were trimmed above: 1200 is held as the digits 12 with exponent 3, so
    // two zeros follow.
    for (int i = 0; i < intDigits; ++i) out.push_back(i < count ? digits[i] : '0');
    if (count > intDigits) {
      out.push_back('.');
      out.append(digits + intDigits, static_cast<size_t>(count - intDigits));
    }
  } else {
    out.append("0.");
    // One zero fewer than the exponent's size: 0.05 has exponent -2 and gets one zero before the
    // 5.
    out.append(static_cast<size_t>(-exponent - 1), '0');
    out.append(digits, static_cast<size_t>(count));
  }
}

bool ReadsBackAs(const char* first, const char* last, float value) {
  float back = 0.0f;
  auto res = std::from_chars(first, last, back);
  return res.ec == std::errc() && res.ptr == last && SameBits(back, value);
}

// Appends the shorter text if it reads back to the same bits, otherwise 9 digits, which are enough
// for any float. 16777216 shows both: 7 digits give 1.677722E+07, a different float, so the
// 9-digit pass writes 16777216 and the last step makes it 16777216.0. `value` must be finite;
// AppendSongDataSample checks that first.
void AppendNumber(std::string& out, float value) {
  if (value == 0.0f) {
    out.append(std::signbit(value) ? "-0.0" : "0.0");
    return;
  }
  const size_t start = out.size();
  AppendGeneral(out, value, 7);
  if (!ReadsBackAs(out.data() + start, out.data() + out.size(), value)) {
    out.resize(start);
    AppendGeneral(out, value, 9);
  }
  // A whole number gets a point, because CanonicalSongData refuses numbers without a point or
  // exponent and the file would then take the slower parser. The search begins at `start`, so
  // points in earlier text do not count.
  if (out.find_first_of(".E", start) == std::string::npos) out.append(".0");
}

// SAX reader: accepts null, or an array whose elements are objects; inside an
// object the five known keys take a number (or a bool for isPeak) or null,
// and any other key may hold anything.
class SongDataReader : public nlohmann::json_sax<nlohmann::json> {
public:
  // One entry is added when an object opens in the list, and the values that follow go into the
  // last one. Keys that are absent or null leave their field at its default.
  std::vector<SpectralFluxInfo> samples;
  std::string problem;

  bool null() override {
    // A file holding just null counts as an empty list.
    if (depth_ == 0) return Done();
    if (InKnownValue()) return Consumed();
    return Other("null");
  }
  bool boolean(bool value) override {
    if (InKnownValue()) {
      if (field_ != Field::IsPeak) return Fail(fmt::format("\"{}\" must be a number", key_));
      samples.back().isPeak = value;
      return Consumed();
    }
    return Other("a boolean");
  }
  bool number_integer(number_integer_t value) override { return Number(static_cast<float>(value), nullptr); }
  bool number_unsigned(number_unsigned_t value) override { return Number(static_cast<float>(value), nullptr); }
  // Parses the number's text straight to float. Going through the double in `value` would round
  // twice and could differ in the last bit from what CanonicalSongData reads.
  bool number_float(number_float_t value, const string_t& text) override {
    float parsed = 0.0f;
    auto res = std::from_chars(text.data(), text.data() + text.size(), parsed);
    if (res.ec == std::errc::result_out_of_range) {
      // Below the smallest float the value is zero; above the largest it
      // cannot be a time or a flux.
      if (std::fabs(value) >= 1.0) return Fail(fmt::format("\"{}\" is out of range: {}", key_, text));
      // 1e-50 ends up here as zero with its sign kept, while 1e39 has already failed above.
      parsed = std::signbit(value) ? -0.0f : 0.0f;
    } else if (res.ec != std::errc()) {
      parsed = static_cast<float>(value);
    }
    return Number(parsed, &text);
  }
  bool string(string_t&) override { return Other("a string"); }
  bool binary(binary_t&) override { return Other("binary data"); }

  bool start_object(std::size_t) override {
    if (depth_ == 1) {
      samples.emplace_back();
      ++depth_;
      return true;
    }
    // A container under an unknown key is skipped by counting nesting, with depth_ left at 2. For
    // "x":{"y":[1]} skipping_ goes 1, 2, 1, 0, and the sample carries on after it.
    if (depth_ >= 2 && (skipping_ > 0 || field_ == Field::Unknown)) {
      ++skipping_;
      return true;
    }
    return Other("an object");
  }
  bool end_object() override {
    if (skipping_ > 0) return EndSkipped();
    --depth_;
    return true;
  }
  bool start_array(std::size_t) override {
    if (depth_ == 0) {
      depth_ = 1;
      return true;
    }
    if (depth_ >= 2 && (skipping_ > 0 || field_ == Field::Unknown)) {
      ++skipping_;
      return true;
    }
    return Other("an array");
  }
  bool end_array() override {
    if (skipping_ > 0) return EndSkipped();
    depth_ = 0;
    return Done();
  }
  bool key(string_t& name) override {
    // Without this, a "time" nested inside an unknown key's value would be taken for the sample's
    // own.
    if (skipping_ > 0) return true;
    key_ = name;
    if (name == "time")
      field_ = Field::Time;
    else if (name == "spectralFlux")
      field_ = Field::SpectralFlux;
    else if (name == "threshold")
      field_ = Field::Threshold;
    else if (name == "prunedSpectralFlux")
      field_ = Field::PrunedSpectralFlux;
    else if (name == "isPeak")
      field_ = Field::IsPeak;
    else
      field_ = Field::Unknown;
    return true;
  }
  bool parse_error(std::size_t position, const std::string&, const nlohmann::detail::exception& /*ex*/) override {
    if (problem.empty()) problem = fmt::format("not valid JSON at byte {}", position);
    return false;
  }

private:
  enum class Field { None, Time, SpectralFlux, Threshold, PrunedSpectralFlux, IsPeak, Unknown };

  bool InKnownValue() const {
    return depth_ == 2 && skipping_ == 0 && field_ != Field::None && field_ != Field::Unknown;
  }

  bool Number(float value, const string_t*) {
    if (!InKnownValue()) return Other("a number");
    if (!std::isfinite(value)) return Fail(fmt::format("\"{}\" is not a finite number", key_));
    SpectralFluxInfo& s = samples.back();
    switch (field_) {
      case Field::Time:
        s.time = value;
        break;
      case Field::SpectralFlux:
        s.spectralFlux = value;
        break;
      case Field::Threshold:
        s.threshold = value;
        break;
      case Field::PrunedSpectralFlux:
        s.prunedSpectralFlux = value;
        break;
      case Field::IsPeak:
        return Fail("\"isPeak\" must be true or false");
      default:
        break;
    }
    return Consumed();
  }
  bool Consumed() {
    // The key's value has arrived, so nothing is awaited until the next key.
    field_ = Field::None;
    return true;
  }
  // A value that is not one of the known fields' values.
  bool Other(const char* what) {
    // Accepts the value inside a skipped container or directly under an unknown key. Anywhere else
    // it is a mistake, and depth_ picks the message that says where.
    if (skipping_ > 0) return true;
    if (depth_ == 2 && field_ == Field::Unknown) return Consumed();
    if (depth_ == 0) return Fail(fmt::format("the file holds {} instead of a list", what));
    if (depth_ == 1) return Fail(fmt::format("a list element is {} instead of an object", what));
    return Fail(fmt::format("\"{}\" holds {}", key_, what));
  }
  bool EndSkipped() {
    if (--skipping_ == 0) field_ = Field::None;
    return true;
  }
  bool Done() {
    finished_ = true;
    return true;
  }
  bool Fail(std::string text) {
    // Returning false makes the parser stop, and ParseSongData reports this text.
    problem = std::move(text);
    return false;
  }

  int depth_ = 0;  // 0 top level, 1 inside the list, 2 inside a sample
  // Containers now open inside an unknown key's value; 0 when nothing is being skipped.
  int skipping_ = 0;
  bool finished_ = false;
  Field field_ = Field::None;
  std::string key_;
};

}  // namespace

std::string SongDataManager::FormatSongDataNumber(float value) {
  std::string out;
  AppendNumber(out, value);
  return out;
}

namespace {

// Appends sample `i` of a list (with the comma before every sample but the
// first); false when it holds a value no JSON number can carry.
bool AppendSongDataSample(size_t i, const SpectralFluxInfo& s, std::string& out, std::string* error) {
  // JSON has no form for infinity or NaN, so the sample is refused before any of it is appended.
  for (float v : {s.time, s.spectralFlux, s.threshold, s.prunedSpectralFlux}) {
    if (!std::isfinite(v)) {
      SetError(error, fmt::format("sample {} holds a value that is not a finite number", i));
      return false;
    }
  }
  if (i > 0) out.push_back(',');
  // Key order and the absence of spaces must match CanonicalSongData::Read; a change here alone
  // would send each new file to the slower parser.
  out.append("{\"time\":");
  AppendNumber(out, s.time);
  out.append(",\"spectralFlux\":");
  AppendNumber(out, s.spectralFlux);
  out.append(",\"threshold\":");
  AppendNumber(out, s.threshold);
  out.append(",\"prunedSpectralFlux\":");
  AppendNumber(out, s.prunedSpectralFlux);
  out.append(s.isPeak ? ",\"isPeak\":true}" : ",\"isPeak\":false}");
  return true;
}

}  // namespace

bool SongDataManager::FormatSongData(const std::vector<SpectralFluxInfo>& list, std::string& out, std::string* error) {
  out.clear();
  out.reserve(16 + list.size() * 96);
  out.push_back('[');
  for (size_t i = 0; i < list.size(); ++i) {
    if (!AppendSongDataSample(i, list[i], out, error)) {
      // Leaves no half-built text behind for a caller that overlooks the false.
      out.clear();
      return false;
    }
  }
  out.push_back(']');
  return true;
}

namespace {

// The text exactly as WriteSongDateFile writes it, read without the general
// parser (a 10-minute song's file is ~2.8 MB, read on the game's first
// frame): false at the first byte that is not in that form, and the caller
// reads the whole text the general way. A number is taken as the reader
// above takes a number with a point or an exponent, so both give the same
// bits.
class CanonicalSongData {
public:
  explicit CanonicalSongData(std::string_view text) : at_(text.data()), end_(text.data() + text.size()) {}

  bool Read(std::vector<SpectralFluxInfo>& out) {
    if (!Take("[")) return false;
    // Handles the empty list. Anything after the closing bracket, even a line break, leaves the
    // text to the general parser.
    if (Take("]")) return at_ == end_;
    out.reserve(static_cast<size_t>(end_ - at_) / 90 + 1);
    for (;;) {
      SpectralFluxInfo s;
      if (!Take("{\"time\":") || !Number(s.time) || !Take(",\"spectralFlux\":") || !Number(s.spectralFlux) ||
          !Take(",\"threshold\":") || !Number(s.threshold) || !Take(",\"prunedSpectralFlux\":") ||
          !Number(s.prunedSpectralFlux) || !Take(",\"isPeak\":"))
        return false;
      if (Take("true}")) {
        s.isPeak = true;
      } else if (!Take("false}")) {
        return false;
      }
      out.push_back(s);
      if (Take("]")) return at_ == end_;
      if (!Take(",")) return false;
    }
  }

private:
  // Moves on only when the whole word matches, so Read can try "true}" and then "false}" at the
  // same place. The length test keeps memcmp inside the text.
  bool Take(std::string_view word) {
    if (static_cast<size_t>(end_ - at_) < word.size() || std::memcmp(at_, word.data(), word.size()) != 0) return false;
    at_ += word.size();
    return true;
  }
  static bool Digit(char c) { return c >= '0' && c <= '9'; }
  // -?(0|[1-9][0-9]*)(.[0-9]+)?([eE][+-]?[0-9]+)? with a point or an exponent.
  bool Number(float& value) {
    const char* p = at_;
    if (p < end_ && *p == '-') ++p;
    if (p == end_ || !Digit(*p)) return false;
    // A leading zero stands alone in JSON. In 01.5 the scan stops at the 1 with no point seen, and
    // the number is refused.
    if (*p == '0') {
      ++p;
    } else {
      while (p < end_ && Digit(*p)) ++p;
    }
    bool real = false;
    if (p < end_ && *p == '.') {
      ++p;
      if (p == end_ || !Digit(*p)) return false;
      while (p < end_ && Digit(*p)) ++p;
      real = true;
    }
    if (p < end_ && (*p == 'e' || *p == 'E')) {
      ++p;
      if (p < end_ && (*p == '+' || *p == '-')) ++p;
      if (p == end_ || !Digit(*p)) return false;
      while (p < end_ && Digit(*p)) ++p;
      real = true;
    }
    // A plain 3 is refused here: the general reader converts whole numbers from an integer instead
    // of from their text.
    if (!real) return false;
    const auto res = std::from_chars(at_, p, value);
    // Numbers outside float's range also go to the general reader, which turns tiny ones into zero
    // and reports huge ones.
    if (res.ec != std::errc() || res.ptr != p || !std::isfinite(value)) return false;
    at_ = p;
    return true;
  }

  const char* at_;
  const char* end_;
};

}  // namespace

std::optional<std::vector<SpectralFluxInfo>> SongDataManager::ParseSongData(std::string_view text, std::string* error) {
  std::vector<SpectralFluxInfo> quick;
  // A failed quick read may have filled part of `quick`, so the general parser starts afresh from
  // the first byte. Errors are reported from that second pass alone.
  if (CanonicalSongData(text).Read(quick)) return quick;
  SongDataReader reader;
  const bool ok = nlohmann::json::sax_parse(text.begin(), text.end(), &reader);
  if (!ok) {
    SetError(error, reader.problem.empty() ? std::string("not an analysis list") : reader.problem);
    return std::nullopt;
  }
  return std::move(reader.samples);
}

namespace {

// Samples formatted as one piece of the text.
constexpr size_t kPieceSamples = 2048;
// Pieces formatted side by side: the numbers' texts are most of a write, and
// the analysis that comes before it is done on every core by then.
constexpr int kMostFormatters = 4;

// The text of samples [first, last) of `lst`, into `out`; false with the
// reason when a sample cannot be written.
bool FormatPiece(const std::vector<SpectralFluxInfo>& lst, size_t first, size_t last, std::string& out,
                 std::string* error) {
  out.clear();
  out.reserve((last - first) * 96);
  // `i` counts through the whole list, not the piece, so piece 1 begins with the comma before
  // sample 2048 and the pieces join without further work.
  for (size_t i = first; i < last; ++i)
    if (!AppendSongDataSample(i, lst[i], out, error)) return false;
  return true;
}

}  // namespace

bool SongDataManager::WriteSongDateFile(const std::vector<SpectralFluxInfo>& lst, const std::string& path,
                                        std::string* error) {
  // Streamed piece by piece: a two-hour song's text is ~30 MB, its list a
  // fifth of that. Helpers started once format the pieces side by side, each
  // taking the next one free, a bounded number ahead of the writer; the
  // pieces are written in order, so the text is the same on any core count.
  engine::AtomicFileWriter file(path);
  if (!file.Open(error)) return false;
  // Rounds up: 5000 samples make 3 pieces. An empty list makes none, and the file is just [].
  const size_t pieces = (lst.size() + kPieceSamples - 1) / kPieceSamples;
  // At most one formatter per piece and four in all: 3 pieces on 8 cores get 3. The inner max
  // keeps the upper bound at 1 or more for an empty list, as std::clamp needs.
  const size_t formatters = std::clamp<size_t>(static_cast<size_t>(engine::dsp::UsableCores()), 1,
                                               std::max<size_t>(1, std::min<size_t>(kMostFormatters, pieces)));
  auto format = [&](size_t piece, std::string& text, std::string& why) {
    const size_t first = piece * kPieceSamples;
    // This also runs on helper threads, where an escaping exception would end the program, so it
    // becomes an ordinary failure of the piece.
    try {
      return FormatPiece(lst, first, std::min(lst.size(), first + kPieceSamples), text, &why);
    } catch (const std::exception& e) {
      why = e.what();
      return false;
    }
  };
  file.Write("[");
  if (formatters == 1) {
    std::string text, why;
    for (size_t piece = 0; piece < pieces; ++piece) {
      if (!format(piece, text, why)) {
        SetError(error, why);
        return false;
      }
      file.Write(text);
    }
  } else {
    struct Slot {
      std::string text, why;
      bool done = false, ok = false;
    };
    // Slots are reused in turn: with 4 formatters there are 8, and piece 9 shares slot 1 with
    // piece 1. This bounds the text held in memory.
    const size_t window = 2 * formatters;  // pieces formatted or being formatted ahead of the writer
    std::vector<Slot> slots(window);
    std::mutex mutex;
    std::condition_variable changed;
    size_t handedOut = 0, written = 0;
    bool stop = false;
    auto help = [&] {
      for (;;) {
        size_t piece;
        {
          std::unique_lock lock(mutex);
          // Wakes to quit or to take a piece whose slot is free. With 8 slots and nothing written,
          // piece 8 has to wait until piece 0 has left slot 0.
          changed.wait(lock, [&] { return stop || handedOut >= pieces || handedOut < written + window; });
          if (stop || handedOut >= pieces) return;
          piece = handedOut++;
        }
        Slot& slot = slots[piece % window];
        // Formatted without the lock, so helpers work side by side. The slot belongs to this
        // helper until `done` is set.
        const bool ok = format(piece, slot.text, slot.why);
        {
          std::lock_guard lock(mutex);
          slot.ok = ok;
          slot.done = true;
        }
        // The writer and the helpers wait on the same condition variable, so waking just one
        // thread could pick one that cannot go on.
        changed.notify_all();
      }
    };
    std::vector<std::thread> helpers;
    for (size_t k = 0; k < formatters; ++k) {
      try {
        helpers.emplace_back(help);
      } catch (const std::system_error&) {
        break;  // fewer helpers; with none the writer formats every piece itself
      }
    }
    // Must run before the function returns, as destroying a joinable thread ends the program. Idle
    // helpers quit at once; a busy one finishes its piece first.
    auto finish = [&] {
      {
        std::lock_guard lock(mutex);
        stop = true;
      }
      changed.notify_all();
      for (std::thread& t : helpers) t.join();
    };
    for (size_t piece = 0; piece < pieces; ++piece) {
      Slot& slot = slots[piece % window];
      if (helpers.empty()) {
        slot.ok = format(piece, slot.text, slot.why);
      } else {
        std::unique_lock lock(mutex);
        // Waits for this very piece, so a later one that is ready sooner keeps its place in the
        // file.
        changed.wait(lock, [&] { return slot.done; });
      }
      if (!slot.ok) {
        SetError(error, slot.why);
        finish();
        return false;
      }
      file.Write(slot.text);
      {
        std::lock_guard lock(mutex);
        // Cleared together with the step of `written`, which frees the slot. Left set, it would
        // pass off the old text as the piece that uses the slot next.
        slot.done = false;
        ++written;
      }
      changed.notify_all();
    }
    finish();
  }
  file.Write("]");
  return file.Commit(error);
}

std::optional<std::vector<SpectralFluxInfo>> SongDataManager::ReadSongDataFile(const std::string& path,
                                                                               std::string* error) {
  auto bytes = engine::ReadFileBytes(path, error);
  if (!bytes) return std::nullopt;
  std::string why;
  auto list = ParseSongData(*bytes, &why);
  // Adds the path to a parse error; a read error keeps the text ReadFileBytes gave.
  if (!list) SetError(error, path + " is damaged: " + why);
  return list;
}

namespace {
// Past the last sample's window the song may end within this much.
constexpr float kEndSlackSeconds = 1.0f;
// Far above any window rate the analysis uses (a hop of 1024 frames at 192 kHz is 188 a second).
constexpr float kMaxSamplesPerSecond = 1000.0f;
}  // namespace

bool SongDataManager::ValidateSongData(const std::vector<SpectralFluxInfo>& list, float songLength,
                                       std::string* error) {
  // A songLength of 0 switches off this check and the one against the song's end. A song of 180 s
  // may have up to 181000 samples.
  if (songLength > 0.0f && static_cast<double>(list.size()) > (songLength + kEndSlackSeconds) * kMaxSamplesPerSecond) {
    SetError(error, fmt::format("{} samples are more than a song of {:.1f} s can have", list.size(), songLength));
    return false;
  }
  for (size_t i = 0; i < list.size(); ++i) {
    const float t = list[i].time;
    if (!std::isfinite(t) || t < 0.0f) {
      SetError(error, fmt::format("sample {} has the time {}", i, t));
      return false;
    }
    // Times must strictly rise, so two samples at the same time are refused too.
    if (i > 0 && !(t > list[i - 1].time)) {
      SetError(error, fmt::format("sample {} is not later than the one before ({} after {})", i, t, list[i - 1].time));
      return false;
    }
    if (songLength > 0.0f && t > songLength + kEndSlackSeconds) {
      SetError(error, fmt::format("sample {} lies beyond the song's end ({} s of {:.1f} s)", i, t, songLength));
      return false;
    }
  }
  return true;
}

bool SongDataManager::IsPlainFileName(std::string_view fileName) {
  if (fileName.empty() || fileName == "." || fileName == "..") return false;
  // The length 3 is given so that the zero byte is part of the set; a plain literal would end
  // before it. Without separators the name cannot lead out of its folder.
  return fileName.find_first_of(std::string_view("/\\\0", 3)) == std::string_view::npos;
}

std::string SongDataManager::SongDataPath(const std::string& persistentDataPath, std::string_view folder,
                                          const std::string& fileName) {
  // An empty path means a refused name, which callers test for.
  if (!IsPlainFileName(fileName)) return {};
  std::string path = persistentDataPath;
  path.push_back('/');
  path.append(folder);
  path.push_back('/');
  path.append(fileName);
  return path;
}

const char* SongDataManager::SongDataFolder(GameMode mode) { return mode == GameMode::My ? "myprocess" : "process"; }

std::optional<std::vector<SpectralFluxInfo>> SongDataManager::RederSongDateFile(const std::string& processFileName) {
  const std::string path = SongDataPath(engine::Application::persistentDataPath().string(),
                                        SongDataFolder(Global::gameMode), processFileName);
  std::error_code ec;
  // The error_code overload returns false on a file system error instead of throwing.
  if (path.empty() || !std::filesystem::is_regular_file(path, ec)) {
    engine::Log::Error("Not Have The SoneDate :" + processFileName);
    return std::nullopt;
  }
  engine::Log::Info("Reder The SoneDate :" + processFileName);
  std::string why;
  auto list = ReadSongDataFile(path, &why);
  if (!list) {
    engine::Log::Warning(
        fmt::format("The SoneDate {} cannot be used ({}); the song will be analysed again", processFileName, why));
  }
  return list;
}

// Reads the song's file and checks it against the song's length. In Kuvo mode, a file that is
// present but unusable is replaced from the package and read once more. An absent file, or one of
// another mode, gets a single read, and nullopt tells the caller there is no usable list.
std::optional<std::vector<SpectralFluxInfo>> SongDataManager::RederSongDateFile(const std::string& processFileName,
                                                                                float songLength) {
  const bool builtIn = Global::gameMode == GameMode::Kuvo;
  // A file that parses but cannot be this song's analysis is damaged too.
  auto readValid = [&](const char* otherwise) -> std::optional<std::vector<SpectralFluxInfo>> {
    auto list = RederSongDateFile(processFileName);
    std::string why;
    // A list that could not be read is passed on as it is, since the inner call has already logged
    // why.
    if (!list || ValidateSongData(*list, songLength, &why)) return list;
    engine::Log::Warning(fmt::format("The SoneDate {} is damaged ({}); {}", processFileName, why, otherwise));
    return std::nullopt;
  };
  const std::string path = SongDataPath(engine::Application::persistentDataPath().string(),
                                        SongDataFolder(Global::gameMode), processFileName);
  std::error_code ec;
  const bool present = !path.empty() && std::filesystem::is_regular_file(path, ec);
  if (!present || !builtIn) return readValid("the song will be analysed again");
  if (auto list = readValid("it is restored from the package")) return list;
  // The built-in song's prepared file is the one the package ships.
  if (!FileManager::RestorePackagedFile(processFileName)) return std::nullopt;
  return readValid("the song will be analysed again");
}

bool SongDataManager::WriteSongDateFile(const std::string& songname, const std::vector<SpectralFluxInfo>& lstSongDate,
                                        std::string* error) {
  return WriteSongDateFile(songname, lstSongDate, Global::gameMode, Global::g_ApplicationpPersistentDataPath, error);
}

// Takes mode and folder as arguments, so an analysis worker can use the values captured with its
// request.
bool SongDataManager::WriteSongDateFile(const std::string& songname, const std::vector<SpectralFluxInfo>& lstSongDate,
                                        GameMode mode, const std::string& persistentDataPath, std::string* error) {
  // An empty folder would give a path such as /process/name, at the root of the file system.
  if (persistentDataPath.empty()) {
    SetError(error, "the persistent data folder is not known yet");
    return false;
  }
  const std::string path = SongDataPath(persistentDataPath, SongDataFolder(mode), songname);
  if (path.empty()) {
    SetError(error, fmt::format("\"{}\" is not a plain file name", songname));
    return false;
  }
  engine::Log::Error("Write The SoneDate :" + songname);
  return WriteSongDateFile(lstSongDate, path, error);
}

namespace {

// An absent or null key counts as success and leaves `out` at the default its caller gave it.
bool ReadFloat(const nlohmann::json& obj, const char* key, float& out, std::string& why) {
  auto it = obj.find(key);
  if (it == obj.end() || it->is_null()) return true;
  if (!it->is_number()) {
    why = fmt::format("\"{}\" is not a number", key);
    return false;
  }
  out = it->get<float>();
  // A number too large for a float turns into infinity and is refused here.
  if (!std::isfinite(out)) {
    why = fmt::format("\"{}\" is out of range", key);
    return false;
  }
  return true;
}

template <class T>
bool ReadInt(const nlohmann::json& obj, const char* key, T& out, std::string& why) {
  auto it = obj.find(key);
  if (it == obj.end() || it->is_null()) return true;
  // A number written as 2.0 is stored as a float and refused, even though its value is whole.
  if (!it->is_number_integer()) {
    why = fmt::format("\"{}\" is not a whole number", key);
    return false;
  }
  const int64_t v = it->get<int64_t>();
  if (v < INT32_MIN || v > INT32_MAX) {
    why = fmt::format("\"{}\" is out of range", key);
    return false;
  }
  // Going through int32_t lets T be an enum as well as an integer type.
  out = static_cast<T>(static_cast<int32_t>(v));
  return true;
}

}  // namespace

std::optional<CameraActionData> SongDataManager::ParseCameraActionData(std::string_view text, std::string* error) {
  // With exceptions turned off, bad JSON gives a discarded value, which is tested below.
  nlohmann::json doc = nlohmann::json::parse(text.begin(), text.end(), nullptr, false);
  std::string why;
  CameraActionData data;
  if (doc.is_discarded() || !doc.is_object()) {
    SetError(error, "not a JSON object");
    return std::nullopt;
  }
  bool ok = ReadInt(doc, "actionEnum", data.actionEnum, why) && ReadFloat(doc, "nodeTime", data.nodeTime, why);
  if (ok) {
    auto it = doc.find("CameraActions");
    if (it != doc.end() && !it->is_null()) {
      if (!it->is_array()) {
        ok = false;
        why = "\"CameraActions\" is not a list";
      } else {
        for (const nlohmann::json& item : *it) {
          if (!item.is_object()) {
            ok = false;
            why = "a camera action is not an object";
            break;
          }
          CameraAction a;
          // Each item starts from a fresh CameraAction, so omitted keys keep their defaults. The
          // chain stops at the first bad field, leaving its reason in `why`, and one bad action
          // rejects the whole document.
          ok = ReadInt(item, "actionEnum", a.actionEnum, why) && ReadFloat(item, "nodeTime", a.nodeTime, why) &&
               ReadInt(item, "roundCount", a.roundCount, why) && ReadFloat(item, "zoom", a.zoom, why) &&
               ReadFloat(item, "angleX", a.angleX, why) && ReadFloat(item, "angleY", a.angleY, why) &&
               ReadFloat(item, "totalTime", a.totalTime, why);
          if (!ok) break;
          data.CameraActions.push_back(a);
        }
      }
    }
  }
  if (!ok) {
    SetError(error, why);
    return std::nullopt;
  }
  return data;
}

// Returns just the action list; the document's own actionEnum and nodeTime are checked in parsing
// and then dropped. A resource that does not load gives nullopt without a log line here, an
// unusable one logs a warning.
std::optional<std::vector<CameraAction>> SongDataManager::LoadCameraActionData(const std::string& cameraPath) {
  auto text = engine::Resources::LoadText(cameraPath, ".json");
  if (!text) return std::nullopt;
  std::string why;
  auto data = ParseCameraActionData(*text, &why);
  if (!data) {
    engine::Log::Warning(fmt::format("Camera resource \"{}\" cannot be used ({})", cameraPath, why));
    return std::nullopt;
  }
  return std::move(data->CameraActions);
}
