// CConfig, the configuration dialog (dialog 131): lists the COM ports present
// from COM0 to COM254 in the order found, each with its port's line beside
// it (ConfigPortLines, as item notes), shows the current one selected, and
// on OK turns the combo box's text into the chosen port number.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "ui/dialog.h"

namespace kova::app {

inline constexpr int kPortNamesTried = 255;  // COM0 .. COM254

class CConfig : public ui::Dialog {
 public:
  explicit CConfig(ui::Dialog* parent = nullptr);

  bool OnInitDialog() override;
  void OnOK() override;
  const ui::ItemNotes* GetItemNotes(int controlId) const override;
  void EnumeratePorts();

  std::uint8_t selectedPort = 0;  // in: the current port; out: the chosen one (after OK)
  std::array<std::string, 256> portNames{};
  std::uint8_t portCount = 0;
};

// The number OK takes from the field's text: the text from its fourth
// character on, read as atoi does (white space, sign, digits; clamped to
// the signed 32-bit range), of which the low 8 bits are kept.
std::uint8_t PortNumberFromText(const std::string& text);

// atoi's rules without its undefined overflow: clamped to the int range.
int AtoiClamped(const char* text);

}  // namespace kova::app
