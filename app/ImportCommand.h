// kuvo --headless [--music-dir DIR] --grant-music --import
//
// Runs the game's import page on the music folder and prints one line per
// song of the library it stored, e.g.
// "my: id=1 name=Song One path=/a/Song One.mp3".
#pragma once
#include "Options.h"

// On the started host. 0 after the import (also when nothing was found; the
// library then keeps its songs), 1 when access to the folder was refused or
// the frame limit came first, 2 when the page could not be made.
int RunHeadlessImport(const Options& options);
