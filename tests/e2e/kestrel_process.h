/*
 * Runs kestrel-run as a child process with standard input from /dev/null and reads its standard
 * output and error over two pipes. Both pipes are read with poll as data comes, so the child
 * cannot block on either pipe while the other is being read. Escaped turns any text into the
 * backslash form the runner's options take.
 */
#pragma once
// kestrel-run as a subprocess, as the end-to-end tests drive it.

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

// ExitCode stays -1 when the pipes could not be made or the child did not exit normally.
struct TRun {
  int ExitCode = -1;
  std::string Out;
  std::string Err;
};

// Runs kestrel-run with `args` in `workDir`, standard input closed.
inline TRun RunKestrel(const std::vector<std::string>& args, const std::filesystem::path& workDir) {
  int out[2], err[2];
  if (pipe(out) || pipe(err)) return {};
  const pid_t pid = fork();
  if (pid == 0) {
    const int devNull = open("/dev/null", O_RDONLY);
    dup2(devNull, 0);
    dup2(out[1], 1);
    dup2(err[1], 2);
    // Closes the originals once they are copied to 0, 1 and 2.
    for (int fd : {devNull, out[0], out[1], err[0], err[1]}) close(fd);
    if (chdir(workDir.c_str()) != 0) _exit(127);
    std::vector<char*> argv{const_cast<char*>(KESTREL_RUN_PATH)};
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    _exit(127);
  }
  // The parent closes its write ends; otherwise the reads below would never see end of file.
  close(out[1]);
  close(err[1]);
  TRun r;
  pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
  int open = 2;
  while (open > 0) {
    if (poll(fds, 2, 300000) <= 0) break;  // a hung runner fails the test
    for (int i = 0; i < 2; ++i) {
      // POLLHUP is taken too, so the read that returns 0 closes a finished stream.
      if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP))) continue;
      char buffer[4096];
      const ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
      if (n <= 0) {
        close(fds[i].fd);
        fds[i].fd = -1;
        --open;
      } else {
        (i == 0 ? r.Out : r.Err).append(buffer, size_t(n));
      }
    }
  }
  int status = 0;
  // If the loop ended early on a timeout or poll error, the child is killed before waitpid.
  if (open > 0) kill(pid, SIGKILL);
  waitpid(pid, &status, 0);
  r.ExitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return r;
}

// Text as the runner's --type and --until-output take it.
inline std::string Escaped(const std::string& text) {
  std::string out;
  for (unsigned char c : text) {
    if (c == '\\') {
      out += "\\\\";
    } else if (c == '\r') {
      out += "\\r";
    } else if (c == '\n') {
      out += "\\n";
    } else if (c < 0x20 || c >= 0x7F) {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02X", c);
      out += hex;
    } else {
      out += char(c);
    }
  }
  return out;
}
