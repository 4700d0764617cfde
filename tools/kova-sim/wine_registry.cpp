// Running wine's tools on a prefix to map a COM port.
#include "wine_registry.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <fstream>
#include <vector>

#include "mono_clock.h"
#include "text/com_name.h"
#include "wine_ports.h"

extern char** environ;

namespace kova::sim {
namespace {

// Runs a program with the environment of scripts/wine-run.sh for `prefix`,
// its input and output on /dev/null; waits at most `limitSeconds`, then
// kills it. True when it ran and exited 0.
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

  // The simulator blocks its stop signals (it takes them from a signalfd);
  // wine's tools start with none blocked, as from a shell.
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

}  // namespace

std::string WineTarget(const std::string& path) {
  if (!path.empty() && path[0] == '/') return path;
  char cwd[4096];
  if (getcwd(cwd, sizeof cwd) == nullptr) return path;
  return std::string(cwd) + "/" + path;
}

bool WinePortInPrefix(const std::string& prefix, int n, const std::string& target) {
  std::ifstream reg(prefix + "/system.reg");
  return WinePortMapped(reg, n, target);
}

bool AddWinePort(const std::string& prefix, int n, const std::string& target) {
  const bool ok = RunWineTool(prefix,
                              {"wine", "reg", "add", "HKLM\\Software\\Wine\\Ports", "/v", text::ComName(n),
                               "/t", "REG_SZ", "/d", target, "/f"},
                              180);
  RunWineTool(prefix, {"wineserver", "-k"}, 30);
  return ok;
}

}  // namespace kova::sim
