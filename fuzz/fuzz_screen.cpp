// The screen renderer on arbitrary images of up to 64 KiB: rendered at the
// top left as the program does, and from a start cell taken from the first
// two bytes. It must never write outside the colour text buffer (the
// sanitizer sees every byte around it), never before its start cell, and
// never touch the monochrome buffer, the cursor, the window or the text
// colour.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>

#include "console/screen_images.h"
#include "fuzz_support.h"
#include "platform/screen/text_screen.h"

namespace {

constexpr std::uint8_t kUntouched = 0xA5;
constexpr std::size_t kVideoBytes = sizeof(VideoMemory);

struct ConsoleState {
  int row0, column0;
  bool hidden;
  int left, top, right, bottom;
  std::uint8_t attr;
  bool operator==(const ConsoleState&) const = default;
};

ConsoleState Console() {
  return {CursorRow0(), CursorColumn0(), CursorHidden(), WindowLeft(),
          WindowTop(),  WindowRight(),   WindowBottom(), TextAttr};
}

void Render(const std::uint8_t* image, std::size_t size, std::size_t destination) {
  std::memset(VideoMemory, kUntouched, sizeof VideoMemory);
  std::memset(MonoVideoMemory, kUntouched, sizeof MonoVideoMemory);
  const ConsoleState before = Console();
  const auto length = static_cast<std::uint16_t>(
      std::min<std::size_t>(size, std::numeric_limits<std::uint16_t>::max()));
  ExpandScreen(image, length, destination);
  fuzz::Check(Console() == before, "the renderer touched the console state");
  const std::size_t untouched_end = std::min(destination, kVideoBytes);
  fuzz::Check(std::all_of(VideoMemory, VideoMemory + untouched_end,
                          [](std::uint8_t b) { return b == kUntouched; }),
              "the renderer wrote before its start cell");
  fuzz::Check(std::all_of(std::begin(MonoVideoMemory), std::end(MonoVideoMemory),
                          [](std::uint8_t b) { return b == kUntouched; }),
              "the renderer wrote into the monochrome buffer");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const fuzz::InputScope scope;
  Render(data, size, 0);
  if (size >= 2) {
    // Any cell, and a little beyond the buffer's end.
    const std::size_t destination = (data[0] | (data[1] << 8)) % (kVideoBytes + 16);
    Render(data + 2, size - 2, destination);
  }
  return 0;
}
