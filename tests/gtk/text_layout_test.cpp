// Texts between code page 949 and UTF-8, dialog units, accessible names from
// the layout, and the icon's pixels: the GTK front end's arithmetic, without
// a display.
#include <glib.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gtk/layout_units.h"
#include "resources.h"
#include "gtk/text_cp949.h"

namespace kova::gtkui {
namespace {

TEST(Cp949ToUtf8, ConvertsAndReplacesBadBytes) {
  struct Case {
    std::string in;
    std::string out;
  };
  const std::vector<Case> cases = {
      {"Raw rxed", "Raw rxed"},
      {"\xA1\xC9", "\xE2\x84\x83"},                        // degree Celsius sign
      {"\xBC\xB3\xC1\xA4", "\xEC\x84\xA4\xEC\xA0\x95"},    // two Hangul syllables
      {"$ 25.1\xFF", "$ 25.1\xEF\xBF\xBD"},                 // 0xFF is never valid
      {"a\x80z", "a\xEF\xBF\xBDz"},                          // nor is 0x80
      {"\xA1", "\xEF\xBF\xBD"},                              // a lead byte at the end
      {"\xA1\x20x", "\xEF\xBF\xBD x"},                       // a bad trail byte stays itself
      {std::string("ab\0cd", 5), "ab"},                      // a window text stops at NUL
      {"", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Cp949ToUtf8(c.in), c.out) << c.in;
  }
}

TEST(Cp949ToUtf8, EveryByteSequenceGivesValidUtf8) {
  // A binary frame shown in a pane must never break the widget.
  std::string all;
  for (int i = 1; i < 256; ++i) all.push_back(static_cast<char>(i));
  for (int i = 255; i > 0; --i) all.push_back(static_cast<char>(i));
  const std::string utf8 = Cp949ToUtf8(all);
  EXPECT_TRUE(g_utf8_validate(utf8.data(), static_cast<gssize>(utf8.size()), nullptr));
  EXPECT_NE(utf8.find("\xEF\xBF\xBD"), std::string::npos);
}

TEST(Utf8ToCp949, RoundTripsAndMarksWhatItCannotHold) {
  EXPECT_EQ(Utf8ToCp949("\xE2\x84\x83"), "\xA1\xC9");
  EXPECT_EQ(Utf8ToCp949("COM5"), "COM5");
  EXPECT_EQ(Utf8ToCp949("\xEC\x84\xA4\xEC\xA0\x95"), "\xBC\xB3\xC1\xA4");
  EXPECT_EQ(Utf8ToCp949("x\xF0\x9F\x98\x80y"), "x?y");  // an emoji is not in code page 949
  EXPECT_EQ(Utf8ToCp949("a\xC3"), "a?");               // a cut UTF-8 sequence
}

TEST(TruncateCp949, KeepsBufferMinusOneWithoutSplittingACharacter) {
  EXPECT_EQ(TruncateCp949("COM12345678901234567890", 20), "COM1234567890123456");
  EXPECT_EQ(TruncateCp949("COM5", 20), "COM5");
  EXPECT_EQ(TruncateCp949("ab\xA1\xC9", 4), "ab");  // 3 bytes fit, the sign needs 2
  EXPECT_EQ(TruncateCp949("ab\xA1\xC9", 5), "ab\xA1\xC9");
  EXPECT_EQ(TruncateCp949("abc", 1), "");
  EXPECT_EQ(TruncateCp949("abc", 0), "");
}

TEST(Mnemonics, AmpersandMarksBecomeGtkMarks) {
  EXPECT_EQ(MnemonicFromAmpersand("&About KOVA_Interface..."), "_About KOVA__Interface...");
  EXPECT_EQ(MnemonicFromAmpersand("A && B"), "A & B");
  EXPECT_EQ(StripAmpersand("&About KOVA_Interface..."), "About KOVA_Interface...");
  EXPECT_EQ(StripAmpersand("A && B"), "A & B");
}

TEST(DialogUnits, ConvertThroughTheFontMetrics) {
  EXPECT_EQ(AverageCharWidth(364), 7);  // 364 / 26 = 14, (14 + 1) / 2 = 7
  EXPECT_EQ(AverageCharWidth(390), 8);
  EXPECT_EQ(MulDiv(365, 7, 4), 639);    // 638.75 rounds up
  EXPECT_EQ(MulDiv(10, 6, 4), 15);
  EXPECT_EQ(MulDiv(-10, 6, 4), -15);
  EXPECT_EQ(MulDiv(1, 1, 0), -1);
  const BaseUnits u{8, 16};
  EXPECT_EQ(DluToPixelsX(365, u), 730);
  EXPECT_EQ(DluToPixelsY(157, u), 314);
  const res::ControlSpec edit{res::ControlKind::Edit, 1002, "", 54, 8, 300, 12, 0, 0};
  EXPECT_EQ(ControlRect(edit, u), (PixelRect{108, 16, 600, 24}));
  // A combo box's 30 units include its list: the field is one line high.
  const res::ControlSpec combo{res::ControlKind::ComboBox, 1006, "", 142, 55, 48, 30, 0, 0};
  EXPECT_EQ(ControlRect(combo, u), (PixelRect{284, 110, 96, 24}));
}

std::string NameOf(int dialogId, int controlId) {
  const res::DialogSpec* d = res::FindDialog(dialogId);
  for (std::size_t i = 0; i < d->controls.size(); ++i) {
    if (d->controls[i].id == controlId) return AccessibleName(*d, static_cast<int>(i));
  }
  return "<no control>";
}

TEST(AccessibleNames, EachControlIsNamedByItsTextOrItsLabel) {
  struct Case {
    int dialog, control;
    const char* name;
  };
  const Case cases[] = {
      {res::IDD_KOVA_INTERFACE_DIALOG, res::IDC_RAW, "Raw rxed"},
      {res::IDD_KOVA_INTERFACE_DIALOG, res::IDC_PARSED, "Parsed"},
      {res::IDD_KOVA_INTERFACE_DIALOG, res::IDC_MSG, "msg"},
      {res::IDD_KOVA_INTERFACE_DIALOG, res::IDC_TARGET_TEMP, "Target temp"},
      {res::IDD_KOVA_INTERFACE_DIALOG, res::IDC_TARGET_RH, "Target Rh"},
      {res::IDD_KOVA_INTERFACE_DIALOG, res::IDC_COMBO, "Target mode"},
      {res::IDD_KOVA_INTERFACE_DIALOG, res::IDC_READ_TARGET, "Read trarget humidity setting"},
      {res::IDD_KOVA_INTERFACE_DIALOG, res::IDOK, "OK"},
      {res::IDD_CONFIG, res::IDC_COMBO, "Comm port"},
      {res::IDD_CONFIG, res::IDCANCEL, "Cancel"},
      {res::IDD_ABOUTBOX, res::IDOK, "OK"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(NameOf(c.dialog, c.control), c.name) << c.dialog << "/" << c.control;
  }
}

TEST(AccessibleNames, EveryNamedKindOfEveryDialogHasAName) {
  for (int id : {res::IDD_KOVA_INTERFACE_DIALOG, res::IDD_CONFIG, res::IDD_ABOUTBOX}) {
    const res::DialogSpec* d = res::FindDialog(id);
    ASSERT_NE(d, nullptr);
    for (std::size_t i = 0; i < d->controls.size(); ++i) {
      if (d->controls[i].kind == res::ControlKind::Icon) continue;
      EXPECT_FALSE(AccessibleName(*d, static_cast<int>(i)).empty()) << id << " #" << i;
    }
  }
  // A control with no label beside it has none.
  const res::ControlSpec lonely[] = {
      {res::ControlKind::Label, -1, "Right", 100, 10, 20, 8, 0, 0},
      {res::ControlKind::Edit, 5, "", 10, 10, 40, 12, 0, 0},
  };
  const res::DialogSpec d{1, "t", 200, 50, 0, 0, "Sans", 8, 400, 0, 0, lonely, {}};
  EXPECT_EQ(LabelFor(d, 1), -1);
  EXPECT_EQ(AccessibleName(d, 1), "");
}

TEST(IconRgba, FollowsThePaletteAndTransparency) {
  const res::IconSpec* icon = res::FindIcon(res::IDR_MAINFRAME);
  ASSERT_NE(icon, nullptr);
  const std::vector<std::uint8_t> rgba = res::IconRgba(*icon);
  ASSERT_EQ(rgba.size(), static_cast<std::size_t>(icon->width * icon->height * 4));
  for (int i = 0; i < icon->width * icon->height; ++i) {
    const char digit = icon->pixels[i];
    const int index = digit <= '9' ? digit - '0' : (digit | 0x20) - 'a' + 10;
    const std::uint8_t* p = &rgba[static_cast<std::size_t>(i) * 4];
    if (index == icon->transparent) {
      EXPECT_EQ(p[3], 0) << i;
    } else {
      const std::uint32_t c = icon->palette[index];
      EXPECT_EQ(p[0], (c >> 16) & 0xFF) << i;
      EXPECT_EQ(p[1], (c >> 8) & 0xFF) << i;
      EXPECT_EQ(p[2], c & 0xFF) << i;
      EXPECT_EQ(p[3], 255) << i;
    }
  }
  // Both cases of hex digit, and the transparent index wherever it is.
  res::IconSpec small{1, 3, 1, {}, "a0F", 15};
  small.palette[0] = 0x010203;
  small.palette[10] = 0x123456;
  EXPECT_EQ(res::IconRgba(small),
            (std::vector<std::uint8_t>{0x12, 0x34, 0x56, 255, 1, 2, 3, 255, 0, 0, 0, 0}));
  EXPECT_EQ(res::IconIndices(small), (std::vector<std::uint8_t>{10, 0, 15}));
  // A malformed table gives no image at all.
  for (const char* pixels : {"a0", "a0F0", "a0G", "a 0"}) {
    const res::IconSpec bad{1, 3, 1, {}, pixels, 0};
    EXPECT_TRUE(res::IconRgba(bad).empty()) << pixels;
    EXPECT_TRUE(res::IconIndices(bad).empty()) << pixels;
  }
  EXPECT_TRUE(res::IconRgba(res::IconSpec{1, 0, 1, {}, "", 0}).empty());
}

}  // namespace
}  // namespace kova::gtkui
