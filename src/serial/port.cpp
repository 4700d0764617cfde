// The parts of the port type that every system shares.
#include "serial/port.h"

#include <cstdlib>

namespace kova::serial {
namespace {
PortSystem* g_system = nullptr;
}

const char* PortResultName(PortResult r) {
  switch (r) {
    case PortResult::kOk: return "ok";
    case PortResult::kTimeout: return "timeout";
    case PortResult::kWoken: return "woken";
    case PortResult::kNoMemory: return "no memory";
    case PortResult::kNoReadSignal: return "no read signal";
    case PortResult::kNoWriteSignal: return "no write signal";
    case PortResult::kNotFound: return "not found";
    case PortResult::kBusy: return "busy";
    case PortResult::kRefused: return "refused";
    case PortResult::kLost: return "lost";
    case PortResult::kFailed: return "failed";
  }
  return "?";
}

std::string LostReason(std::uint32_t errorCode, const std::string& what) {
  switch (errorCode) {
    case kErrorBrokenPipe: return "the device hung up";
    case kErrorFileNotFound: return "the device was removed";
    default: return what + " failed (error " + std::to_string(errorCode) + ")";
  }
}

void* PortSystem::Allocate(std::size_t bytes) { return std::calloc(1, bytes); }
void PortSystem::Free(void* block) { std::free(block); }

PortSystem& CurrentPorts() { return g_system != nullptr ? *g_system : NativePorts(); }
void SetCurrentPorts(PortSystem* system) { g_system = system; }

std::unique_ptr<Port> OpenModulePort(const char* path, PortResult* result, std::uint32_t* error) {
  std::unique_ptr<Port> port = CurrentPorts().NewPort();
  PortResult r = PortResult::kNoMemory;
  std::uint32_t code = kErrorNotEnoughMemory;
  if (port) {
    r = port->Open(path);
    if (r == PortResult::kOk) r = port->Configure();
    code = r == PortResult::kOk ? 0 : port->LastError();
    if (r != PortResult::kOk) port.reset();
  }
  if (result != nullptr) *result = r;
  if (error != nullptr) *error = code;
  return port;
}

}  // namespace kova::serial
