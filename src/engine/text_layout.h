// Breaking a text object's text into lines and measuring them, from the font service's
// cached advances (the same ones the devices draw with, so what is measured is what prints).
#ifndef TOLMREPORTS_ENGINE_TEXT_LAYOUT_H_
#define TOLMREPORTS_ENGINE_TEXT_LAYOUT_H_

#include <cstdint>
#include <string_view>
#include <vector>

#include "platform/font_service.h"

namespace tolmreports::engine {

// One line of a laid-out text: bytes [begin, end) of the text and their advance width.
// Blanks at a break made by wrapping are not part of the line: they hang past the edge.
struct TextLine {
  std::uint32_t begin = 0, end = 0;
  double width = 0;
};

enum class Wrapping : std::uint8_t {
  kNone,               // lines end only at line breaks of the text
  kWords,              // also at blanks, so that lines fit the width; a longer word overflows
  kWordsAndLongWords,  // as kWords, and a word longer than a line is broken (WordBreak)
};

// Replaces `lines` with the lines of `text` (UTF-8; a line break is "\n", "\r\n" or "\r")
// in `font` at `size`, wrapped to `width` units as `wrapping` says. An empty text is one
// empty line. Never allocates once `lines` has grown to the text's line count.
void BreakLines(const platform::FontService& fonts, platform::FontId font, double size, std::string_view text,
                double width, Wrapping wrapping, std::vector<TextLine>& lines);

}  // namespace tolmreports::engine

#endif  // TOLMREPORTS_ENGINE_TEXT_LAYOUT_H_
