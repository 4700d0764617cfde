// kova convert where libxlsxwriter is not built in: the command is listed,
// says so in its help and at run time, and ends with exit 2.
#include "cli/exit_codes.h"
#include "command.h"

namespace kova::tool {

Command AddConvertCommand(CLI::App& app) {
#ifdef _WIN32
  const std::string where = "this kova (Windows)";
#else
  const std::string where = "this kova (it was built without libxlsxwriter)";
#endif
  CLI::App* sub = AddSubcommand(app, "convert", "(not built in) write a recording as a workbook (.xlsx)",
                                "Writing workbooks is not built into " + where + ". It ends with exit 2 here.");
  sub->allow_extras();
  return {sub, [where] { return Fail(cli::kExitUsage, "convert is not built into " + where); }};
}

}  // namespace kova::tool
