// Recording reader. Lines are taken from one fixed buffer (a chunk of the
// file and room for the longest line held), split into cells by the writers'
// column table, and decoded into a row the caller reuses: nothing grows with
// the file. Numbers are read with std::from_chars, never the locale.
#include "stream/recording_reader.h"

#include <cerrno>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstring>
#include <limits>
#include <string_view>

#include "stream/record_writers.h"
#include "text/hex.h"

namespace kova::stream {
namespace {

// NextLine keeps at most kLongestLine bytes of an unfinished line before it calls Fill, so in a
// file's buffer this much is free for each read.
constexpr std::size_t kChunk = 256 * 1024;

// Where one cell or key goes: a column of the record, or a field of an event.
constexpr int kEventSlot = kColumnCount;
// With 16 columns the event fields take slots 16 to 19, straight after the record's. One array
// indexed by slot therefore holds a whole line, whichever kind of row it turns out to be.
constexpr int kPortSlot = kColumnCount + 1;
constexpr int kDeviceSlot = kColumnCount + 2;
constexpr int kReasonSlot = kColumnCount + 3;
constexpr int kSlotCount = kColumnCount + 4;
// Negative, so it can never be an index. The splitters test for it before they touch the per-slot
// arrays.
constexpr int kIgnored = -1;  // a cell or key of no column known here

// Relies on the enumerators counting up from 0 in column order, the same order Columns() is
// indexed in.
constexpr int SlotOf(Column c) { return static_cast<int>(c); }

// Takes the slots 0 to kSlotCount - 1 only. kIgnored would index before the column table.
const char* SlotName(int slot) {
  if (slot < kColumnCount) return Columns()[slot].name;
  if (slot == kEventSlot) return Name(EventField::Event);
  if (slot == kPortSlot) return Name(EventField::Port);
  if (slot == kDeviceSlot) return Name(EventField::Device);
  return Name(EventField::Reason);
}

// Returns the slot a name belongs to, or kIgnored. The search starts at hint and wraps round, so a
// wrong hint costs comparisons but never a match. The callers pass the last slot found plus one.
int SlotNamed(std::string_view name, int hint) {
  // Keys and cells come in the writers' order: the one after the last is
  // tried first.
  for (int i = 0; i < kSlotCount; ++i) {
    // The remainder lets a hint of kSlotCount, left after the last slot matched, start again at 0.
    // In a CSV header the name after raw has hint 16: the event slot is tried first, then port at
    // 17 matches.
    const int slot = (hint + i) % kSlotCount;
    if (name == SlotName(slot)) return slot;
  }
  return kIgnored;
}

// A piece of a line for a message: at most 40 bytes, controls and bytes of
// 0x80 or more as \xNN.
std::string Shown(std::string_view text) {
  std::string out;
  // The limit counts input bytes. An escaped byte takes four characters, so the text shown can be
  // longer than 40.
  const std::size_t n = text.size() < 40 ? text.size() : 40;
  for (std::size_t i = 0; i < n; ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c >= 0x20 && c < 0x7F) {
      out += static_cast<char>(c);
    } else {
      out += "\\x" + text::HexNumber(c, 2);
    }
  }
  if (n < text.size()) out += "...";
  return out;
}

// Two digits make one byte, high half first: "2420" becomes 0x24, 0x20. An odd length is refused
// before anything is stored, but a bad digit is met midway and leaves out resized and partly
// filled, so its content counts only when this returns true.
bool ReadHex(std::string_view text, std::vector<std::uint8_t>& out) {
  if (text.size() % 2 != 0) return false;
  out.resize(text.size() / 2);
  for (std::size_t i = 0; i < out.size(); ++i) {
    const int hi = text::HexValue(text[2 * i]);
    const int lo = text::HexValue(text[2 * i + 1]);
    if (hi < 0 || lo < 0) return false;
    out[i] = static_cast<std::uint8_t>(hi << 4 | lo);
  }
  return true;
}

// Two digits are a check of one byte and four one of two bytes. The text is kept as text and only
// its form is tested.
bool IsCheckValue(std::string_view text) {
  if (text.size() != 2 && text.size() != 4) return false;
  for (char c : text) {
    if (text::HexValue(c) < 0) return false;
  }
  return true;
}

// Digits at text[at, at + n) as a number; -1 when one is not a digit.
int Digits(std::string_view text, std::size_t at, std::size_t n) {
  // No bounds are tested here: the caller must know that at + n is within the text. ReadTime does,
  // having checked the length first.
  int v = 0;
  for (std::size_t i = at; i < at + n; ++i) {
    if (text[i] < '0' || text[i] > '9') return -1;
    v = v * 10 + (text[i] - '0');
  }
  return v;
}

// Days since 1970-01-01 of a civil date (proleptic Gregorian).
std::int64_t DaysFromCivil(int y, int m, int d) {
  // January and February count as the end of the year before, so a leap day is the last day of its
  // year and the month formula needs no special case. For 1970-01-01: y = 1969, era 4, yoe 369,
  // doy 306, doe 135080, and 4 * 146097 + 135080 - 719468 = 0.
  y -= m <= 2;
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const auto yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * static_cast<unsigned>(m + (m > 2 ? -3 : 9)) + 2) / 5 +
                       static_cast<unsigned>(d) - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

// 2000 is a leap year, 1900 is not.
bool IsLeap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

// 2026-12-31T09:15:02.123+09:00, as FormatTime writes it.
bool ReadTime(std::string_view s, WallTime& wall, int& offset, bool& outOfRange) {
  // Tells the two failures apart for the message: it stays false when the text is malformed and
  // turns true only for a well-formed time beyond the clock's range.
  outOfRange = false;
  // The length comes first: it makes the fixed positions below, and the reads by Digits, stay
  // inside the text.
  if (s.size() != 29 || s[4] != '-' || s[7] != '-' || s[10] != 'T' || s[13] != ':' ||
      s[16] != ':' || s[19] != '.' || (s[23] != '+' && s[23] != '-') || s[26] != ':') {
    return false;
  }
  // A field with a character that is no digit comes back as -1, and the range test below refuses
  // it through its lower bound. For this reason even milli, which cannot exceed 999, is compared
  // with 0.
  const int year = Digits(s, 0, 4), month = Digits(s, 5, 2), day = Digits(s, 8, 2);
  const int hour = Digits(s, 11, 2), minute = Digits(s, 14, 2), second = Digits(s, 17, 2);
  const int milli = Digits(s, 20, 3), offHours = Digits(s, 24, 2), offMinutes = Digits(s, 27, 2);
  // Years 1 to 9998: whatever the offset, the instant has a UTC year of
  // four digits, as every writer writes it.
  if (year < 1 || year > 9998 || month < 1 || month > 12 || day < 1 || hour < 0 || hour > 23 || minute < 0 ||
      minute > 59 || second < 0 || second > 59 || milli < 0 || offHours < 0 || offHours > 23 ||
      offMinutes < 0 || offMinutes > 59) {
    return false;
  }
  static constexpr int kMonthDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // Indexing with month - 1 is allowed only after the range test above. 2028-02-29 passes with 29
  // days, 2026-02-29 is refused.
  const int days = kMonthDays[month - 1] + (month == 2 && IsLeap(year) ? 1 : 0);
  if (day > days) return false;
  // Seconds east of UTC: +09:00 gives 32400, -03:30 gives -12600. The sign applies to hours and
  // minutes together.
  offset = (offHours * 3600 + offMinutes * 60) * (s[23] == '-' ? -1 : 1);
  const std::int64_t local =
      DaysFromCivil(year, month, day) * 86400 + hour * 3600 + minute * 60 + second;
  // The clock's own range (some 292 years either side of 1970 for a clock
  // of nanoseconds), a little inside it so that every writer's arithmetic
  // on the time stays inside too.
  constexpr std::int64_t kMostSeconds =
      std::chrono::duration_cast<std::chrono::seconds>(WallTime::duration::max()).count() - 86400;
  // Local time is ahead of UTC by the offset, so it is subtracted: 09:15:02+09:00 is 00:15:02 UTC.
  // The range is tested on this value in whole seconds, before the conversion to the clock's finer
  // unit, which could overflow.
  const std::int64_t utc = local - offset;
  if (utc > kMostSeconds || utc < -kMostSeconds) {
    outOfRange = true;
    return false;
  }
  // The milliseconds are added after the sign is settled, so they also count forward for times
  // before 1970: utc = -1 with milli = 250 is -750 ms.
  const std::chrono::milliseconds ms{utc * 1000 + milli};
  wall = WallTime{std::chrono::duration_cast<WallTime::duration>(ms)};
  return true;
}

// The whole text must be the number: "25.3C" and " 25.3" fail, and so does a leading "+", which
// from_chars does not take. A magnitude beyond float, such as 1e99, fails through ec. The inf,
// -inf and nan of a CSV cell are accepted.
bool ReadFloat(std::string_view text, float& value) {
  const char* end = text.data() + text.size();
  const auto [ptr, ec] = std::from_chars(text.data(), end, value, std::chars_format::general);
  return ec == std::errc{} && ptr == end;
}

// A reply's letter as CsvRow writes it: the character itself, or \xNN.
bool ReadCommand(std::string_view text, char& letter) {
  // The length separates the two forms, so a lone backslash is itself a letter and not the start
  // of an escape. The four characters \x07 give the byte 7.
  if (text.size() == 1) {
    letter = text[0];
    return true;
  }
  std::uint32_t code = 0;
  if (text.size() == 4 && text[0] == '\\' && text[1] == 'x' && text::ReadHexNumber(text.substr(2), code)) {
    letter = static_cast<char>(code);
    return true;
  }
  return false;
}

// Compares with what Name returns for each choice, so the accepted spellings follow that function
// and are not repeated here. The match is exact, case included, and out is left alone when nothing
// matches.
template <typename E, std::size_t N>
bool ReadName(std::string_view text, const E (&choices)[N], E& out) {
  for (const E e : choices) {
    if (text == Name(e)) {
      out = e;
      return true;
    }
  }
  return false;
}

// A value missing from one of these lists is refused on reading even when Name knows it, so an
// enumerator added to the writers has to be added here too.
constexpr Kind kKinds[] = {Kind::Data, Kind::Reply, Kind::Other, Kind::Unreadable};
constexpr Framing kFramings[] = {Framing::Text, Framing::Binary};
constexpr Check kChecks[] = {Check::Ok, Check::Bad};
constexpr PortEvent::Type kEvents[] = {PortEvent::Type::Open, PortEvent::Type::Lost,
                                       PortEvent::Type::Back, PortEvent::Type::Refused};

// The lead byte tells the length, and each following byte carries six bits under 0x80. U+20AC
// takes three: 0xE2, 0x82, 0xAC. Shifts bind tighter than & and |, which is why the expressions
// need no more parentheses.
void AppendUtf8(std::string& out, std::uint32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | cp >> 6);
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | cp >> 12);
    out += static_cast<char>(0x80 | (cp >> 6 & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | cp >> 18);
    out += static_cast<char>(0x80 | (cp >> 12 & 0x3F));
    out += static_cast<char>(0x80 | (cp >> 6 & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

// Reads exactly four characters, so the caller must have checked that four remain.
bool Hex4(const char* p, std::uint32_t& v) { return text::ReadHexNumber(std::string_view(p, 4), v); }

}  // namespace

// One line's cells by slot. A CSV cell or JSON string that needed no
// unescaping is a view of the line itself; others are decoded into `own`.
struct RecordingReader::Fields {
  // Views into the reader's buffer or into own. They hold until the line's bytes move, which the
  // next call of NextLine may do, so a row must be given copies.
  std::string_view text[kSlotCount];
  // False for a missing cell and for an empty one alike; true for a JSON null, though its text is
  // empty.
  bool present[kSlotCount];
  bool null[kSlotCount];  // JSON null: a value that was not finite
  // Not emptied by Clear: no view refers to the old content by then, and the strings keep their
  // capacity from line to line.
  std::string own[kSlotCount];

  void Clear() {
    for (int i = 0; i < kSlotCount; ++i) {
      text[i] = {};
      present[i] = null[i] = false;
    }
  }
  // A slot set twice keeps the later value, and null is cleared so that an earlier null of the
  // same key does not outlive it.
  void Set(int slot, std::string_view value) {
    if (slot == kIgnored) return;
    text[slot] = value;
    present[slot] = !value.empty();
    null[slot] = false;
  }
};

namespace {

// Cells of a CSV line as CsvRow writes them (RFC 4180: a quoted cell may
// hold commas and doubled quotes).
bool SplitCsv(std::string_view line, const std::vector<int>& slots, RecordingReader::Fields& f,
              std::string& reason) {
  // at is where the current cell starts, and cell counts those finished. Each pass reads one cell
  // and ends on its comma or on the end of the line.
  std::size_t at = 0;
  std::size_t cell = 0;
  for (;;) {
    // Tested before the slot is looked up, since a row with too many cells would otherwise index
    // past the end of slots.
    if (cell >= slots.size()) {
      reason = "more cells than the header's " + std::to_string(slots.size());
      return false;
    }
    const int slot = slots[cell];
    std::size_t next;
    if (at < line.size() && line[at] == '"') {
      // A quoted cell of an ignored column still has to be walked to its closing quote, because
      // commas inside it end nothing. Its text goes to a string that is thrown away.
      std::string scratch;
      std::string& out = slot == kIgnored ? scratch : f.own[slot];
      out.clear();
      std::size_t i = at + 1;
      for (;;) {
        if (i >= line.size()) {
          reason = "a quoted cell without its closing quote";
          return false;
        }
        if (line[i] == '"') {
          // Two quotes in a row stand for one, a single one closes the cell: "a ""b"", c" between
          // quotes reads as a "b", c in one cell.
          if (i + 1 < line.size() && line[i + 1] == '"') {
            out += '"';
            i += 2;
            continue;
          }
          ++i;
          break;
        }
        out += line[i++];
      }
      if (i < line.size() && line[i] != ',') {
        reason = "text after a quoted cell";
        return false;
      }
      if (slot != kIgnored) f.Set(slot, out);
      next = i;
    } else {
      // When the line ends in a comma, at equals the line's length here: the search covers no
      // bytes, finds nothing, and the last cell is set as empty.
      const void* comma = std::memchr(line.data() + at, ',', line.size() - at);
      next = comma == nullptr ? line.size() : static_cast<std::size_t>(static_cast<const char*>(comma) - line.data());
      f.Set(slot, line.substr(at, next - at));
    }
    ++cell;
    // A comma as the last byte leaves next below the length, so one more pass reads the empty cell
    // after it: "a,b," has three cells.
    if (next >= line.size()) break;
    at = next + 1;
  }
  // Too many cells were refused in the loop, so only a short row arrives here. A row with missing
  // cells is refused whole and not filled up with empty values.
  if (cell != slots.size()) {
    reason = std::to_string(cell) + (cell == 1 ? " cell" : " cells") + " where the header has " +
             std::to_string(slots.size());
    return false;
  }
  return true;
}

class JsonScanner {
 public:
  explicit JsonScanner(std::string_view line) : s_(line) {}

  void Blank() {
    while (i_ < s_.size() && (s_[i_] == ' ' || s_[i_] == '\t' || s_[i_] == '\r')) ++i_;
  }
  bool Take(char c) {
    Blank();
    if (i_ < s_.size() && s_[i_] == c) {
      ++i_;
      return true;
    }
    return false;
  }
  bool AtEnd() {
    Blank();
    return i_ == s_.size();
  }
  char Peek() {
    Blank();
    // '\0' stands for the end of the line. It matches none of the characters SplitJson looks for,
    // so the end falls through to Scalar, which then fails on an empty token.
    return i_ < s_.size() ? s_[i_] : '\0';
  }

  // A string at the scanner; a view of the line when it holds no escape,
  // else decoded into `own` (\u00NN of 0x80 or more is the byte itself, as
  // JsonString writes a byte that is no UTF-8).
  bool String(std::string_view& out, std::string& own) {
    // out views either the line or own, so both must stay unchanged for as long as out is used.
    if (!Take('"')) return false;
    const std::size_t start = i_;
    while (i_ < s_.size() && s_[i_] != '"' && s_[i_] != '\\') {
      if (static_cast<unsigned char>(s_[i_]) < 0x20) return false;
      ++i_;
    }
    if (i_ >= s_.size()) return false;
    if (s_[i_] == '"') {
      out = s_.substr(start, i_ - start);
      ++i_;
      return true;
    }
    // The first escape ends the chance of a plain view: what was passed over so far is copied, and
    // the second loop continues from the backslash.
    own.assign(s_.data() + start, i_ - start);
    while (i_ < s_.size()) {
      const char c = s_[i_];
      if (c == '"') {
        ++i_;
        out = own;
        return true;
      }
      if (static_cast<unsigned char>(c) < 0x20) return false;
      if (c != '\\') {
        own += c;
        ++i_;
        continue;
      }
      if (i_ + 1 >= s_.size()) return false;
      const char e = s_[i_ + 1];
      i_ += 2;
      switch (e) {
        case '"': own += '"'; break;
        case '\\': own += '\\'; break;
        case '/': own += '/'; break;
        case 'b': own += '\b'; break;
        case 'f': own += '\f'; break;
        case 'n': own += '\n'; break;
        case 'r': own += '\r'; break;
        case 't': own += '\t'; break;
        case 'u': {
          std::uint32_t cp = 0;
          if (i_ + 4 > s_.size() || !Hex4(s_.data() + i_, cp)) return false;
          i_ += 4;
          if (cp >= 0xD800 && cp <= 0xDBFF) {
            std::uint32_t low = 0;
            if (i_ + 6 > s_.size() || s_[i_] != '\\' || s_[i_ + 1] != 'u' ||
                !Hex4(s_.data() + i_ + 2, low) || low < 0xDC00 || low > 0xDFFF) {
              return false;
            }
            i_ += 6;
            cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
          } else if (cp >= 0xDC00 && cp <= 0xDFFF) {
            return false;
          }
          if (cp >= 0x80 && cp <= 0xFF) {
            own += static_cast<char>(cp);
          } else {
            AppendUtf8(own, cp);
          }
          break;
        }
        default:
          return false;
      }
    }
    return false;
  }

  // A number, true, false or null: the token as written.
  bool Scalar(std::string_view& out) {
    Blank();
    const std::size_t start = i_;
    while (i_ < s_.size()) {
      const char c = s_[i_];
      // Wider than the valid tokens on purpose of taking a misspelt one whole: "nul" or "1.2.3"
      // comes out as one token for the caller to refuse.
      const bool part = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || c == '-' || c == '+' ||
                        c == '.' || c == 'E';
      if (!part) break;
      ++i_;
    }
    out = s_.substr(start, i_ - start);
    return !out.empty();
  }

 private:
  std::string_view s_;
  std::size_t i_ = 0;
};

// True when the token is a number in JSON's syntax.
bool IsJsonNumber(std::string_view t) {
  // Stricter than from_chars, which would also take ".5", "5." or "inf". A leading zero stands
  // alone: in "01" the scan stops after the 0, and the last comparison fails.
  std::size_t i = 0;
  if (i < t.size() && t[i] == '-') ++i;
  if (i >= t.size()) return false;
  if (t[i] == '0') {
    ++i;
  } else if (t[i] >= '1' && t[i] <= '9') {
    while (i < t.size() && t[i] >= '0' && t[i] <= '9') ++i;
  } else {
    return false;
  }
  if (i < t.size() && t[i] == '.') {
    ++i;
    const std::size_t digits = i;
    while (i < t.size() && t[i] >= '0' && t[i] <= '9') ++i;
    if (i == digits) return false;
  }
  if (i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
    ++i;
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) ++i;
    const std::size_t digits = i;
    while (i < t.size() && t[i] >= '0' && t[i] <= '9') ++i;
    if (i == digits) return false;
  }
  return i == t.size();
}

// A flat JSON object: strings, numbers, true, false and null.
bool SplitJson(std::string_view line, RecordingReader::Fields& f, std::string& reason) {
  JsonScanner js(line);
  if (!js.Take('{')) {
    reason = "not a JSON object";
    return false;
  }
  std::string keyOwn, scratch;
  int hint = 0;
  // {} passes as an object here and is refused later by Interpret for having no time.
  const bool empty = js.Take('}');
  while (!empty) {
    std::string_view key;
    if (!js.String(key, keyOwn) || !js.Take(':')) {
      reason = "not a JSON object of names and values";
      return false;
    }
    const int slot = SlotNamed(key, hint);
    // An unknown key leaves the hint where it was, so the known key behind it is still found at
    // the first try.
    if (slot != kIgnored) hint = slot + 1;
    std::string_view value;
    const char c = js.Peek();
    if (c == '"') {
      // The string is decoded into the slot's own storage, since the view stored by Set must
      // outlive this loop. The key can share one buffer because it is done with before the next
      // key is read.
      if (!js.String(value, slot == kIgnored ? scratch : f.own[slot])) {
        reason = "a JSON string that does not end or holds a bad escape";
        return false;
      }
      f.Set(slot, value);
    } else if (c == '{' || c == '[') {
      reason = "a nested object or list (\"" + Shown(key) + "\")";
      return false;
    } else {
      if (!js.Scalar(value) ||
          (value != "null" && value != "true" && value != "false" && !IsJsonNumber(value))) {
        reason = "a JSON value that is no string, number, true, false or null";
        return false;
      }
      if (slot != kIgnored) {
        // Set would mark an empty text as absent, so null is recorded by hand: Interpret turns it
        // into NaN, while an absent value stays without one.
        if (value == "null") {
          f.text[slot] = {};
          f.present[slot] = true;
          f.null[slot] = true;
        } else {
          f.Set(slot, value);
        }
      }
    }
    // After a comma the loop needs another key, so {"a":1,} is refused.
    if (js.Take(',')) continue;
    if (js.Take('}')) break;
    reason = "not a JSON object of names and values";
    return false;
  }
  if (!js.AtEnd()) {
    reason = "text after the object";
    return false;
  }
  return true;
}

// Turns the slots of either format into a row. The row is reused and filled step by step: each
// field not given must be reset, or the previous line's value would show through, and after a
// false return the row holds a mixture that must not be used.
bool Interpret(const RecordingReader::Fields& f, RecordingRow& row, std::string& reason) {
  const int timeSlot = SlotOf(Column::Time);
  if (!f.present[timeSlot] || f.null[timeSlot]) {
    reason = "no time";
    return false;
  }
  WallTime wall{};
  int offset = 0;
  bool outOfRange = false;
  if (!ReadTime(f.text[timeSlot], wall, offset, outOfRange)) {
    reason = outOfRange ? "a time that this clock cannot hold: " + Shown(f.text[timeSlot])
                        : "the time is not in the form 2026-12-31T09:15:02.123+09:00: " + Shown(f.text[timeSlot]);
    return false;
  }
  // Kept beside the instant because wall is UTC-based and no longer tells which local time the
  // line was written in.
  row.utcOffset = offset;

  // An event: JSON lines name it under "event", CSV in the kind column.
  const int kindSlot = SlotOf(Column::Kind);
  std::string_view eventName;
  bool isEvent = false;
  PortEvent::Type eventType{};
  // The two sources differ in strictness: an unknown name under "event" is an error, while an
  // unknown kind may still be a frame's, so it goes on to the frame kinds below.
  if (f.present[kEventSlot]) {
    eventName = f.text[kEventSlot];
    if (!ReadName(eventName, kEvents, eventType)) {
      reason = "an event that is not port-open, port-lost, port-back or port-refused: " + Shown(eventName);
      return false;
    }
    isEvent = true;
  } else if (f.present[kindSlot] && ReadName(f.text[kindSlot], kEvents, eventType)) {
    isEvent = true;
  }
  if (isEvent) {
    row.type = RecordingRow::Type::Event;
    row.event.type = eventType;
    // A recording carries the wall time only, so the monotonic time is set to its zero value and
    // intervals have to be taken from wall.
    row.event.mono = {};
    row.event.wall = wall;
    // An absent field has an empty view, so assigning it also clears what an earlier event left.
    row.event.port.assign(f.text[kPortSlot]);
    row.event.device.assign(f.text[kDeviceSlot]);
    row.event.reason.assign(f.text[kReasonSlot]);
    return true;
  }

  row.type = RecordingRow::Type::Frame;
  FrameRecord& r = row.record;
  r.mono = {};
  r.wall = wall;
  if (!f.present[kindSlot]) {
    reason = "no kind";
    return false;
  }
  if (!ReadName(f.text[kindSlot], kKinds, r.kind)) {
    reason = "the kind is not data, reply, other, unreadable, or a port event: " +
             Shown(f.text[kindSlot]);
    return false;
  }
  // Defaults for an unreadable run, which has neither framing nor check. For a frame both are
  // overwritten below or the line is refused.
  r.framing = Framing::Text;
  r.check = Check::Bad;
  r.checkReceived.clear();
  r.checkComputed.clear();
  if (r.IsFrame()) {
    const int framing = SlotOf(Column::Framing), check = SlotOf(Column::Check);
    if (!f.present[framing]) {
      reason = "a frame without its framing";
      return false;
    }
    if (!ReadName(f.text[framing], kFramings, r.framing)) {
      reason = "the framing is not text or binary: " + Shown(f.text[framing]);
      return false;
    }
    if (!f.present[check]) {
      reason = "a frame without its check";
      return false;
    }
    if (!ReadName(f.text[check], kChecks, r.check)) {
      reason = "the check is not ok or bad: " + Shown(f.text[check]);
      return false;
    }
    for (Column c : {Column::CheckReceived, Column::CheckComputed}) {
      const int slot = SlotOf(c);
      // A frame may lack either check value; its string then stays empty from the clear above.
      if (!f.present[slot]) continue;
      if (!IsCheckValue(f.text[slot])) {
        reason = std::string(ColumnOf(c).name) + " is not 2 or 4 hexadecimal digits: " + Shown(f.text[slot]);
        return false;
      }
      (c == Column::CheckReceived ? r.checkReceived : r.checkComputed).assign(f.text[slot]);
    }
  }
  for (int slot = 0; slot < kColumnCount; ++slot) {
    const ColumnInfo& c = Columns()[slot];
    if (c.value == nullptr) continue;
    std::optional<float>& value = r.*c.value;
    value.reset();
    if (f.null[slot]) {
      // JSON lines write infinities and NaN alike as null, so which it was is lost and each comes
      // back as NaN. A CSV recording keeps the difference.
      value = std::numeric_limits<float>::quiet_NaN();
    } else if (f.present[slot]) {
      float v = 0;
      if (!ReadFloat(f.text[slot], v)) {
        reason = std::string(c.name) + " is not a number single precision holds: " + Shown(f.text[slot]);
        return false;
      }
      value = v;
    }
  }
  r.command.reset();
  const int command = SlotOf(Column::Command);
  if (f.present[command]) {
    char letter = 0;
    if (!ReadCommand(f.text[command], letter)) {
      reason = "the command is not a letter or \\xNN: " + Shown(f.text[command]);
      return false;
    }
    r.command = letter;
  }
  const int raw = SlotOf(Column::Raw);
  // Cleared even when the cell is present, so a line without raw bytes has none instead of the
  // last line's.
  r.raw.clear();
  if (f.present[raw] && !ReadHex(f.text[raw], r.raw)) {
    reason = "raw is not bytes in hexadecimal: " + Shown(f.text[raw]);
    return false;
  }
  return true;
}

}  // namespace

const char* Name(RecordingFormat format) {
  switch (format) {
    case RecordingFormat::Csv:
      return "CSV";
    case RecordingFormat::JsonLines:
      return "JSON lines";
    case RecordingFormat::Unknown:
      break;
  }
  // Reached for Unknown and for a value outside the enum. The switch has no default, so a compiler
  // that checks enum switches can point out a format added later.
  return "unknown";
}

// The one Fields object serves every line, so its strings are allocated once and reused.
RecordingReader::RecordingReader() : fields_(std::make_unique<Fields>()) {}

// Fields is complete only in this file, and destroying the unique_ptr needs the complete type, so
// the destructor has to be defined here. file_ is null when Next has already closed it at the end.
RecordingReader::~RecordingReader() {
  if (file_ != nullptr) std::fclose(file_);
}

bool RecordingReader::Open(const std::string& path) {
  // Binary mode keeps every byte as it is on Windows too; Next removes the "\r" of a line end
  // itself.
  file_ = std::fopen(path.c_str(), "rb");
  if (file_ == nullptr) {
    // The text stays in error_, so a call of Next after a failed Open returns Error at once.
    error_ = std::strerror(errno);
    return false;
  }
  // The size, for progress only: a pipe or a file still growing has none
  // that counts.
  if (std::fseek(file_, 0, SEEK_END) == 0) {
    const long size = std::ftell(file_);
    if (size > 0) size_ = static_cast<std::uint64_t>(size);
    std::rewind(file_);
  }
  buffer_.resize(kChunk + kLongestLine);
  return true;
}

void RecordingReader::OpenMemory(const void* data, std::size_t size) {
  // The bytes are copied to the buffer piece by piece as Fill needs them, so the caller's memory
  // must stay valid until reading has ended.
  memory_ = static_cast<const char*>(data);
  memoryLeft_ = size;
  size_ = size;
  // Room for all of it and a byte more (so that the end is seen), or the
  // buffer a file gets.
  buffer_.resize(size < kChunk + kLongestLine ? size + 1 : kChunk + kLongestLine);
}

// Appends to the bytes held and leaves begin_ alone. A read that brings fewer bytes than asked is
// no end; only one that brings none sets eof_. There must be room when it is called, or that read
// of nothing would pass for the end.
bool RecordingReader::Fill() {
  char* to = buffer_.data() + end_;
  const std::size_t room = buffer_.size() - end_;
  std::size_t n = 0;
  if (file_ != nullptr) {
    n = std::fread(to, 1, room, file_);
    if (n == 0 && std::ferror(file_)) {
      error_ = std::string("cannot read it: ") + std::strerror(errno);
      return false;
    }
  } else if (memory_ != nullptr) {
    n = memoryLeft_ < room ? memoryLeft_ : room;
    std::memcpy(to, memory_, n);
    memory_ += n;
    memoryLeft_ -= n;
  }
  if (n == 0) eof_ = true;
  end_ += n;
  // Counts bytes taken from the source, which runs ahead of the lines returned by what is still in
  // the buffer.
  consumed_ += n;
  return true;
}

RecordingReader::Line RecordingReader::NextLine(const char*& begin, std::size_t& length) {
  // Returns the next line without its "\n", as a pointer into the buffer that holds only until the
  // next call. Each pass looks for a line end in the bytes held, then deals with the end of input,
  // and otherwise moves the rest to the front and reads more.
  unterminated_ = false;
  for (;;) {
    char* base = buffer_.data();
    if (const void* nl = std::memchr(base + begin_, '\n', end_ - begin_)) {
      const auto at = static_cast<std::size_t>(static_cast<const char*>(nl) - base);
      begin = base + begin_;
      length = at - begin_;
      begin_ = at + 1;
      ++lineNumber_;
      // This line end closes a line whose start was dropped. What precedes it is only the tail, so
      // it is reported as too long and not returned as a line.
      if (skipping_) {
        skipping_ = false;
        return Line::TooLong;
      }
      return Line::Got;
    }
    // Asked only after the search above found no line end, so every complete line is returned
    // before the unfinished rest.
    if (eof_) {
      if (skipping_) {
        skipping_ = false;
        begin_ = end_;
        ++lineNumber_;
        unterminated_ = true;
        return Line::TooLong;
      }
      if (begin_ == end_) return Line::End;
      begin = base + begin_;
      length = end_ - begin_;
      begin_ = end_;
      ++lineNumber_;
      unterminated_ = true;
      return Line::Got;
    }
    if (buffer_.empty()) return Line::End;  // never opened
    if (end_ - begin_ > kLongestLine) {
      // No line end in all that is held: drop it and look for the next.
      skipping_ = true;
      begin_ = end_ = 0;
    }
    // Source and target may overlap, hence memmove. With 10 bytes held at offset 500 they move to
    // 0, and Fill continues at 10.
    std::memmove(base, base + begin_, end_ - begin_);
    end_ -= begin_;
    begin_ = 0;
    if (!Fill()) return Line::Error;
  }
}

void RecordingReader::Bad(std::string reason) {
  ++counts_.badLines;
  // Every bad line is counted, but only the first kBadLinesKept are kept with their reason, so a
  // file full of them cannot grow the list without limit.
  if (badLines_.size() < kBadLinesKept) badLines_.push_back({lineNumber_, std::move(reason)});
}

bool RecordingReader::ReadHeader(const char* line, std::size_t length) {
  // Maps each column of the file to a slot, so the columns may come in another order and unknown
  // ones are passed over: time,foo,kind gives 0, -1, 2. Names are compared as they stand, quotes
  // included.
  csvSlots_.clear();
  const std::string_view header(line, length);
  bool time = false, kind = false;
  std::size_t at = 0;
  int hint = 0;
  for (;;) {
    const std::size_t comma = header.find(',', at);
    const std::string_view name = header.substr(at, comma == std::string_view::npos ? std::string_view::npos : comma - at);
    const int slot = SlotNamed(name, hint);
    if (slot != kIgnored) hint = slot + 1;
    // A name given twice is read from its first cell.
    bool twice = false;
    // Ignored columns all share -1, so they are left out of this test.
    for (int s : csvSlots_) twice = twice || (s == slot && slot != kIgnored);
    csvSlots_.push_back(twice ? kIgnored : slot);
    // The size is 1 only while the first column is handled: time must come first, whereas kind may
    // stand anywhere. Both are needed for the line to count as a header.
    time = time || (slot == SlotOf(Column::Time) && csvSlots_.size() == 1);
    kind = kind || slot == SlotOf(Column::Kind);
    if (comma == std::string_view::npos) break;
    at = comma + 1;
  }
  return time && kind;
}

bool RecordingReader::Decode(const char* line, std::size_t length, RecordingRow& row,
                             std::string& reason) {
  // The splitter leaves views in the shared Fields, and Interpret copies them into the row before
  // the next line can move the buffer. format_ must be settled before the call, as it picks the
  // splitter.
  Fields& f = *fields_;
  f.Clear();
  const std::string_view text(line, length);
  const bool split = format_ == RecordingFormat::Csv ? SplitCsv(text, csvSlots_, f, reason)
                                                     : SplitJson(text, f, reason);
  if (!split) return false;
  row.line = lineNumber_;
  return Interpret(f, row, reason);
}

// Reads on until there is a row, the end or an error. Bad lines are noted and passed over; the
// first line that is not blank settles the format, and only there can the content itself end the
// reading with an error.
RecordingReader::Result RecordingReader::Next(RecordingRow& row) {
  static const std::string kNotARecording =
      "not a recording: its first line is neither the CSV header (" + std::string(CsvHeader()) +
      ") nor a record in JSON lines";
  for (;;) {
    // An error is final: once error_ is set, no later call reads on.
    if (!error_.empty()) return Result::Error;
    const char* line = nullptr;
    std::size_t length = 0;
    const Line got = NextLine(line, length);
    if (got == Line::Error) return Result::Error;
    if (got == Line::End) {
      // Read to its end: the file is let go (on Windows an open file cannot
      // be removed or renamed).
      if (file_ != nullptr) {
        std::fclose(file_);
        file_ = nullptr;
      }
      return Result::End;
    }
    if (got == Line::TooLong) {
      // A recording's first line is never this long, so the file is refused instead of being
      // searched for a later line that fits.
      if (!started_) {
        error_ = kNotARecording;
        return Result::Error;
      }
      if (unterminated_) cutShort_ = true;
      Bad("longer than " + std::to_string(kLongestLine) + " bytes");
      continue;
    }
    if (length > 0 && line[length - 1] == '\r') --length;
    if (!started_) {
      // A UTF-8 byte order mark, as some editors put before the text. Left in place it would hide
      // the "{" or spoil the first column's name.
      if (lineNumber_ == 1 && length >= 3 && std::memcmp(line, "\xEF\xBB\xBF", 3) == 0) {
        line += 3;
        length -= 3;
      }
      // Blank lines are no bad lines, but NextLine has counted them, so the line numbers in
      // messages match the file.
      if (length == 0) continue;
      started_ = true;
      if (std::memchr(line, '\0', length) != nullptr) {
        error_ = "not a recording: it holds bytes that no text has (binary data)";
        return Result::Error;
      }
      if (line[0] == '{') {
        format_ = RecordingFormat::JsonLines;
        // The first line decides: a JSON object that no writer here made
        // belongs to another program.
        std::string reason;
        // The exact start JsonLine writes. It matters only when decoding fails: such a line is
        // then a damaged one of a recording, and reading goes on. A line that decodes is accepted
        // even if spaced or ordered differently.
        const bool ours = length >= 8 && std::memcmp(line, "{\"time\":", 8) == 0;
        if (!unterminated_ && Decode(line, length, row, reason)) {
          // counted below, as every row is
        } else if (ours) {
          if (unterminated_) {
            cutShort_ = true;
            Bad("the line is cut short (no line end)");
          } else {
            Bad(reason);
          }
          continue;
        } else {
          error_ = kNotARecording;
          return Result::Error;
        }
      } else {
        format_ = RecordingFormat::Csv;
        if (!ReadHeader(line, length)) {
          error_ = kNotARecording;
          return Result::Error;
        }
        // The header makes no row. A file with nothing else returns End on the next pass.
        continue;
      }
    } else {
      if (length == 0) continue;
      // Not decoded even if it looks whole: a CSV row cut inside its last cell still has the right
      // number of cells and would pass with a shortened value.
      if (unterminated_) {
        cutShort_ = true;
        Bad("the line is cut short (no line end)");
        continue;
      }
      std::string reason;
      if (!Decode(line, length, row, reason)) {
        Bad(std::move(reason));
        continue;
      }
    }
    // Only rows that are returned reach this point, and each adds to exactly one of the row
    // counts; Bad counts the others.
    if (row.type == RecordingRow::Type::Event) {
      ++counts_.events;
    } else if (!row.record.IsFrame()) {
      ++counts_.unreadableRuns;
      // Without framing, a run is measured by its raw bytes: 414243 adds 3.
      counts_.unreadableBytes += row.record.raw.size();
    } else if (row.record.Passed()) {
      ++counts_.passed;
    } else {
      ++counts_.failed;
    }
    return Result::Row;
  }
}

}  // namespace kova::stream
