// Where wrapped text may break: between words, between CJK characters, but
// never so that a closing mark starts a line or an opening mark ends one.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/render/TextBreak.h"

namespace {

using Pieces = std::vector<std::string>;

TEST(TextBreak, WordsAndWideCharactersBreakButPunctuationStaysWithItsCharacter) {
  struct Case {
    const char* text;
    Pieces pieces;
  };
  const Case cases[] = {
      {"No songs yet.", {"No ", "songs ", "yet."}},
      {"还没有歌曲。", {"还", "没", "有", "歌", "曲。"}},
      {"加进来。\n", {"加", "进", "来。", "\n"}},
      {"点击“导入音乐”，好", {"点", "击", "“导", "入", "音", "乐”，", "好"}},
      {"找到 3 首歌曲", {"找", "到", " ", "3 ", "首", "歌", "曲"}},
      {"（注）", {"（注）"}},
      {"Kuvo。", {"Kuvo。"}},
      {"。开头", {"。", "开", "头"}},
      {"don’t say “hi” now", {"don’t ", "say ", "“hi” ", "now"}},
  };
  for (const Case& c : cases) {
    const Pieces pieces = engine::TextBreakPieces(c.text);
    EXPECT_EQ(pieces, c.pieces) << c.text;
    std::string joined;
    for (const std::string& p : pieces) joined += p;
    EXPECT_EQ(joined, c.text) << "the pieces give the text back";
  }
}

}  // namespace
