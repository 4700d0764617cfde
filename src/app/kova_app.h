// The application: CKOVAInterfaceApp's start-up (InitInstance), and the entry
// the platform's main calls with the program it built.
#pragma once

namespace kova::app {

class Program;

class CKOVAInterfaceApp {
 public:
  explicit CKOVAInterfaceApp(Program& program) : program_(program) {}

  // Start-up: prepares the framework, finds the configuration directory,
  // reads (or creates) the port number, runs the main dialog modally. Always
  // false: the process then ends instead of running a message loop.
  bool InitInstance();

 private:
  Program& program_;
};

// What the Windows WinMain and the Linux main call once their backend of the
// dialog layer is installed: runs InitInstance on `program` and gives the
// process's exit code (0).
int RunKovaInterface(Program& program);

}  // namespace kova::app
