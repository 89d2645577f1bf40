// FontFile: which font file draws the game's texts (Latin and CJK alike)
// when the player has not chosen one: the KUVO_FONT environment variable,
// else the first of the usual system fonts that exists, WenQuanYi Micro Hei
// first. Shared by the window's text renderer and the command line's
// pictures, so both write a name the same way.
#pragma once
#include <string>

namespace engine {

// The path, or empty when there is no font on this machine.
std::string FindSystemFontFile();

}  // namespace engine
