// The font service on Windows: the GDI font mapper resolves a face name as every Windows
// program sees it (Arial, Tahoma, or the system's substitute), and GDI gives the metrics, the
// character map, the advances and the font file's bytes. Each font is created once at its em
// square (lfHeight = -units per em), where GDI's advances are the font's design units, so
// every measure after that is table lookups scaled by the size, as on Linux.
#include <windows.h>

#include <algorithm>
#include <memory>
#include <unordered_map>
#include <vector>

#include "platform/font_tables.h"
#include "platform/utf8.h"
#include "platform/windows/wide_string.h"

namespace tolmreports::platform {
namespace {

constexpr DWORD Tag(char a, char b, char c, char d) {
  // GetFontData takes the table tag with its first letter in the low byte.
  return static_cast<DWORD>(static_cast<unsigned char>(a)) | static_cast<DWORD>(static_cast<unsigned char>(b)) << 8 |
         static_cast<DWORD>(static_cast<unsigned char>(c)) << 16 | static_cast<DWORD>(static_cast<unsigned char>(d)) << 24;
}

// A memory device context with one font selected; both freed with it.
class FontDc {
 public:
  explicit FontDc(const LOGFONTW& logfont) {
    dc_ = CreateCompatibleDC(nullptr);
    font_ = CreateFontIndirectW(&logfont);
    if (dc_ && font_) previous_ = SelectObject(dc_, font_);
  }
  ~FontDc() {
    if (dc_ && previous_) SelectObject(dc_, previous_);
    if (font_) DeleteObject(font_);
    if (dc_) DeleteDC(dc_);
  }
  FontDc(const FontDc&) = delete;
  FontDc& operator=(const FontDc&) = delete;
  bool ok() const { return dc_ && font_ && previous_; }
  HDC dc() const { return dc_; }

  // A table of the selected font; empty when it has none.
  std::vector<uint8_t> Table(DWORD tag) const {
    const DWORD size = GetFontData(dc_, tag, 0, nullptr, 0);
    if (size == GDI_ERROR || size == 0) return {};
    std::vector<uint8_t> bytes(size);
    if (GetFontData(dc_, tag, 0, bytes.data(), size) != size) return {};
    return bytes;
  }

 private:
  HDC dc_ = nullptr;
  HFONT font_ = nullptr;
  HGDIOBJ previous_ = nullptr;
};

uint16_t BigU16(const std::vector<uint8_t>& t, size_t at) {
  return at + 2 <= t.size() ? static_cast<uint16_t>(t[at] << 8 | t[at + 1]) : 0;
}

// The PostScript name (name id 6) of the font's naming table: Windows' Unicode record, else
// the Macintosh one; empty when the table has neither.
std::string PostScriptName(const std::vector<uint8_t>& name) {
  if (name.size() < 6) return {};
  const size_t count = BigU16(name, 2), strings = BigU16(name, 4);
  std::string mac;
  for (size_t i = 0; i < count; ++i) {
    const size_t r = 6 + i * 12;
    if (r + 12 > name.size()) break;
    const uint16_t platform = BigU16(name, r), encoding = BigU16(name, r + 2), id = BigU16(name, r + 6);
    const size_t length = BigU16(name, r + 8), offset = strings + BigU16(name, r + 10);
    if (id != 6 || offset + length > name.size()) continue;
    if (platform == 3 && (encoding == 1 || encoding == 0)) {
      std::string out;
      for (size_t k = 0; k + 1 < length; k += 2) {
        const uint16_t c = BigU16(name, offset + k);
        if (c > ' ' && c < 0x7F) out.push_back(static_cast<char>(c));
      }
      if (!out.empty()) return out;
    } else if (platform == 1 && mac.empty()) {
      for (size_t k = 0; k < length; ++k) {
        const char c = static_cast<char>(name[offset + k]);
        if (c > ' ' && c < 0x7F) mac.push_back(c);
      }
    }
  }
  return mac;
}

std::unique_ptr<OUTLINETEXTMETRICW, void (*)(OUTLINETEXTMETRICW*)> OutlineMetrics(HDC dc) {
  auto free_metrics = [](OUTLINETEXTMETRICW* m) { std::free(m); };
  const UINT size = GetOutlineTextMetricsW(dc, 0, nullptr);
  if (size == 0) return {nullptr, free_metrics};
  auto* m = static_cast<OUTLINETEXTMETRICW*>(std::malloc(size));
  if (m == nullptr || GetOutlineTextMetricsW(dc, size, m) == 0) {
    std::free(m);
    return {nullptr, free_metrics};
  }
  return {m, free_metrics};
}

std::wstring MetricString(const OUTLINETEXTMETRICW* m, PSTR offset) {
  if (offset == nullptr) return {};
  return std::wstring(reinterpret_cast<const wchar_t*>(reinterpret_cast<const char*>(m) +
                                                       reinterpret_cast<uintptr_t>(offset)));
}

// One opened font, with the logical font that selects it again into a device context.
struct WindowsFont : FontTables {
  LOGFONTW logfont{};
};

class WindowsFontService final : public TableFontService {
 public:
  std::span<const std::uint8_t> FileBytes(FontId id) const override {
    const WindowsFont& font = static_cast<const WindowsFont&>(Tables(id));
    if (font.bytes.empty()) {
      FontDc dc(font.logfont);
      if (dc.ok()) font.bytes = dc.Table(0);  // table 0: the whole font file
      if (font.bytes.empty()) throw FontError("Cannot read the font file of '" + font.face.path + "'");
    }
    return font.bytes;
  }

 private:
  std::unique_ptr<FontTables> Load(std::string_view face_name, FontStyle style) override {
    auto loaded = std::make_unique<WindowsFont>();
    WindowsFont& font = *loaded;
    const std::wstring wide_name = Utf8ToWide(face_name);
    LOGFONTW lf{};
    lf.lfHeight = -2048;
    lf.lfWeight = IsBold(style) ? FW_BOLD : FW_NORMAL;
    lf.lfItalic = IsItalic(style) ? TRUE : FALSE;
    lf.lfCharSet = DEFAULT_CHARSET;
    lf.lfOutPrecision = OUT_TT_ONLY_PRECIS;  // embedding writes TrueType outlines
    lf.lfQuality = ANTIALIASED_QUALITY;
    wcsncpy(lf.lfFaceName, wide_name.c_str(), LF_FACESIZE - 1);
    auto fail = [&]() -> FontError {
      return FontError("No installed font can stand in for the face '" + std::string(face_name) + "'");
    };
    int em = 0;
    {
      FontDc probe(lf);
      if (!probe.ok()) throw fail();
      auto m = OutlineMetrics(probe.dc());
      if (!m) throw fail();
      em = static_cast<int>(m->otmEMSquare);
    }
    if (em <= 0) throw fail();
    lf.lfHeight = -em;
    FontDc dc(lf);
    auto m = OutlineMetrics(dc.dc());
    if (!dc.ok() || !m) throw fail();
    font.logfont = lf;

    FontFace& info = font.face;
    info.requested_name = std::string(face_name);
    info.requested_style = style;
    info.family = WideToUtf8(MetricString(m.get(), m->otmpFamilyName));
    const std::string style_name = WideToUtf8(MetricString(m.get(), m->otmpStyleName));
    info.postscript_name = PostScriptName(dc.Table(Tag('n', 'a', 'm', 'e')));
    if (info.postscript_name.empty()) {
      info.postscript_name = info.family + (style_name.empty() || style_name == "Regular" ? "" : "-" + style_name);
    }
    info.postscript_name.erase(std::remove_if(info.postscript_name.begin(), info.postscript_name.end(),
                                              [](char c) { return c <= ' ' || c > '~' || c == '/'; }),
                               info.postscript_name.end());
    if (info.postscript_name.empty()) info.postscript_name = "Font";
    // GDI does not tell a font's file; the face's PostScript and full names tell faces apart
    // (two styles that the mapper serves from one face share them, and so share the embedded
    // font).
    info.path = info.postscript_name + " (" + WideToUtf8(MetricString(m.get(), m->otmpFullName)) + ")";
    info.face_index = 0;

    const std::vector<uint8_t> os2 = dc.Table(Tag('O', 'S', '/', '2'));
    const std::vector<uint8_t> head = dc.Table(Tag('h', 'e', 'a', 'd'));
    const std::vector<uint8_t> hhea = dc.Table(Tag('h', 'h', 'e', 'a'));
    const std::vector<uint8_t> maxp = dc.Table(Tag('m', 'a', 'x', 'p'));
    // The mapper simulates a weight or a slant that the face lacks: such a font is drawn
    // emboldened or slanted from the regular outlines. A face that is bold by its own tables
    // is drawn as it is, on this system as on Linux.
    const bool face_italic = head.empty() ? m->otmTextMetrics.tmItalic != 0 : (BigU16(head, 44) & 2) != 0;
    info.synthetic_bold =
        IsBold(style) && (os2.empty() && head.empty() ? m->otmTextMetrics.tmWeight < 600 : !TablesSayBold(os2, head));
    info.synthetic_italic = IsItalic(style) && !face_italic;
    info.fixed_pitch = (m->otmTextMetrics.tmPitchAndFamily & TMPF_FIXED_PITCH) == 0;  // the bit means variable
    info.serif = m->otmPanoseNumber.bFamilyType == PAN_FAMILY_TEXT_DISPLAY &&
                 m->otmPanoseNumber.bSerifStyle >= PAN_SERIF_COVE && m->otmPanoseNumber.bSerifStyle <= PAN_SERIF_TRIANGLE;
    info.units_per_em = em;
    info.glyph_count = BigU16(maxp, 4);
    info.bbox[0] = m->otmrcFontBox.left;
    info.bbox[1] = m->otmrcFontBox.bottom;
    info.bbox[2] = m->otmrcFontBox.right;
    info.bbox[3] = m->otmrcFontBox.top;
    // The typographic ascender and descender of the horizontal header, as FreeType gives them
    // on Linux, so that both builds describe the embedded font alike.
    info.ascent = hhea.size() >= 8 ? static_cast<int16_t>(BigU16(hhea, 4)) : m->otmAscent;
    info.descent = hhea.size() >= 8 ? static_cast<int16_t>(BigU16(hhea, 6)) : m->otmDescent;
    info.cap_height = m->otmsCapEmHeight > 0 ? static_cast<int>(m->otmsCapEmHeight) : static_cast<int>(m->otmAscent * 0.7);
    info.italic_angle = m->otmItalicAngle / 10.0;
    if (info.synthetic_italic) info.italic_angle = -12;

    // A line is as tall as GDI makes it: the text metrics' ascent and descent at the em size
    // (the OS/2 Windows ascent and descent), with the horizontal header's external leading.
    font.line_ascent = m->otmTextMetrics.tmAscent;
    font.line_descent = m->otmTextMetrics.tmDescent;
    if (hhea.size() >= 10) {
      const int hhea_height = static_cast<int16_t>(BigU16(hhea, 4)) - static_cast<int16_t>(BigU16(hhea, 6)) +
                              static_cast<int16_t>(BigU16(hhea, 8));
      font.leading = std::max(0, hhea_height - (font.line_ascent + font.line_descent));
    } else {
      font.leading = m->otmTextMetrics.tmExternalLeading;
    }
    font.underline_position = -m->otmsUnderscorePosition;
    font.underline_thickness = static_cast<int>(m->otmsUnderscoreSize);
    font.strikeout_position = m->otmsStrikeoutPosition;
    font.strikeout_thickness = static_cast<int>(m->otmsStrikeoutSize);
    if (font.underline_thickness <= 0) font.underline_thickness = em / 20;
    if (font.strikeout_thickness <= 0) font.strikeout_thickness = font.underline_thickness;
    if (font.strikeout_position <= 0) font.strikeout_position = info.cap_height / 2;

    // Advances of every glyph; at the em size GDI's logical units are font units.
    const int glyphs = std::max(info.glyph_count, 1);
    font.advances.assign(static_cast<size_t>(glyphs), 0);
    std::vector<ABC> abc(static_cast<size_t>(glyphs));
    if (GetCharABCWidthsI(dc.dc(), 0, static_cast<UINT>(glyphs), nullptr, abc.data())) {
      for (int g = 0; g < glyphs; ++g) {
        font.advances[static_cast<size_t>(g)] = abc[static_cast<size_t>(g)].abcA +
                                                 static_cast<int>(abc[static_cast<size_t>(g)].abcB) +
                                                 abc[static_cast<size_t>(g)].abcC;
      }
    }

    // The character map of the Basic Multilingual Plane in one call.
    std::vector<wchar_t> all(0x10000);
    for (size_t c = 0; c < all.size(); ++c) all[c] = (c >= 0xD800 && c <= 0xDFFF) ? 0 : static_cast<wchar_t>(c);
    std::vector<WORD> indices(0x10000, 0xFFFF);
    font.bmp.assign(0x10000, 0);
    if (GetGlyphIndicesW(dc.dc(), all.data(), 0x10000, indices.data(), GGI_MARK_NONEXISTING_GLYPHS) != GDI_ERROR) {
      for (size_t c = 1; c < indices.size(); ++c) {
        if (c >= 0xD800 && c <= 0xDFFF) continue;
        const WORD g = indices[c];
        if (g != 0xFFFF && g < font.advances.size()) font.bmp[c] = static_cast<GlyphId>(g);
      }
    }
    return loaded;
  }
};

}  // namespace

std::unique_ptr<FontService> NewFontService() { return std::make_unique<WindowsFontService>(); }

}  // namespace tolmreports::platform
