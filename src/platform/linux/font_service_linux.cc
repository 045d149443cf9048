// The font service on Linux: fontconfig finds the file for a face name, FreeType reads its
// character map, advances and metrics once, and every measure after that is table lookups.
#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H
#include FT_ADVANCES_H
#include FT_TRUETYPE_TAGS_H

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <unordered_map>


#include "platform/font_tables.h"

namespace tolmreports::platform {
namespace {

// Where Debian's fonts-wine puts Wine's fonts (Tahoma among them); fontconfig does not scan
// these folders by itself.
constexpr std::array<const char*, 3> kExtraFontDirs = {
    "/usr/share/wine/fonts", "/usr/lib/wine/fonts", "/opt/wine/share/wine/fonts"};

// Owns one FreeType face for the length of a scope, so an early return or a thrown FontError in
// Load or IsBoldInNameOnly still closes the file. Copying is deleted because two owners would
// close the same face twice.
class FtFace {
 public:
  FtFace(FT_Library library, const std::string& path, int index) {
    // Failure is recorded as a null face instead of thrown: Load turns it into a FontError, while
    // IsBoldInNameOnly just gives up the comparison.
    if (FT_New_Face(library, path.c_str(), index, &face_) != 0) face_ = nullptr;
  }
  ~FtFace() {
    if (face_ != nullptr) FT_Done_Face(face_);
  }
  FtFace(const FtFace&) = delete;
  FtFace& operator=(const FtFace&) = delete;
  FT_Face get() const { return face_; }

 private:
  FT_Face face_ = nullptr;
};

// A table of the face as the file holds it; empty when the face has none.
std::vector<std::uint8_t> SfntTable(FT_Face face, FT_ULong tag) {
  FT_ULong length = 0;
  if (FT_Load_Sfnt_Table(face, tag, 0, nullptr, &length) != 0 || length == 0) return {};
  std::vector<std::uint8_t> table(length);
  if (FT_Load_Sfnt_Table(face, tag, 0, table.data(), &length) != 0) return {};
  return table;
}

class LinuxFontService final : public TableFontService {
 public:
  LinuxFontService() {
    if (FT_Init_FreeType(&library_) != 0) throw FontError("The font engine (FreeType) could not start");
    config_ = FcInitLoadConfigAndFonts();
    if (config_ == nullptr) {
      // The destructor does not run when a constructor throws, so the library is released by hand
      // here.
      FT_Done_FreeType(library_);
      throw FontError("The font configuration (fontconfig) could not be loaded");
    }
    for (const char* dir : kExtraFontDirs) {
      std::error_code ec;
      // The error_code overload reports a missing or unreadable folder as false, where the plain
      // one could throw.
      if (std::filesystem::is_directory(dir, ec)) {
        // The folder joins this configuration's application fonts, which FcFontSort in FindFile
        // searches along with the system's.
        FcConfigAppFontAddDir(config_, reinterpret_cast<const FcChar8*>(dir));
      }
    }
  }

  ~LinuxFontService() override {
    FcConfigDestroy(config_);
    FT_Done_FreeType(library_);
  }

  // The file is read on the first request and kept in the font's tables. The span points into that
  // vector, so it is valid as long as the tables are and the vector is left unchanged.
  std::span<const std::uint8_t> FileBytes(FontId id) const override {
    const FontTables& font = Tables(id);
    if (font.bytes.empty()) {
      std::ifstream in(font.face.path, std::ios::binary);
      std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      if (!in.good() && !in.eof()) bytes.clear();
      // An empty file is treated like an unreadable one, because empty bytes also mark a font as
      // not yet read.
      if (bytes.empty()) throw FontError("Cannot read the font file '" + font.face.path + "'");
      font.bytes = std::move(bytes);
    }
    return font.bytes;
  }

 private:
  struct Match {
    std::string path;
    int index = 0;
    std::string family;
    bool synthetic_italic = false;
  };

  // The best installed scalable TrueType face for the name and style.
  Match FindFile(std::string_view face_name, FontStyle style) {
    FcPattern* pattern = FcPatternCreate();
    const std::string name(face_name);
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(name.c_str()));
    FcPatternAddInteger(pattern, FC_WEIGHT, IsBold(style) ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
    FcPatternAddInteger(pattern, FC_SLANT, IsItalic(style) ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
    FcConfigSubstitute(config_, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcFontSet* set = FcFontSort(config_, pattern, FcFalse, nullptr, &result);
    Match match;
    bool found = false;
    for (int i = 0; set != nullptr && i < set->nfont && !found; ++i) {
      FcPattern* candidate = set->fonts[i];
      FcChar8* file = nullptr;
      FcChar8* format = nullptr;
      FcBool scalable = FcFalse;
      if (FcPatternGetString(candidate, FC_FILE, 0, &file) != FcResultMatch) continue;
      if (FcPatternGetBool(candidate, FC_SCALABLE, 0, &scalable) != FcResultMatch || !scalable) continue;
      // Embedding writes TrueType outlines, so faces of other formats are passed over.
      if (FcPatternGetString(candidate, FC_FONTFORMAT, 0, &format) != FcResultMatch ||
          std::string_view(reinterpret_cast<const char*>(format)) != "TrueType") {
        continue;
      }
      match.path = reinterpret_cast<const char*>(file);
      FcPatternGetInteger(candidate, FC_INDEX, 0, &match.index);
      FcChar8* family = nullptr;
      if (FcPatternGetString(candidate, FC_FAMILY, 0, &family) == FcResultMatch) {
        match.family = reinterpret_cast<const char*>(family);
      }
      int slant = FC_SLANT_ROMAN;
      FcPatternGetInteger(candidate, FC_SLANT, 0, &slant);
      match.synthetic_italic = IsItalic(style) && slant == FC_SLANT_ROMAN;
      found = true;
    }
    if (set != nullptr) FcFontSetDestroy(set);
    FcPatternDestroy(pattern);
    if (!found) throw FontError("No installed font can stand in for the face '" + name + "'");
    return match;
  }

  std::unique_ptr<FontTables> Load(std::string_view face_name, FontStyle style) override {
    const Match match = FindFile(face_name, style);
    auto loaded = std::make_unique<FontTables>();
    FontTables& font = *loaded;
    FtFace ft(library_, match.path, match.index);
    FT_Face face = ft.get();
    if (face == nullptr || !FT_IS_SCALABLE(face) || face->units_per_EM == 0) {
      throw FontError("Cannot read the font file '" + match.path + "' for the face '" + std::string(face_name) +
                      "'");
    }
    FontFace& info = font.face;
    info.requested_name = std::string(face_name);
    info.requested_style = style;
    info.family = match.family.empty() && face->family_name != nullptr ? face->family_name : match.family;
    const char* ps_name = FT_Get_Postscript_Name(face);
    info.postscript_name = ps_name != nullptr ? ps_name : info.family;
    info.postscript_name.erase(std::remove_if(info.postscript_name.begin(), info.postscript_name.end(),
                                              [](char c) { return c <= ' ' || c > '~' || c == '/'; }),
                               info.postscript_name.end());
    if (info.postscript_name.empty()) info.postscript_name = "Font";
    info.path = match.path;
    info.face_index = match.index;
    // A bold asked of a face that is not bold by its own tables is emboldened; a bold face is
    // drawn as it is, as the Windows font mapper draws it.
    info.synthetic_bold = IsBold(style) && !TablesSayBold(SfntTable(face, TTAG_OS2), SfntTable(face, TTAG_head));
    info.synthetic_italic = match.synthetic_italic;
    info.fixed_pitch = FT_IS_FIXED_WIDTH(face);
    info.units_per_em = face->units_per_EM;
    info.glyph_count = static_cast<int>(face->num_glyphs);
    info.bbox[0] = static_cast<int>(face->bbox.xMin);
    info.bbox[1] = static_cast<int>(face->bbox.yMin);
    info.bbox[2] = static_cast<int>(face->bbox.xMax);
    info.bbox[3] = static_cast<int>(face->bbox.yMax);
    info.ascent = face->ascender;
    info.descent = face->descender;

    const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
    const auto* post = static_cast<const TT_Postscript*>(FT_Get_Sfnt_Table(face, FT_SFNT_POST));
    const auto* hhea = static_cast<const TT_HoriHeader*>(FT_Get_Sfnt_Table(face, FT_SFNT_HHEA));
    // A line is as tall as Windows makes it: the OS/2 table's Windows ascent and descent, with
    // the external leading that the horizontal header asks for beyond them.
    if (os2 != nullptr && os2->version != 0xFFFF && os2->usWinAscent + os2->usWinDescent > 0) {
      font.line_ascent = os2->usWinAscent;
      font.line_descent = os2->usWinDescent;
      info.cap_height = os2->version >= 2 ? os2->sCapHeight : 0;
      font.strikeout_position = os2->yStrikeoutPosition;
      font.strikeout_thickness = os2->yStrikeoutSize;
      info.serif = ((os2->sFamilyClass >> 8) & 0xFF) >= 1 && ((os2->sFamilyClass >> 8) & 0xFF) <= 7;
    } else {
      font.line_ascent = face->ascender;
      font.line_descent = -face->descender;
    }
    if (hhea != nullptr) {
      // The horizontal header's typographic ascender and descender, as the Windows build reads
      // them: FreeType gives the OS/2 table's instead for a face that asks for those (Wine's
      // Tahoma), and the PDF's font descriptors would differ between the builds.
      info.ascent = hhea->Ascender;
      info.descent = hhea->Descender;
      const int hhea_height = hhea->Ascender - hhea->Descender + hhea->Line_Gap;
      font.leading = std::max(0, hhea_height - (font.line_ascent + font.line_descent));
    }
    if (info.cap_height == 0) info.cap_height = static_cast<int>(face->ascender * 0.7);
    if (post != nullptr) {
      info.italic_angle = post->italicAngle / 65536.0;
      font.underline_position = -post->underlinePosition;
      font.underline_thickness = post->underlineThickness;
    } else {
      font.underline_position = face->underline_position != 0 ? -face->underline_position : face->units_per_EM / 10;
      font.underline_thickness = face->underline_thickness;
    }
    if (font.underline_thickness <= 0) font.underline_thickness = face->units_per_EM / 20;
    if (font.strikeout_thickness <= 0) font.strikeout_thickness = font.underline_thickness;
    if (font.strikeout_position <= 0) font.strikeout_position = info.cap_height / 2;
    if (info.synthetic_italic) info.italic_angle = -12;

    font.advances.assign(static_cast<std::size_t>(std::max<FT_Long>(face->num_glyphs, 1)), 0);
    std::vector<FT_Fixed> advances(font.advances.size());
    if (face->num_glyphs > 0 &&
        FT_Get_Advances(face, 0, static_cast<FT_UInt>(face->num_glyphs), FT_LOAD_NO_SCALE, advances.data()) == 0) {
      for (std::size_t g = 0; g < advances.size(); ++g) font.advances[g] = static_cast<std::int32_t>(advances[g]);
    }

    font.bmp.assign(0x10000, 0);
    if (FT_Select_Charmap(face, FT_ENCODING_UNICODE) == 0) {
      FT_UInt glyph = 0;
      for (FT_ULong cp = FT_Get_First_Char(face, &glyph); glyph != 0; cp = FT_Get_Next_Char(face, cp, &glyph)) {
        if (glyph > 0xFFFF) continue;
        if (cp < 0x10000) {
          font.bmp[cp] = static_cast<GlyphId>(glyph);
        } else {
          font.astral.emplace(static_cast<char32_t>(cp), static_cast<GlyphId>(glyph));
        }
      }
    }
    return loaded;
  }

  FT_Library library_ = nullptr;
  FcConfig* config_ = nullptr;
};

}  // namespace

std::unique_ptr<FontService> NewFontService() { return std::make_unique<LinuxFontService>(); }

}  // namespace tolmreports::platform
