// KOVA_Interface.exe: installs the Win32 backend of the dialog layer and runs
// the tool on the program built here; the process ends when the main dialog
// closes.
#include <windows.h>

#include <string>
#include <vector>

#include "app/kova_app.h"
#include "app/program.h"
#include "win32_backend.h"

namespace {

// The command line's words, as the C runtime splits them: blanks apart,
// double quotes around a word with blanks (a path), a backslash before a
// quote keeping the quote.
std::vector<std::wstring> Words(const wchar_t* line) {
  std::vector<std::wstring> words;
  std::wstring word;
  bool quoted = false, any = false;
  for (const wchar_t* p = line; *p != L'\0'; ++p) {
    if (*p == L'\\' && p[1] == L'"') {
      word += L'"';
      ++p;
      any = true;
    } else if (*p == L'"') {
      quoted = !quoted;
      any = true;
    } else if ((*p == L' ' || *p == L'\t') && !quoted) {
      if (any) words.push_back(word);
      word.clear();
      any = false;
    } else {
      word += *p;
      any = true;
    }
  }
  if (any) words.push_back(word);
  return words;
}

// `--open FILE` on the command line: the recording to open at start, in the
// narrow encoding the C runtime's fopen takes (the ANSI code page).
std::string OpenArgument() {
  const std::vector<std::wstring> words = Words(GetCommandLineW());
  std::string path;
  for (std::size_t i = 1; i + 1 < words.size(); ++i) {
    if (words[i] != L"--open") continue;
    const int n = WideCharToMultiByte(CP_ACP, 0, words[i + 1].c_str(), -1, nullptr, 0, nullptr, nullptr);
    if (n > 1) {
      path.assign(static_cast<std::size_t>(n - 1), '\0');
      WideCharToMultiByte(CP_ACP, 0, words[i + 1].c_str(), -1, path.data(), n, nullptr, nullptr);
    }
  }
  return path;
}

}  // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
  kova::app::Program program;
  program.openAtStart = OpenArgument();
  kova::ui::InstallBackend(&kova::ui::win32::Instance());
  return kova::app::RunKovaInterface(program);
}
