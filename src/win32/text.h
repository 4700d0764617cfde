// Text conversion of the Win32 backend. The tool's texts are narrow code page
// 949 strings; shown through the ANSI window functions they turn into garbage
// on every Windows whose ANSI code page is not 949. The backend therefore
// converts them explicitly to UTF-16 for the wide window functions, and the
// texts read back from controls the other way.
#pragma once

#include <string>
#include <string_view>

namespace kova::ui::win32 {

inline constexpr unsigned kTextCodePage = 949;

std::wstring ToWide(std::string_view cp949);
std::string FromWide(std::wstring_view wide);

// The first at most `maxBytes` bytes of a code page 949 text, never ending
// inside a two-byte character.
std::string TruncateCp949(std::string text, std::size_t maxBytes);

}  // namespace kova::ui::win32
