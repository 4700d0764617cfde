// Code page 949 <-> UTF-16 for the Win32 backend.
#include "text.h"

#include <windows.h>

#include <climits>

namespace kova::ui::win32 {

std::wstring ToWide(std::string_view cp949) {
  // The conversion call takes an int length and fails on 0, so empty and oversized texts both end
  // here with an empty result.
  if (cp949.empty() || cp949.size() > static_cast<std::size_t>(INT_MAX)) return {};
  const int inLength = static_cast<int>(cp949.size());
  const int outLength =
      MultiByteToWideChar(kTextCodePage, 0, cp949.data(), inLength, nullptr, 0);
  if (outLength <= 0) return {};
  std::wstring wide(static_cast<std::size_t>(outLength), L'\0');
  MultiByteToWideChar(kTextCodePage, 0, cp949.data(), inLength, wide.data(), outLength);
  return wide;
}

std::string FromWide(std::wstring_view wide) {
  if (wide.empty() || wide.size() > static_cast<std::size_t>(INT_MAX)) return {};
  const int inLength = static_cast<int>(wide.size());
  // No default character is passed, so one that code page 949 lacks becomes the system's default
  // character.
  const int outLength = WideCharToMultiByte(kTextCodePage, 0, wide.data(), inLength, nullptr, 0,
                                            nullptr, nullptr);
  if (outLength <= 0) return {};
  std::string narrow(static_cast<std::size_t>(outLength), '\0');
  WideCharToMultiByte(kTextCodePage, 0, wide.data(), inLength, narrow.data(), outLength, nullptr,
                      nullptr);
  return narrow;
}

// Walks from the start because a second byte can have the value of a lead byte, so the bytes at
// the cut alone don't show where a character begins.
std::string TruncateCp949(std::string text, std::size_t maxBytes) {
  if (text.size() <= maxBytes) return text;
  std::size_t end = 0;
  while (end < maxBytes) {
    const auto lead = static_cast<BYTE>(text[end]);
    const std::size_t width = IsDBCSLeadByteEx(kTextCodePage, lead) ? 2 : 1;
    // With three two-byte characters and maxBytes 5, end goes 0, 2, 4 and stops as 4 + 2 > 5,
    // keeping 4 bytes.
    if (end + width > maxBytes) break;
    end += width;
  }
  text.resize(end);
  return text;
}

}  // namespace kova::ui::win32
