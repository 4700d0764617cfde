// The simulator's run (POSIX): one thread around poll() on the pty master and
// a signalfd; every timer is a CLOCK_MONOTONIC deadline.
//
// Sending: one frame at a time. A frame starts only once --gap milliseconds
// of silence have passed since the last byte of the previous one; replies go
// before data frames. Data frames are built when they are sent, so a line
// that cannot take them (nobody reading) delays them instead of queueing.
// Receiving: whatever the tool writes is fed to the request reader; each
// request is acted on and its reply queued.
#include "simulator.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/signalfd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "module_frames.h"
#include "module_model.h"
#include "wine_ports.h"

extern char** environ;

namespace kova::sim {
namespace {

using module::Frame;
using module::Framing;

std::int64_t NowUs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<std::int64_t>(ts.tv_sec) * 1000000 + ts.tv_nsec / 1000;
}

double D(float v) { return static_cast<double>(v); }

std::string JsonEscape(const std::string& s) {
  std::string o;
  for (char c : s) {
    const auto u = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      o.push_back('\\');
      o.push_back(c);
    } else if (u < 0x20) {
      char e[8];
      std::snprintf(e, sizeof e, "\\u%04x", static_cast<unsigned>(u));
      o += e;
    } else {
      o.push_back(c);
    }
  }
  return o;
}

// One JSON object per line, flushed at once so that readers see it.
class JsonLog {
 public:
  ~JsonLog() {
    if (f_ != nullptr) std::fclose(f_);
  }
  bool Open(const std::string& path) {
    f_ = std::fopen(path.c_str(), "w");
    return f_ != nullptr;
  }
  void Line(std::int64_t tUs, const char* dir, const char* kind, const std::string& hex,
            const std::string& what) {
    if (f_ == nullptr) return;
    std::fprintf(f_, "{\"t_us\":%lld,\"dir\":\"%s\",\"kind\":\"%s\",\"hex\":\"%s\",\"what\":\"%s\"}\n",
                 static_cast<long long>(tUs), dir, kind, hex.c_str(), JsonEscape(what).c_str());
    std::fflush(f_);
  }

 private:
  std::FILE* f_ = nullptr;
};

bool MakeFolders(const std::string& path) {
  std::string part;
  std::stringstream ss(path);
  std::string item;
  if (!path.empty() && path[0] == '/') part = "/";
  while (std::getline(ss, item, '/')) {
    if (item.empty()) continue;
    part += item;
    if (mkdir(part.c_str(), 0755) != 0 && errno != EEXIST) return false;
    part += "/";
  }
  return true;
}

std::string ReadLink(const std::string& path) {
  char buf[4096];
  const ssize_t n = readlink(path.c_str(), buf, sizeof buf - 1);
  if (n < 0) return {};
  return std::string(buf, static_cast<std::size_t>(n));
}

// Points the symbolic link `path` at `target`, replacing an older link (but
// never a file or folder that is not a link).
bool PointLink(const std::string& path, const std::string& target, std::string& error) {
  struct stat st{};
  if (lstat(path.c_str(), &st) == 0 && !S_ISLNK(st.st_mode)) {
    error = path + " exists and is not a symbolic link";
    return false;
  }
  const std::string tmp = path + ".kova-sim." + std::to_string(getpid());
  unlink(tmp.c_str());
  if (symlink(target.c_str(), tmp.c_str()) != 0 || rename(tmp.c_str(), path.c_str()) != 0) {
    error = path + ": " + std::strerror(errno);
    unlink(tmp.c_str());
    return false;
  }
  return true;
}

// Runs a program with the environment of scripts/wine-run.sh for `prefix`,
// its input and output on /dev/null; waits at most `limitSeconds`.
bool RunWineTool(const std::string& prefix, std::vector<std::string> argv, int limitSeconds) {
  std::vector<std::string> env;
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string kv = *e;
    const std::string key = kv.substr(0, kv.find('='));
    if (key == "WINEPREFIX" || key == "WINEDEBUG" || key == "WINEDLLOVERRIDES" || key == "WINEARCH") continue;
    env.push_back(kv);
  }
  env.push_back("WINEPREFIX=" + prefix);
  env.push_back("WINEDEBUG=-all");
  env.push_back("WINEDLLOVERRIDES=mscoree,mshtml=;winedbg.exe=d");
  env.push_back("WINEARCH=win64");
  std::vector<char*> envp, args;
  for (auto& s : env) envp.push_back(s.data());
  envp.push_back(nullptr);
  for (auto& s : argv) args.push_back(s.data());
  args.push_back(nullptr);

  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  sigset_t none;
  sigemptyset(&none);
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK);
  pid_t pid = -1;
  const int rc = posix_spawnp(&pid, args[0], &fa, &attr, args.data(), envp.data());
  posix_spawn_file_actions_destroy(&fa);
  posix_spawnattr_destroy(&attr);
  if (rc != 0) return false;
  const std::int64_t deadline = NowUs() + static_cast<std::int64_t>(limitSeconds) * 1000000;
  for (;;) {
    int status = 0;
    const pid_t w = waitpid(pid, &status, WNOHANG);
    if (w == pid) return WIFEXITED(status) && WEXITSTATUS(status) == 0;
    if (w < 0) return false;
    if (NowUs() > deadline) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      return false;
    }
    usleep(20000);
  }
}

struct Outgoing {
  Frame bytes;
  const char* kind = "data";
  std::string what;
};

class Simulator {
 public:
  explicit Simulator(const Options& o)
      : o_(o),
        model_(o.seed, o.temp, o.rh),
        mode_(o.startMode) {
    target_ = module::MakeTarget(25.0f, 50.0f, target_);
  }
  ~Simulator() { Cleanup(); }

  int Run();

 private:
  bool Setup();
  void Cleanup();
  bool CanStart(std::int64_t now) const;
  module::TextLayout Layout() const {
    return o_.tightText ? module::TextLayout::Tight : module::TextLayout::Separated;
  }
  bool DataWanted() const { return o_.periodMs > 0 && (o_.frames == 0 || dataSent_ < o_.frames); }
  void StartNext(std::int64_t now);
  Outgoing BuildData();
  bool TryWrite();
  void Finish();
  void Hangup();
  void Receive(std::int64_t now);
  void Act(const module::Request& q);
  int TimeoutMs(std::int64_t now) const;

  Options o_;
  module::Model model_;
  module::TargetSetting target_;
  int mode_;
  module::RequestReader reader_;
  JsonLog log_;
  int master_ = -1, slave_ = -1, sigfd_ = -1;
  std::string device_;
  std::vector<std::string> links_;
  std::deque<Outgoing> replies_;
  std::optional<Outgoing> tx_;
  std::size_t txPos_ = 0, txSplit_ = 0;
  enum class Phase { First, Pause, Second } phase_ = Phase::First;
  std::int64_t pauseUntil_ = 0;
  std::int64_t lastEnd_ = -1;  // last byte of the previous frame, -1 before the first
  std::int64_t nextData_ = 0, lastModel_ = 0, lastRx_ = 0;
  long framesSent_ = 0;
  long dataSent_ = 0;  // data frames started
  bool hungUp_ = false;
  bool failed_ = false;
  static constexpr std::size_t kMaxReplies = 16;
  static constexpr std::int64_t kStaleRequestUs = 500000;
};

bool Simulator::Setup() {
  if (!o_.logPath.empty() && !log_.Open(o_.logPath)) {
    std::fprintf(stderr, "kova-sim: cannot write the log %s: %s\n", o_.logPath.c_str(), std::strerror(errno));
    return false;
  }
  signal(SIGPIPE, SIG_IGN);
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGTERM);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGHUP);
  sigprocmask(SIG_BLOCK, &set, nullptr);
  sigfd_ = signalfd(-1, &set, SFD_CLOEXEC | SFD_NONBLOCK);
  if (sigfd_ < 0) return false;

  master_ = posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0) {
    std::fprintf(stderr, "kova-sim: no pseudo-terminal: %s\n", std::strerror(errno));
    return false;
  }
  const char* name = ptsname(master_);
  if (name == nullptr) return false;
  device_ = name;
  // The simulator holds the slave open itself, so the master never sees a
  // hang-up while the tool is not connected; bytes the tool does not read
  // simply wait in the line's queue (the tool purges it when it opens).
  slave_ = open(device_.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (slave_ < 0) return false;
  termios t{};
  if (tcgetattr(slave_, &t) == 0) {
    cfmakeraw(&t);
    cfsetispeed(&t, B9600);
    cfsetospeed(&t, B9600);
    tcsetattr(slave_, TCSANOW, &t);
  }
  std::printf("kova-sim: device %s\n", device_.c_str());

  std::string error;
  std::string wineTarget;
  if (o_.com) {
    const std::string folder = PortsFolder();
    const std::string path = folder + "/COM" + std::to_string(*o_.com);
    if (!MakeFolders(folder) || !PointLink(path, device_, error)) {
      std::fprintf(stderr, "kova-sim: cannot make %s: %s\n", path.c_str(),
                   error.empty() ? std::strerror(errno) : error.c_str());
      return false;
    }
    links_.push_back(path);
    wineTarget = path;
    std::printf("kova-sim: link %s -> %s\n", path.c_str(), device_.c_str());
  }
  if (!o_.link.empty()) {
    if (!PointLink(o_.link, device_, error)) {
      std::fprintf(stderr, "kova-sim: cannot make the link: %s\n", error.c_str());
      return false;
    }
    links_.push_back(o_.link);
    wineTarget = o_.link;
    std::printf("kova-sim: link %s -> %s\n", o_.link.c_str(), device_.c_str());
  }
  if (!o_.winePrefix.empty()) {
    const int n = *o_.com;
    // Wine resolves the mapping on its own: it must be an absolute path.
    if (wineTarget[0] != '/') {
      char cwd[4096];
      if (getcwd(cwd, sizeof cwd) != nullptr) wineTarget = std::string(cwd) + "/" + wineTarget;
    }
    std::ifstream reg(o_.winePrefix + "/system.reg");
    if (WinePortMapped(reg, n, wineTarget)) {
      std::printf("kova-sim: wine prefix %s already maps COM%d to %s\n", o_.winePrefix.c_str(), n,
                  wineTarget.c_str());
    } else {
      std::fflush(stdout);
      const bool ok = RunWineTool(o_.winePrefix,
                                  {"wine", "reg", "add", "HKLM\\Software\\Wine\\Ports", "/v",
                                   "COM" + std::to_string(n), "/t", "REG_SZ", "/d", wineTarget, "/f"},
                                  180);
      RunWineTool(o_.winePrefix, {"wineserver", "-k"}, 30);
      if (!ok) {
        std::fprintf(stderr, "kova-sim: wine reg add failed for the prefix %s\n", o_.winePrefix.c_str());
        return false;
      }
      std::printf("kova-sim: wine prefix %s maps COM%d to %s\n", o_.winePrefix.c_str(), n, wineTarget.c_str());
    }
  }
  std::fflush(stdout);
  const std::int64_t now = NowUs();
  char what[128];
  std::snprintf(what, sizeof what, "start: device %s, mode %d, seed %llu", device_.c_str(), mode_,
                static_cast<unsigned long long>(o_.seed));
  log_.Line(now, "event", "start", "", what);
  nextData_ = now + static_cast<std::int64_t>(o_.periodMs) * 1000;
  lastModel_ = now;
  return true;
}

void Simulator::Cleanup() {
  for (const std::string& l : links_) {
    if (ReadLink(l) == device_) unlink(l.c_str());
  }
  links_.clear();
  if (master_ >= 0) close(master_);
  if (slave_ >= 0) close(slave_);
  if (sigfd_ >= 0) close(sigfd_);
  master_ = slave_ = sigfd_ = -1;
}

bool Simulator::CanStart(std::int64_t now) const {
  if (lastEnd_ >= 0 && now < lastEnd_ + static_cast<std::int64_t>(o_.gapMs) * 1000) return false;
  if (!replies_.empty()) return true;
  return DataWanted() && now >= nextData_;
}

Outgoing Simulator::BuildData() {
  const std::int64_t now = NowUs();
  model_.Step(static_cast<double>(now - lastModel_) / 1e6);
  lastModel_ = now;
  const module::Readings r = model_.Current(target_);
  Outgoing out;
  out.bytes = module::BuildDataFrame(mode_, r, Layout());
  char what[192];
  if (mode_ == module::kModeShortText) {
    std::snprintf(what, sizeof what, "data frame, mode 0: T=%.1f RH=%.1f", D(r.T), D(r.RH));
  } else {
    std::snprintf(what, sizeof what, "data frame, mode %d: T=%.1f RH=%.1f AH=%.2f TAH=%.2f DEWP=%.1f",
                  mode_ > 1 ? 2 : mode_, D(r.T), D(r.RH), D(r.AH), D(r.TAH), D(r.DEWP));
  }
  out.what = what;
  module::Random& rng = model_.Rng();
  if (o_.garbage > 0.0 && rng.Uniform() < o_.garbage) {
    out.bytes = module::BuildGarbage(out.bytes.size(), [&] { return rng.Next(); });
    out.kind = "garbage";
    out.what = "garbage in place of a data frame";
  } else if (o_.corrupt > 0.0 && rng.Uniform() < o_.corrupt) {
    module::CorruptCheck(out.bytes);
    out.kind = "corrupt";
    out.what = "corrupt " + out.what;
  }
  if (o_.burst > 0) {
    Frame one = out.bytes;
    out.bytes.clear();
    const auto n = static_cast<std::size_t>(o_.burst);
    while (out.bytes.size() < n) out.bytes.insert(out.bytes.end(), one.begin(), one.end());
    out.bytes.resize(n);
    out.kind = "burst";
    out.what = "burst of " + std::to_string(n) + " bytes: copies of " + out.what;
  }
  return out;
}

void Simulator::StartNext(std::int64_t now) {
  if (!replies_.empty()) {
    tx_ = std::move(replies_.front());
    replies_.pop_front();
  } else {
    tx_ = BuildData();
    ++dataSent_;
    nextData_ += static_cast<std::int64_t>(o_.periodMs) * 1000;
    if (nextData_ <= now) nextData_ = now + static_cast<std::int64_t>(o_.periodMs) * 1000;
  }
  txPos_ = 0;
  txSplit_ = (o_.splitPauseMs > 0 && tx_->bytes.size() >= 2) ? tx_->bytes.size() / 2 : tx_->bytes.size();
  phase_ = Phase::First;
}

// Writes what the line takes; false on a write error.
bool Simulator::TryWrite() {
  const std::size_t limit = phase_ == Phase::First ? txSplit_ : tx_->bytes.size();
  while (txPos_ < limit) {
    const ssize_t n = write(master_, tx_->bytes.data() + txPos_, limit - txPos_);
    if (n > 0) {
      txPos_ += static_cast<std::size_t>(n);
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else if (n < 0 && errno == EAGAIN) {
      return true;  // wait for POLLOUT
    } else {
      std::fprintf(stderr, "kova-sim: write: %s\n", std::strerror(errno));
      return false;
    }
  }
  if (phase_ == Phase::First && limit < tx_->bytes.size()) {
    phase_ = Phase::Pause;
    const std::int64_t t = NowUs();
    log_.Line(t, "tx-part", tx_->kind, module::Hex(tx_->bytes.data(), txSplit_), "first part of: " + tx_->what);
    pauseUntil_ = t + static_cast<std::int64_t>(o_.splitPauseMs) * 1000;
    return true;
  }
  Finish();
  return true;
}

void Simulator::Finish() {
  const std::int64_t t = NowUs();
  log_.Line(t, "tx", tx_->kind, module::Hex(tx_->bytes), tx_->what);
  lastEnd_ = t;
  tx_.reset();
  ++framesSent_;
  if (o_.hangupAfter && framesSent_ >= *o_.hangupAfter) Hangup();
}

void Simulator::Hangup() {
  // Closing the master discards what the tool has not read yet, so the
  // frames sent first reach it: the hang-up waits until the slave's input
  // queue has stayed empty for 10 ms (the tool has read everything; the
  // kernel moves written bytes to that queue a moment after the write), for
  // at most 500 ms.
  for (int waited = 0, empty = 0; waited < 500 && empty < 10; ++waited) {
    poll(nullptr, 0, 1);
    int queued = 0;
    if (ioctl(slave_, FIONREAD, &queued) != 0) break;
    empty = queued == 0 ? empty + 1 : 0;
  }
  close(master_);
  master_ = -1;
  close(slave_);
  slave_ = -1;
  hungUp_ = true;
  log_.Line(NowUs(), "event", "hangup", "", "closed the pseudo-terminal after " + std::to_string(framesSent_) + " frames");
}

void Simulator::Act(const module::Request& q) {
  Outgoing out;
  out.kind = "reply";
  char what[160];
  switch (q.kind) {
    case module::RequestKind::ModeChange:
      mode_ = q.mode;
      out.bytes = module::BuildModeReply(q.framing, mode_);
      std::snprintf(what, sizeof what, "mode-change reply %c, mode %d", q.framing == Framing::Text ? 'a' : 'f', mode_);
      break;
    case module::RequestKind::ReadTarget:
      out.bytes = module::BuildReadTargetReply(q.framing, target_, Layout());
      std::snprintf(what, sizeof what, "read-target reply %c: tt=%.1f trh=%.1f tah=%.2f",
                    q.framing == Framing::Text ? 'b' : 'g', D(target_.tt), D(target_.trh), D(target_.tah));
      break;
    case module::RequestKind::WriteTarget:
      target_ = module::MakeTarget(q.temp, q.humidity, target_);
      out.bytes = module::BuildWriteTargetReply(q.framing, target_, Layout());
      std::snprintf(what, sizeof what, "write-target reply %c: tt=%.1f trh=%.1f tah=%.2f",
                    q.framing == Framing::Text ? 'c' : 'h', D(target_.tt), D(target_.trh), D(target_.tah));
      break;
  }
  out.what = what;
  if (replies_.size() < kMaxReplies) {
    replies_.push_back(std::move(out));
  } else {
    log_.Line(NowUs(), "event", "dropped", module::Hex(out.bytes), "too many replies waiting: " + out.what);
  }
}

void Simulator::Receive(std::int64_t now) {
  std::uint8_t buf[4096];
  for (;;) {
    const ssize_t n = read(master_, buf, sizeof buf);
    if (n <= 0) {
      if (n < 0 && errno == EINTR) continue;
      return;  // EAGAIN, or nothing more
    }
    lastRx_ = now;
    std::vector<module::Received> items;
    reader_.Feed(buf, static_cast<std::size_t>(n), items);
    for (const module::Received& it : items) {
      const char* kind = it.kind == module::Received::Kind::Request   ? "request"
                         : it.kind == module::Received::Kind::BadCheck ? "bad-check"
                                                                       : "garbage";
      log_.Line(NowUs(), "rx", kind, module::Hex(it.bytes), module::Describe(it));
      if (it.kind == module::Received::Kind::Request) Act(it.request);
    }
  }
}

int Simulator::TimeoutMs(std::int64_t now) const {
  std::int64_t due = now + 1000000;
  auto consider = [&](std::int64_t t) {
    if (t < due) due = t;
  };
  if (tx_ && phase_ == Phase::Pause) consider(pauseUntil_);
  if (!tx_ && (!replies_.empty() || DataWanted())) {
    std::int64_t start = replies_.empty() ? nextData_ : now;
    if (lastEnd_ >= 0) start = std::max(start, lastEnd_ + static_cast<std::int64_t>(o_.gapMs) * 1000);
    consider(start);
  }
  if (reader_.HasPartial()) consider(lastRx_ + kStaleRequestUs);
  if (due <= now) return 0;
  return static_cast<int>((due - now + 999) / 1000);
}

int Simulator::Run() {
  if (!Setup()) return 1;
  if (o_.hangupAfter && *o_.hangupAfter == 0) Hangup();
  while (!hungUp_) {
    std::int64_t now = NowUs();
    if (!tx_ && CanStart(now)) StartNext(now);
    if (tx_ && phase_ == Phase::Pause && NowUs() >= pauseUntil_) phase_ = Phase::Second;
    if (tx_ && phase_ != Phase::Pause && !TryWrite()) {
      failed_ = true;
      break;
    }
    if (hungUp_) break;
    now = NowUs();
    if (reader_.HasPartial() && now - lastRx_ >= kStaleRequestUs) {
      std::vector<module::Received> items;
      reader_.Flush(items);
      for (const auto& it : items) log_.Line(now, "rx", "garbage", module::Hex(it.bytes), "incomplete request, ignored");
    }
    // A frame that is ready to go (or a finished pause) loops at once.
    if (!tx_ && CanStart(now)) continue;
    if (tx_ && phase_ == Phase::Pause && now >= pauseUntil_) continue;
    pollfd fds[2] = {};
    fds[0].fd = master_;
    fds[0].events = static_cast<short>(POLLIN | ((tx_ && phase_ != Phase::Pause) ? POLLOUT : 0));
    fds[1].fd = sigfd_;
    fds[1].events = POLLIN;
    const int rc = poll(fds, 2, TimeoutMs(now));
    if (rc < 0 && errno != EINTR) {
      failed_ = true;
      break;
    }
    if (rc <= 0) continue;
    if (fds[1].revents & POLLIN) {
      signalfd_siginfo si{};
      const ssize_t n = read(sigfd_, &si, sizeof si);
      log_.Line(NowUs(), "event", "stop", "", n == sizeof si ? std::string("signal ") + strsignal(static_cast<int>(si.ssi_signo)) : "signal");
      break;
    }
    if (fds[0].revents & POLLIN) Receive(NowUs());
    if (fds[0].revents & (POLLHUP | POLLERR | POLLNVAL)) {
      // The simulator holds the slave itself, so this is not the tool going
      // away: the line is lost (a vhangup). Waiting on it would spin.
      log_.Line(NowUs(), "event", "line-lost", "", "the pseudo-terminal reported a hang-up or an error");
      failed_ = true;
      break;
    }
  }
  log_.Line(NowUs(), "event", "exit", "", "frames sent: " + std::to_string(framesSent_));
  Cleanup();
  return failed_ ? 1 : 0;
}

}  // namespace

int RunSimulator(const Options& options) {
  Options o = options;
  if (!o.seedGiven) o.seed = static_cast<std::uint64_t>(NowUs()) ^ (static_cast<std::uint64_t>(getpid()) << 32);
  Simulator sim(o);
  return sim.Run();
}

}  // namespace kova::sim
