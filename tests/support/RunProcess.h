// RunProcess: runs a command line through the shell and collects its exit
// status and output (stdout and stderr kept apart). For end-to-end tests.
#pragma once
#include <string>

struct ProcessResult {
  int status = -1;
  std::string out;
  std::string err;
};

ProcessResult RunProcess(const std::string& commandLine);
// A fresh empty folder under the system temp folder, removed by the caller.
std::string MakeTempDir(const std::string& prefix);
std::string ShellQuote(const std::string& text);
