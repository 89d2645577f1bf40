// TextBreak: where a wrapped line of text may break. Words break at spaces;
// wide (CJK) characters each stand alone, except that closing punctuation
// ("。", "，", "）", "”" …) never begins a line and opening punctuation ("（",
// "“" …) never ends one: each stays with the character it belongs to.
#pragma once
#include <string>
#include <vector>

namespace engine {

// The pieces of `paragraph` in order; concatenated they give it back.
std::vector<std::string> TextBreakPieces(const std::string& paragraph);

}  // namespace engine
