#include "engine/render/TextBreak.h"

#include <cstdint>
#include <string_view>

namespace engine {

namespace {

// UTF-8 code point starting at s[i]; advances i.
uint32_t NextCodePoint(const std::string& s, size_t& i) {
  const auto c = static_cast<unsigned char>(s[i]);
  int len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 1;
  uint32_t cp = len == 1 ? c : len == 2 ? (c & 0x1F) : len == 3 ? (c & 0x0F) : (c & 0x07);
  for (int k = 1; k < len && i + k < s.size(); ++k) cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
  i += static_cast<size_t>(len);
  return cp;
}

bool IsWide(uint32_t cp) {
  return (cp >= 0x1100 && cp <= 0x115F) || (cp >= 0x2E80 && cp <= 0xA4CF) || (cp >= 0xAC00 && cp <= 0xD7A3) ||
         (cp >= 0xF900 && cp <= 0xFAFF) || (cp >= 0xFE30 && cp <= 0xFE4F) || (cp >= 0xFF00 && cp <= 0xFF60) ||
         (cp >= 0xFFE0 && cp <= 0xFFE6);
}

bool Among(uint32_t cp, std::u32string_view set) {
  return set.find(static_cast<char32_t>(cp)) != std::u32string_view::npos;
}

// Closing marks and the small kana that may not start a line, opening marks
// that may not end one.
bool NeverBeginsALine(uint32_t cp) {
  return Among(cp, U"。，、．：；！？）」』】》〉〕｝’”‥ー々〜・ぁぃぅぇぉっゃゅょァィゥェォッャュョ");
}
bool NeverEndsALine(uint32_t cp) { return Among(cp, U"（「『【《〈〔｛‘“"); }

}  // namespace

std::vector<std::string> TextBreakPieces(const std::string& paragraph) {
  std::vector<std::string> pieces;
  std::string current;  // a word being gathered
  std::string opening;  // opening marks waiting for what they open
  for (size_t i = 0; i < paragraph.size();) {
    const size_t start = i;
    const uint32_t cp = NextCodePoint(paragraph, i);
    const std::string ch = paragraph.substr(start, i - start);
    if (NeverBeginsALine(cp)) {
      if (!current.empty()) {
        // Inside a word (an apostrophe) it is part of the word.
        current += ch;
        if (IsWide(cp)) {
          pieces.push_back(std::move(current));
          current.clear();
        }
      } else if (!pieces.empty() && opening.empty()) {
        pieces.back() += ch;
      } else {
        pieces.push_back(opening + ch);
        opening.clear();
      }
    } else if (NeverEndsALine(cp)) {
      if (!current.empty()) pieces.push_back(std::move(current));
      current.clear();
      opening += ch;
    } else if (IsWide(cp)) {
      if (!current.empty()) pieces.push_back(std::move(current));
      current.clear();
      pieces.push_back(opening + ch);
      opening.clear();
    } else {
      if (!opening.empty()) {
        current = opening + current;
        opening.clear();
      }
      current += ch;
      if (cp == ' ') {
        pieces.push_back(std::move(current));
        current.clear();
      }
    }
  }
  if (!opening.empty()) current = opening + current;
  if (!current.empty()) pieces.push_back(std::move(current));
  return pieces;
}

}  // namespace engine
