// The tool's resources, written once: the three dialog layouts (controls, ids,
// texts, positions and sizes in dialog units, fonts and styles), the string
// table and icon 128. Every front end (Win32, GTK, headless) builds its
// windows from these tables. Texts are narrow code page 949 strings.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace kova::res {

// Resource and control ids.
enum : int {
  IDOK = 1,
  IDCANCEL = 2,
  IDD_ABOUTBOX = 100,
  IDS_ABOUTBOX = 101,
  IDD_KOVA_INTERFACE_DIALOG = 102,
  IDR_MAINFRAME = 128,
  IDD_CONFIG = 131,
  IDC_TARGET_TEMP = 1000,
  IDC_TARGET_RH = 1001,
  IDC_RAW = 1002,
  IDC_PARSED = 1003,
  IDC_COMBO = 1006,  // "Target mode" in 102, "Comm port" in 131
  IDC_MSG = 1007,
  IDC_MODE_CHANGE = 1008,
  IDC_READ_TARGET = 1009,
  IDC_WRITE_TARGET = 1010,
  IDC_CONFIGURATION = 1011,
  // The monitor window (dialog 140).
  IDD_MONITOR = 140,
  IDC_MON_PORT = 1020,
  IDC_MON_PASSED = 1021,
  IDC_MON_FAILED = 1022,
  IDC_MON_UNREADABLE = 1023,
  IDC_MON_LAST_GOOD = 1024,
  IDC_MON_SPAN = 1025,
  IDC_MON_RECONNECT = 1026,
  IDC_MON_TREND = 1027,
  IDC_MON_FRAMES = 1028,
  IDC_MON_RECORD = 1029,
  IDC_MON_STOP = 1030,
  IDC_MON_RECORDING = 1031,
  IDC_MON_VALUES = 1032,
  IDC_MON_DETAIL = 1033,
  IDC_MON_SAVE_PLOT = 1034,
  IDC_MON_OPEN = 1035,
  // A recording opened again (dialog 141).
  IDD_RECORDING = 141,
  IDC_REC_FILE = 1040,
  IDC_REC_PASSED = 1041,
  IDC_REC_FAILED = 1042,
  IDC_REC_UNREADABLE = 1043,
  IDC_REC_SPAN = 1044,
  IDC_REC_TREND = 1045,
  IDC_REC_FRAMES = 1046,
  IDC_REC_DETAIL = 1047,
  IDC_REC_STATUS = 1048,
  IDC_REC_EXPORT = 1049,
  IDC_MON_EXPORT = 1050,
  IDC_STATIC = -1,
};

inline constexpr unsigned IDM_ABOUTBOX = 0x0010;  // system-menu command of the About item
inline constexpr unsigned IDM_MONITOR = 0x0020;   // system-menu command of the Monitor item
// The item names its key after a tab, as the system menu shows "Close\tAlt+F4".
inline constexpr const char* kMonitorMenuText = "&Monitor...\tCtrl+M";

enum class ControlKind {
  DefPushButton,  // default push button (Enter activates it)
  PushButton,
  Label,          // left-aligned static text
  Edit,           // edit field
  ComboBox,       // drop-down with an editable field
  StaticPane,     // static text used as a pane (the message pane)
  Icon,           // static picture showing an icon resource
  CheckBox,       // a box that is ticked and cleared by clicking (its command)
  DropList,       // drop-down list without a field to type in
  Canvas,         // drawing surface shown from a list of shapes (text: its name)
  List,           // rows of texts in columns, read-only (text: its name)
};

// Control style bits, named after what they do.
enum ControlStyle : std::uint32_t {
  kTabStop = 1u << 0,
  kBorder = 1u << 1,        // thin border (edits)
  kReadOnly = 1u << 2,
  kAutoHScroll = 1u << 3,   // scrolls sideways as typed
  kSunken = 1u << 4,        // sunken edge (the message pane)
  kCenterImage = 1u << 5,   // one line, centred vertically
  kSort = 1u << 6,          // sorted combo box
  kVScroll = 1u << 7,
  // Where a control goes when a sizable window grows by (dx, dy) past its
  // layout size (AnchoredRect): moves right or down with it, or grows.
  kFollowRight = 1u << 8,
  kFollowBottom = 1u << 9,
  kGrowWidth = 1u << 10,
  kGrowHeight = 1u << 11,
  // Two controls, one above the other, that share the extra height: the
  // upper one grows by half of it, the lower one moves down by that half
  // and grows by the rest.
  kShareHeightUpper = 1u << 12,
  kShareHeightLower = 1u << 13,
};
inline constexpr std::uint32_t kAnchorStyles =
    kFollowRight | kFollowBottom | kGrowWidth | kGrowHeight | kShareHeightUpper | kShareHeightLower;

struct ControlSpec {
  ControlKind kind;
  int id;            // IDC_STATIC for labels
  const char* text;  // cp949; for Icon the text is unused
  int x, y, cx, cy;  // dialog units
  std::uint32_t style;
  int iconId;        // Icon only
};

enum DialogStyle : std::uint32_t {
  kPopup = 1u << 0,
  kCaption = 1u << 1,
  kSysMenu = 1u << 2,
  kThickFrame = 1u << 3,   // sizing border
  kModalFrame = 1u << 4,
  kVisible = 1u << 5,
  kAppWindow = 1u << 6,    // a taskbar button of its own
  kMinimizeBox = 1u << 7,
  kMaximizeBox = 1u << 8,
};

// Items a combo box receives when its dialog is created (before OnInitDialog).
struct ComboInitItem {
  int controlId;
  const char* text;
};

struct DialogSpec {
  int id;
  const char* caption;
  int cx, cy;              // dialog units; a sizable window's smallest size
  int defaultCx, defaultCy;  // the size it opens at (0: cx, cy)
  const char* fontFace;
  int fontPointSize;
  int fontWeight;          // 400 normal
  std::uint32_t style;
  std::uint16_t language;  // Windows language id (0x0409 English, 0x0412 Korean)
  std::span<const ControlSpec> controls;  // tab order
  std::span<const ComboInitItem> comboInit;
};

const DialogSpec* FindDialog(int id);  // null when no such dialog
const char* FindString(int id);        // null when no such string

// 32 x 32, 16 colours: palette of 0xRRGGBB, pixels as one hex digit (palette
// index) per pixel, row by row from the top; transparent = index `transparent`.
struct IconSpec {
  int id;
  int width, height;
  std::uint32_t palette[16];
  const char* pixels;
  int transparent;
};
const IconSpec* FindIcon(int id);

// The palette index of every pixel of an icon, row by row from the top. Empty
// when the table is malformed: a size below 1, or a pixel table that is not
// exactly width * height hex digits.
std::vector<std::uint8_t> IconIndices(const IconSpec& icon);

// width * height * 4 bytes (red, green, blue, alpha), row by row from the top:
// the transparent index gives alpha 0, every other pixel its palette colour
// with alpha 255. Empty when the table is malformed (as IconIndices).
std::vector<std::uint8_t> IconRgba(const IconSpec& icon);

// The application's name: message box titles.
inline constexpr const char* kAppName = "KOVA_Interface";

}  // namespace kova::res
