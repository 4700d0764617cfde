// The ports present on POSIX, and why one cannot be opened.
//
// The list is the COMn links of the ports folder (pseudo-terminals and any
// device a person linked) followed by every tty sysfs knows with hardware
// behind it, under its fixed-map COM name unless a link of that number hides
// it. Nothing is opened: a port's problem comes from its rights (access) and
// from the locks other processes hold on it (/proc/locks, UUCP lock files).
// Our own process is never "another program": the tool lists the port it
// has open itself.
#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <set>
#include <sstream>
#include <vector>

#include "serial/port_info.h"
#include "serial/posix/tty_sysfs.h"
#include "text/com_name.h"

namespace kova::serial {

using posix::Basename;
using posix::Exists;
using posix::LinkPresent;
using posix::RealPath;

namespace posix {

OpenProblem NoPermissionProblem(const std::string& group) {
  const std::string g = (group.empty() || group == "root") ? "dialout" : group;
  return {OpenProblemKind::kNoPermission,
          "no permission: add yourself to the " + g + " group (sudo usermod -aG " + g +
              " $USER), then log in again"};
}

OpenProblem InUseProblem(const std::string& holder) {
  return {OpenProblemKind::kInUse,
          "in use by another program" + (holder.empty() ? "" : " (" + holder + ")")};
}

std::vector<HeldLock> ParseHeldLocks(std::istream& locks) {
  std::vector<HeldLock> held;
  std::string line;
  while (std::getline(locks, line)) {
    // "1: FLOCK  ADVISORY  WRITE 4242 00:05:1234 0 EOF"
    std::istringstream in(line);
    std::string id, type, mode, rw;
    HeldLock lock;
    if (!(in >> id >> type) || type == "->") continue;
    if (!(in >> mode >> rw >> lock.pid >> lock.file)) continue;
    held.push_back(std::move(lock));
  }
  return held;
}

}  // namespace posix

namespace {

std::vector<std::string> DirectoryNames(const std::string& dir) {
  std::vector<std::string> names;
  DIR* d = ::opendir(dir.c_str());
  if (d == nullptr) return names;
  while (dirent* e = ::readdir(d)) {
    const std::string name = e->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  ::closedir(d);
  return names;
}

std::string GroupName(gid_t gid) {
  std::vector<char> buffer(16384);
  group gr{};
  group* result = nullptr;
  if (::getgrgid_r(gid, &gr, buffer.data(), buffer.size(), &result) == 0 && result != nullptr &&
      gr.gr_name != nullptr) {
    return gr.gr_name;
  }
  return "";
}

// "picocom, pid 4242" for a process, or "pid 4242" when its name is hidden.
std::string ProcessName(long pid) {
  const std::string comm = posix::FirstLine("/proc/" + std::to_string(pid) + "/comm");
  return (comm.empty() ? "" : comm + ", ") + "pid " + std::to_string(pid);
}

using posix::HeldLock;

// The locks held now, read once for all the ports a listing checks.
std::vector<HeldLock> HeldLocks() {
  std::ifstream locks("/proc/locks");
  return posix::ParseHeldLocks(locks);
}

// The holder (other than our process) of a flock or POSIX lock on the file
// (posix::LockHolder).
std::optional<std::string> LockHolder(const struct stat& st, const std::vector<HeldLock>& held) {
  char file[64];
  std::snprintf(file, sizeof file, "%02x:%02x:%llu", major(st.st_dev), minor(st.st_dev),
                static_cast<unsigned long long>(st.st_ino));
  return posix::LockHolder(file, held);
}

// A live process (other than ours) named in a UUCP lock file for the device.
std::string UucpLockHolder(const std::string& device) {
  for (const char* dir : {"/run/lock", "/var/lock"}) {
    std::ifstream in(std::string(dir) + "/LCK.." + Basename(device));
    long pid = 0;
    if (in && (in >> pid) && pid > 0 && pid != ::getpid() &&
        (::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM)) {
      return ProcessName(pid);
    }
  }
  return "";
}

// Any process (other than ours) with the device open: for a refused open in
// exclusive mode, which leaves no lock to read.
std::string Opener(const std::string& realDevice) {
  if (realDevice.empty()) return "";
  for (const std::string& entry : DirectoryNames("/proc")) {
    char* end = nullptr;
    const long pid = std::strtol(entry.c_str(), &end, 10);
    if (*end != '\0' || pid <= 0 || pid == ::getpid()) continue;
    const std::string fdDir = "/proc/" + entry + "/fd";
    for (const std::string& fd : DirectoryNames(fdDir)) {
      char target[4096];
      const ssize_t n = ::readlink((fdDir + "/" + fd).c_str(), target, sizeof target - 1);
      if (n > 0 && std::string(target, static_cast<std::size_t>(n)) == realDevice) {
        return ProcessName(pid);
      }
    }
  }
  return "";
}

// What the listing can tell without opening the port.
OpenProblem ListingProblem(const std::string& device, const std::vector<HeldLock>& held) {
  struct stat st {};
  if (::stat(device.c_str(), &st) != 0) return {OpenProblemKind::kMissing, "no such device"};
  if (::access(device.c_str(), R_OK | W_OK) != 0 && (errno == EACCES || errno == EPERM)) {
    return posix::NoPermissionProblem(GroupName(st.st_gid));
  }
  std::optional<std::string> holder = LockHolder(st, held);
  if (!holder) {
    std::string uucp = UucpLockHolder(device);
    if (!uucp.empty()) holder = std::move(uucp);
  }
  if (holder) return posix::InUseProblem(*holder);
  return {};
}

PortInfo FromLink(int n, const PortRoots& roots) {
  PortInfo p;
  p.comName = text::ComName(n);
  const std::string link = posix::LinkPath(n, roots);
  p.devicePath = RealPath(link);
  if (p.devicePath.empty()) p.devicePath = link;
  posix::FillFromSysfs(Basename(p.devicePath), roots, p);
  return p;
}

}  // namespace

std::optional<std::string> posix::LockHolder(const std::string& file, const std::vector<HeldLock>& held) {
  bool unnamed = false;
  for (const HeldLock& lock : held) {
    if (lock.file != file || lock.pid == ::getpid()) continue;
    if (lock.pid > 0) return ProcessName(lock.pid);
    unnamed = true;  // told only when no other lock on it names its holder
  }
  if (unnamed) return "";
  return std::nullopt;
}

std::vector<PortInfo> EnumeratePorts(const PortRoots& roots) {
  std::vector<PortInfo> ports;
  std::set<int> linked;
  for (const std::string& name : DirectoryNames(roots.portsDir)) {
    const int n = text::ComNumber(name);
    if (n == 0 || name != text::ComName(n)) continue;  // what ResolvePortPath opens
    linked.insert(n);
    if (PortNameExists(name.c_str(), roots)) ports.push_back(FromLink(n, roots));
  }
  for (const std::string& tty : DirectoryNames(roots.sysClassTty)) {
    const std::string device = roots.devDir + "/" + tty;
    if (!Exists(device) || !posix::HardwareBacked(tty, roots)) continue;
    PortInfo p;
    const int n = posix::FixedNumber(tty);
    if (n != 0 && linked.count(n) == 0) p.comName = text::ComName(n);
    p.devicePath = device;
    posix::FillFromSysfs(tty, roots, p);
    ports.push_back(p);
  }
  const std::vector<HeldLock> held = HeldLocks();
  for (PortInfo& p : ports) p.problem = ListingProblem(p.devicePath, held);
  SortPortList(ports);
  return ports;
}

std::optional<PortInfo> DescribeComPort(const char* comName, const PortRoots& roots) {
  if (!PortNameExists(comName, roots)) return std::nullopt;
  const int n = text::ComNumber(comName);
  PortInfo p;
  if (LinkPresent(posix::LinkPath(n, roots))) {
    p = FromLink(n, roots);
  } else {
    const std::string tty = posix::FixedName(n);
    p.comName = text::ComName(n);
    p.devicePath = roots.devDir + "/" + tty;
    posix::FillFromSysfs(tty, roots, p);
  }
  p.problem = ListingProblem(p.devicePath, HeldLocks());
  return p;
}

OpenProblem ExplainOpenFailure(const std::string& devicePath) {
  if (devicePath.empty() || !LinkPresent(devicePath)) return {OpenProblemKind::kMissing, "no such device"};
  struct stat st {};
  if (::stat(devicePath.c_str(), &st) != 0) {
    return {OpenProblemKind::kMissing, "the link leads to nothing (unplugged, or its program ended)"};
  }
  const int fd = ::open(devicePath.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    const int err = errno;
    switch (err) {
      case EACCES:
      case EPERM: return posix::NoPermissionProblem(GroupName(st.st_gid));
      case EBUSY: return posix::InUseProblem(Opener(RealPath(devicePath)));
      case ENXIO:
      case ENODEV:
      case ENOENT: return {OpenProblemKind::kMissing, "no device behind it (unplugged?)"};
      default: return {OpenProblemKind::kOther, std::strerror(err)};
    }
  }
  OpenProblem problem;
  if (::isatty(fd) == 0) {
    problem = {OpenProblemKind::kOther, "not a serial port"};
  } else if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    std::string holder = LockHolder(st, HeldLocks()).value_or("");
    if (holder.empty()) holder = Opener(RealPath(devicePath));
    problem = posix::InUseProblem(holder);
  }
  ::close(fd);
  return problem;
}

}  // namespace kova::serial
