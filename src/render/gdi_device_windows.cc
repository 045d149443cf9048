// The GDI device: prepared primitives to GDI calls in the device context's pixels. Text is
// drawn by glyph id with ExtTextOutW, each glyph placed where preparation put it: the
// positions are rounded one by one from the run's start, never summed from rounded
// advances, so that a long line ends where it ends in the PDF.
#include "render/gdi_device.h"

#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/paths.h"
#include "platform/windows/wide_string.h"
#include "render/output_error.h"

namespace tolmreports::render {
namespace {

using engine::Color;
using engine::FilledRect;
using engine::LineSegment;
using engine::Picture;
using engine::PreparedPage;
using engine::Rect;
using engine::TextRun;

// Turns prepared pages into GDI calls, and whole pages into bitmaps and PNG files. DrawPage saves
// the context's state, lets the page visit a local Drawer with its primitives, converts report
// units to pixels through shared rounding lambdas and restores the state at the end or on an
// exception. Fonts, pens and converted pictures sit in a cache that lives as long as the device,
// so one device should draw all pages of a job. RasterizePageGdi runs the same drawing on a white
// memory bitmap, and WriteRasterPng encodes the resulting pixels, assembling the PNG in memory
// before it opens the file.
COLORREF ColorOf(Color color) { return RGB(color.r, color.g, color.b); }

// A GDI object deleted when this goes.
template <class Handle>
class GdiObject {
 public:
  // Takes ownership of the handle; nullptr stands for no object and is not deleted.
  explicit GdiObject(Handle handle = nullptr) : handle_(handle) {}
  ~GdiObject() {
    if (handle_ != nullptr) DeleteObject(handle_);
  }
  // The source is emptied, so that just one of the two deletes the object.
  GdiObject(GdiObject&& other) noexcept : handle_(other.handle_) { other.handle_ = nullptr; }
  // A swap: the handle held before goes to the other object, whose destructor deletes it.
  GdiObject& operator=(GdiObject&& other) noexcept {
    std::swap(handle_, other.handle_);
    return *this;
  }
  Handle get() const { return handle_; }

 private:
  Handle handle_;
};

}  // namespace

// What one device keeps between calls of DrawPage. Fonts and pictures stay until the device goes,
// so their handles and addresses hold while a page is drawn; pens are dropped when the scale
// changes.
struct GdiDevice::Cache {
  // Fonts by (font id, em in pixels): a page uses few, and printing every page at one
  // resolution makes them once.
  std::unordered_map<std::uint64_t, GdiObject<HFONT>> fonts;
  // Pens by (width, style, colour), for the scale they were made at: a page of frames draws
  // thousands of lines with a handful of pens.
  std::unordered_map<std::uint64_t, GdiObject<HPEN>> pens;
  // No pen exists yet at 0; the first line drawn at a real scale sets it.
  double pen_scale = 0;
  // Pictures as 32-bit top-down DIB pixels, composited over white (the paper's colour):
  // StretchDIBits draws no alpha, and printers take no alpha blending.
  struct CachedImage {
    // Without this share, a freed image's address could be given to a new image, which would then
    // find the old one's pixels.
    std::shared_ptr<const engine::Image> image;  // held so that its address stays its own
    std::vector<std::uint8_t> bgra;
  };
  std::unordered_map<const engine::Image*, CachedImage> images;
  // Scratch space for the cell widths of the run being drawn, kept so that its memory is reused
  // from run to run.
  std::vector<int> dx;
};

GdiDevice::GdiDevice(const platform::FontService& fonts) : fonts_(fonts), cache_(std::make_unique<Cache>()) {}

// Defined here because the unique_ptr needs the complete Cache to delete it, and the header only
// declares it.
GdiDevice::~GdiDevice() = default;

namespace {

// The font of `face` with an em of `em` pixels, as the font service found it: the face the
// layout names, in its style, TrueType outlines only, so that the glyph ids are the file's.
HFONT MakeFont(const platform::FontFace& face, int em) {
  LOGFONTW lf{};
  // A negative height asks for an em of that many pixels; a positive one would mean the cell
  // height, which includes the internal leading, and give smaller glyphs.
  lf.lfHeight = -em;
  lf.lfWeight = platform::IsBold(face.requested_style) ? FW_BOLD : FW_NORMAL;
  lf.lfItalic = platform::IsItalic(face.requested_style) ? TRUE : FALSE;
  lf.lfCharSet = DEFAULT_CHARSET;
  lf.lfOutPrecision = OUT_TT_ONLY_PRECIS;
  lf.lfQuality = ANTIALIASED_QUALITY;
  const std::wstring name = platform::Utf8ToWide(face.requested_name);
  // Copies at most 31 characters; the structure was zeroed, so the last place remains the
  // terminator even for a longer name.
  wcsncpy(lf.lfFaceName, name.c_str(), LF_FACESIZE - 1);
  return CreateFontIndirectW(&lf);
}

}  // namespace

void GdiDevice::DrawPage(HDC dc, const PreparedPage& page, double left, double top, double scale) {
  // Pairs with RestoreDC on both ways out, which undoes the mapping mode, text settings and
  // colours set below.
  const int saved = SaveDC(dc);
  // One logical unit is one pixel, as px and py assume. A world transform set by the caller still
  // applies on top, which is how a printer with unequal resolutions gets its stretch.
  SetMapMode(dc, MM_TEXT);
  SetBkMode(dc, TRANSPARENT);
  // Text is placed by its baseline, which is what the y of a run gives, and does not move the
  // current position.
  SetTextAlign(dc, TA_BASELINE | TA_LEFT | TA_NOUPDATECP);
  HGDIOBJ original_font = GetCurrentObject(dc, OBJ_FONT);

  // Positions are rounded, not lengths: every edge goes through px or py, so equal coordinates
  // land on the same pixel.
  auto px = [&](double x) { return static_cast<int>(std::lround(left + x * scale)); };
  auto py = [&](double y) { return static_cast<int>(std::lround(top + y * scale)); };
  // Both edges are rounded from their own coordinates, so boxes that touch on the page touch in
  // pixels too. At scale 1.5 from left 0, boxes from 1 to 2 and 2 to 3 become 2 to 3 and 3 to 5:
  // no gap, though their widths differ.
  auto box = [&](const Rect& r) { return RECT{px(r.x), py(r.y), px(r.x + r.width), py(r.y + r.height)}; };
  auto fill = [&](const RECT& r, Color color) {
    // A box that rounds to no pixels draws nothing; callers that need a visible mark must widen it
    // first, as the text stripes do.
    if (r.right <= r.left || r.bottom <= r.top) return;
    // A solid fill without a brush object: ExtTextOut's opaque rectangle.
    SetBkColor(dc, ColorOf(color));
    ExtTextOutW(dc, 0, 0, ETO_OPAQUE, &r, nullptr, 0, nullptr);
  };

  // CLR_INVALID equals no colour that ColorOf can return, so the first run sets its colour; the
  // null font below does the same for the font.
  COLORREF text_color = CLR_INVALID;
  HFONT current_font = nullptr;
  Cache& cache = *cache_;

  // The visitor, with an overload for each kind of primitive. A local struct cannot use the
  // function's variables, so it holds references to them, and the braces at Visit must list them
  // in the order of the fields.
  struct Drawer {
    GdiDevice& device;
    const PreparedPage& page;
    HDC dc;
    double scale;
    decltype(px)& to_x;
    decltype(py)& to_y;
    decltype(box)& to_box;
    decltype(fill)& fill_rect;
    COLORREF& text_color;
    HFONT& current_font;
    Cache& cache;

    HFONT Font(platform::FontId font, float size) {
      // The em is whole pixels and at least 1, since a height of 0 would make GDI pick a default
      // size. A size of 13.33 at 6.25 pixels per unit gives 83.3, thus 83.
      const int em = std::max(1, static_cast<int>(std::lround(size * scale)));
      // The font id fills the upper 32 bits and the em the lower: id 3 with em 83 gives
      // 0x0000000300000053. Sizes that round to the same em share a font.
      const std::uint64_t key = (static_cast<std::uint64_t>(font) << 32) | static_cast<std::uint32_t>(em);
      auto it = cache.fonts.find(key);
      if (it != cache.fonts.end()) return it->second.get();
      const platform::FontFace& face = device.fonts_.Face(font);
      HFONT made = MakeFont(face, em);
      if (made == nullptr) throw OutputError("Cannot make the font '" + face.requested_name + "' to draw a page");
      return cache.fonts.emplace(key, GdiObject<HFONT>(made)).first->second.get();
    }

    void operator()(const TextRun& run) {
      if (run.glyph_count == 0) return;
      HFONT font = Font(run.font, run.size);
      // Consecutive runs often share a font and colour, and both are then left as they are in the
      // context. This holds as long as other drawing here puts back what it selects.
      if (font != current_font) {
        SelectObject(dc, font);
        current_font = font;
      }
      const COLORREF color = ColorOf(run.color);
      if (color != text_color) {
        SetTextColor(dc, color);
        text_color = color;
      }
      const auto ids = page.Glyphs(run);
      const auto advances = page.Advances(run);
      std::vector<int>& dx = cache.dx;
      dx.resize(ids.size());
      // The exact position in report units; it gathers the unrounded advances, and only its
      // conversion to pixels is rounded.
      double x = run.x;
      int at = to_x(x);
      const int start = at;
      for (std::size_t i = 0; i < ids.size(); ++i) {
        // A run without stored advances takes each glyph's from the font service at the run's
        // size.
        x += advances.empty() ? device.fonts_.GlyphAdvance(run.font, ids[i], run.size) : advances[i];
        const int next = to_x(x);
        // The cell width is the distance between two rounded positions. Advances of 10.4 pixels
        // from 0 reach 10.4, 20.8 and 31.2, rounded to 10, 21 and 31, so the widths are 10, 11 and
        // 10; rounding each advance would end at 30.
        dx[i] = next - at;
        at = next;
      }
      UINT options = ETO_GLYPH_INDEX;
      RECT clip{};
      if (run.clip != engine::kNoClip) {
        clip = to_box(page.clips()[run.clip]);
        options |= ETO_CLIPPED;
      }
      const RECT* clip_rect = run.clip != engine::kNoClip ? &clip : nullptr;
      // With ETO_GLYPH_INDEX the string is read as 16-bit glyph ids and not as characters, so GDI
      // does no mapping of its own.
      const LPCWSTR glyphs = reinterpret_cast<LPCWSTR>(ids.data());
      ExtTextOutW(dc, start, to_y(run.y), options, clip_rect, glyphs, static_cast<UINT>(ids.size()), dx.data());
      if (run.decoration != engine::kTextPlain) {
        const platform::FontMetrics m = device.fonts_.Metrics(run.font, run.size);
        // The stripes span the sum of the exact advances, and thus end where the last glyph's cell
        // does.
        const double width = x - run.x;
        auto stripe = [&](double middle, double thickness) {
          RECT r = to_box(Rect{run.x, static_cast<float>(middle - thickness / 2), static_cast<float>(width),
                               static_cast<float>(thickness)});
          if (r.bottom == r.top) ++r.bottom;  // a stripe thinner than a pixel still shows
          // The clip of the text call does not reach this fill, so the stripe is cut here; one
          // wholly outside becomes empty and is not drawn.
          if (run.clip != engine::kNoClip) IntersectRect(&r, &r, &clip);
          fill_rect(r, run.color);
        };
        // Y grows downwards: the underline's middle lies below the baseline, the strikeout's above
        // it.
        if (run.decoration & engine::kTextUnderline) stripe(run.y + m.underline_position, m.underline_thickness);
        if (run.decoration & engine::kTextStrikeout) stripe(run.y - m.strikeout_position, m.strikeout_thickness);
      }
    }

    void operator()(const LineSegment& line) {
      HPEN pen = Pen(line);
      // A line whose pen cannot be made is passed over, and the page goes on.
      if (pen == nullptr) return;
      HGDIOBJ old = SelectObject(dc, pen);
      MoveToEx(dc, to_x(line.x1), to_y(line.y1), nullptr);
      LineTo(dc, to_x(line.x2), to_y(line.y2));
      // Deselects the pen at once, because a later change of scale deletes cached pens and GDI
      // does not delete a selected one.
      SelectObject(dc, old);
    }

    HPEN Pen(const LineSegment& line) {
      // The key leaves out the scale, yet a pen's width and dashes depend on it, so pens of
      // another scale must go before the lookup.
      if (scale != cache.pen_scale) {
        cache.pens.clear();
        cache.pen_scale = scale;
      }
      std::uint32_t width_bits;
      // The bits of the float serve as the key, so only identical widths share a pen. The style
      // sits above the 24 bits that the colour takes.
      std::memcpy(&width_bits, &line.width, sizeof width_bits);
      const std::uint64_t key = (static_cast<std::uint64_t>(width_bits) << 32) |
                                (static_cast<std::uint64_t>(line.style) << 24) | ColorOf(line.color);
      auto it = cache.pens.find(key);
      if (it != cache.pens.end()) return it->second.get();
      // At least one pixel, so that a hairline still shows: 0.1 units at scale 1 rounds to 0 and
      // becomes 1.
      const int width = std::max(1, static_cast<int>(std::lround(line.width * scale)));
      LOGBRUSH brush{BS_SOLID, ColorOf(line.color), 0};
      std::vector<DWORD> dashes;
      for (float length : engine::DashPattern(line.style, line.width)) {
        // Dashes and gaps are at least one pixel too, since a length rounded to 0 would lose its
        // part of the pattern.
        dashes.push_back(static_cast<DWORD>(std::max(1L, std::lround(length * scale))));
      }
      // A geometric pen takes its width and dash lengths in logical units, here pixels. Flat caps
      // end the line at its end points rather than half a width beyond them.
      const DWORD style = PS_GEOMETRIC | PS_ENDCAP_FLAT | PS_JOIN_MITER | (dashes.empty() ? PS_SOLID : PS_USERSTYLE);
      HPEN made = ExtCreatePen(style, static_cast<DWORD>(width), &brush, static_cast<DWORD>(dashes.size()),
                               dashes.empty() ? nullptr : dashes.data());
      if (made == nullptr) return nullptr;
      return cache.pens.emplace(key, GdiObject<HPEN>(made)).first->second.get();
    }

    void operator()(const FilledRect& rect) { fill_rect(to_box(rect.box), rect.color); }

    void operator()(const Picture& picture) {
      const auto& image = page.images()[picture.image];
      // Fetched before the box is tested, so a malformed picture throws even when it would cover
      // no pixel.
      const std::vector<std::uint8_t>& pixels = Pixels(image);
      RECT target = to_box(picture.box);
      if (target.right <= target.left || target.bottom <= target.top) return;
      // A nested save: the clips and the stretch mode set below end with this picture. It comes
      // after the early return, so each save has its restore.
      const int saved_clip = SaveDC(dc);
      IntersectClipRect(dc, target.left, target.top, target.right, target.bottom);
      // IntersectClipRect narrows the region already there, so both the picture's box and its own
      // clip hold, together with any clip the context came with.
      if (picture.clip != engine::kNoClip) {
        const RECT clip = to_box(page.clips()[picture.clip]);
        IntersectClipRect(dc, clip.left, clip.top, clip.right, clip.bottom);
      }
      BITMAPINFO info{};
      info.bmiHeader.biSize = sizeof info.bmiHeader;
      info.bmiHeader.biWidth = image->width;
      info.bmiHeader.biHeight = -image->height;  // rows top to bottom
      info.bmiHeader.biPlanes = 1;
      info.bmiHeader.biBitCount = 32;
      info.bmiHeader.biCompression = BI_RGB;
      if (picture.scaling == engine::ImageScaling::kSmooth) {
        SetStretchBltMode(dc, HALFTONE);
        // HALFTONE needs the brush origin set after it, or its pattern may be misaligned.
        SetBrushOrgEx(dc, 0, 0, nullptr);
      } else {
        SetStretchBltMode(dc, COLORONCOLOR);
      }
      StretchDIBits(dc, target.left, target.top, target.right - target.left, target.bottom - target.top, 0, 0,
                    image->width, image->height, pixels.data(), &info, DIB_RGB_COLORS, SRCCOPY);
      RestoreDC(dc, saved_clip);
      // RestoreDC selected the font of before the save again: the same one.
    }

    const std::vector<std::uint8_t>& Pixels(const std::shared_ptr<const engine::Image>& image) {
      auto it = cache.images.find(image.get());
      if (it != cache.images.end()) return it->second.bgra;
      const int width = image->width, height = image->height;
      // The conversion below reads four bytes for each pixel and StretchDIBits trusts the stated
      // dimensions, so a wrong count must stop here.
      if (width <= 0 || height <= 0 || image->rgba.size() != static_cast<std::size_t>(width) * height * 4) {
        throw OutputError("A picture of " + std::to_string(width) + "x" + std::to_string(height) + " pixels has " +
                          std::to_string(image->rgba.size()) + " bytes of pixels");
      }
      std::vector<std::uint8_t> bgra(image->rgba.size());
      const std::uint8_t* source = image->rgba.data();
      for (std::size_t i = 0; i < bgra.size(); i += 4) {
        const unsigned a = source[i + 3];
        // Blends with white, and the 127 rounds to nearest. Alpha 255 returns the sample and alpha
        // 0 gives 255; black at alpha 128 gives (255 * 127 + 127) / 255 = 127.
        auto over_white = [a](unsigned c) { return static_cast<std::uint8_t>((c * a + 255 * (255 - a) + 127) / 255); };
        // Red and blue change places: the source is RGBA, while a 32-bit DIB stores blue first.
        bgra[i] = over_white(source[i + 2]);
        bgra[i + 1] = over_white(source[i + 1]);
        bgra[i + 2] = over_white(source[i]);
        bgra[i + 3] = 255;
      }
      // Elements of an unordered_map keep their address when it grows, so the returned reference
      // outlasts later insertions.
      return cache.images.emplace(image.get(), Cache::CachedImage{image, std::move(bgra)}).first->second.bgra;
    }
  };
  try {
    page.Visit(Drawer{*this, page, dc, scale, px, py, box, fill, text_color, current_font, cache});
  } catch (...) {
    // The saved state is restored before the exception leaves, so the caller can go on using or
    // delete its context.
    SelectObject(dc, original_font);
    RestoreDC(dc, saved);
    throw;
  }
  // The context lets go of this device's font before the font can be deleted.
  SelectObject(dc, original_font);
  RestoreDC(dc, saved);
}

GdiPageRaster RasterizePageGdi(const PreparedPage& page, const platform::FontService& fonts, double dpi) {
  const double scale = dpi / 96.0;
  GdiPageRaster raster;
  // At least one pixel each way, as a bitmap cannot have a side of 0. A width of 100.3 units at
  // 192 dpi is 200.6, thus 201.
  raster.width = std::max(1, static_cast<int>(std::lround(page.width_units() * scale)));
  raster.height = std::max(1, static_cast<int>(std::lround(page.height_units() * scale)));
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = raster.width;
  // A negative height makes the rows run top to bottom, the order that GdiPageRaster promises.
  info.bmiHeader.biHeight = -raster.height;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  HDC dc = CreateCompatibleDC(nullptr);
  HBITMAP bitmap = dc != nullptr ? CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0) : nullptr;
  // This comes before the try block, so the context, if there is one, is deleted here.
  if (bitmap == nullptr) {
    if (dc != nullptr) DeleteDC(dc);
    throw OutputError("Cannot draw a page of " + std::to_string(raster.width) + "x" + std::to_string(raster.height) +
                      " pixels: out of memory");
  }
  HGDIOBJ old = SelectObject(dc, bitmap);
  const std::size_t count = static_cast<std::size_t>(raster.width) * raster.height;
  // DrawPage paints no background, so the paper must be white before it runs.
  std::fill_n(static_cast<std::uint32_t*>(bits), count, 0x00FFFFFFu);
  try {
    GdiDevice device(fonts);
    device.DrawPage(dc, page, 0, 0, scale);
    // GDI may batch its calls; the bits are read directly, so pending drawing has to be finished
    // first.
    GdiFlush();
    // Copied while the bitmap lives, because the bits belong to it and go with DeleteObject.
    raster.pixels.assign(static_cast<const std::uint32_t*>(bits), static_cast<const std::uint32_t*>(bits) + count);
  } catch (...) {
    SelectObject(dc, old);
    DeleteObject(bitmap);
    DeleteDC(dc);
    throw;
  }
  // The bitmap is taken out of the context first, since a selected one cannot be deleted.
  SelectObject(dc, old);
  DeleteObject(bitmap);
  DeleteDC(dc);
  // GDI leaves no dependable value in the unused top byte, so it is cleared to keep to 0x00RRGGBB.
  for (std::uint32_t& p : raster.pixels) p &= 0x00FFFFFFu;
  return raster;
}

namespace {

// Appends the highest byte first, as PNG stores its numbers: 258 becomes 00 00 01 02.
void PutBig32(std::string& out, std::uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<char>((value >> shift) & 0xFF));
}

// Appends one chunk: length, four-letter type, data and checksum. The length counts the data
// alone, while the checksum also covers the type, hence size + 4; an empty chunk still takes 12
// bytes.
void PutChunk(std::string& out, const char* type, const unsigned char* data, std::size_t size) {
  PutBig32(out, static_cast<std::uint32_t>(size));
  const std::size_t start = out.size();
  out.append(type, 4);
  out.append(reinterpret_cast<const char*>(data), size);
  const uLong crc = crc32(0L, reinterpret_cast<const Bytef*>(out.data() + start), static_cast<uInt>(size + 4));
  PutBig32(out, static_cast<std::uint32_t>(crc));
}

}  // namespace

void WriteRasterPng(const GdiPageRaster& raster, const std::filesystem::path& file) {
  const std::string name = platform::PathToUtf8(file);
  std::string png("\x89PNG\r\n\x1A\n", 8);
  const unsigned char header[13] = {
      static_cast<unsigned char>(raster.width >> 24),  static_cast<unsigned char>(raster.width >> 16),
      static_cast<unsigned char>(raster.width >> 8),   static_cast<unsigned char>(raster.width),
      static_cast<unsigned char>(raster.height >> 24), static_cast<unsigned char>(raster.height >> 16),
      static_cast<unsigned char>(raster.height >> 8),  static_cast<unsigned char>(raster.height),
      8, 2, 0, 0, 0};  // 8 bits a sample, RGB, deflate, no filter method, no interlace
  PutChunk(png, "IHDR", header, sizeof header);
  // Each row: the filter byte (none), then red, green, blue of each pixel.
  std::vector<unsigned char> rows(static_cast<std::size_t>(raster.height) * (1 + std::size_t{3} * raster.width));
  unsigned char* out = rows.data();
  for (int y = 0; y < raster.height; ++y) {
    *out++ = 0;
    for (int x = 0; x < raster.width; ++x) {
      const engine::Color color = raster.At(x, y);
      *out++ = color.r;
      *out++ = color.g;
      *out++ = color.b;
    }
  }
  // The size goes in as the room available, the worst case for this input, and compress2 replaces
  // it with the bytes used. Only those are written to the chunk.
  uLongf packed_size = compressBound(static_cast<uLong>(rows.size()));
  std::vector<unsigned char> packed(packed_size);
  if (compress2(packed.data(), &packed_size, rows.data(), static_cast<uLong>(rows.size()), 6) != Z_OK) {
    throw OutputError("Cannot write the picture '" + name + "': the pixels cannot be compressed");
  }
  PutChunk(png, "IDAT", packed.data(), packed_size);
  PutChunk(png, "IEND", reinterpret_cast<const unsigned char*>(""), 0);
  std::ofstream stream(file, std::ios::binary | std::ios::trunc);
  if (!stream) throw OutputError("Cannot write the picture '" + name + "': the file cannot be created");
  stream.write(png.data(), static_cast<std::streamsize>(png.size()));
  // Closing flushes the buffer, so a write that fails late shows in the stream's state only after
  // this.
  stream.close();
  if (!stream) throw OutputError("Cannot write the picture '" + name + "': the disk did not take it all");
}

}  // namespace tolmreports::render
