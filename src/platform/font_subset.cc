// The library's own subsetter of TrueType fonts: the outlines (glyf and loca) of the glyphs
// a document shows, and of the glyphs their composites are made of, with the tables that a
// PDF's embedded TrueType font needs. Glyph ids are kept, a dropped glyph left empty, and the
// hinting (instructions, cvt, fpgm, prep) dropped.
#include "platform/font_subset.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <string_view>
#include <vector>

namespace tolmreports::platform {
namespace {

using Bytes = std::span<const std::uint8_t>;

FontError Damaged() { return FontError("the font file is cut short or damaged"); }

std::uint16_t U16(Bytes b, std::size_t at) {
  if (at > b.size() || b.size() - at < 2) throw Damaged();
  return static_cast<std::uint16_t>(b[at] << 8 | b[at + 1]);
}
std::uint32_t U32(Bytes b, std::size_t at) {
  if (at > b.size() || b.size() - at < 4) throw Damaged();
  return static_cast<std::uint32_t>(b[at]) << 24 | static_cast<std::uint32_t>(b[at + 1]) << 16 |
         static_cast<std::uint32_t>(b[at + 2]) << 8 | b[at + 3];
}
void Put16(std::string& out, std::uint32_t v) {
  out += static_cast<char>((v >> 8) & 0xFF);
  out += static_cast<char>(v & 0xFF);
}
void Put32(std::string& out, std::uint32_t v) {
  Put16(out, v >> 16);
  Put16(out, v & 0xFFFF);
}
void Set16(std::string& s, std::size_t at, std::uint32_t v) {
  s[at] = static_cast<char>((v >> 8) & 0xFF);
  s[at + 1] = static_cast<char>(v & 0xFF);
}
void Set32(std::string& s, std::size_t at, std::uint32_t v) {
  Set16(s, at, v >> 16);
  Set16(s, at + 2, v & 0xFFFF);
}
// A table's tag from its four letters.
std::uint32_t Tag(std::string_view t) {
  return static_cast<std::uint32_t>(static_cast<unsigned char>(t[0])) << 24 |
         static_cast<std::uint32_t>(static_cast<unsigned char>(t[1])) << 16 |
         static_cast<std::uint32_t>(static_cast<unsigned char>(t[2])) << 8 | static_cast<unsigned char>(t[3]);
}
std::uint32_t CheckSum(const std::string& table) {
  std::uint32_t sum = 0;
  for (std::size_t i = 0; i < table.size(); i += 4) {
    std::uint32_t word = 0;
    for (std::size_t k = 0; k < 4; ++k) {
      word = word << 8 | (i + k < table.size() ? static_cast<unsigned char>(table[i + k]) : 0);
    }
    sum += word;
  }
  return sum;
}

// Bits of a composite glyph's component flags.
constexpr std::uint16_t kArgsAreWords = 0x0001, kHaveScale = 0x0008, kMoreComponents = 0x0020,
                        kHaveXYScale = 0x0040, kHaveTwoByTwo = 0x0080, kHaveInstructions = 0x0100;

class Font {
 public:
  Font(Bytes file, int face_index) : file_(file) {
    std::size_t base = 0;
    if (U32(file, 0) == Tag("ttcf")) {
      const std::uint32_t faces = U32(file, 8);
      if (face_index < 0 || static_cast<std::uint32_t>(face_index) >= faces) {
        throw FontError("the collection has no face " + std::to_string(face_index));
      }
      base = U32(file, 12 + 4 * static_cast<std::size_t>(face_index));
    }
    if (U32(file, base) == Tag("OTTO")) throw FontError("its outlines are not TrueType outlines");
    const std::uint16_t count = U16(file, base + 4);
    for (std::size_t i = 0; i < count; ++i) {
      const std::size_t record = base + 12 + 16 * i;
      const std::uint32_t offset = U32(file, record + 8), length = U32(file, record + 12);
      if (offset > file.size() || file.size() - offset < length) throw Damaged();
      tables_[U32(file, record)] = file.subspan(offset, length);
    }
    for (const char* required : {"head", "hhea", "maxp", "hmtx", "loca", "glyf"}) {
      if (tables_.find(Tag(required)) == tables_.end()) {
        throw FontError(std::string("it has no '") + required + "' table");
      }
    }
    glyph_count_ = U16(Table("maxp"), 4);
    long_loca_ = U16(Table("head"), 50) != 0;
  }

  Bytes Table(std::string_view tag) const {
    auto it = tables_.find(Tag(tag));
    return it == tables_.end() ? Bytes{} : it->second;
  }
  std::size_t glyph_count() const { return glyph_count_; }

  // The outline of a glyph; empty for a glyph without one.
  Bytes Glyph(std::size_t glyph) const {
    const Bytes loca = Table("loca"), glyf = Table("glyf");
    const std::size_t begin = long_loca_ ? U32(loca, glyph * 4) : std::size_t{U16(loca, glyph * 2)} * 2;
    const std::size_t end = long_loca_ ? U32(loca, glyph * 4 + 4) : std::size_t{U16(loca, glyph * 2 + 2)} * 2;
    if (end <= begin) return {};
    if (end > glyf.size()) throw Damaged();
    return glyf.subspan(begin, end - begin);
  }

 private:
  Bytes file_;
  std::map<std::uint32_t, Bytes> tables_;
  std::size_t glyph_count_ = 0;
  bool long_loca_ = false;
};

// Calls `component` with each glyph id that a composite glyph is made of, and returns the
// size of the components' records (where the composite's instructions start).
template <class Component>
std::size_t ForEachComponent(Bytes glyph, Component&& component) {
  std::size_t at = 10;
  for (;;) {
    const std::uint16_t flags = U16(glyph, at);
    component(U16(glyph, at + 2), at);
    at += 4 + ((flags & kArgsAreWords) ? 4 : 2);
    if (flags & kHaveScale) at += 2;
    else if (flags & kHaveXYScale) at += 4;
    else if (flags & kHaveTwoByTwo) at += 8;
    if (!(flags & kMoreComponents)) return at;
  }
}

// A glyph's outline without its instructions.
std::string WithoutInstructions(Bytes glyph) {
  std::string out(reinterpret_cast<const char*>(glyph.data()), glyph.size());
  if (glyph.empty()) return out;
  const auto contours = static_cast<std::int16_t>(U16(glyph, 0));
  if (contours >= 0) {
    const std::size_t length_at = 10 + 2 * static_cast<std::size_t>(contours);
    const std::size_t length = U16(glyph, length_at);
    if (length_at + 2 + length > glyph.size()) throw Damaged();
    out.erase(length_at + 2, length);
    Set16(out, length_at, 0);
    return out;
  }
  std::size_t last = 0;
  const std::size_t end = ForEachComponent(glyph, [&](std::uint16_t, std::size_t at) { last = at; });
  Set16(out, last, U16(glyph, last) & ~kHaveInstructions);
  out.resize(end);
  return out;
}

// A cmap of one empty Windows Unicode subtable: glyphs are reached by id, through the PDF's
// CIDToGIDMap, not by character.
std::string EmptyCmap() {
  std::string out;
  Put16(out, 0);   // version
  Put16(out, 1);   // one subtable
  Put16(out, 3);   // Windows
  Put16(out, 1);   // Unicode BMP
  Put32(out, 12);  // its offset
  // Format 4 with the one closing segment 0xFFFF -> glyph 0.
  for (std::uint32_t v : {4u, 24u, 0u, 2u, 2u, 0u, 0u, 0xFFFFu, 0u, 0xFFFFu, 1u, 0u}) Put16(out, v);
  return out;
}

}  // namespace

std::string SubsetTrueType(std::span<const std::uint8_t> file, int face_index, std::span<const GlyphId> glyphs) {
  const Font font(file, face_index);
  const std::size_t count = font.glyph_count();

  // The glyphs shown, .notdef, and every glyph their composites are made of.
  std::vector<std::uint8_t> keep(count, 0);
  std::vector<std::size_t> pending;
  auto add = [&](std::size_t glyph) {
    if (glyph < count && !keep[glyph]) {
      keep[glyph] = 1;
      pending.push_back(glyph);
    }
  };
  add(0);
  for (GlyphId g : glyphs) add(g);
  while (!pending.empty()) {
    const Bytes glyph = font.Glyph(pending.back());
    pending.pop_back();
    if (glyph.size() >= 10 && static_cast<std::int16_t>(U16(glyph, 0)) < 0) {
      ForEachComponent(glyph, [&](std::uint16_t component, std::size_t) { add(component); });
    }
  }

  // Ids past the last glyph kept are left out, so the subset numbers fewer glyphs.
  std::size_t kept_count = count;
  while (kept_count > 1 && !keep[kept_count - 1]) --kept_count;

  std::string glyf, loca;
  for (std::size_t g = 0; g < kept_count; ++g) {
    Put32(loca, static_cast<std::uint32_t>(glyf.size()));
    if (!keep[g]) continue;
    glyf += WithoutInstructions(font.Glyph(g));
    while (glyf.size() % 4 != 0) glyf += '\0';
  }
  Put32(loca, static_cast<std::uint32_t>(glyf.size()));

  auto copy = [](Bytes table) { return std::string(reinterpret_cast<const char*>(table.data()), table.size()); };
  std::map<std::uint32_t, std::string> tables;
  tables[Tag("glyf")] = std::move(glyf);
  tables[Tag("loca")] = std::move(loca);
  std::string head = copy(font.Table("head"));
  if (head.size() < 54) throw Damaged();
  Set32(head, 8, 0);   // checkSumAdjustment, set below
  Set16(head, 50, 1);  // long loca offsets
  tables[Tag("head")] = std::move(head);
  // The horizontal metrics of the glyphs numbered, those of the glyphs dropped zero: the
  // first numberOfHMetrics glyphs have an advance and a side bearing, the rest a bearing.
  std::string hhea = copy(font.Table("hhea"));
  const Bytes hmtx = font.Table("hmtx");
  const std::size_t long_metrics = std::min<std::size_t>(U16(font.Table("hhea"), 34), kept_count);
  if (long_metrics == 0 || hmtx.size() < long_metrics * 4 + (kept_count - long_metrics) * 2) throw Damaged();
  std::string metrics(long_metrics * 4 + (kept_count - long_metrics) * 2, '\0');
  for (std::size_t g = 0; g < kept_count; ++g) {
    // The last advance stands for the glyphs after it too.
    if (!keep[g] && g != long_metrics - 1) continue;
    const std::size_t at = g < long_metrics ? g * 4 : long_metrics * 4 + (g - long_metrics) * 2;
    const std::size_t size = g < long_metrics ? 4 : 2;
    std::memcpy(metrics.data() + at, hmtx.data() + at, size);
  }
  Set16(hhea, 34, static_cast<std::uint32_t>(long_metrics));
  tables[Tag("hhea")] = std::move(hhea);
  tables[Tag("hmtx")] = std::move(metrics);
  std::string maxp = copy(font.Table("maxp"));
  Set16(maxp, 4, static_cast<std::uint32_t>(kept_count));
  if (maxp.size() >= 32) Set16(maxp, 26, 0);  // maxSizeOfInstructions
  tables[Tag("maxp")] = std::move(maxp);
  tables[Tag("cmap")] = EmptyCmap();
  if (const Bytes post = font.Table("post"); post.size() >= 32) {
    std::string header = copy(post.first(32));
    Set32(header, 0, 0x00030000);  // without glyph names
    tables[Tag("post")] = std::move(header);
  }
  for (const char* kept : {"OS/2", "name"}) {
    const Bytes table = font.Table(kept);
    if (!table.empty()) tables[Tag(kept)] = copy(table);
  }

  // The file: the offset table, the table records in tag order, the tables 4-byte aligned.
  const std::size_t n = tables.size();
  std::size_t power = 1, log2 = 0;
  while (power * 2 <= n) {
    power *= 2;
    ++log2;
  }
  std::string out;
  Put32(out, 0x00010000);
  Put16(out, static_cast<std::uint32_t>(n));
  Put16(out, static_cast<std::uint32_t>(power * 16));
  Put16(out, static_cast<std::uint32_t>(log2));
  Put16(out, static_cast<std::uint32_t>(n * 16 - power * 16));
  std::size_t offset = 12 + 16 * n, head_at = 0;
  for (const auto& [tag, table] : tables) {
    Put32(out, tag);
    Put32(out, CheckSum(table));
    Put32(out, static_cast<std::uint32_t>(offset));
    Put32(out, static_cast<std::uint32_t>(table.size()));
    if (tag == Tag("head")) head_at = offset;
    offset += (table.size() + 3) / 4 * 4;
  }
  for (const auto& [tag, table] : tables) {
    out += table;
    while (out.size() % 4 != 0) out += '\0';
  }
  Set32(out, head_at + 8, 0xB1B0AFBAu - CheckSum(out));
  return out;
}

}  // namespace tolmreports::platform
