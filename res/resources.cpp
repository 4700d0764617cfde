// The resource tables: dialogs 100, 102 and 131, string 101, icon 128.
// Korean texts are code page 949 bytes; the UTF-8 text of each is in the
// comment above it. Below them, the decoding of an icon's pixel table.
#include "resources.h"

#include <array>
#include <cstring>

namespace kova::res {
namespace {

using K = ControlKind;
// For fields the user types into, here the two target values of dialog 102. The pane style below
// has the same flags plus kReadOnly, so a pane can still be reached with Tab while its text comes
// from the program.
constexpr std::uint32_t kEditStyle = kBorder | kAutoHScroll | kTabStop;
// Dialog 102 uses this for the raw and parsed texts; its message line is a StaticPane with flags
// of its own. kFieldStyle, further down, is the same set of flags, and the sizable dialogs add
// their resizing flags to it control by control.
constexpr std::uint32_t kPaneStyle = kBorder | kAutoHScroll | kReadOnly | kTabStop;
// kSort orders the entries by their text, whatever order a table lists them in. A list whose order
// matters must therefore sort into that order by itself, or do without this style, as the time
// span lists do.
constexpr std::uint32_t kComboStyle = kSort | kVScroll | kTabStop;

// Dialog 102, the main dialog, in tab order.
constexpr std::array kMainControls{
    ControlSpec{K::DefPushButton, IDOK, "OK", 292, 130, 50, 20, kTabStop, 0},
    ControlSpec{K::Label, IDC_STATIC, "Raw rxed", 18, 10, 33, 8, 0, 0},
    ControlSpec{K::Label, IDC_STATIC, "Parsed", 26, 23, 25, 8, 0, 0},
    ControlSpec{K::Label, IDC_STATIC, "msg", 38, 35, 13, 8, 0, 0},
    ControlSpec{K::Label, IDC_STATIC, "Target temp", 253, 54, 45, 8, 0, 0},
    ControlSpec{K::Label, IDC_STATIC, "Target Rh", 260, 70, 37, 8, 0, 0},
    ControlSpec{K::Edit, IDC_TARGET_TEMP, "", 301, 51, 40, 14, kEditStyle, 0},
    ControlSpec{K::Edit, IDC_TARGET_RH, "", 301, 67, 40, 14, kEditStyle, 0},
    ControlSpec{K::Edit, IDC_RAW, "", 54, 8, 300, 12, kPaneStyle, 0},
    ControlSpec{K::Edit, IDC_PARSED, "", 54, 22, 300, 12, kPaneStyle, 0},
    ControlSpec{K::ComboBox, IDC_COMBO, "", 142, 55, 48, 30, kComboStyle, 0},
    ControlSpec{K::StaticPane, IDC_MSG, "", 54, 36, 300, 12, kSunken | kCenterImage, 0},
    ControlSpec{K::Label, IDC_STATIC, "Target mode", 92, 56, 45, 8, 0, 0},
    ControlSpec{K::PushButton, IDC_MODE_CHANGE, "Mode change", 113, 72, 78, 16, kTabStop, 0},
    ControlSpec{K::PushButton, IDC_READ_TARGET, "Read trarget humidity setting", 205, 86, 137, 16,
                kTabStop, 0},
    ControlSpec{K::PushButton, IDC_WRITE_TARGET, "Write target humidity setting", 205, 104, 137,
                16, kTabStop, 0},
    // "℃"
    ControlSpec{K::Label, IDC_STATIC, "\xA1\xC9", 343, 54, 8, 8, 0, 0},
    ControlSpec{K::Label, IDC_STATIC, "%RH", 345, 71, 16, 8, 0, 0},
    ControlSpec{K::PushButton, IDC_CONFIGURATION, "Configuration", 9, 132, 78, 16, kTabStop, 0},
};

// Each item names the control it fills, so one table can serve several lists of a dialog. The
// leading digit keeps the entries in mode order under kSort: "0:", "1:", "2:" sort to positions 0,
// 1 and 2. A new entry needs a prefix that sorts to its intended place. Dialog 131 also has a list
// called IDC_COMBO, but its row in kDialogs carries no items, so these belong to dialog 102 alone.
constexpr std::array kMainComboInit{
    ComboInitItem{IDC_COMBO, "0:Normal"},
    ComboInitItem{IDC_COMBO, "1:Extended"},
    ComboInitItem{IDC_COMBO, "2:Binary"},
};

// Dialog 131, the configuration dialog (Korean), in tab order.
constexpr std::array kConfigControls{
    ControlSpec{K::DefPushButton, IDOK, "OK", 213, 97, 50, 14, kTabStop, 0},
    ControlSpec{K::PushButton, IDCANCEL, "Cancel", 159, 97, 50, 14, kTabStop, 0},
    ControlSpec{K::Label, IDC_STATIC, "Comm port", 157, 68, 37, 8, 0, 0},
    ControlSpec{K::ComboBox, IDC_COMBO, "", 199, 66, 63, 30, kComboStyle, 0},
    // "KOVA에 연결된 USB-Serial 컨버터를 꼽힌 상태에서 이 Configuration 대화창을 "
    ControlSpec{K::Label, IDC_STATIC,
                "KOVA\xBF\xA1 \xBF\xAC\xB0\xE1\xB5\xC8 USB-Serial \xC4\xC1\xB9\xF6\xC5\xCD\xB8\xA6 \xB2\xC5\xC8\xF9 \xBB\xF3\xC5\xC2\xBF\xA1\xBC\xAD \xC0\xCC Configuration \xB4\xEB\xC8\xAD\xC3\xA2\xC0\xBB ",
                11, 15, 250, 9, 0, 0},
    // "열았을때 아래 Comm port 콤보박스에 표시되고,USB-Serial 컨버터를 뽑은 상태에서  "
    ControlSpec{K::Label, IDC_STATIC,
                "\xBF\xAD\xBE\xD2\xC0\xBB\xB6\xA7 \xBE\xC6\xB7\xA1 Comm port \xC4\xDE\xBA\xB8\xB9\xDA\xBD\xBA\xBF\xA1 \xC7\xA5\xBD\xC3\xB5\xC7\xB0\xED,USB-Serial \xC4\xC1\xB9\xF6\xC5\xCD\xB8\xA6 \xBB\xCC\xC0\xBA \xBB\xF3\xC5\xC2\xBF\xA1\xBC\xAD  ",
                11, 25, 245, 9, 0, 0},
    // "이 Configuration 대화창을 열었을때 아래 콤보박스 내용에서 사라지는 포트가 KOVA에"
    ControlSpec{K::Label, IDC_STATIC,
                "\xC0\xCC Configuration \xB4\xEB\xC8\xAD\xC3\xA2\xC0\xBB \xBF\xAD\xBE\xFA\xC0\xBB\xB6\xA7 \xBE\xC6\xB7\xA1 \xC4\xDE\xBA\xB8\xB9\xDA\xBD\xBA \xB3\xBB\xBF\xEB\xBF\xA1\xBC\xAD \xBB\xE7\xB6\xF3\xC1\xF6\xB4\xC2 \xC6\xF7\xC6\xAE\xB0\xA1 KOVA\xBF\xA1",
                12, 35, 250, 9, 0, 0},
    // "연결된 포트이다."
    ControlSpec{K::Label, IDC_STATIC,
                "\xBF\xAC\xB0\xE1\xB5\xC8 \xC6\xF7\xC6\xAE\xC0\xCC\xB4\xD9.",
                12, 46, 250, 9, 0, 0},
    // "설정방법"
    ControlSpec{K::Label, IDC_STATIC,
                "\xBC\xB3\xC1\xA4\xB9\xE6\xB9\xFD",
                11, 4, 250, 9, 0, 0},
};

// Dialog 100, the About box.
constexpr std::array kAboutControls{
    ControlSpec{K::Icon, IDC_STATIC, "", 14, 14, 21, 20, 0, IDR_MAINFRAME},
    ControlSpec{K::Label, IDC_STATIC, "KOVA_Interface, Version 1.0", 42, 14, 114, 8, 0, 0},
    ControlSpec{K::Label, IDC_STATIC, "Copyright (C) 2026", 42, 26, 114, 8, 0, 0},
    ControlSpec{K::DefPushButton, IDOK, "OK", 113, 41, 50, 14, kTabStop, 0},
};

// Dialog 140, the monitor window (modeless, sizable), in tab order: the
// health fields and their labels, the time span and the reconnect check box
// at the right, the trend plot with the last values and "Save plot..."
// beside it, the frames list with the selected frame's whole line below it,
// the recording row. The layout is the smallest size; the window opens at
// its default size, the plot and the list sharing the extra height.
constexpr std::uint32_t kFieldStyle = kBorder | kAutoHScroll | kReadOnly | kTabStop;
// Positions and sizes must fit the 440 by 300 layout given in kDialogs. The right-hand controls
// and the full-width ones all end at 434 (368 + 66, 350 + 84, 6 + 428), leaving a margin of 6. The
// health fields end at 324 (70 + 254), 6 short of the column at 330; they carry kGrowWidth and
// that column kFollowRight, so the gap holds as the window widens. Likewise the plot ends at 170
// and the list starts at 174, and whatever stands below the list needs kFollowBottom to stay clear
// of it. Labels whose text changes have their own id instead of IDC_STATIC.
constexpr std::array kMonitorControls{
    ControlSpec{K::Label, IDC_STATIC, "Port", 6, 8, 62, 8, 0, 0},
    ControlSpec{K::Edit, IDC_MON_PORT, "", 70, 6, 254, 12, kFieldStyle | kGrowWidth, 0},
    ControlSpec{K::Label, IDC_STATIC, "Frames passed", 6, 22, 62, 8, 0, 0},
    ControlSpec{K::Edit, IDC_MON_PASSED, "", 70, 20, 254, 12, kFieldStyle | kGrowWidth, 0},
    ControlSpec{K::Label, IDC_STATIC, "Frames failed", 6, 36, 62, 8, 0, 0},
    ControlSpec{K::Edit, IDC_MON_FAILED, "", 70, 34, 254, 12, kFieldStyle | kGrowWidth, 0},
    ControlSpec{K::Label, IDC_STATIC, "Unreadable bytes", 6, 50, 62, 8, 0, 0},
    ControlSpec{K::Edit, IDC_MON_UNREADABLE, "", 70, 48, 254, 12, kFieldStyle | kGrowWidth, 0},
    ControlSpec{K::Label, IDC_STATIC, "Last good frame", 6, 64, 62, 8, 0, 0},
    ControlSpec{K::Edit, IDC_MON_LAST_GOOD, "", 70, 62, 254, 12, kFieldStyle | kGrowWidth, 0},
    ControlSpec{K::Label, IDC_STATIC, "Time span", 330, 8, 36, 8, kFollowRight, 0},
    ControlSpec{K::DropList, IDC_MON_SPAN, "", 368, 6, 66, 60, kTabStop | kVScroll | kFollowRight, 0},
    ControlSpec{K::CheckBox, IDC_MON_RECONNECT, "Reconnect automatically", 330, 62, 104, 12,
                kTabStop | kFollowRight, 0},
    ControlSpec{K::Canvas, IDC_MON_TREND, "Trend", 6, 80, 356, 90,
                kGrowWidth | kShareHeightUpper, 0},
    // The values of the last data frame, beside the plot.
    ControlSpec{K::Label, IDC_MON_VALUES, "", 366, 84, 68, 40, kFollowRight, 0},
    ControlSpec{K::PushButton, IDC_MON_OPEN, "Open...", 366, 138, 68, 14, kTabStop | kFollowRight, 0},
    ControlSpec{K::PushButton, IDC_MON_SAVE_PLOT, "Save plot...", 366, 156, 68, 14,
                kTabStop | kFollowRight, 0},
    ControlSpec{K::List, IDC_MON_FRAMES, "Frames", 6, 174, 428, 90,
                kBorder | kTabStop | kVScroll | kGrowWidth | kShareHeightLower, 0},
    // The selected frame's whole line: every raw byte, the check's values.
    ControlSpec{K::Edit, IDC_MON_DETAIL, "", 6, 267, 428, 12, kFieldStyle | kGrowWidth | kFollowBottom, 0},
    ControlSpec{K::PushButton, IDC_MON_RECORD, "Record...", 6, 283, 56, 14,
                kTabStop | kFollowBottom, 0},
    ControlSpec{K::PushButton, IDC_MON_STOP, "Stop", 66, 283, 40, 14, kTabStop | kFollowBottom, 0},
    ControlSpec{K::Label, IDC_MON_RECORDING, "Not recording", 112, 286, 234, 8,
                kGrowWidth | kFollowBottom, 0},
    ControlSpec{K::PushButton, IDC_MON_EXPORT, "Export to workbook...", 350, 283, 84, 14,
                kTabStop | kFollowRight | kFollowBottom, 0},
};

// Dialog 141, a recording opened again (modeless, sizable): the file and its
// counts, the time span, the plot, the last frames with the selected one's
// whole line, and how the reading went.
constexpr std::array kRecordingControls{
    ControlSpec{K::Label, IDC_STATIC, "File", 6, 8, 62, 8, 0, 0},
    ControlSpec{K::Edit, IDC_REC_FILE, "", 70, 6, 254, 12, kFieldStyle | kGrowWidth, 0},
    ControlSpec{K::Label, IDC_STATIC, "Frames passed", 6, 22, 62, 8, 0, 0},
    ControlSpec{K::Edit, IDC_REC_PASSED, "", 70, 20, 254, 12, kFieldStyle | kGrowWidth, 0},
    ControlSpec{K::Label, IDC_STATIC, "Frames failed", 6, 36, 62, 8, 0, 0},
    ControlSpec{K::Edit, IDC_REC_FAILED, "", 70, 34, 254, 12, kFieldStyle | kGrowWidth, 0},
    ControlSpec{K::Label, IDC_STATIC, "Unreadable bytes", 6, 50, 62, 8, 0, 0},
    ControlSpec{K::Edit, IDC_REC_UNREADABLE, "", 70, 48, 254, 12, kFieldStyle | kGrowWidth, 0},
    ControlSpec{K::Label, IDC_STATIC, "Time span", 330, 8, 36, 8, kFollowRight, 0},
    ControlSpec{K::DropList, IDC_REC_SPAN, "", 368, 6, 66, 60, kTabStop | kVScroll | kFollowRight, 0},
    ControlSpec{K::Canvas, IDC_REC_TREND, "Trend", 6, 66, 428, 104, kGrowWidth | kShareHeightUpper, 0},
    ControlSpec{K::List, IDC_REC_FRAMES, "Frames", 6, 174, 428, 90,
                kBorder | kTabStop | kVScroll | kGrowWidth | kShareHeightLower, 0},
    ControlSpec{K::Edit, IDC_REC_DETAIL, "", 6, 267, 428, 12, kFieldStyle | kGrowWidth | kFollowBottom, 0},
    ControlSpec{K::Label, IDC_REC_STATUS, "", 6, 286, 340, 8, kGrowWidth | kFollowBottom, 0},
    ControlSpec{K::PushButton, IDC_REC_EXPORT, "Export to workbook...", 350, 283, 84, 14,
                kTabStop | kFollowRight | kFollowBottom, 0},
};

// The texts match the monitor's, but the table is separate because each item carries its control's
// id. The order here is the order shown, since IDC_REC_SPAN is without kSort; sorted by text, "1
// h" would come before "1 min".
constexpr std::array kRecordingComboInit{
    ComboInitItem{IDC_REC_SPAN, "1 min"},
    ComboInitItem{IDC_REC_SPAN, "10 min"},
    ComboInitItem{IDC_REC_SPAN, "1 h"},
    ComboInitItem{IDC_REC_SPAN, "All"},
};

// Listed in the order to be shown, as IDC_MON_SPAN has no kSort either. A change to the spans
// offered here has to be repeated in kRecordingComboInit if both windows are to offer the same
// ones.
constexpr std::array kMonitorComboInit{
    ComboInitItem{IDC_MON_SPAN, "1 min"},
    ComboInitItem{IDC_MON_SPAN, "10 min"},
    ComboInitItem{IDC_MON_SPAN, "1 h"},
    ComboInitItem{IDC_MON_SPAN, "All"},
};

// In each row the first pair of numbers is the layout size the control positions refer to, the
// second the size the window opens at, with 0, 0 where there is no separate one. The monitor and
// recording windows open 120 units wider and 120 higher than their layout (560 by 420 against 440
// by 300), and their controls' resizing flags share that out. 0x0409 and 0x0412 are the Windows
// language identifiers of US English and Korean. An empty last entry means that no list is filled
// from a table.
constexpr DialogSpec kDialogs[] = {
    {IDD_KOVA_INTERFACE_DIALOG, "KOVA Interface", 365, 157, 0, 0, "Consolas", 10, 400,
     kPopup | kCaption | kSysMenu | kThickFrame | kVisible | kAppWindow, 0x0409, kMainControls,
     kMainComboInit},
    {IDD_CONFIG, "Configuration", 276, 119, 0, 0, "Consolas", 10, 400,
     kPopup | kCaption | kSysMenu | kModalFrame, 0x0412, kConfigControls, {}},
    {IDD_ABOUTBOX, "About KOVA_Interface", 170, 62, 0, 0, "MS Shell Dlg", 8, 400,
     kPopup | kCaption | kSysMenu | kModalFrame, 0x0409, kAboutControls, {}},
    {IDD_MONITOR, "Monitor", 440, 300, 560, 420, "MS Shell Dlg", 8, 400,
     kPopup | kCaption | kSysMenu | kThickFrame | kMinimizeBox | kMaximizeBox, 0x0409,
     kMonitorControls, kMonitorComboInit},
    {IDD_RECORDING, "Recording", 440, 300, 560, 420, "MS Shell Dlg", 8, 400,
     kPopup | kCaption | kSysMenu | kThickFrame | kMinimizeBox | kMaximizeBox, 0x0409,
     kRecordingControls, kRecordingComboInit},
};

// Icon 128: a thermometer with a water droplet. 0 transparent, 1 outline,
// 2 glass, 3 mercury, 4 droplet, 5 droplet highlight, 6 scale ticks, 7 glint.
constexpr IconSpec kIcon{
    IDR_MAINFRAME, 32, 32,
    {0x000000, 0x202020, 0xF4F4F4, 0xD81E1E, 0x1E78DC, 0xA8D8FF, 0x707070, 0xFFFFFF,
     0x000000, 0x000000, 0x000000, 0x000000, 0x000000, 0x000000, 0x000000, 0x000000},
    "00000000000000000000000000000000"
    "00000000000111100000000000000000"
    "00000000001222210000000000000000"
    "00000000001262210000000000000000"
    "00000000001222210000000000000000"
    "00000000001262210000000000000000"
    "00000000001222210000000000000000"
    "00000000001262210000000100000000"
    "00000000001232210000001410000000"
    "00000000001232210000001410000000"
    "00000000001263210000014441000000"
    "00000000001233210000014441000000"
    "00000000001233210000144544100000"
    "00000000001263210000144544100000"
    "00000000001233210001445444410000"
    "00000000001233210001454444410000"
    "00000000001263210001444444410000"
    "00000000001233210001444444410000"
    "00000000001233210000144444100000"
    "00000000001233210000014441000000"
    "00000000001233210000001110000000"
    "00000000012333321000000000000000"
    "00000000123333332100000000000000"
    "00000001233333333210000000000000"
    "00000001233733333210000000000000"
    "00000001237333333210000000000000"
    "00000001233333333210000000000000"
    "00000001233333333210000000000000"
    "00000000123333332100000000000000"
    "00000000012333321000000000000000"
    "00000000001111110000000000000000"
    "00000000000000000000000000000000",
    0};

}  // namespace

// Gives a pointer into the constant table: it stays valid for the whole run and the caller must
// not free it. Ids are expected to be unique, since the first match wins.
const DialogSpec* FindDialog(int id) {
  // The reference matters: with a copy as loop variable, the address returned below would point to
  // an object that is gone once the function returns.
  for (const DialogSpec& d : kDialogs) {
    if (d.id == id) return &d;
  }
  // An unknown id is an ordinary result, so callers must test for null before using the pointer.
  return nullptr;
}

// Returns a literal with static lifetime, or null for any id but IDS_ABOUTBOX. The "&" in the text
// is the Windows menu mark for the access key, here A, and is not meant to be displayed.
const char* FindString(int id) {
  if (id == IDS_ABOUTBOX) return "&About KOVA_Interface...";
  return nullptr;
}

// Same contract as FindDialog: a pointer to constant data, or null for an unknown id.
const IconSpec* FindIcon(int id) { return id == IDR_MAINFRAME ? &kIcon : nullptr; }

// Turns the pixel text into one palette index per byte, row after row from the top; the adjacent
// literals of kIcon join into a single string without separators. The result is all or nothing: a
// malformed icon gives an empty vector, never a partial image.
std::vector<std::uint8_t> IconIndices(const IconSpec& icon) {
  // Has to come first: a negative size would turn into a huge number in the casts below, and
  // strlen must not be given a null pointer.
  if (icon.width <= 0 || icon.height <= 0 || icon.pixels == nullptr) return {};
  // Each side is widened before the multiplication, so the product is not formed in int. For kIcon
  // it is 32 * 32 = 1024.
  const auto count = static_cast<std::size_t>(icon.width) * static_cast<std::size_t>(icon.height);
  // Keeps the loop's reads inside the string and catches a row lost or mistyped while editing: 31
  // rows of 32 give 992 characters, not 1024, and the icon is refused.
  if (std::strlen(icon.pixels) != count) return {};
  std::vector<std::uint8_t> indices(count);
  for (std::size_t i = 0; i < count; ++i) {
    const char c = icon.pixels[i];
    // Stays -1 unless one of the three ranges matches; they do not overlap, so at most one
    // assignment runs. '7' gives 7, 'A' and 'a' both give 10, 'F' gives 15.
    int digit = -1;
    if (c >= '0' && c <= '9') digit = c - '0';
    if (c >= 'A' && c <= 'F') digit = c - 'A' + 10;
    if (c >= 'a' && c <= 'f') digit = c - 'a' + 10;
    // One bad character, such as 'G' or a blank, discards the whole icon.
    if (digit < 0) return {};
    // The digit is 0 to 15 here, so the cast loses nothing and the value can index the sixteen
    // colours kIcon lists.
    indices[i] = static_cast<std::uint8_t>(digit);
  }
  return indices;
}

// Four bytes per pixel in the order red, green, blue, alpha, so kIcon gives 4096 bytes. An icon
// that IconIndices refuses has no indices and comes out as an empty vector here too.
std::vector<std::uint8_t> IconRgba(const IconSpec& icon) {
  const std::vector<std::uint8_t> indices = IconIndices(icon);
  // The zero fill is what makes skipped pixels transparent, as their alpha is never written.
  std::vector<std::uint8_t> rgba(indices.size() * 4, 0);
  for (std::size_t i = 0; i < indices.size(); ++i) {
    // Transparency goes by index, not by colour: kIcon's entries 8 to 15 are 0x000000 like entry
    // 0, yet only index 0 is left out.
    if (indices[i] == icon.transparent) continue;
    const std::uint32_t colour = icon.palette[indices[i]];
    // Palette colours are 0xRRGGBB and each cast keeps the low eight bits. The first outline
    // pixel, row 1 column 11, is pixel 43; its colour 0x202020 goes to bytes 172 to 174 as 32, 32,
    // 32. The droplet's 0x1E78DC splits into 0x1E, 0x78 and 0xDC.
    rgba[i * 4] = static_cast<std::uint8_t>(colour >> 16);
    rgba[i * 4 + 1] = static_cast<std::uint8_t>(colour >> 8);
    rgba[i * 4 + 2] = static_cast<std::uint8_t>(colour);
    // The palette holds no alpha, so a pixel is either fully opaque or, when skipped above, fully
    // transparent.
    rgba[i * 4 + 3] = 255;
  }
  return rgba;
}

}  // namespace kova::res
