// Small helpers shared by the tests that run under wine: a window's text and
// class name, a combo box's items, a path of the Linux side as a wine process sees it, the lines
// of a file, where the dialog manager puts a control, the file-name field of
// the save-file dialog; and the end-to-end tests' fixture that runs a copy of
// KOVA_Interface.exe in a folder of the test's own.
#pragma once

#include <gtest/gtest.h>

#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "uia.h"

namespace kova::winetest {

inline std::wstring WindowTextOf(HWND hwnd) {
  wchar_t buffer[512] = {};
  GetWindowTextW(hwnd, buffer, 512);
  return buffer;
}

inline std::wstring ClassOf(HWND hwnd) {
  wchar_t buffer[64] = {};
  GetClassNameW(hwnd, buffer, 64);
  return buffer;
}

// The items of a combo box as the control holds them.
inline std::vector<std::wstring> ComboItemsOf(HWND combo) {
  std::vector<std::wstring> items;
  const LRESULT count = SendMessageW(combo, CB_GETCOUNT, 0, 0);
  for (LRESULT i = 0; i < count; ++i) {
    const LRESULT length = SendMessageW(combo, CB_GETLBTEXTLEN, static_cast<WPARAM>(i), 0);
    std::wstring item(static_cast<std::size_t>(length > 0 ? length : 0) + 1, L'\0');
    SendMessageW(combo, CB_GETLBTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(item.data()));
    item.resize(static_cast<std::size_t>(length > 0 ? length : 0));
    items.push_back(item);
  }
  return items;
}

inline std::string Env(const char* name) {
  const char* v = std::getenv(name);
  return v != nullptr ? v : "";
}

// A path of the Linux side as this process sees it (drive Z: is the root).
inline std::wstring DosPath(const std::string& unixPath) {
  std::wstring path = L"Z:";
  for (char c : unixPath) path += c == '/' ? L'\\' : static_cast<wchar_t>(c);
  return path;
}

inline std::vector<std::string> ReadLines(const std::wstring& path) {
  std::vector<std::string> lines;
  std::ifstream in(path.c_str());
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// As the dialog manager places a control: position and size converted apart.
inline RECT DialogUnits(HWND dialog, int x, int y, int cx, int cy) {
  RECT r{x, y, cx, cy};
  MapDialogRect(dialog, &r);
  return {r.left, r.top, r.left + r.right, r.top + r.bottom};
}

// A child window's rectangle in its dialog's client coordinates.
inline RECT ClientRectOfChild(HWND dialog, HWND child) {
  RECT r{};
  GetWindowRect(child, &r);
  MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&r), 2);
  return r;
}

// The Edit inside the save-file dialog that takes the file name; null until
// it shows.
inline HWND FileNameEdit(HWND dialog) {
  HWND found = nullptr;
  EnumChildWindows(
      dialog,
      [](HWND h, LPARAM lp) -> BOOL {
        if (ClassOf(h) == L"Edit" && IsWindowVisible(h)) {
          *reinterpret_cast<HWND*>(lp) = h;
          return FALSE;
        }
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&found));
  return found;
}

inline constexpr DWORD kStartMs = 20000;  // wine starts a process in well under a second

// The end-to-end tests' program (e2e-run.sh names it and the work folder):
// Start copies KOVA_Interface.exe into a folder of the test's own under the
// work folder, writes KOVAInterface.CFG with the port byte beside it and
// starts it there. At the test's end the program is closed through its main
// dialog, or ended when it does not go.
class ProgramTest : public ::testing::Test {
 protected:
  void Start(unsigned char port) {
    const std::string exe = Env("KOVA_E2E_EXE");
    const std::string work = Env("KOVA_E2E_WORK");
    ASSERT_FALSE(exe.empty()) << "KOVA_E2E_EXE is not set (run through e2e-run.sh)";
    ASSERT_FALSE(work.empty()) << "KOVA_E2E_WORK is not set (run through e2e-run.sh)";
    work_ = DosPath(work);
    std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    for (char& c : name) {
      if (c == '/') c = '_';
    }
    dir_ = work_ + L"\\" + std::wstring(name.begin(), name.end());
    CreateDirectoryW(dir_.c_str(), nullptr);
    const std::wstring copy = dir_ + L"\\KOVA_Interface.exe";
    ASSERT_TRUE(CopyFileW(DosPath(exe).c_str(), copy.c_str(), FALSE)) << "copy of " << exe;
    std::FILE* cfg = _wfopen(ConfigPath().c_str(), L"wb");
    ASSERT_NE(cfg, nullptr);
    std::fputc(port, cfg);
    std::fclose(cfg);
    STARTUPINFOW si{};
    si.cb = sizeof si;
    std::wstring commandLine = L"\"" + copy + L"\"";
    ASSERT_TRUE(CreateProcessW(copy.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0,
                               nullptr, dir_.c_str(), &si, &process_));
  }

  // Start, then the main dialog once it shows (also kept as main_); null,
  // with a failure, when it does not.
  HWND StartMain(unsigned char port) {
    Start(port);
    if (HasFatalFailure()) return nullptr;
    HWND main = uia::WaitDialog(L"KOVA Interface", kStartMs, process_.dwProcessId);
    EXPECT_NE(main, nullptr) << "no window titled \"KOVA Interface\"";
    main_ = main;
    return main;
  }

  void TearDown() override {
    if (process_.hProcess == nullptr) return;
    if (WaitForSingleObject(process_.hProcess, 0) != WAIT_OBJECT_0) {
      if (HWND main = uia::FindDialog(L"KOVA Interface", process_.dwProcessId)) uia::PostClose(main);
      if (WaitForSingleObject(process_.hProcess, 10000) != WAIT_OBJECT_0) {
        TerminateProcess(process_.hProcess, 99);
        WaitForSingleObject(process_.hProcess, 5000);
      }
    }
    CloseHandle(process_.hThread);
    CloseHandle(process_.hProcess);
  }

  std::wstring ConfigPath() const { return dir_ + L"\\KOVAInterface.CFG"; }

  PROCESS_INFORMATION process_{};
  HWND main_ = nullptr;
  std::wstring work_;  // the work folder, as this process sees it
  std::wstring dir_;   // the test's own folder in it
};

}  // namespace kova::winetest
