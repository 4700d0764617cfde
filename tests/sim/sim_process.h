// Starting kova-sim from a test and stopping it by its pid, with every wait
// bounded; reading its JSON-lines log.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace kova::simtest {

inline std::int64_t NowMs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<std::int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

// A private temporary folder, removed with its contents.
class TempDir {
 public:
  TempDir() {
    char tmpl[] = "/tmp/kova-sim-test-XXXXXX";
    const char* d = mkdtemp(tmpl);
    path_ = d != nullptr ? d : "";
  }
  ~TempDir() {
    if (!path_.empty()) {
      const std::string cmd = "rm -rf '" + path_ + "'";
      if (std::system(cmd.c_str()) != 0) std::fprintf(stderr, "could not remove %s\n", path_.c_str());
    }
  }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

// One line of the simulator's log.
struct LogLine {
  std::string dir, kind, hex, what;
  long long tUs = 0;
};

inline std::string Field(const std::string& line, const std::string& key) {
  const std::string k = "\"" + key + "\":";
  const auto p = line.find(k);
  if (p == std::string::npos) return {};
  std::size_t i = p + k.size();
  if (i < line.size() && line[i] == '"') {
    std::string v;
    for (++i; i < line.size() && line[i] != '"'; ++i) {
      if (line[i] == '\\' && i + 1 < line.size()) ++i;
      v.push_back(line[i]);
    }
    return v;
  }
  std::size_t e = i;
  while (e < line.size() && line[e] != ',' && line[e] != '}') ++e;
  return line.substr(i, e - i);
}

inline std::vector<LogLine> ReadLog(const std::string& path) {
  std::vector<LogLine> out;
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line.back() != '}') continue;  // a line still being written
    LogLine l;
    l.dir = Field(line, "dir");
    l.kind = Field(line, "kind");
    l.hex = Field(line, "hex");
    l.what = Field(line, "what");
    l.tUs = std::atoll(Field(line, "t_us").c_str());
    out.push_back(l);
  }
  return out;
}

inline int CountLines(const std::vector<LogLine>& log, const std::string& dir, const std::string& kind = "") {
  int n = 0;
  for (const auto& l : log) n += (l.dir == dir && (kind.empty() || l.kind == kind)) ? 1 : 0;
  return n;
}

// The simulator as a child process: its stdout read through a pipe.
class SimProcess {
 public:
  SimProcess() = default;
  SimProcess(const SimProcess&) = delete;
  SimProcess& operator=(const SimProcess&) = delete;
  ~SimProcess() {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      int st = 0;
      waitpid(pid_, &st, 0);
    }
    if (out_ >= 0) close(out_);
  }

  // Starts `program` with `args`; the environment is the test's own.
  bool Start(const std::string& program, const std::vector<std::string>& args) {
    int p[2];
    if (pipe2(p, O_CLOEXEC) != 0) return false;
    pid_ = fork();
    if (pid_ < 0) return false;
    if (pid_ == 0) {
      dup2(p[1], 1);
      std::vector<char*> argv;
      std::vector<std::string> all{program};
      all.insert(all.end(), args.begin(), args.end());
      for (auto& a : all) argv.push_back(a.data());
      argv.push_back(nullptr);
      execv(program.c_str(), argv.data());
      _exit(127);
    }
    close(p[1]);
    out_ = p[0];
    return true;
  }

  // Reads stdout until a line starting with `prefix` appears; at most `ms`.
  std::optional<std::string> WaitLine(const std::string& prefix, int ms) {
    const std::int64_t end = NowMs() + ms;
    for (;;) {
      for (std::size_t nl; (nl = buffer_.find('\n')) != std::string::npos;) {
        std::string line = buffer_.substr(0, nl);
        buffer_.erase(0, nl + 1);
        if (line.rfind(prefix, 0) == 0) return line;
      }
      const std::int64_t left = end - NowMs();
      if (left <= 0) return std::nullopt;
      pollfd f{out_, POLLIN, 0};
      if (poll(&f, 1, static_cast<int>(left)) <= 0) continue;
      char b[512];
      const ssize_t n = read(out_, b, sizeof b);
      if (n <= 0) return std::nullopt;  // the program ended
      buffer_.append(b, static_cast<std::size_t>(n));
    }
  }

  // True once the process has ended (its status kept); waits at most `ms`.
  bool WaitExit(int ms) {
    const std::int64_t end = NowMs() + ms;
    while (pid_ > 0) {
      int st = 0;
      if (waitpid(pid_, &st, WNOHANG) == pid_) {
        status_ = st;
        pid_ = -1;
        return true;
      }
      if (NowMs() > end) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
  }

  // SIGTERM by pid, then a bounded wait for the end.
  bool Stop(int ms = 5000) {
    if (pid_ > 0) kill(pid_, SIGTERM);
    return WaitExit(ms);
  }

  bool ExitedCleanly() const { return pid_ < 0 && WIFEXITED(status_) && WEXITSTATUS(status_) == 0; }
  int ExitCode() const { return WIFEXITED(status_) ? WEXITSTATUS(status_) : -1; }
  pid_t pid() const { return pid_; }

 private:
  pid_t pid_ = -1;
  int out_ = -1;
  int status_ = 0;
  std::string buffer_;
};

}  // namespace kova::simtest
