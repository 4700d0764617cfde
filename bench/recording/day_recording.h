// A day's recording as kova monitor writes it at 10 frames a second: long
// text data frames of a slow daily course of temperature and humidity, built
// by the simulator's frame library and recorded through the one decoder and
// writer; one frame in 500 damaged, one in 1000 followed by an unreadable run
// of 7 bytes, and (in JSON lines) the port lost and back once an hour.
// Shared by the reader's benchmark and the conversion benchmark.
#pragma once

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "module_frames.h"
#include "stream/frame_record.h"
#include "stream/link_stats.h"
#include "stream/record_writers.h"

namespace kova::bench {

inline constexpr std::size_t kDayRows = 864000;  // 24 h at 10 frames/s

// Writes `frames` frame records (and the runs and events among them) to
// `out`; false when a write failed.
inline bool WriteDayRecording(std::FILE* out, stream::Format format, std::size_t frames) {
  stream::StreamWriter writer(out, format);
  // 2026-12-31T00:00:00Z
  const stream::WallTime start{std::chrono::seconds{1798675200LL}};
  std::uint32_t seed = 12345;
  const auto random = [&seed] {
    seed = seed * 1664525u + 1013904223u;
    return seed >> 8;
  };
  for (std::size_t i = 0; i < frames && writer.Good(); ++i) {
    const double hours = static_cast<double>(i) / 36000.0;
    const double day = std::sin(hours / 24.0 * 2.0 * 3.141592653589793);
    module::Readings r;
    r.T = static_cast<float>(22.0 + 4.0 * day + static_cast<double>(random() % 100) / 1000.0);
    r.RH = static_cast<float>(50.0 - 12.0 * day + static_cast<double>(random() % 100) / 1000.0);
    r.AH = static_cast<float>(9.5 + 0.8 * day);
    r.TAH = 11.5f;
    r.DEWP = static_cast<float>(11.0 + 2.0 * day);
    module::Frame f = module::BuildLongTextData(r);
    if (i % 500 == 499) module::CorruptCheck(f);
    const auto wall = start + std::chrono::milliseconds{static_cast<std::int64_t>(i) * 100 + random() % 7};
    if (format == stream::Format::JsonLines && i % 36000 == 18000) {
      writer.OnPortEvent({stream::PortEvent::Type::Lost, {}, wall, "COM3", "the device was removed"});
      writer.OnPortEvent({stream::PortEvent::Type::Back, {}, wall + std::chrono::milliseconds{50}, "COM3", ""});
    }
    writer.OnRecord(stream::MakeFrameRecord(f.data(), f.size(), stream::MonoTime{}, wall));
    if (i % 1000 == 999) {
      const std::uint8_t junk[] = {0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77};
      writer.OnRecord(stream::MakeUnreadableRecord(junk, sizeof junk, stream::MonoTime{},
                                                   wall + std::chrono::milliseconds{20}));
    }
  }
  return writer.Good() && std::fflush(out) == 0;
}

}  // namespace kova::bench
