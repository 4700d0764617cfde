// DLGTEMPLATEEX from a res::DialogSpec.
#include "dialog_template.h"

#include <windows.h>
#include <commctrl.h>

#include <cstring>
#include <string>

#include "combo_notes.h"
#include "text.h"

namespace kova::ui::win32 {
namespace {

class TemplateWriter {
 public:
  void Word(std::uint32_t v) { words_.push_back(static_cast<std::uint16_t>(v & 0xFFFFu)); }
  void Dword(std::uint32_t v) {
    Word(v & 0xFFFFu);
    Word(v >> 16);
  }
  void Short(int v) { Word(static_cast<std::uint32_t>(static_cast<std::uint16_t>(v))); }
  void Text(const std::wstring& text) {
    for (wchar_t c : text) Word(static_cast<std::uint32_t>(c));
    Word(0);
  }
  void AlignDword() {
    if (words_.size() % 2 != 0) Word(0);
  }
  std::size_t Size() const { return words_.size(); }
  void PatchWord(std::size_t at, std::uint32_t v) {
    words_[at] = static_cast<std::uint16_t>(v & 0xFFFFu);
  }
  std::vector<std::uint16_t> Take() { return std::move(words_); }

 private:
  std::vector<std::uint16_t> words_;
};

bool IsShellFont(const res::DialogSpec& dialog) {
  return dialog.fontFace != nullptr && std::strcmp(dialog.fontFace, "MS Shell Dlg") == 0;
}

}  // namespace

WindowStyles DialogStyles(const res::DialogSpec& d) {
  std::uint32_t style = DS_SETFONT;
  std::uint32_t ex = 0;
  if (IsShellFont(d)) style |= DS_SHELLFONT;
  if (d.style & res::kPopup) style |= WS_POPUP;
  if (d.style & res::kCaption) style |= WS_CAPTION;
  if (d.style & res::kSysMenu) style |= WS_SYSMENU;
  if (d.style & res::kThickFrame) style |= WS_THICKFRAME;
  if (d.style & res::kModalFrame) style |= DS_MODALFRAME;
  if (d.style & res::kVisible) style |= WS_VISIBLE;
  if (d.style & res::kMinimizeBox) style |= WS_MINIMIZEBOX;
  if (d.style & res::kMaximizeBox) style |= WS_MAXIMIZEBOX;
  if (d.style & res::kAppWindow) ex |= WS_EX_APPWINDOW;
  return {style, ex};
}

WindowStyles ControlStyles(const res::ControlSpec& c) {
  std::uint32_t style = WS_CHILD | WS_VISIBLE;
  switch (c.kind) {
    case res::ControlKind::DefPushButton: style |= BS_DEFPUSHBUTTON; break;
    case res::ControlKind::PushButton: style |= BS_PUSHBUTTON; break;
    case res::ControlKind::Label: style |= SS_LEFT | WS_GROUP; break;
    case res::ControlKind::Edit: style |= ES_LEFT; break;
    case res::ControlKind::ComboBox: style |= CBS_DROPDOWN; break;
    case res::ControlKind::StaticPane: style |= SS_LEFT; break;
    case res::ControlKind::Icon: style |= SS_ICON; break;
    case res::ControlKind::CheckBox: style |= BS_AUTOCHECKBOX; break;
    case res::ControlKind::DropList: style |= CBS_DROPDOWNLIST; break;
    case res::ControlKind::Canvas: style |= SS_OWNERDRAW; break;
    case res::ControlKind::List: style |= LVS_REPORT | LVS_SINGLESEL | LVS_SHOWSELALWAYS | LVS_NOSORTHEADER; break;
  }
  if (c.style & res::kTabStop) style |= WS_TABSTOP;
  if (c.style & res::kBorder) style |= WS_BORDER;
  if (c.kind == res::ControlKind::Edit) {
    if (c.style & res::kReadOnly) style |= ES_READONLY;
    if (c.style & res::kAutoHScroll) style |= ES_AUTOHSCROLL;
  }
  if (c.kind == res::ControlKind::ComboBox) {
    if (c.style & res::kSort) style |= CBS_SORT;
    if (c.style & res::kAutoHScroll) style |= CBS_AUTOHSCROLL;
  }
  if (c.style & res::kVScroll) style |= WS_VSCROLL;
  if (c.kind == res::ControlKind::StaticPane || c.kind == res::ControlKind::Label) {
    if (c.style & res::kSunken) style |= SS_SUNKEN;
    if (c.style & res::kCenterImage) style |= SS_CENTERIMAGE;
  }
  return {style, 0};
}

std::uint16_t ControlClassAtom(res::ControlKind kind) {
  switch (kind) {
    case res::ControlKind::DefPushButton:
    case res::ControlKind::PushButton:
    case res::ControlKind::CheckBox: return 0x0080;
    case res::ControlKind::Edit: return 0x0081;
    case res::ControlKind::ComboBox:
    case res::ControlKind::DropList: return 0x0085;
    case res::ControlKind::List: return 0;  // by name: ControlClassName
    case res::ControlKind::Label:
    case res::ControlKind::StaticPane:
    case res::ControlKind::Canvas:
    case res::ControlKind::Icon: return 0x0082;
  }
  return 0x0082;
}

const wchar_t* ControlClassName(res::ControlKind kind) {
  // The common controls' report view, with column headers (the backend
  // registers its class before any dialog is made).
  return kind == res::ControlKind::List ? L"SysListView32" : nullptr;
}

std::uint8_t DialogCharset(const res::DialogSpec& d) {
  return PRIMARYLANGID(d.language) == LANG_KOREAN ? HANGUL_CHARSET : DEFAULT_CHARSET;
}

std::vector<std::uint16_t> BuildDialogTemplate(const res::DialogSpec& d, const Dialog& dialog) {
  const WindowStyles ds = DialogStyles(d);
  TemplateWriter w;
  w.Word(1);       // dlgVer
  w.Word(0xFFFF);  // signature: extended template
  w.Dword(0);      // helpID
  w.Dword(ds.exStyle);
  w.Dword(ds.style);
  w.Word(static_cast<std::uint32_t>(d.controls.size()));
  w.Short(0);  // x, y: the dialog is centred once created
  w.Short(0);
  w.Short(d.cx);
  w.Short(d.cy);
  w.Word(0);  // no menu
  w.Word(0);  // the predefined dialog class
  w.Text(ToWide(d.caption != nullptr ? d.caption : ""));
  w.Word(static_cast<std::uint32_t>(d.fontPointSize));
  w.Word(static_cast<std::uint32_t>(d.fontWeight));
  w.Word(static_cast<std::uint32_t>(DialogCharset(d)) << 8);  // italic 0, charset
  w.Text(ToWide(d.fontFace != nullptr ? d.fontFace : ""));
  for (const res::ControlSpec& c : d.controls) {
    WindowStyles cs = ControlStyles(c);
    if (ComboNotesOf(dialog, d, c.id) != nullptr) cs.style |= NotedComboStyles();
    w.AlignDword();
    w.Dword(0);  // helpID
    w.Dword(cs.exStyle);
    w.Dword(cs.style);
    w.Short(c.x);
    w.Short(c.y);
    w.Short(c.cx);
    w.Short(c.cy);
    w.Dword(static_cast<std::uint32_t>(c.id));  // IDC_STATIC (-1) as 0xFFFFFFFF
    if (const wchar_t* name = ControlClassName(c.kind)) {
      w.Text(name);
    } else {
      w.Word(0xFFFF);
      w.Word(ControlClassAtom(c.kind));
    }
    if (c.kind == res::ControlKind::Icon) {
      w.Word(0);  // the icon is set at run time from the res/ table
    } else {
      w.Text(ToWide(c.text != nullptr ? c.text : ""));
    }
    w.Word(0);  // no creation data
  }
  return w.Take();
}

}  // namespace kova::ui::win32
