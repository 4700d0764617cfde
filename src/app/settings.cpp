// Our own settings file. The file is small and rewritten whole on every
// change: it is read again first, so that lines another program or a person
// added meanwhile survive, then the one key's line is replaced (or added
// before the first section) and the text written back. A file that could be
// opened but not read whole is never rewritten, so a failed read cannot
// empty it.
#include "app/settings.h"

#include <map>
#include <memory>
#include <vector>

#include "app/config_file.h"
#include "app/shell_platform.h"
#include "text/ascii.h"

namespace kova::app {
namespace {

// Beyond this the file is not ours to rewrite: it is neither read nor
// written.
constexpr std::size_t kMaxFileBytes = 64 * 1024;

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::string_view Trim(std::string_view s) {
  while (!s.empty() && (IsBlank(s.front()) || s.front() == '\r')) s.remove_prefix(1);
  while (!s.empty() && (IsBlank(s.back()) || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

bool HasLineBreak(std::string_view s) { return s.find_first_of("\r\n") != std::string_view::npos; }

bool ValidKey(std::string_view key) {
  if (key.empty() || Trim(key).size() != key.size() || HasLineBreak(key)) return false;
  if (key.find('=') != std::string_view::npos) return false;
  return key.front() != '[' && key.front() != '#' && key.front() != ';';
}

bool ValidValue(std::string_view value) {
  return !HasLineBreak(value) && Trim(value).size() == value.size();
}

std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t end = text.find('\n', start);
    if (end == std::string::npos) {
      lines.push_back(text.substr(start));
      break;
    }
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

enum class LineKind { Other, Key, Section };

// What one line is; for a key line, its key and value.
LineKind Classify(const std::string& line, std::string_view* key, std::string_view* value) {
  const std::string_view t = Trim(line);
  if (t.empty() || t.front() == '#' || t.front() == ';') return LineKind::Other;
  if (t.front() == '[') return LineKind::Section;
  const std::size_t eq = t.find('=');
  if (eq == std::string_view::npos) return LineKind::Other;
  *key = Trim(t.substr(0, eq));
  *value = Trim(t.substr(eq + 1));
  return key->empty() ? LineKind::Other : LineKind::Key;
}

using text::EqualsIgnoringCase;

}  // namespace

std::string Settings::FilePath() {
  if (config_->exeDirectory.empty()) config_->exeDirectory = CurrentShellPlatform().ExecutableDirectory();
  return config_->exeDirectory + SettingsFileName();
}

// The file's text: none when it could be opened but not read whole (or is
// too long); empty when it cannot be opened (missing, or held by another
// program, in which case the rewrite fails as well).
std::optional<std::string> Settings::ReadFileText() {
  std::unique_ptr<File> file = CurrentShellPlatform().OpenFile(FilePath(), OpenMode::Read);
  if (!file) return std::string();
  std::string text;
  std::uint8_t buffer[4096];
  for (;;) {
    const long n = file->Read(buffer, sizeof buffer);
    if (n < 0) return std::nullopt;
    if (n == 0) return text;
    text.append(reinterpret_cast<const char*>(buffer), static_cast<std::size_t>(n));
    if (text.size() > kMaxFileBytes) return std::nullopt;
  }
}

void Settings::Load() {
  if (loaded_) return;
  loaded_ = true;
  const std::optional<std::string> text = ReadFileText();
  if (!text) return;
  for (const std::string& line : SplitLines(*text)) {
    std::string_view key, value;
    const LineKind kind = Classify(line, &key, &value);
    if (kind == LineKind::Section) break;
    if (kind == LineKind::Key) values_.emplace(std::string(key), std::string(value));  // first wins
  }
}

// Rewrites the file with `key` set to `value`, or removed when `value` is
// none.
bool Settings::Rewrite(std::string_view key, const std::optional<std::string_view>& value) {
  const std::optional<std::string> text = ReadFileText();
  if (!text) return false;
  std::vector<std::string> lines = SplitLines(*text);
  const bool crlf = !lines.empty() && !lines.front().empty() && lines.front().back() == '\r';
  std::string newLine;
  if (value) newLine = std::string(key) + "=" + std::string(*value) + (crlf ? "\r" : "");

  std::vector<std::string> out;
  bool placed = !value;  // nothing to place when removing
  bool inSection = false;
  for (std::string& line : lines) {
    std::string_view k, v;
    const LineKind kind = inSection ? LineKind::Other : Classify(line, &k, &v);
    if (kind == LineKind::Section) {
      if (!placed) out.push_back(newLine);
      placed = true;
      inSection = true;
    }
    if (kind == LineKind::Key && k == key) {
      if (!placed) out.push_back(newLine);
      placed = true;
      continue;  // a later duplicate of the key goes
    }
    out.push_back(std::move(line));
  }
  if (!placed) out.push_back(newLine);

  std::string joined;
  for (const std::string& line : out) joined += line + "\n";
  std::unique_ptr<File> file =
      CurrentShellPlatform().OpenFile(FilePath(), OpenMode::CreateTruncate);
  if (!file) return false;
  return file->Write(reinterpret_cast<const std::uint8_t*>(joined.data()), joined.size());
}

std::optional<std::string> Settings::Get(std::string_view key) {
  Load();
  const auto it = values_.find(key);
  if (it == values_.end()) return std::nullopt;
  return it->second;
}

std::string Settings::Get(std::string_view key, std::string_view fallback) {
  std::optional<std::string> v = Get(key);
  return v ? *v : std::string(fallback);
}

bool Settings::GetBool(std::string_view key, bool fallback) {
  const std::optional<std::string> v = Get(key);
  if (!v) return fallback;
  for (const char* t : {"on", "1", "true", "yes"}) {
    if (EqualsIgnoringCase(*v, t)) return true;
  }
  for (const char* f : {"off", "0", "false", "no"}) {
    if (EqualsIgnoringCase(*v, f)) return false;
  }
  return fallback;
}

bool Settings::Set(std::string_view key, std::string_view value) {
  if (!ValidKey(key) || !ValidValue(value)) return false;
  Load();
  values_.insert_or_assign(std::string(key), std::string(value));
  return Rewrite(key, value);
}

bool Settings::SetBool(std::string_view key, bool value) { return Set(key, value ? "on" : "off"); }

bool Settings::Erase(std::string_view key) {
  if (!ValidKey(key)) return false;
  Load();
  const auto it = values_.find(key);
  if (it != values_.end()) values_.erase(it);
  return Rewrite(key, std::nullopt);
}

}  // namespace kova::app
