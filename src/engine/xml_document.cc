// The in-place XML parser: one pass over the buffer, nodes from an arena of large blocks so
// that a packet of a million rows costs a few hundred allocations, not millions.
#include "engine/xml_document.h"

#include <cstring>
#include <new>

#include "platform/utf8.h"

namespace tolmreports::xml {
namespace detail {

// Parses XML in one forward pass over a writable buffer and answers queries on the resulting tree.
// Names and values are pointers into that buffer, ended by NULs written over characters the parser
// has already examined, so buffer and arena have to last as long as the handles. A load rewinds
// the arena, makes a document node, runs the parser and publishes the root only on success. The
// handle classes then follow plain links between nodes and attributes. An empty handle answers
// with "" or another empty handle, so lookups can be chained without a test at each step.
struct Attribute {
  const char* name;
  const char* value;
  Attribute* next;
};

// Plain data without a destructor, because the arena releases only raw memory. last_child lets the
// parser append in constant time, and parent brings it back up at an end tag.
struct Node {
  xml_node_type type;
  const char* name;   // elements
  const char* value;  // texts
  Node* parent;
  Node* first_child;
  Node* last_child;
  Node* next_sibling;
  Attribute* first_attribute;
};

}  // namespace detail

using detail::Attribute;
using detail::Node;

namespace {

// Stands in wherever a name or value is absent, so the strings in nodes and handles are not null
// and strcmp can take them directly.
const char kEmpty[] = "";

// Character classes of the parser, by byte.
enum : unsigned char { kSpace = 1, kNameStart = 2, kName = 4 };

// A name has to open with a kNameStart character, so <a1> is an element and <1a> is refused. The
// colon counts as a letter, which leaves a prefix as part of the name.
struct CharTable {
  unsigned char c[256] = {};
  constexpr CharTable() {
    c[' '] = c['\t'] = c['\r'] = c['\n'] = kSpace;
    for (int i = 'a'; i <= 'z'; ++i) c[i] = kNameStart | kName;
    for (int i = 'A'; i <= 'Z'; ++i) c[i] = kNameStart | kName;
    for (int i = '0'; i <= '9'; ++i) c[i] = kName;
    c['_'] = c[':'] = kNameStart | kName;
    c['-'] = c['.'] = kName;
    for (int i = 0x80; i < 256; ++i) c[i] = kNameStart | kName;  // any non-ASCII letter
  }
};
constexpr CharTable kChars;

// The cast matters where char is signed: a byte from 0x80 up would otherwise index before the
// table.
inline bool Is(char ch, unsigned char cls) { return (kChars.c[static_cast<unsigned char>(ch)] & cls) != 0; }

}  // namespace

// Blocks of memory handed out in order and freed all at once; the first block is kept from
// one load to the next, so a document parsed slice by slice allocates once.
struct xml_document::Arena {
  // With 64-bit pointers a Node takes 64 bytes, so one block holds 4096 of them.
  static constexpr std::size_t kBlock = 256 * 1024;
  std::vector<std::unique_ptr<char[]>> blocks;
  std::size_t used = kBlock;
  std::size_t current = 0;

  // Rewinds without freeing: every block stays for the next load, which overwrites the previous
  // nodes. With no block yet, used is set to kBlock so that the first New allocates one.
  void Reset() {
    current = 0;
    used = blocks.empty() ? kBlock : 0;
  }
  // Hands out raw storage: no constructor runs, so the caller assigns the whole object at once.
  // The size is rounded up to keep the next object aligned; with an alignment of 16, an object of
  // 24 bytes takes 32.
  template <typename T>
  T* New() {
    static_assert(alignof(T) <= alignof(std::max_align_t));
    constexpr std::size_t size = (sizeof(T) + alignof(std::max_align_t) - 1) & ~(alignof(std::max_align_t) - 1);
    if (used + size > kBlock) {
      // Blocks retained from an earlier, larger load are used up before a new one is allocated. If
      // that allocation throws, current and used have not changed yet.
      if (!blocks.empty() && current + 1 < blocks.size() && used != 0) {
        ++current;
      } else if (blocks.empty() || used != 0) {
        blocks.push_back(std::unique_ptr<char[]>(new char[kBlock]));
        current = blocks.size() - 1;
      }
      used = 0;
    }
    T* p = reinterpret_cast<T*>(blocks[current].get() + used);
    used += size;
    return p;
  }
};

namespace {

// Serves a single parse. It owns nothing: buffer, document node and arena belong to the caller,
// and begin_ stays put as the origin of error offsets.
class Parser {
 public:
  Parser(char* begin, char* end, unsigned options, Node* document,
         xml_document::Arena* arena)
      : begin_(begin), end_(end), options_(options), document_(document), arena_(arena) {}

  xml_parse_result Parse();

 private:
  xml_parse_result Error(xml_parse_status status, const char* at) const {
    return {status, at - begin_};
  }
  // Adds the node behind its siblings, which keeps document order. The caller fills in name or
  // value afterwards. A failed allocation throws before any link is changed.
  Node* Append(Node* parent, xml_node_type type) {
    Node* n = arena_->New<Node>();
    *n = Node{type, kEmpty, kEmpty, parent, nullptr, nullptr, nullptr, nullptr};
    if (parent->last_child) {
      parent->last_child->next_sibling = n;
    } else {
      parent->first_child = n;
    }
    parent->last_child = n;
    return n;
  }
  // Replaces references and normalises line ends (and, in attribute values, whitespace) in
  // [s, e), in place; returns the new end.
  char* Convert(char* s, char* e, bool attribute) const;

  // Moves s just past the match, or leaves it alone when there is none, so callers step back by
  // the length of the match to find where the content ended.
  bool SkipTo(const char*& s, std::string_view what) const {
    const char* found = static_cast<const char*>(memmem(s, static_cast<std::size_t>(end_ - s), what.data(), what.size()));
    if (found == nullptr) return false;
    s = found + what.size();
    return true;
  }
  static const void* memmem(const void* hay, std::size_t n, const void* needle, std::size_t m) {
    std::string_view h(static_cast<const char*>(hay), n);
    std::size_t at = h.find(std::string_view(static_cast<const char*>(needle), m));
    return at == std::string_view::npos ? nullptr : static_cast<const char*>(hay) + at;
  }

  char* begin_;
  char* end_;
  unsigned options_;
  Node* document_;
  xml_document::Arena* arena_;
};

// Reading at s and writing at out can share the buffer because no replacement is longer than its
// source, so out does not overtake s. Replaced text is not scanned again: &amp;lt; gives &lt; and
// not a '<'.
char* Parser::Convert(char* s, char* e, bool attribute) const {
  const bool escapes = (options_ & parse_escapes) != 0;
  const bool eol = (options_ & parse_eol) != 0;
  const bool wconv = attribute && (options_ & parse_wconv_attribute) != 0;
  char* out = s;
  while (s < e) {
    char c = *s;
    if (c == '&' && escapes) {
      // The search stops at e, so a reference cannot take its ';' from beyond the value. Without
      // one, ref stays empty and the '&' is copied literally.
      char* semi = static_cast<char*>(std::memchr(s, ';', static_cast<std::size_t>(e - s)));
      std::string_view ref = semi ? std::string_view(s + 1, static_cast<std::size_t>(semi - s - 1)) : std::string_view();
      char single = 0;
      if (ref == "lt") single = '<';
      else if (ref == "gt") single = '>';
      else if (ref == "amp") single = '&';
      else if (ref == "apos") single = '\'';
      else if (ref == "quot") single = '"';
      if (single) {
        *out++ = single;
        s = semi + 1;
        continue;
      }
      if (ref.size() >= 2 && ref[0] == '#') {
        const bool hex = ref[1] == 'x';
        std::size_t i = hex ? 2 : 1;
        unsigned long cp = 0;
        // A reference without digits, such as &#x; fails here and is kept as it stands.
        bool ok = i < ref.size();
        for (; ok && i < ref.size(); ++i) {
          const char d = ref[i];
          int v = d >= '0' && d <= '9' ? d - '0' : hex && d >= 'a' && d <= 'f' ? d - 'a' + 10 : hex && d >= 'A' && d <= 'F' ? d - 'A' + 10 : -1;
          // Testing cp before multiplying bounds it by 0x10FFFF * 16 + 15, so a long run of digits
          // cannot wrap around.
          if (v < 0 || cp > 0x10FFFF) ok = false;
          else cp = cp * (hex ? 16 : 10) + static_cast<unsigned long>(v);
        }
        // Surrogates have no UTF-8 form and are left as written. &#233; shrinks from six bytes to
        // the two bytes C3 A9. The result skips the whitespace steps below, so &#10; in an
        // attribute remains a line feed.
        if (ok && cp <= 0x10FFFF && !(cp >= 0xD800 && cp <= 0xDFFF)) {
          std::string utf8;
          utf8::Append(utf8, static_cast<char32_t>(cp));
          std::memcpy(out, utf8.data(), utf8.size());  // never longer than the reference
          out += utf8.size();
          s = semi + 1;
          continue;
        }
      }
      *out++ = *s++;  // not a reference this reader knows: kept as it stands
      continue;
    }
    if (c == '\r' && eol) {
      *out++ = wconv ? ' ' : '\n';
      // A \r\n pair is consumed as one break, so it gives one '\n', or one blank where attribute
      // whitespace is converted.
      s += (s + 1 < e && s[1] == '\n') ? 2 : 1;
      continue;
    }
    if (wconv && (c == '\n' || c == '\t')) c = ' ';
    *out++ = c;
    ++s;
  }
  return out;
}

// Works without recursion: cursor is the innermost open element, or the document node at the top
// level. A start tag moves it down and an end tag moves it to the parent, so deep nesting costs no
// call stack.
xml_parse_result Parser::Parse() {
  Node* cursor = document_;
  char* s = begin_;
  const bool fragment = (options_ & parse_fragment) != 0;
  while (s < end_) {
    if (*s != '<') {
      // Text up to the next tag.
      char* text = s;
      char* lt = static_cast<char*>(std::memchr(s, '<', static_cast<std::size_t>(end_ - s)));
      char* text_end = lt ? lt : end_;
      bool blank = true;
      for (char* p = text; p < text_end; ++p) {
        if (!Is(*p, kSpace)) {
          blank = false;
          break;
        }
      }
      // A text that no tag follows is left out: at the top level it is outside the
      // document, inside an element the element is left open (reported below).
      if (lt == nullptr) break;
      // The blank in <a> </a> is kept under this option, while the one in <a> <b/></a> is dropped
      // because no end tag follows it directly.
      const bool keep_blank = (options_ & parse_ws_pcdata_single) != 0 && cursor != document_ &&
                              cursor->first_child == nullptr && lt + 1 < end_ && lt[1] == '/';
      // Outside a fragment, text at the top level is passed over without an error.
      if ((!blank || keep_blank) && (cursor != document_ || fragment)) {
        Node* n = Append(cursor, node_pcdata);
        char* e = (options_ & (parse_escapes | parse_eol)) ? Convert(text, text_end, false) : text_end;
        n->value = text;
        *e = 0;  // at the tag's '<' or before it: the '<' is known, not read again
      }
      s = lt;
      // Fall through to the tag with s at the (possibly overwritten) '<'.
    }
    // s points at a tag's '<' (which may have become a NUL ending the text before it).
    char* p = s + 1;
    if (p >= end_) return Error(status_unrecognized_tag, p);
    if (*p == '/') {
      // End tag.
      char* name = p + 1;
      char* q = name;
      while (q < end_ && Is(*q, kName)) ++q;
      if (cursor == document_) return Error(status_end_element_mismatch, name);
      const std::size_t length = static_cast<std::size_t>(q - name);
      // Comparing lengths first keeps </ab> from closing <a>. The open element's name already ends
      // in a NUL, written when its start tag was read.
      if (std::strlen(cursor->name) != length || std::memcmp(cursor->name, name, length) != 0) {
        return Error(status_end_element_mismatch, name);
      }
      while (q < end_ && Is(*q, kSpace)) ++q;
      if (q >= end_) return Error(status_bad_end_element, q);
      if (*q != '>') return Error(status_bad_end_element, q);
      cursor = cursor->parent;
      s = q + 1;
      continue;
    }
    if (*p == '?') {
      const char* q = p + 1;
      if (!SkipTo(q, "?>")) return Error(status_bad_pi, p);
      s = const_cast<char*>(q);
      continue;
    }
    if (*p == '!') {
      if (end_ - p >= 3 && p[1] == '-' && p[2] == '-') {
        // Searching behind the opening dashes keeps <!--> from closing itself with them.
        const char* q = p + 3;
        if (!SkipTo(q, "-->")) return Error(status_bad_comment, p);
        s = const_cast<char*>(q);
        continue;
      }
      if (end_ - p >= 8 && std::memcmp(p + 1, "[CDATA[", 7) == 0) {
        char* content = p + 8;
        const char* q = content;
        if (!SkipTo(q, "]]>")) return Error(status_bad_cdata, p);
        // q stands just past "]]>", so three bytes back is the end of the content.
        char* content_end = const_cast<char*>(q) - 3;
        if (options_ & parse_cdata) {
          if (cursor == document_ && !fragment) return Error(status_bad_cdata, p);
          Node* n = Append(cursor, node_cdata);
          char* e = (options_ & parse_eol) ? Convert(content, content_end, false) : content_end;
          // Only end-of-line conversion applies inside CDATA.
          *e = 0;
          n->value = content;
        }
        s = const_cast<char*>(q);
        continue;
      }
      if (end_ - p >= 8 && std::memcmp(p + 1, "DOCTYPE", 7) == 0) {
        // Skipped, internal subset included.
        int depth = 0;
        // Inside the brackets of an internal subset depth is 1, so the '>' that ends a declaration
        // there does not end the DOCTYPE.
        char* q = p + 8;
        for (; q < end_; ++q) {
          if (*q == '[') ++depth;
          else if (*q == ']') --depth;
          else if (*q == '>' && depth <= 0) break;
        }
        if (q >= end_) return Error(status_bad_doctype, p);
        s = q + 1;
        continue;
      }
      return Error(status_unrecognized_tag, p);
    }
    if (!Is(*p, kNameStart)) return Error(status_unrecognized_tag, p);
    // Start tag.
    Node* element = Append(cursor, node_element);
    char* name = p;
    while (p < end_ && Is(*p, kName)) ++p;
    if (p >= end_) return Error(status_bad_start_element, p);
    // The NUL that ends the name overwrites this character, which may be the '>' or '/' that
    // decides what comes next, so it is saved first.
    char ch = *p;
    *p = 0;
    element->name = name;
    Attribute* last = nullptr;
    for (;;) {
      while (Is(ch, kSpace)) {
        if (++p >= end_) return Error(status_bad_start_element, p);
        ch = *p;
      }
      if (ch == '>') {
        cursor = element;
        s = p + 1;
        break;
      }
      if (ch == '/') {
        // A self-closed element leaves cursor where it was, so the next node becomes its sibling.
        if (p + 1 >= end_ || p[1] != '>') return Error(status_bad_start_element, p + 1 < end_ ? p + 1 : p);
        s = p + 2;
        break;
      }
      if (!Is(ch, kNameStart)) return Error(status_bad_start_element, p);
      // An attribute.
      char* attr_name = p;
      while (p < end_ && Is(*p, kName)) ++p;
      if (p >= end_) return Error(status_bad_attribute, p);
      char* name_end = p;
      while (p < end_ && Is(*p, kSpace)) ++p;
      if (p >= end_ || *p != '=') return Error(status_bad_attribute, p);
      ++p;
      while (p < end_ && Is(*p, kSpace)) ++p;
      if (p >= end_ || (*p != '"' && *p != '\'')) return Error(status_bad_attribute, p);
      const char quote = *p++;
      char* value = p;
      // Only the matching quote ends the value, so a '>' or the other kind of quote may appear
      // inside it.
      char* close = static_cast<char*>(std::memchr(p, quote, static_cast<std::size_t>(end_ - p)));
      if (close == nullptr) return Error(status_bad_attribute, value);
      // The NULs are written only now because name_end may be the '=' and value_end the closing
      // quote, both of which had to be recognised first.
      char* value_end = (options_ & (parse_escapes | parse_eol | parse_wconv_attribute)) ? Convert(value, close, true) : close;
      *value_end = 0;
      *name_end = 0;
      Attribute* a = arena_->New<Attribute>();
      *a = Attribute{attr_name, value, nullptr};
      if (last) {
        last->next = a;
      } else {
        element->first_attribute = a;
      }
      last = a;
      p = close + 1;
      if (p >= end_) return Error(status_bad_start_element, p);
      ch = *p;
      // Attributes need a separator: <a b="1"c="2"> is refused at the c.
      if (!Is(ch, kSpace) && ch != '/' && ch != '>') return Error(status_bad_start_element, p);
    }
  }
  // An element still open at the end of the input is reported at the end of the buffer, not at its
  // start tag.
  if (cursor != document_) return Error(status_end_element_mismatch, end_);
  if (!fragment) {
    Node* n = document_->first_child;
    while (n && n->type != node_element) n = n->next_sibling;
    if (n == nullptr) return Error(status_no_document_element, end_);
  }
  return {status_ok, 0};
}

}  // namespace

const char* xml_parse_result::description() const {
  switch (status) {
    case status_ok: return "No error";
    case status_out_of_memory: return "Could not allocate memory";
    case status_unrecognized_tag: return "Could not determine tag type";
    case status_bad_pi: return "Error parsing document declaration/processing instruction";
    case status_bad_comment: return "Error parsing comment";
    case status_bad_cdata: return "Error parsing CDATA section";
    case status_bad_doctype: return "Error parsing document type declaration";
    case status_bad_pcdata: return "Error parsing PCDATA section";
    case status_bad_start_element: return "Error parsing start element tag";
    case status_bad_attribute: return "Error parsing element attribute";
    case status_bad_end_element: return "Error parsing end element tag";
    case status_end_element_mismatch: return "Start-end tags mismatch";
    case status_no_document_element: return "No document element found";
  }
  return "Unknown error";
}

const char* xml_attribute::name() const { return a_ ? a_->name : kEmpty; }
const char* xml_attribute::value() const { return a_ ? a_->value : kEmpty; }
xml_attribute xml_attribute::next_attribute() const { return xml_attribute(a_ ? a_->next : nullptr); }

xml_node_type xml_node::type() const { return n_ ? n_->type : node_null; }
const char* xml_node::name() const { return n_ ? n_->name : kEmpty; }
const char* xml_node::value() const { return n_ && n_->type != node_document ? n_->value : kEmpty; }

std::ptrdiff_t xml_node::offset_debug() const {
  if (!n_ || n_->type != node_element) return -1;
  const Node* root = n_;
  while (root->parent) root = root->parent;
  // In <a/> the name stands at offset 1. After load_buffer the offset counts from the start of the
  // copy, which matches the caller's bytes.
  return n_->name - root->value;  // the document node keeps the buffer's start as its value
}
xml_node xml_node::first_child() const { return xml_node(n_ ? n_->first_child : nullptr); }
xml_node xml_node::next_sibling() const { return xml_node(n_ ? n_->next_sibling : nullptr); }
xml_attribute xml_node::first_attribute() const { return xml_attribute(n_ ? n_->first_attribute : nullptr); }

xml_node xml_node::child(const char* name) const {
  if (!n_) return xml_node();
  for (Node* c = n_->first_child; c; c = c->next_sibling) {
    if (c->type == node_element && std::strcmp(c->name, name) == 0) return xml_node(c);
  }
  return xml_node();
}

// Names are compared byte for byte, case included. If a name is repeated, the first attribute in
// the tag is returned.
xml_attribute xml_node::attribute(const char* name) const {
  if (!n_) return xml_attribute();
  for (Attribute* a = n_->first_attribute; a; a = a->next) {
    if (std::strcmp(a->name, name) == 0) return xml_attribute(a);
  }
  return xml_attribute();
}

xml_document::xml_document() : arena_(std::make_unique<Arena>()) {}
// Defined in this file because destroying the unique_ptr needs the complete Arena type.
xml_document::~xml_document() = default;

// Handles from an earlier load become invalid at once, even if this parse fails, since their nodes
// are about to be overwritten.
xml_parse_result xml_document::load_buffer_inplace(char* buffer, std::size_t size, unsigned options,
                                                   xml_encoding) {
  arena_->Reset();
  n_ = nullptr;
  Node* root;
  try {
    root = arena_->New<Node>();
  } catch (const std::bad_alloc&) {
    return {status_out_of_memory, 0};
  }
  *root = Node{node_document, kEmpty, buffer, nullptr, nullptr, nullptr, nullptr, nullptr};
  xml_parse_result result;
  try {
    result = Parser(buffer, buffer + size, options, root, arena_.get()).Parse();
  } catch (const std::bad_alloc&) {
    result = {status_out_of_memory, 0};
  }
  // Set last, so a partly built tree cannot be reached after an error.
  if (result) n_ = root;
  return result;
}

xml_parse_result xml_document::load_buffer(const char* buffer, std::size_t size, unsigned options,
                                           xml_encoding encoding) {
  // The names and values point into copy_, so the caller may release its buffer on return, and the
  // next call replaces what they point to.
  copy_.assign(buffer, buffer + size);
  copy_.push_back(0);  // room for the terminator of a text that ends the buffer
  xml_parse_result result = load_buffer_inplace(copy_.data(), size, options, encoding);
  return result;
}

// The type test passes over texts and CDATA sections, which a fragment may hold before its first
// element.
xml_node xml_document::document_element() const {
  if (!n_) return xml_node();
  for (Node* c = n_->first_child; c; c = c->next_sibling) {
    if (c->type == node_element) return xml_node(c);
  }
  return xml_node();
}

}  // namespace tolmreports::xml
