// The configuration dialog's described port list on Windows (port_combo.h).
// The first column is as wide as the widest name "COM254" plus a gap; the
// drop-down list is made as wide as its widest line needs (never narrower
// than the combo box, at most 800 pixels, where a line is cut with "...").
// Descriptions are drawn in a grey between the text and window colours, as
// the Linux dialog's second column is.
#include "port_combo.h"

#include <algorithm>
#include <string>
#include <vector>

#include "port_combo_draw.h"
#include "res_tables.h"
#include "text.h"

namespace kova::ui::win32 {
namespace {

// Null until SetPortDescriber is called. While it is null, IsDescribedPortList answers false and
// Describe returns without marking the list as done.
PortDescriber g_describer = nullptr;

constexpr int kMaxListWidth = 800;
constexpr int kPadding = 4;  // pixels at either end of a line and between the columns

std::string Utf8(const std::wstring& wide) {
  if (wide.empty()) return {};
  // The first call only measures. Because the length is given instead of -1, the count leaves out
  // a terminator and the string holds just the converted text.
  const int n = WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0,
                                    nullptr, nullptr);
  if (n <= 0) return {};
  std::string text(static_cast<std::size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), text.data(), n, nullptr, nullptr);
  return text;
}

std::wstring FromUtf8(const std::string& utf8) {
  if (utf8.empty()) return {};
  const int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
  if (n <= 0) return {};
  std::wstring wide(static_cast<std::size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), wide.data(), n);
  return wide;
}

// 60 % of the text colour over 40 % of the background.
COLORREF Secondary(COLORREF text, COLORREF background) {
  // The weights add up to 10, so a channel stays within 0..255 and fits the BYTE: black text (0)
  // on white (255) gives 1020 / 10 = 102.
  auto mix = [](int t, int b) { return static_cast<BYTE>((t * 6 + b * 4) / 10); };
  return RGB(mix(GetRValue(text), GetRValue(background)), mix(GetGValue(text), GetGValue(background)),
             mix(GetBValue(text), GetBValue(background)));
}

// Measures in the font currently selected into the DC, so the control's font has to be selected
// before this or NameColumn is called.
int TextWidth(HDC dc, const std::wstring& text) {
  SIZE size{};
  GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &size);
  return size.cx;
}

// The first column's width in the control's font.
int NameColumn(HDC dc) { return TextWidth(dc, L"COM254") + 2 * kPadding; }

}  // namespace

void SetPortDescriber(PortDescriber describer) { g_describer = describer; }
PortDescriber CurrentPortDescriber() { return g_describer; }

bool IsDescribedPortList(int dialogId, int controlId) {
  return g_describer != nullptr && dialogId == res::IDD_CONFIG && controlId == res::IDC_COMBO;
}

// CBS_HASSTRINGS lets CB_GETLBTEXT return the names and leaves the item data free for the pointer
// to the description.
std::uint32_t DescribedPortListStyles() { return CBS_OWNERDRAWFIXED | CBS_HASSTRINGS; }

void PortNotes::Describe(HWND combo) {
  if (combo == nullptr || described_ || g_describer == nullptr) return;
  described_ = true;
  const LRESULT count = SendMessageW(combo, CB_GETCOUNT, 0, 0);
  if (count <= 0) return;
  std::vector<std::string> names;
  for (LRESULT i = 0; i < count; ++i) {
    const LRESULT length = SendMessageW(combo, CB_GETLBTEXTLEN, static_cast<WPARAM>(i), 0);
    // One more character than the length, for the terminator CB_GETLBTEXT writes: "COM12" needs 6,
    // and the resize below cuts it back to 5. An empty or failed length still adds an empty name,
    // so that positions in names match item indexes.
    std::wstring name(length > 0 ? static_cast<std::size_t>(length) + 1 : 1, L'\0');
    if (length > 0) SendMessageW(combo, CB_GETLBTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(name.data()));
    name.resize(length > 0 ? static_cast<std::size_t>(length) : 0);
    names.push_back(Utf8(name));
  }
  const std::vector<std::string> lines = g_describer(names);
  HDC dc = GetDC(combo);
  // A DC from GetDC starts with the system font; widths measured in that would not fit what
  // DrawPortItem draws.
  HGDIOBJ old = dc != nullptr
                    ? SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(combo, WM_GETFONT, 0, 0)))
                    : nullptr;
  int widest = 0;
  // Stops at the shorter list: items beyond the describer's answer get no description.
  for (std::size_t i = 0; i < names.size() && i < lines.size(); ++i) {
    if (lines[i].empty()) continue;
    texts_.push_back(FromUtf8(lines[i]));
    SendMessageW(combo, CB_SETITEMDATA, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&texts_.back()));
    if (dc != nullptr) widest = std::max(widest, TextWidth(dc, texts_.back()));
  }
  int line = 0;
  if (dc != nullptr) {
    // NameColumn already holds the padding before the name and the gap after it; the last padding
    // is the right margin. With a name column of 58, a widest text of 200 and a scroll bar of 17,
    // the line is 58 + 200 + 4 + 17 = 279.
    line = NameColumn(dc) + widest + kPadding + GetSystemMetrics(SM_CXVSCROLL);
    SelectObject(dc, old);
    ReleaseDC(combo, dc);
  }
  RECT r{};
  GetWindowRect(combo, &r);
  // The cap comes last: a line of 1000 gives 800, while a line of 90 in a box 120 wide gives 120.
  // Without a DC the line is 0 and the box's own width decides.
  const int want = std::min(kMaxListWidth, std::max<int>(line, static_cast<int>(r.right - r.left)));
  SendMessageW(combo, CB_SETDROPPEDWIDTH, static_cast<WPARAM>(want), 0);
}

void DrawPortItem(const DRAWITEMSTRUCT& item) {
  HDC dc = item.hDC;
  RECT r = item.rcItem;
  const bool selected = (item.itemState & ODS_SELECTED) != 0;
  // The whole background is painted first, since the texts are drawn transparently over it.
  FillRect(dc, &r, GetSysColorBrush(selected ? COLOR_HIGHLIGHT : COLOR_WINDOW));
  // An item ID of -1 means there is no item, as in an empty combo box; only background and focus
  // are drawn then.
  if (item.itemID != static_cast<UINT>(-1)) {
    HGDIOBJ old = SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(item.hwndItem, WM_GETFONT, 0, 0)));
    const int previousMode = SetBkMode(dc, TRANSPARENT);
    const LRESULT length = SendMessageW(item.hwndItem, CB_GETLBTEXTLEN, item.itemID, 0);
    std::wstring name(length > 0 ? static_cast<std::size_t>(length) + 1 : 1, L'\0');
    if (length > 0) {
      SendMessageW(item.hwndItem, CB_GETLBTEXT, item.itemID, reinterpret_cast<LPARAM>(name.data()));
    }
    name.resize(length > 0 ? static_cast<std::size_t>(length) : 0);
    const COLORREF text = GetSysColor(selected ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT);
    // The grey is mixed for the window background, so a highlighted line uses the highlight's text
    // colour in both columns.
    const COLORREF grey = selected ? text : Secondary(text, GetSysColor(COLOR_WINDOW));
    const int column = NameColumn(dc);
    RECT nameRect{r.left + kPadding, r.top, r.left + column, r.bottom};
    SetTextColor(dc, text);
    DrawTextW(dc, name.c_str(), static_cast<int>(name.size()), &nameRect,
              DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX | DT_END_ELLIPSIS);
    const auto* note = reinterpret_cast<const std::wstring*>(
        SendMessageW(item.hwndItem, CB_GETITEMDATA, item.itemID, 0));
    // Zero means no description was stored and CB_ERR that the message failed; neither may be
    // followed as a pointer.
    if (note != nullptr && reinterpret_cast<LRESULT>(note) != CB_ERR && !note->empty()) {
      RECT noteRect{r.left + column, r.top, r.right - kPadding, r.bottom};
      SetTextColor(dc, grey);
      DrawTextW(dc, note->c_str(), static_cast<int>(note->size()), &noteRect,
                DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX | DT_END_ELLIPSIS);
    }
    // The DC is the control's, so its mode and font are put back as they were.
    SetBkMode(dc, previousMode);
    SelectObject(dc, old);
  }
  if ((item.itemState & ODS_FOCUS) != 0) DrawFocusRect(dc, &r);
}

}  // namespace kova::ui::win32
