// Draws the PIX brand mark that the PIX voucher's layout stores: the four-petal diamond
// symbol beside the lower-case word "pix", in the scheme's teal, on a transparent ground.
// The build runs it once and embeds the PNG it writes (540 x 190 pixels, 8 bits a channel
// with alpha) beside the layouts.
//
//   pix_mark OUT.png
//
// Everything is drawn as vector paths in the coordinates of the 540 x 190 picture, so the
// mark does not depend on any installed font.
#include <cairo.h>

#include <cmath>
#include <numbers>
#include <cstdio>

namespace {

constexpr int kWidth = 540;
constexpr int kHeight = 190;

// The scheme's teal.
constexpr double kTeal[] = {0x32 / 255.0, 0xBC / 255.0, 0xAD / 255.0};

// One petal: a rhombus of half-diagonal `half` around (cx, cy), its corners rounded with
// `radius` (a stroke of the same colour with round joins over the filled shape).
void Petal(cairo_t* cr, double cx, double cy, double half, double radius) {
  cairo_move_to(cr, cx, cy - half);
  cairo_line_to(cr, cx + half, cy);
  cairo_line_to(cr, cx, cy + half);
  cairo_line_to(cr, cx - half, cy);
  cairo_close_path(cr);
  cairo_set_line_width(cr, 2 * radius);
  cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
  cairo_fill_preserve(cr);
  cairo_stroke(cr);
}

// The symbol: a diamond of half-diagonal `half` around (cx, cy), cut into four petals (the
// diamonds of its four quarters) with a gap of `gap` between them.
void Symbol(cairo_t* cr, double cx, double cy, double half, double gap) {
  const double quarter = half / 2;
  const double radius = quarter * 0.22;
  // Shrinking a rhombus's half-diagonal by d moves its sides in by d / sqrt(2); the stroke
  // then moves them out by `radius` again.
  const double petal = quarter - gap * std::sqrt(2.0) / 2 - radius * std::sqrt(2.0);
  Petal(cr, cx, cy - quarter, petal, radius);
  Petal(cr, cx + quarter, cy, petal, radius);
  Petal(cr, cx, cy + quarter, petal, radius);
  Petal(cr, cx - quarter, cy, petal, radius);
}

// The word "pix" in strokes of width `stroke` with round ends: x-height from `top` to
// `baseline`, the p's stem down to `descender`, starting at `left`.
void Word(cairo_t* cr, double left, double top, double baseline, double descender, double stroke) {
  const double half = stroke / 2;
  const double bowl = (baseline - top - stroke) / 2;  // radius of the p's bowl, at its centre line
  const double middle = (top + baseline) / 2;
  cairo_set_line_width(cr, stroke);
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);

  // p: the stem, and the bowl that leans on it.
  const double stem = left + half;
  cairo_move_to(cr, stem, top + half);
  cairo_line_to(cr, stem, descender - half);
  cairo_stroke(cr);
  cairo_new_sub_path(cr);
  cairo_arc(cr, stem + bowl, middle, bowl, 0, 2 * std::numbers::pi);
  cairo_stroke(cr);

  // i: the stem and, for its dot, a small diamond like the symbol's petals.
  const double i = stem + 2 * bowl + half + stroke * 2.2;
  cairo_move_to(cr, i, top + half);
  cairo_line_to(cr, i, baseline - half);
  cairo_stroke(cr);
  Petal(cr, i, top - stroke * 1.45, stroke * 0.62, stroke * 0.18);

  // x: two strokes across the x-height, a little wider than high.
  cairo_set_line_width(cr, stroke);
  const double x_left = i + stroke * 2.3;
  const double x_right = x_left + (baseline - top) * 1.05;
  cairo_move_to(cr, x_left, top + half);
  cairo_line_to(cr, x_right, baseline - half);
  cairo_move_to(cr, x_left, baseline - half);
  cairo_line_to(cr, x_right, top + half);
  cairo_stroke(cr);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: pix_mark OUT.png\n");
    return 1;
  }
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kWidth, kHeight);
  cairo_t* cr = cairo_create(surface);
  cairo_set_source_rgb(cr, kTeal[0], kTeal[1], kTeal[2]);

  Symbol(cr, 96, 95, 90, 9);
  Word(cr, 222, 62, 146, 186, 26);

  cairo_destroy(cr);
  const cairo_status_t status = cairo_surface_write_to_png(surface, argv[1]);
  cairo_surface_destroy(surface);
  if (status != CAIRO_STATUS_SUCCESS) {
    std::fprintf(stderr, "pix_mark: cannot write %s: %s\n", argv[1], cairo_status_to_string(status));
    return 1;
  }
  return 0;
}
