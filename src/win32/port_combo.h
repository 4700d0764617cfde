// The configuration dialog's port list on Windows: each item's text stays
// "COMn" (what OK reads and the dialog selects by), and an owner-drawn second
// column shows the port's description, as the Linux dialog does. The combo
// box keeps its place and size in the layout; only its drop-down list is
// widened to show the descriptions. The descriptions are asked for when the
// list first drops down, all at once: describing may have to try each port
// (Windows tells only then that another program holds one), which choosing
// by typing a name never needs. Without a describer the combo box is the
// plain one of the layout.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kova::ui::win32 {

// Texts of the second column for the items' names ("COMn"), one for each
// name in its order, in UTF-8 (the port model's strings); empty for none.
using PortDescriber = std::vector<std::string> (*)(const std::vector<std::string>& comNames);
void SetPortDescriber(PortDescriber describer);
PortDescriber CurrentPortDescriber();

// Whether the control `controlId` of dialog `dialogId` is the port list that
// gets descriptions (a describer is installed, and it is combo 1006 of the
// configuration dialog).
bool IsDescribedPortList(int dialogId, int controlId);
// The styles it gets in the template besides the layout's: owner-drawn items
// of one height, with their strings kept by the control.
std::uint32_t DescribedPortListStyles();

}  // namespace kova::ui::win32
