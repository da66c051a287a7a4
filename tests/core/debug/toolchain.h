#pragma once
// The installed toolchains the debugger's tests compare with: found by CMake,
// run as subprocesses. A missing tool makes its test skip.

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>

// The tool's path when CMake found it and it is executable, else empty.
inline std::string ToolPath(const char* configured) {
  const std::string path = configured;
  if (path.empty() || path.find("NOTFOUND") != std::string::npos || ::access(path.c_str(), X_OK) != 0)
    return {};
  return path;
}

struct TToolRun {
  int Status = -1;
  std::string Output;  // standard output and error together
};

// Runs a shell command line; arguments must already be quoted.
inline TToolRun RunTool(const std::string& command) {
  TToolRun run;
  FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
  if (!pipe) return run;
  char buffer[4096];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) run.Output.append(buffer, n);
  const int status = ::pclose(pipe);
  run.Status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

inline std::string Quote(const std::string& s) {
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}
