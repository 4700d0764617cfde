// Running kova from a test: its stdout and stderr read through pipes, every
// wait bounded, stopped by its own pid.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "sim_process.h"

namespace kova::clitest {

class KovaProcess {
 public:
  KovaProcess() = default;
  KovaProcess(const KovaProcess&) = delete;
  KovaProcess& operator=(const KovaProcess&) = delete;
  ~KovaProcess() {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      int st = 0;
      waitpid(pid_, &st, 0);
    }
    for (int fd : {out_, err_}) {
      if (fd >= 0) close(fd);
    }
  }

  bool Start(const std::vector<std::string>& args) {
    int o[2], e[2];
    if (pipe2(o, O_CLOEXEC) != 0 || pipe2(e, O_CLOEXEC) != 0) return false;
    pid_ = fork();
    if (pid_ < 0) return false;
    if (pid_ == 0) {
      dup2(o[1], 1);
      dup2(e[1], 2);
      std::vector<std::string> all{KOVA_PATH};
      all.insert(all.end(), args.begin(), args.end());
      std::vector<char*> argv;
      for (auto& a : all) argv.push_back(a.data());
      argv.push_back(nullptr);
      execv(KOVA_PATH, argv.data());
      _exit(127);
    }
    close(o[1]);
    close(e[1]);
    out_ = o[0];
    err_ = e[0];
    return true;
  }

  // Reads both pipes until stdout holds `lines` lines or the bound passed.
  bool WaitLines(std::size_t lines, int ms) {
    const std::int64_t end = simtest::NowMs() + ms;
    while (Count(out, '\n') < lines) {
      const std::int64_t left = end - simtest::NowMs();
      if (left <= 0 || !ReadSome(static_cast<int>(left))) return false;
    }
    return true;
  }

  // Reads both pipes until stdout (or stderr) holds `text` or the bound passed.
  bool WaitFor(const std::string& text, int ms) { return WaitIn(out, text, ms); }
  bool WaitForErr(const std::string& text, int ms) { return WaitIn(err, text, ms); }
  bool WaitIn(const std::string& where, const std::string& text, int ms) {
    const std::int64_t end = simtest::NowMs() + ms;
    while (where.find(text) == std::string::npos) {
      const std::int64_t left = end - simtest::NowMs();
      if (left <= 0 || !ReadSome(static_cast<int>(left))) return false;
    }
    return true;
  }

  // Reads to the end of both pipes and waits for the exit, within `ms`.
  bool Finish(int ms) {
    const std::int64_t end = simtest::NowMs() + ms;
    while (out_ >= 0 || err_ >= 0) {
      const std::int64_t left = end - simtest::NowMs();
      if (left <= 0 || !ReadSome(static_cast<int>(left))) break;
    }
    while (pid_ > 0 && simtest::NowMs() < end) {
      int st = 0;
      if (waitpid(pid_, &st, WNOHANG) == pid_) {
        status_ = st;
        pid_ = -1;
        break;
      }
      poll(nullptr, 0, 5);
    }
    return pid_ < 0;
  }

  void Signal(int sig) {
    if (pid_ > 0) kill(pid_, sig);
  }
  int ExitCode() const { return WIFEXITED(status_) ? WEXITSTATUS(status_) : -1000 - WTERMSIG(status_); }
  std::vector<std::string> OutLines() const { return Split(out); }

  std::string out, err;

 private:
  static std::size_t Count(const std::string& s, char c) {
    std::size_t n = 0;
    for (char x : s) n += x == c ? 1 : 0;
    return n;
  }
  static std::vector<std::string> Split(const std::string& s) {
    std::vector<std::string> lines;
    std::size_t at = 0;
    for (std::size_t nl; (nl = s.find('\n', at)) != std::string::npos; at = nl + 1) {
      lines.push_back(s.substr(at, nl - at));
    }
    return lines;
  }
  // One poll of the open pipes; false when both are closed or time ran out.
  bool ReadSome(int ms) {
    pollfd f[2] = {{out_, POLLIN, 0}, {err_, POLLIN, 0}};
    if (out_ < 0 && err_ < 0) return false;
    if (poll(f, 2, ms) <= 0) return false;
    int* fds[2] = {&out_, &err_};
    std::string* bufs[2] = {&out, &err};
    for (int i = 0; i < 2; ++i) {
      if (*fds[i] < 0 || f[i].revents == 0) continue;
      char b[4096];
      const ssize_t n = read(*fds[i], b, sizeof b);
      if (n > 0) {
        bufs[i]->append(b, static_cast<std::size_t>(n));
      } else {
        close(*fds[i]);
        *fds[i] = -1;
      }
    }
    return true;
  }

  pid_t pid_ = -1;
  int out_ = -1, err_ = -1;
  int status_ = 0;
};

struct Result {
  int code = -1;
  std::string out, err;
};

// Runs kova to its end (at most `ms`).
inline Result RunKova(const std::vector<std::string>& args, int ms = 20000) {
  KovaProcess k;
  Result r;
  if (!k.Start(args) || !k.Finish(ms)) return r;
  r.code = k.ExitCode();
  r.out = k.out;
  r.err = k.err;
  return r;
}

}  // namespace kova::clitest
