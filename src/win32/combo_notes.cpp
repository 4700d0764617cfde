// Notes beside a combo box's items on Windows (combo_notes.h). The first
// column is as wide as the notes' widest item plus a gap; the drop-down list
// is made as wide as its widest line needs (never narrower than the combo
// box, at most 800 pixels, where a line is cut with "..."). Notes are drawn
// in a grey between the text and window colours, as the Linux front end's
// second column is.
#include "combo_notes.h"

#include <algorithm>
#include <string>
#include <vector>

#include "text.h"

namespace kova::ui::win32 {
namespace {

constexpr int kMaxListWidth = 800;
constexpr int kPadding = 4;  // pixels at either end of a line and between the columns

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
  auto mix = [](int t, int b) { return static_cast<BYTE>((t * 6 + b * 4) / 10); };
  return RGB(mix(GetRValue(text), GetRValue(background)), mix(GetGValue(text), GetGValue(background)),
             mix(GetBValue(text), GetBValue(background)));
}

int TextWidth(HDC dc, const std::wstring& text) {
  SIZE size{};
  GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &size);
  return size.cx;
}

// The first column's width in the control's font.
int ItemColumn(HDC dc, const ItemNotes& notes) { return TextWidth(dc, ToWide(notes.widestItem)) + 2 * kPadding; }

}  // namespace

const ItemNotes* ComboNotesOf(const Dialog& dialog, const res::DialogSpec& layout, int controlId) {
  const bool combo = std::any_of(layout.controls.begin(), layout.controls.end(), [&](const res::ControlSpec& c) {
    return c.id == controlId && c.kind == res::ControlKind::ComboBox;
  });
  return combo ? dialog.GetItemNotes(controlId) : nullptr;
}

std::uint32_t NotedComboStyles() { return CBS_OWNERDRAWFIXED | CBS_HASSTRINGS; }

void ComboNotes::Fill(HWND combo, const ItemNotes& notes) {
  if (combo == nullptr || filled_ || !notes.notesFor) return;
  filled_ = true;
  const LRESULT count = SendMessageW(combo, CB_GETCOUNT, 0, 0);
  if (count <= 0) return;
  std::vector<std::string> names;
  for (LRESULT i = 0; i < count; ++i) {
    const LRESULT length = SendMessageW(combo, CB_GETLBTEXTLEN, static_cast<WPARAM>(i), 0);
    std::wstring name(length > 0 ? static_cast<std::size_t>(length) + 1 : 1, L'\0');
    if (length > 0) SendMessageW(combo, CB_GETLBTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(name.data()));
    name.resize(length > 0 ? static_cast<std::size_t>(length) : 0);
    names.push_back(FromWide(name));
  }
  const std::vector<std::string> lines = notes.notesFor(names);
  HDC dc = GetDC(combo);
  HGDIOBJ old = dc != nullptr
                    ? SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(combo, WM_GETFONT, 0, 0)))
                    : nullptr;
  int widest = 0;
  for (std::size_t i = 0; i < names.size() && i < lines.size(); ++i) {
    if (lines[i].empty()) continue;
    texts_.push_back(FromUtf8(lines[i]));
    SendMessageW(combo, CB_SETITEMDATA, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&texts_.back()));
    if (dc != nullptr) widest = std::max(widest, TextWidth(dc, texts_.back()));
  }
  int line = 0;
  if (dc != nullptr) {
    line = ItemColumn(dc, notes) + widest + kPadding + GetSystemMetrics(SM_CXVSCROLL);
    SelectObject(dc, old);
    ReleaseDC(combo, dc);
  }
  RECT r{};
  GetWindowRect(combo, &r);
  const int want = std::min(kMaxListWidth, std::max<int>(line, static_cast<int>(r.right - r.left)));
  SendMessageW(combo, CB_SETDROPPEDWIDTH, static_cast<WPARAM>(want), 0);
}

void DrawNotedItem(const DRAWITEMSTRUCT& item, const ItemNotes& notes) {
  HDC dc = item.hDC;
  RECT r = item.rcItem;
  const bool selected = (item.itemState & ODS_SELECTED) != 0;
  FillRect(dc, &r, GetSysColorBrush(selected ? COLOR_HIGHLIGHT : COLOR_WINDOW));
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
    const COLORREF grey = selected ? text : Secondary(text, GetSysColor(COLOR_WINDOW));
    const int column = ItemColumn(dc, notes);
    RECT nameRect{r.left + kPadding, r.top, r.left + column, r.bottom};
    SetTextColor(dc, text);
    DrawTextW(dc, name.c_str(), static_cast<int>(name.size()), &nameRect,
              DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX | DT_END_ELLIPSIS);
    const auto* note = reinterpret_cast<const std::wstring*>(
        SendMessageW(item.hwndItem, CB_GETITEMDATA, item.itemID, 0));
    if (note != nullptr && reinterpret_cast<LRESULT>(note) != CB_ERR && !note->empty()) {
      RECT noteRect{r.left + column, r.top, r.right - kPadding, r.bottom};
      SetTextColor(dc, grey);
      DrawTextW(dc, note->c_str(), static_cast<int>(note->size()), &noteRect,
                DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX | DT_END_ELLIPSIS);
    }
    SetBkMode(dc, previousMode);
    SelectObject(dc, old);
  }
  if ((item.itemState & ODS_FOCUS) != 0) DrawFocusRect(dc, &r);
}

}  // namespace kova::ui::win32
