// Command payloads that arrive on PREFIX/ID/set/mode and PREFIX/ID/set/target,
// read strictly: anything but exactly the documented form is refused with a
// message for the {"error": ...} reply, and nothing is sent to the module.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace kova::publish {

// "0", "1" or "2", nothing around it.
struct ModeCommand {
  std::optional<int> mode;
  std::string error;
};
ModeCommand ParseModeCommand(std::string_view payload);

// A JSON object with exactly the members "tt" and "trh" (each once, in any
// order, white space as JSON allows), both JSON numbers that single precision
// holds as finite values.
struct TargetCommand {
  std::optional<float> tt, trh;
  std::string error;
  bool ok() const { return error.empty(); }
};
TargetCommand ParseTargetCommand(std::string_view payload);

}  // namespace kova::publish
