// make_recording FILE [csv|jsonl] [FRAMES]: writes a generated recording
// (day_recording.h; a day, 864,000 frames, unless told) for the benchmarks
// and the tests that read one back.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "day_recording.h"

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: make_recording FILE [csv|jsonl] [FRAMES]\n");
    return 2;
  }
  const std::string format = argc > 2 ? argv[2] : "csv";
  const std::size_t frames = argc > 3 ? std::strtoull(argv[3], nullptr, 10) : kova::bench::kDayRows;
  std::FILE* out = std::fopen(argv[1], "wb");
  if (out == nullptr) {
    std::perror(argv[1]);
    return 2;
  }
  // One flush per line is what the recorder does; here a large buffer only.
  static char buffer[1 << 20];
  std::setvbuf(out, buffer, _IOFBF, sizeof buffer);
  const bool ok = kova::bench::WriteDayRecording(
      out, format == "jsonl" ? kova::stream::Format::JsonLines : kova::stream::Format::Csv, frames);
  return std::fclose(out) == 0 && ok ? 0 : 1;
}
