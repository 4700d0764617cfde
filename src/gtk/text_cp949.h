// Texts between the tool's narrow code page 949 strings and the UTF-8 that
// GTK takes. Display never fails: a byte that is not valid code page 949
// shows as U+FFFD. Text read back from a widget is converted the other way;
// a character that code page 949 cannot hold becomes "?".
#pragma once

#include <string>
#include <string_view>

namespace kova::gtkui {

// Code page 949 to UTF-8. Stops at the first NUL, as a window text does.
std::string Cp949ToUtf8(std::string_view cp949);

// UTF-8 to code page 949; invalid UTF-8 sequences and unmappable characters
// become "?".
std::string Utf8ToCp949(std::string_view utf8);

// The first `bufferSize - 1` bytes of a code page 949 text, as a window text
// copied into a buffer of `bufferSize` characters; never cuts a double-byte
// character in two. Empty for a buffer size below 2.
std::string TruncateCp949(std::string_view cp949, int bufferSize);

// A mnemonic label for GTK from a text with "&" access keys: "&About" ->
// "_About", "&&" -> "&", literal "_" doubled.
std::string MnemonicFromAmpersand(std::string_view utf8);
// The text without access-key marks, as screen readers name it.
std::string StripAmpersand(std::string_view utf8);

}  // namespace kova::gtkui
