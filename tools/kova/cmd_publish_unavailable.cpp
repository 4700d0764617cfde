// kova publish where no MQTT client is built in (Windows): the command is
// listed, says so in its help and at run time, and ends with exit 2.
#include "cli/exit_codes.h"
#include "command.h"

namespace kova::tool {

Command AddPublishCommand(CLI::App& app) {
  CLI::App* sub = AddSubcommand(app, "publish", "(not built in on Windows) publish to an MQTT broker",
                                "Publishing to MQTT is not built into this kova (Windows): run\n"
                                "kova publish on Linux. It ends with exit 2 here.");
  sub->allow_extras();
  return {sub, [] {
            return Fail(cli::kExitUsage,
                        "publishing to MQTT is not built into kova on Windows: run kova publish on Linux");
          }};
}

}  // namespace kova::tool
