// The one list of kova's commands: a new command adds its line here.
#include "command.h"

namespace kova::tool {

std::vector<Command> AddCommands(CLI::App& app) {
  return {
      AddPortsCommand(app),
      AddMonitorCommand(app),
      AddModeCommand(app),
      AddReadTargetCommand(app),
      AddWriteTargetCommand(app),
      AddConvertCommand(app),
      AddPublishCommand(app),
  };
}

}  // namespace kova::tool
