// Line breaking: a greedy fill of each paragraph, word by word.
#include "engine/text_layout.h"

#include <algorithm>

namespace tolmreports::engine {
namespace {

// The byte length of the UTF-8 sequence that starts with `lead` (1 for an invalid byte, which
// the font service measures as one U+FFFD).
std::size_t SequenceLength(unsigned char lead) {
  if (lead < 0xC0) return 1;
  if (lead < 0xE0) return 2;
  if (lead < 0xF0) return 3;
  return 4;
}

class LineBreaker {
 public:
  LineBreaker(const platform::FontService& fonts, platform::FontId font, double size, std::string_view text,
              double width, Wrapping wrapping, std::vector<TextLine>& lines)
      : fonts_(fonts), font_(font), size_(size), text_(text), width_(width), wrapping_(wrapping), lines_(lines) {}

  void Run() {
    lines_.clear();
    std::size_t start = 0;
    while (true) {
      // A plain loop: find_first_of asks memchr about each character, and the texts are short.
      std::size_t end = start;
      while (end < text_.size() && text_[end] != '\r' && text_[end] != '\n') ++end;
      const bool last = end == text_.size();
      Paragraph(start, end);
      if (last) break;
      start = end + (text_[end] == '\r' && end + 1 < text_.size() && text_[end + 1] == '\n' ? 2 : 1);
    }
  }

 private:
  double Width(std::size_t begin, std::size_t end) const {
    return fonts_.TextWidth(font_, text_.substr(begin, end - begin), size_);
  }

  void Emit(std::size_t begin, std::size_t end, double width) {
    lines_.push_back(TextLine{static_cast<std::uint32_t>(begin), static_cast<std::uint32_t>(end), width});
  }

  void Paragraph(std::size_t begin, std::size_t end) {
    if (wrapping_ == Wrapping::kNone) {
      Emit(begin, end, Width(begin, end));
      return;
    }
    // The line so far: [line_begin, line_end) holds its words, `blanks` the width of the
    // blanks after them, which count only if another word follows on the same line.
    std::size_t line_begin = begin, line_end = begin;
    double line_width = 0, blanks = 0;
    bool has_content = false;  // a word or leading blanks
    std::size_t pos = begin;
    while (pos < end) {
      if (text_[pos] == ' ') {
        std::size_t run_end = pos;
        while (run_end < end && text_[run_end] == ' ') ++run_end;
        blanks += Width(pos, run_end);
        has_content = true;
        pos = run_end;
        continue;
      }
      std::size_t word_end = pos;
      while (word_end < end && text_[word_end] != ' ') ++word_end;
      double word = Width(pos, word_end);
      if (has_content && line_width + blanks + word > width_) {
        Emit(line_begin, line_end, line_width);  // the blanks before the word hang
        line_begin = line_end = pos;
        line_width = blanks = 0;
      }
      if (line_end == line_begin && line_width == 0 && blanks == 0 && word > width_ &&
          wrapping_ == Wrapping::kWordsAndLongWords) {
        // A word longer than a line: as many characters as fit on each line, the rest of the
        // word then starts the line that follows.
        std::size_t piece = pos;
        while (Width(piece, word_end) > width_) {
          std::size_t cut = piece;
          double cut_width = 0;
          while (cut < word_end) {
            const std::size_t length = std::min(SequenceLength(static_cast<unsigned char>(text_[cut])), word_end - cut);
            const double advance = Width(cut, cut + length);
            if (cut > piece && cut_width + advance > width_) break;  // at least one character a line
            cut_width += advance;
            cut += length;
          }
          if (cut >= word_end) break;  // a last character wider than the line stays on it
          Emit(piece, cut, cut_width);
          piece = cut;
        }
        line_begin = piece;
        word = Width(piece, word_end);
      }
      line_width += blanks + word;
      blanks = 0;
      line_end = word_end;
      has_content = true;
      pos = word_end;
    }
    // Blanks at the end of a paragraph are text of the line, as far as they fit in it.
    Emit(line_begin, end, std::min(line_width + blanks, std::max(line_width, width_)));
  }

  const platform::FontService& fonts_;
  platform::FontId font_;
  double size_;
  std::string_view text_;
  double width_;
  Wrapping wrapping_;
  std::vector<TextLine>& lines_;
};

}  // namespace

void BreakLines(const platform::FontService& fonts, platform::FontId font, double size, std::string_view text,
                double width, Wrapping wrapping, std::vector<TextLine>& lines) {
  LineBreaker(fonts, font, size, text, width, wrapping, lines).Run();
}

}  // namespace tolmreports::engine
