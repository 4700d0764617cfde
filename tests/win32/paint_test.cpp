// The main dialog's painting while minimised, through the Win32 backend under
// wine: the tool's own OnPaint (CKOVAInterfaceDlg) erases the icon's
// background with WM_ICONERASEBKGND on the painting surface and draws icon
// 128 centred in the client area.
//
// A minimised window has an empty client area on current Windows and under
// wine, so nothing painted there could be seen. The fixture therefore
// subclasses the dialog so that, while minimised, its whole window is client
// area (160 x 24 under wine), and runs unmanaged (AppDefaults entry written by
// scripts/wine-session.sh start), so that wine keeps the minimised window on
// the screen instead of hiding it. The icon then lands at
// ((160 - 32 + 1) / 2, (24 - 32 + 1) / 2) = (64, -3): its rows 3 to 26
// show, and every pixel that shows is compared with the icon table.
#include <gtest/gtest.h>

#include <windows.h>
#include <commctrl.h>
#undef MessageBox

#include <string>
#include <vector>

#include "app/main_dialog.h"
#include "app/program.h"
#include "win32/res_tables.h"
#include "win32/win32_backend.h"

namespace {

namespace ui = kova::ui;
namespace res = kova::res;

constexpr UINT_PTR kStepTimer = 7;
constexpr UINT_PTR kWatchdogTimer = 99;
constexpr int kWatchdogCode = 99;

// What the subclass saw of the painting.
struct Seen {
  int paintsWhileIconic = 0;
  int iconErases = 0;
  bool eraseOnOwnWindow = false;
};
Seen g_seen;

LRESULT CALLBACK Subclass(HWND h, UINT m, WPARAM wp, LPARAM lp, UINT_PTR, DWORD_PTR) {
  switch (m) {
    case WM_NCCALCSIZE:
      if (IsIconic(h)) return 0;  // the whole window is client area
      break;
    case WM_PAINT:
      if (IsIconic(h)) ++g_seen.paintsWhileIconic;
      break;
    case WM_ICONERASEBKGND:
      ++g_seen.iconErases;
      g_seen.eraseOnOwnWindow = WindowFromDC(reinterpret_cast<HDC>(wp)) == h;
      break;
    default: break;
  }
  return DefSubclassProc(h, m, wp, lp);
}

// The tool's main dialog without its port and poll: only the initialisation
// is replaced; painting, the drag icon and destruction are the tool's own.
class MinimisedMain : public kova::app::CKOVAInterfaceDlg {
 public:
  explicit MinimisedMain(kova::app::Program& program) : CKOVAInterfaceDlg(program) {}
  int step = 0;
  std::string failure;  // why the fixture could not show the painting
  int wrongPixels = -1;
  int comparedPixels = 0;
  POINT firstWrong{-1, -1};
  RECT client{};
  bool iconic = false;

  bool OnInitDialog() override {
    ui::Window* w = GetWindow();
    w->SetTimer(kWatchdogTimer, 20000, [](void*, unsigned, std::uintptr_t, std::uint32_t) {
      if (ui::Dialog* d = ui::RunningDialog()) d->EndDialog(kWatchdogCode);
    });
    w->SetTimer(kStepTimer, 20, [](void*, unsigned, std::uintptr_t, std::uint32_t) {
      if (auto* d = dynamic_cast<MinimisedMain*>(ui::RunningDialog())) d->Step();
    });
    return true;
  }

  void Step();
  void Compare(HWND h);
};

// Once shown, the dialog is minimised; once minimised, repainted and read.
void MinimisedMain::Step() {
  HWND h = static_cast<HWND>(GetSafeHwnd());
  if (step == 0) {
    if (!IsWindowVisible(h)) return;
    SetWindowSubclass(h, Subclass, 1, 0);
    ShowWindow(h, SW_MINIMIZE);
    step = 1;
    return;
  }
  if (step != 1) return;
  if (!IsIconic(h)) {
    ShowWindow(h, SW_MINIMIZE);  // wine may ignore it while the dialog is being shown
    return;
  }
  step = 2;
  iconic = true;
  GetClientRect(h, &client);
  RECT onScreen{};
  GetWindowRect(h, &onScreen);
  if (onScreen.left < -1000 || onScreen.top < -1000) {
    failure = "wine hid the minimised window: the AppDefaults entry of "
              "scripts/wine-session.sh start (X11 Driver, Managed=N) is missing";
  }
  g_seen = {};
  RedrawWindow(h, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
  Compare(h);
  RemoveWindowSubclass(h, Subclass, 1);
  EndDialog(1);
}

bool SameColour(COLORREF a, std::uint32_t rgb) {
  return GetRValue(a) == ((rgb >> 16) & 0xFF) && GetGValue(a) == ((rgb >> 8) & 0xFF) &&
         GetBValue(a) == (rgb & 0xFF);
}

// Every opaque pixel of icon 128 that falls in the client area, at the place
// the centring gives.
void MinimisedMain::Compare(HWND h) {
  const res::IconSpec* spec = res::FindIcon(res::IDR_MAINFRAME);
  const std::vector<std::uint8_t> indices = res::IconIndices(*spec);
  if (indices.empty()) return;  // nothing compared: the test fails on the count
  // (160 - 32 + 1) / 2 across, (24 - 32 + 1) / 2 down, truncated toward zero.
  const int x0 = 64, y0 = -3;
  HDC dc = GetDC(h);
  wrongPixels = 0;
  for (int y = 0; y < spec->height; ++y) {
    for (int x = 0; x < spec->width; ++x) {
      const int cx = x0 + x, cy = y0 + y;
      if (cx < 0 || cy < 0 || cx >= client.right || cy >= client.bottom) continue;
      const int index = indices[static_cast<std::size_t>(y * spec->width + x)];
      if (index == spec->transparent) continue;
      ++comparedPixels;
      if (!SameColour(GetPixel(dc, cx, cy), spec->palette[index])) {
        if (wrongPixels++ == 0) firstWrong = {cx, cy};
      }
    }
  }
  ReleaseDC(h, dc);
}

TEST(Win32MinimisedPaint, TheMainDialogDrawsIconCentredWhenMinimised) {
  ui::InstallBackend(&ui::win32::Instance());
  kova::app::Program program;
  MinimisedMain dialog(program);
  EXPECT_EQ(dialog.DoModal(), 1);
  ui::InstallBackend(nullptr);
  ASSERT_EQ(dialog.failure, "");
  EXPECT_TRUE(dialog.iconic);
  ASSERT_EQ(dialog.client.right, 160) << "the minimised window of wine, all client area";
  ASSERT_EQ(dialog.client.bottom, 24);
  EXPECT_GE(g_seen.paintsWhileIconic, 1);
  EXPECT_GE(g_seen.iconErases, 1) << "WM_ICONERASEBKGND on the painting surface";
  EXPECT_TRUE(g_seen.eraseOnOwnWindow);
  ASSERT_EQ(GetSystemMetrics(SM_CXICON), 32);
  ASSERT_EQ(GetSystemMetrics(SM_CYICON), 32);
  EXPECT_GT(dialog.comparedPixels, 200) << "opaque icon pixels in the rows that show";
  EXPECT_EQ(dialog.wrongPixels, 0) << "first wrong pixel at " << dialog.firstWrong.x << ","
                                   << dialog.firstWrong.y;
}

}  // namespace
