// The second value axis. libxlsxwriter writes a chart's plot area through
// the chart's write_plot_area function; for the charts handed to
// UseSecondAxis that function is replaced by one that lets the library's own
// writer write into a temporary file, and writes what it wrote with the
// chosen series moved into a second scatter group whose axes are a copy of
// the first pair: the x axis hidden (delete), the y axis on the right
// crossing at the maximum. Everything else (series, line colours, number
// formats, axis ranges) stays as the library wrote it.
#include "workbook/two_axis_chart.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <map>
#include <mutex>
#include <random>
#include <string>
#include <vector>

namespace kova::workbook {
namespace {

// The replacement reads the plot area of the library's scatter charts of
// this version; another version is checked again before it is used.
static_assert(LXW_VERSION_ID == 114, "check WithSecondAxis against this libxlsxwriter's chart XML");

struct Hooked {
  SecondAxis* axis;
  void (*original)(lxw_chart*);
};

std::mutex& TableMutex() {
  static std::mutex m;
  return m;
}
std::map<lxw_chart*, Hooked>& Table() {
  static std::map<lxw_chart*, Hooked> table;
  return table;
}

// A temporary file that exists on every platform (tmpfile() writes to the
// root of C: on Windows).
std::FILE* ScratchFile(std::string& path) {
  std::error_code ec;
  const auto folder = std::filesystem::temp_directory_path(ec);
  std::random_device random;
  for (int i = 0; i < 100; ++i) {
    path = (folder / ("kova-chart-" + std::to_string(random()) + "-" + std::to_string(i) + ".xml")).string();
    if (std::filesystem::exists(path, ec)) continue;
    if (std::FILE* f = std::fopen(path.c_str(), "w+b")) return f;
  }
  return nullptr;
}

void WritePlotArea(lxw_chart* chart) {
  Hooked hooked{};
  {
    std::lock_guard<std::mutex> lock(TableMutex());
    const auto it = Table().find(chart);
    if (it == Table().end()) return;
    hooked = it->second;
  }
  std::FILE* out = chart->file;
  std::string path;
  std::FILE* scratch = ScratchFile(path);
  if (scratch == nullptr) {
    hooked.original(chart);  // one axis rather than no chart
    return;
  }
  chart->file = scratch;
  hooked.original(chart);
  chart->file = out;
  std::string xml;
  std::rewind(scratch);
  char buffer[8192];
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, scratch)) > 0;) xml.append(buffer, n);
  std::fclose(scratch);
  std::error_code ec;
  std::filesystem::remove(path, ec);
  const std::string two = WithSecondAxis(xml, *hooked.axis);
  hooked.axis->written = !two.empty();
  const std::string& text = two.empty() ? xml : two;
  std::fwrite(text.data(), 1, text.size(), out);
}

// The element <tag ...>...</tag> (or <tag .../>) starting at or after `from`.
bool FindElement(const std::string& xml, const std::string& tag, std::size_t from, std::size_t& begin,
                 std::size_t& end) {
  const std::string open = "<" + tag;
  for (begin = xml.find(open, from); begin != std::string::npos; begin = xml.find(open, begin + 1)) {
    const char next = xml[begin + open.size()];
    if (next == '>' || next == ' ' || next == '/') break;
  }
  if (begin == std::string::npos) return false;
  const std::size_t close = xml.find('>', begin);
  if (close == std::string::npos) return false;
  if (xml[close - 1] == '/') {
    end = close + 1;
    return true;
  }
  const std::string closing = "</" + tag + ">";
  const std::size_t at = xml.find(closing, close);
  if (at == std::string::npos) return false;
  end = at + closing.size();
  return true;
}

bool ReplaceOnce(std::string& text, const std::string& from, const std::string& to) {
  const std::size_t at = text.find(from);
  if (at == std::string::npos) return false;
  text.replace(at, from.size(), to);
  return true;
}

// The value of <tag val="..."/> inside `xml`.
std::string ValOf(const std::string& xml, const std::string& tag) {
  const std::string open = "<" + tag + " val=\"";
  const std::size_t at = xml.find(open);
  if (at == std::string::npos) return "";
  const std::size_t end = xml.find('"', at + open.size());
  return end == std::string::npos ? "" : xml.substr(at + open.size(), end - at - open.size());
}

std::string XmlText(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '&') out += "&amp;";
    else if (c == '<') out += "&lt;";
    else if (c == '>') out += "&gt;";
    else out += c;
  }
  return out;
}

}  // namespace

void UseSecondAxis(lxw_chart* chart, SecondAxis* axis) {
  std::lock_guard<std::mutex> lock(TableMutex());
  Hooked& h = Table()[chart];
  h.axis = axis;
  if (chart->write_plot_area != WritePlotArea) h.original = chart->write_plot_area;
  chart->write_plot_area = WritePlotArea;
}

void ForgetSecondAxis(lxw_chart* chart) {
  std::lock_guard<std::mutex> lock(TableMutex());
  Table().erase(chart);
}

std::string WithSecondAxis(const std::string& xml, const SecondAxis& axis) {
  std::size_t groupBegin = 0, groupEnd = 0;
  if (!FindElement(xml, "c:scatterChart", 0, groupBegin, groupEnd)) return "";
  const std::string group = xml.substr(groupBegin, groupEnd - groupBegin);

  // The group: its head (style), its series, its tail (the axis ids).
  std::size_t serBegin = 0, serEnd = 0;
  if (!FindElement(group, "c:ser", 0, serBegin, serEnd)) return "";
  const std::string head = group.substr(0, serBegin);
  std::string first, second;
  std::size_t tailBegin = 0;
  for (std::size_t at = serBegin; FindElement(group, "c:ser", at, serBegin, serEnd); at = serEnd) {
    const std::string ser = group.substr(serBegin, serEnd - serBegin);
    const std::string idx = ValOf(ser, "c:idx");
    if (idx.empty()) return "";
    (axis.series.count(std::stoi(idx)) != 0 ? second : first) += ser;
    tailBegin = serEnd;
  }
  if (second.empty() || first.empty()) return "";
  const std::string tail = group.substr(tailBegin);
  std::size_t a = 0, b = 0, e = 0;
  if (!FindElement(tail, "c:axId", 0, a, e)) return "";
  const std::string xId = ValOf(tail.substr(a, e - a), "c:axId");
  if (!FindElement(tail, "c:axId", e, b, e)) return "";
  const std::string yId = ValOf(tail.substr(b, e - b), "c:axId");
  if (xId.empty() || yId.empty() || xId == yId) return "";
  // Ids of the second pair: the first pair's, told apart.
  const std::string x2Id = xId + "1", y2Id = yId + "1";
  std::string tail2 = tail;
  if (!ReplaceOnce(tail2, "<c:axId val=\"" + xId + "\"/>", "<c:axId val=\"" + x2Id + "\"/>") ||
      !ReplaceOnce(tail2, "<c:axId val=\"" + yId + "\"/>", "<c:axId val=\"" + y2Id + "\"/>")) {
    return "";
  }

  // The axes after the group: the x axis (id xId) and the y axis (yId).
  std::size_t xBegin = 0, xEnd = 0, yBegin = 0, yEnd = 0;
  if (!FindElement(xml, "c:valAx", groupEnd, xBegin, xEnd) || !FindElement(xml, "c:valAx", xEnd, yBegin, yEnd))
    return "";
  std::string xAxis = xml.substr(xBegin, xEnd - xBegin), yAxis = xml.substr(yBegin, yEnd - yBegin);
  if (ValOf(xAxis, "c:axId") != xId) std::swap(xAxis, yAxis);
  if (ValOf(xAxis, "c:axId") != xId || ValOf(yAxis, "c:axId") != yId) return "";

  // The second x axis: the first's scale, not shown, without a title.
  std::string x2 = xAxis;
  if (!ReplaceOnce(x2, "<c:axId val=\"" + xId + "\"/>", "<c:axId val=\"" + x2Id + "\"/>") ||
      !ReplaceOnce(x2, "<c:crossAx val=\"" + yId + "\"/>", "<c:crossAx val=\"" + y2Id + "\"/>")) {
    return "";
  }
  std::size_t s = 0, se = 0;
  if (!FindElement(x2, "c:scaling", 0, s, se)) return "";
  std::size_t d = 0, de = 0;
  if (FindElement(x2, "c:delete", 0, d, de)) x2.erase(d, de - d);
  if (FindElement(x2, "c:title", 0, d, de)) x2.erase(d, de - d);
  if (!FindElement(x2, "c:scaling", 0, s, se)) return "";
  x2.insert(se, "<c:delete val=\"1\"/>");
  // The second y axis: on the right, crossing the second x axis at its
  // maximum, without gridlines of its own, with its own title.
  std::string y2 = yAxis;
  if (!ReplaceOnce(y2, "<c:axId val=\"" + yId + "\"/>", "<c:axId val=\"" + y2Id + "\"/>") ||
      !ReplaceOnce(y2, "<c:crossAx val=\"" + xId + "\"/>", "<c:crossAx val=\"" + x2Id + "\"/>") ||
      !ReplaceOnce(y2, "<c:axPos val=\"l\"/>", "<c:axPos val=\"r\"/>")) {
    return "";
  }
  if (FindElement(y2, "c:majorGridlines", 0, d, de)) y2.erase(d, de - d);
  if (!ReplaceOnce(y2, "<c:crosses val=\"autoZero\"/>", "<c:crosses val=\"max\"/>")) return "";
  std::size_t t = 0, te = 0;
  if (FindElement(y2, "c:title", 0, t, te)) {
    std::string title = y2.substr(t, te - t);
    std::size_t r = 0, re = 0;
    if (!FindElement(title, "a:t", 0, r, re)) return "";
    title.replace(r, re - r, "<a:t>" + XmlText(axis.title) + "</a:t>");
    y2.replace(t, te - t, title);
  }

  std::string out = xml.substr(0, groupBegin);
  out += head + first + tail;
  out += head + second + tail2;
  const std::size_t axesEnd = std::max(xEnd, yEnd);
  out += xml.substr(groupEnd, axesEnd - groupEnd);
  out += x2 + y2;
  out += xml.substr(axesEnd);
  return out;
}

}  // namespace kova::workbook
