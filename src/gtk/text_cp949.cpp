// Code page 949 <-> UTF-8, one character at a time through GLib's iconv, so
// that a bad byte costs one replacement character and nothing else. Each
// direction's converter is opened once per thread, at its first character
// beyond ASCII: the panes are set at every frame, and opening a converter
// costs more than the conversion.
#include "text_cp949.h"

#include <glib.h>

namespace kova::gtkui {
namespace {

constexpr char kReplacementUtf8[] = "\xEF\xBF\xBD";  // U+FFFD

class Converter {
 public:
  Converter(const char* to, const char* from) : cd_(g_iconv_open(to, from)) {}
  ~Converter() {
    if (Ok()) g_iconv_close(cd_);
  }
  Converter(const Converter&) = delete;
  Converter& operator=(const Converter&) = delete;
  bool Ok() const { return cd_ != reinterpret_cast<GIConv>(-1); }

  // Converts exactly `in` (one character); false when it is not one whole
  // valid character of the source encoding.
  bool One(std::string_view in, std::string& out) {
    char buffer[16];
    gchar* inPtr = const_cast<gchar*>(in.data());
    gsize inLeft = in.size();
    gchar* outPtr = buffer;
    gsize outLeft = sizeof buffer;
    g_iconv(cd_, nullptr, nullptr, nullptr, nullptr);  // reset the state
    const gsize r = g_iconv(cd_, &inPtr, &inLeft, &outPtr, &outLeft);
    if (r == static_cast<gsize>(-1) || inLeft != 0) return false;
    out.append(buffer, static_cast<std::size_t>(outPtr - buffer));
    return true;
  }

 private:
  GIConv cd_;
};

bool IsLeadByte(unsigned char c) { return c >= 0x81 && c <= 0xFE; }

Converter& FromCp949() {
  thread_local Converter conv("UTF-8", "CP949");
  return conv;
}

Converter& ToCp949() {
  thread_local Converter conv("CP949", "UTF-8");
  return conv;
}

}  // namespace

std::string Cp949ToUtf8(std::string_view cp949) {
  const std::size_t nul = cp949.find('\0');
  if (nul != std::string_view::npos) cp949 = cp949.substr(0, nul);
  std::string out;
  out.reserve(cp949.size());
  std::size_t i = 0;
  while (i < cp949.size()) {
    const auto c = static_cast<unsigned char>(cp949[i]);
    if (c < 0x80) {
      out.push_back(static_cast<char>(c));
      ++i;
      continue;
    }
    if (IsLeadByte(c) && i + 1 < cp949.size() && FromCp949().Ok() &&
        FromCp949().One(cp949.substr(i, 2), out)) {
      i += 2;
      continue;
    }
    out += kReplacementUtf8;
    ++i;  // the next byte may start a character of its own
  }
  return out;
}

std::string Utf8ToCp949(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size());
  std::size_t i = 0;
  while (i < utf8.size()) {
    const auto c = static_cast<unsigned char>(utf8[i]);
    if (c < 0x80) {
      out.push_back(static_cast<char>(c));
      ++i;
      continue;
    }
    const gunichar u = g_utf8_get_char_validated(utf8.data() + i,
                                                 static_cast<gssize>(utf8.size() - i));
    if (u == static_cast<gunichar>(-1) || u == static_cast<gunichar>(-2)) {
      out.push_back('?');
      ++i;
      continue;
    }
    const auto len = static_cast<std::size_t>(g_unichar_to_utf8(u, nullptr));
    if (!ToCp949().Ok() || !ToCp949().One(utf8.substr(i, len), out)) out.push_back('?');
    i += len;
  }
  return out;
}

std::string TruncateCp949(std::string_view cp949, int bufferSize) {
  if (bufferSize < 2) return {};
  const auto limit = static_cast<std::size_t>(bufferSize - 1);
  std::size_t i = 0;
  while (i < cp949.size() && i < limit) {
    const auto c = static_cast<unsigned char>(cp949[i]);
    const std::size_t width = (IsLeadByte(c) && i + 1 < cp949.size()) ? 2 : 1;
    if (i + width > limit) break;
    i += width;
  }
  return std::string(cp949.substr(0, i));
}

std::string MnemonicFromAmpersand(std::string_view utf8) {
  std::string out;
  for (std::size_t i = 0; i < utf8.size(); ++i) {
    const char c = utf8[i];
    if (c == '&') {
      if (i + 1 < utf8.size() && utf8[i + 1] == '&') {
        out.push_back('&');
        ++i;
      } else {
        out.push_back('_');
      }
    } else if (c == '_') {
      out += "__";
    } else {
      out.push_back(c);
    }
  }
  return out;
}

std::string StripAmpersand(std::string_view utf8) {
  std::string out;
  for (std::size_t i = 0; i < utf8.size(); ++i) {
    if (utf8[i] == '&') {
      if (i + 1 < utf8.size() && utf8[i + 1] == '&') {
        out.push_back('&');
        ++i;
      }
    } else {
      out.push_back(utf8[i]);
    }
  }
  return out;
}

}  // namespace kova::gtkui
