/*
 * Runs a shell command with its two output streams redirected to files in a fresh temporary
 * folder, then reads both files back and deletes the folder.
 */
#include "RunProcess.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace {
std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}
}  // namespace

// Nothing can be escaped inside single quotes, so a quote in the text closes the string, adds an
// escaped quote and reopens it: it's becomes 'it'\''s'.
std::string ShellQuote(const std::string& text) {
  std::string out = "'";
  for (char c : text) {
    if (c == '\'')
      out += "'\\''";
    else
      out += c;
  }
  return out + "'";
}

std::string MakeTempDir(const std::string& prefix) {
  std::string pattern = (std::filesystem::temp_directory_path() / (prefix + "XXXXXX")).string();
  char* made = ::mkdtemp(pattern.data());
  return made ? std::string(made) : std::string();
}

ProcessResult RunProcess(const std::string& commandLine) {
  ProcessResult r;
  std::string dir = MakeTempDir("kuvo-proc-");
  std::string outPath = dir + "/out", errPath = dir + "/err";
  std::string full = commandLine + " >" + ShellQuote(outPath) + " 2>" + ShellQuote(errPath) + " </dev/null";
  int raw = std::system(full.c_str());
  // Real exit codes are 0 to 255, so -1 can only mean that system() failed or the shell did not
  // exit normally.
  r.status = (raw != -1 && WIFEXITED(raw)) ? WEXITSTATUS(raw) : -1;
  r.out = Slurp(outPath);
  r.err = Slurp(errPath);
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
  return r;
}
