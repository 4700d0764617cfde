// kova-uia.exe: the UI-automation helper as a command, for scripts.
//   kova-uia wait TITLE [MS]          exit 0 once a dialog titled TITLE exists
//   kova-uia gone TITLE [MS]          exit 0 once none exists
//   kova-uia text TITLE ID            print the control's text (UTF-8)
//   kova-uia type TITLE ID TEXT       set the control's text
//   kova-uia click TITLE ID           click the button
//   kova-uia select TITLE ID INDEX    select a combo box item
//   kova-uia syscommand TITLE CMD     post a system command (16: About)
//   kova-uia close TITLE              post WM_CLOSE
//   kova-uia rect TITLE               print the window's geometry, WxH+X+Y
//   kova-uia pixel TITLE X Y          print the colour at client (X, Y), RRGGBB
//   kova-uia hold                     open the desktop, print "held", keep it open until ended
#include <cstdio>
#include <cwchar>
#include <string>

#include "uia.h"

namespace {

void PrintUtf8(const std::wstring& text) {
  const int n = WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()),
                                    nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<std::size_t>(n > 0 ? n : 0), '\0');
  if (n > 0) {
    WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), out.data(), n,
                        nullptr, nullptr);
  }
  std::fwrite(out.data(), 1, out.size(), stdout);
  std::fputc('\n', stdout);
}

int Number(const wchar_t* s) { return static_cast<int>(std::wcstol(s, nullptr, 0)); }

int Usage() {
  std::fprintf(stderr,
               "usage: kova-uia wait|gone|text|type|click|select|syscommand|close|rect|pixel "
               "TITLE [ARGS]\n"
               "       kova-uia hold\n");
  return 2;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc == 2 && std::wstring(argv[1]) == L"hold") {
    // Wine starts its desktop process for the first program that needs the
    // desktop, and hands it that program's standard error. Opened by this
    // holder, started with nothing behind its standard streams, it keeps no
    // test's output pipe open (a test runner waits for that pipe to close),
    // and the holder keeps it open between tests until it is ended.
    // "held" on standard output says the desktop is open.
    if (GetDesktopWindow() == nullptr) return 1;
    std::fputs("held\n", stdout);
    std::fflush(stdout);
    for (;;) Sleep(INFINITE);
  }
  if (argc < 3) return Usage();
  const std::wstring command = argv[1];
  const std::wstring title = argv[2];
  const auto timeout = static_cast<DWORD>(argc > 3 ? Number(argv[3]) : 10000);
  if (command == L"wait") return kova::uia::WaitDialog(title, timeout) != nullptr ? 0 : 1;
  if (command == L"gone") {
    return kova::uia::WaitFor([&] { return kova::uia::FindDialog(title) == nullptr; }, timeout)
               ? 0
               : 1;
  }
  HWND dialog = kova::uia::WaitDialog(title, 10000);
  if (dialog == nullptr) {
    std::fprintf(stderr, "kova-uia: no dialog titled %ls\n", title.c_str());
    return 1;
  }
  if (command == L"close") return kova::uia::PostClose(dialog) ? 0 : 1;
  if (command == L"rect") {
    const RECT r = kova::uia::WindowRect(dialog);
    std::printf("%ldx%ld+%ld+%ld\n", r.right - r.left, r.bottom - r.top, r.left, r.top);
    return 0;
  }
  if (argc < 4) return Usage();
  const int id = Number(argv[3]);
  if (command == L"text") {
    PrintUtf8(kova::uia::Text(dialog, id));
    return 0;
  }
  if (command == L"click") return kova::uia::Click(dialog, id) ? 0 : 1;
  if (command == L"syscommand") {
    return kova::uia::PostSysCommand(dialog, static_cast<WPARAM>(id)) ? 0 : 1;
  }
  if (argc < 5) return Usage();
  if (command == L"type") return kova::uia::SetText(dialog, id, argv[4]) ? 0 : 1;
  if (command == L"select") return kova::uia::Select(dialog, id, Number(argv[4])) ? 0 : 1;
  if (command == L"pixel") {
    const COLORREF c = kova::uia::ClientPixel(dialog, id, Number(argv[4]));
    std::printf("%02X%02X%02X\n", GetRValue(c), GetGValue(c), GetBValue(c));
    return 0;
  }
  return Usage();
}
