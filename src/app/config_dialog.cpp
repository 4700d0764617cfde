// The configuration dialog: the COM ports present, listed in the order found
// (ascending by number, COM2 before COM10, although the combo box sorts what
// is added to it: names are inserted at their index), each port's line as
// its item's note, the current one selected by its whole text, and OK's
// conversion of the field's text.
#include "app/config_dialog.h"

#include <climits>
#include <cstdint>
#include <vector>

#include "app/port_identity.h"
#include "app/shell_platform.h"
#include "resources.h"
#include "text/com_name.h"

namespace kova::app {
namespace {

constexpr int kFieldBufferSize = 20;  // the field's text: at most 19 characters
constexpr std::size_t kNumberFrom = 3;  // the number starts at the fourth character

bool IsSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

}  // namespace

CConfig::CConfig(ui::Dialog* parent) : ui::Dialog(res::IDD_CONFIG, parent) {}

void CConfig::EnumeratePorts() {
  portCount = 0;
  // Every name from COM0 to COM254 is tried, against one look at the system.
  std::vector<std::string> names;
  for (int n = 0; n < kPortNamesTried; ++n) names.push_back(text::ComName(n));
  const std::vector<bool> exist = CurrentShellPlatform().PortNamesExist(names);
  for (std::size_t i = 0; i < names.size() && i < exist.size(); ++i) {
    if (exist[i]) {
      portNames[portCount] = names[i];
      ++portCount;
    }
  }
}

bool CConfig::OnInitDialog() {
  ui::Dialog::OnInitDialog();
  EnumeratePorts();
  ui::Window& w = *GetWindow();
  for (int i = 0; i < portCount; ++i) {
    w.ComboInsertString(res::IDC_COMBO, i, portNames[static_cast<std::size_t>(i)]);
  }
  const int index = w.ComboFindStringExact(res::IDC_COMBO, text::ComName(selectedPort));
  if (index >= 0) w.ComboSetCurSel(res::IDC_COMBO, index);
  return true;
}

// The names' column is as wide as the widest name that can be listed.
const ui::ItemNotes* CConfig::GetItemNotes(int controlId) const {
  static const ui::ItemNotes portLines{text::ComName(kPortNamesTried - 1), &ConfigPortLines};
  return controlId == res::IDC_COMBO ? &portLines : nullptr;
}

void CConfig::OnOK() {
  selectedPort = PortNumberFromText(GetWindow()->GetText(res::IDC_COMBO, kFieldBufferSize));
  ui::Dialog::OnOK();
}

int AtoiClamped(const char* text) {
  const char* p = text;
  while (IsSpace(*p)) ++p;
  bool negative = false;
  if (*p == '+' || *p == '-') {
    negative = *p == '-';
    ++p;
  }
  // Accumulated as a negative number so that INT_MIN itself fits.
  long long value = 0;
  for (; *p >= '0' && *p <= '9'; ++p) {
    value = value * 10 - (*p - '0');
    if (value < static_cast<long long>(INT_MIN) - 1) value = static_cast<long long>(INT_MIN) - 1;
  }
  if (!negative) value = -value;
  if (value > INT_MAX) return INT_MAX;
  if (value < INT_MIN) return INT_MIN;
  return static_cast<int>(value);
}

std::uint8_t PortNumberFromText(const std::string& text) {
  const char* from = text.size() > kNumberFrom ? text.c_str() + kNumberFrom : "";
  const int value = AtoiClamped(from);
  return static_cast<std::uint8_t>(static_cast<unsigned>(value) & 0xFFu);
}

}  // namespace kova::app
