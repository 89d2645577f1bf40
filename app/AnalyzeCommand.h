// kuvo analyze AUDIO [-o FILE] [--plot FILE.png] [--json] [--threads N]
//
// Decodes and analyses a song as the game does for a song without an
// analysis file, writes the analysis file (by default <stem>.json in the
// current folder), optionally draws a picture of the analysis, and prints the
// windows, peaks, beat rate and track speed the game would use, and the time
// taken. Bad input (missing, empty or undecodable audio, an output folder
// that cannot be written) gives one line on stderr and exit status 2; no
// output file is ever left half written.
#pragma once

// argv[0] is the sub-command's own name ("analyze").
int RunAnalyzeCommand(int argc, char** argv);
