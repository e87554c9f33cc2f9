// Runs the tresk binary as a user would: arguments, standard input, and
// what it prints and answers; with a fixture that writes script files.
#pragma once

#include <gtest/gtest.h>
#include <poll.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

extern char** environ;

namespace tresk_testing {

struct Outcome {
  int status = -1;
  std::string out;
  std::string err;
  long peakKb = 0;  // the most memory the process held at once
};

// Runs tresk with AArgs, feeding AInput to its standard input. With
// AInterrupt, Ctrl+C is sent once the first line of output has arrived; with
// AKeepInputOpen, standard input stays open (a read waits) until tresk ends.
inline Outcome RunTresk(const std::vector<std::string>& AArgs, const std::string& AInput = "",
                        bool AInterrupt = false, bool AKeepInputOpen = false) {
  int in[2], out[2], err[2];
  if (pipe(in) != 0 || pipe(out) != 0 || pipe(err) != 0) return {};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in[0], 0);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_adddup2(&actions, err[1], 2);
  for (int fd : {in[0], in[1], out[0], out[1], err[0], err[1]})
    posix_spawn_file_actions_addclose(&actions, fd);
  std::vector<std::string> argv{TRESK_BINARY};
  argv.insert(argv.end(), AArgs.begin(), AArgs.end());
  std::vector<char*> cargv;
  for (std::string& a : argv) cargv.push_back(a.data());
  cargv.push_back(nullptr);
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, TRESK_BINARY, &actions, nullptr, cargv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(in[0]);
  close(out[1]);
  close(err[1]);
  Outcome outcome;
  if (spawned != 0) return outcome;
  // tresk may end before it has read everything; that is no reason for the test to die.
  signal(SIGPIPE, SIG_IGN);
  if (!AInput.empty()) (void)!write(in[1], AInput.data(), AInput.size());
  if (!AKeepInputOpen) close(in[1]);
  pollfd fds[] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
  std::string* sinks[] = {&outcome.out, &outcome.err};
  int open = 2;
  while (open > 0 && poll(fds, 2, -1) > 0) {
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP))) continue;
      char buffer[4096];
      ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
      if (n > 0) {
        sinks[i]->append(buffer, static_cast<size_t>(n));
        if (AInterrupt && i == 0 && outcome.out.find('\n') != std::string::npos) {
          kill(pid, SIGINT);
          AInterrupt = false;
        }
      } else {
        close(fds[i].fd);
        fds[i].fd = -1;
        --open;
      }
    }
  }
  int status = 0;
  rusage usage{};
  wait4(pid, &status, 0, &usage);
  outcome.peakKb = usage.ru_maxrss;
  if (AKeepInputOpen) close(in[1]);
  outcome.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return outcome;
}

class TreskTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    char pattern[] = "/tmp/tresk-test-XXXXXX";
    dir = mkdtemp(pattern);
  }
  static void TearDownTestSuite() { std::filesystem::remove_all(dir); }

  static std::string File(const std::string& AName, const std::string& ABytes) {
    std::string path = (std::filesystem::path(dir) / AName).string();
    std::ofstream(path, std::ios::binary) << ABytes;
    return path;
  }

  static inline std::string dir;
};

}  // namespace tresk_testing
