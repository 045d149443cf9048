// A small in-place XML reader for the library's two kinds of XML: data packets and stored
// layouts. It builds a read-only tree whose names and values point into the buffer it parsed
// (NUL-terminated there), so a reader can tell where in its file a node stands. The same
// reader serves every platform, so a packet reads alike, and fails alike, everywhere.
//
// The interface is std-like and deliberately close to the well-known DOM readers (node,
// attribute, document, parse options, a result with a status and an offset); only what the
// library needs is there. Not supported: DTDs (a DOCTYPE is skipped), entities other than
// the five predefined ones and character references, namespaces.
#ifndef TOLMREPORTS_ENGINE_XML_DOCUMENT_H_
#define TOLMREPORTS_ENGINE_XML_DOCUMENT_H_

#include <cstddef>
#include <memory>
#include <string_view>
#include <vector>

namespace tolmreports::xml {

enum xml_node_type { node_null, node_document, node_element, node_pcdata, node_cdata };

enum xml_parse_status {
  status_ok,
  status_out_of_memory,
  status_unrecognized_tag,
  status_bad_pi,
  status_bad_comment,
  status_bad_cdata,
  status_bad_doctype,
  status_bad_pcdata,
  status_bad_start_element,
  status_bad_attribute,
  status_bad_end_element,
  status_end_element_mismatch,
  status_no_document_element,
};

// Parse options, combined with |.
// parse_minimal: names and values as they stand in the file (no references replaced, no
// line ends or attribute whitespace normalised), no CDATA nodes, text that is only
// whitespace dropped.
inline constexpr unsigned parse_minimal = 0;
inline constexpr unsigned parse_cdata = 1u << 0;            // CDATA sections become nodes
inline constexpr unsigned parse_escapes = 1u << 1;          // &lt; &#233; ... replaced
inline constexpr unsigned parse_eol = 1u << 2;              // \r\n and \r read as \n
inline constexpr unsigned parse_wconv_attribute = 1u << 3;  // \t \r \n in attribute values read as blanks
// Whitespace-only text is kept when it is the only content of its element.
inline constexpr unsigned parse_ws_pcdata_single = 1u << 4;
// Any number of top-level elements and texts; a document without an element is no error.
inline constexpr unsigned parse_fragment = 1u << 5;
inline constexpr unsigned parse_default = parse_cdata | parse_escapes | parse_eol | parse_wconv_attribute;

// The only encoding: the caller hands over UTF-8 (or bytes that it decodes itself).
enum xml_encoding { encoding_utf8 };

struct xml_parse_result {
  xml_parse_status status = status_ok;
  std::ptrdiff_t offset = 0;  // where in the buffer the parse stopped, for an error
  explicit operator bool() const { return status == status_ok; }
  const char* description() const;
};

namespace detail {
struct Attribute;
struct Node;
}  // namespace detail

class xml_attribute {
 public:
  xml_attribute() = default;
  explicit xml_attribute(detail::Attribute* a) : a_(a) {}
  explicit operator bool() const { return a_ != nullptr; }
  const char* name() const;   // "" for an empty handle
  const char* value() const;  // "" for an empty handle
  xml_attribute next_attribute() const;
  const detail::Attribute* raw() const { return a_; }

 private:
  detail::Attribute* a_ = nullptr;
};

class xml_node {
 public:
  xml_node() = default;
  explicit xml_node(detail::Node* n) : n_(n) {}
  explicit operator bool() const { return n_ != nullptr; }
  xml_node_type type() const;
  const char* name() const;   // an element's name; "" otherwise
  const char* value() const;  // a text's content; "" otherwise
  xml_node first_child() const;
  xml_node next_sibling() const;
  xml_node child(const char* name) const;  // the first child element of that name
  xml_attribute first_attribute() const;
  xml_attribute attribute(const char* name) const;
  // Where an element's name stands in the buffer that was parsed; -1 for other nodes.
  std::ptrdiff_t offset_debug() const;

  template <typename Handle, Handle (Handle::*Next)() const>
  class range {
   public:
    class iterator {
     public:
      explicit iterator(Handle h) : h_(h) {}
      Handle operator*() const { return h_; }
      iterator& operator++() {
        h_ = (h_.*Next)();
        return *this;
      }
      bool operator!=(const iterator& other) const { return h_.raw() != other.h_.raw(); }

     private:
      Handle h_;
    };
    explicit range(Handle first) : first_(first) {}
    iterator begin() const { return iterator(first_); }
    iterator end() const { return iterator(Handle()); }

   private:
    Handle first_;
  };
  range<xml_node, &xml_node::next_sibling> children() const { return range<xml_node, &xml_node::next_sibling>(first_child()); }
  range<xml_attribute, &xml_attribute::next_attribute> attributes() const;

  const detail::Node* raw() const { return n_; }

 protected:
  detail::Node* n_ = nullptr;
};

class xml_document : public xml_node {
 public:
  xml_document();
  ~xml_document();
  xml_document(const xml_document&) = delete;
  xml_document& operator=(const xml_document&) = delete;

  // Parses `size` bytes at `buffer`, which the document then uses for its names and values
  // (it writes NULs into it): the buffer must outlive the document's nodes. A failed parse
  // leaves the document empty. Loading again drops the previous tree.
  xml_parse_result load_buffer_inplace(char* buffer, std::size_t size, unsigned options = parse_default,
                                       xml_encoding encoding = encoding_utf8);
  // The same on a copy of the bytes, which the document keeps.
  xml_parse_result load_buffer(const char* buffer, std::size_t size, unsigned options = parse_default,
                               xml_encoding encoding = encoding_utf8);

  // The first element at the top level; an empty handle when there is none.
  xml_node document_element() const;

  struct Arena;  // the memory of the nodes (xml_document.cc)

 private:
  std::unique_ptr<Arena> arena_;
  std::vector<char> copy_;
};

// Defined here, where xml_attribute is complete.
inline xml_node::range<xml_attribute, &xml_attribute::next_attribute> xml_node::attributes() const {
  return range<xml_attribute, &xml_attribute::next_attribute>(first_attribute());
}

}  // namespace tolmreports::xml

#endif  // TOLMREPORTS_ENGINE_XML_DOCUMENT_H_
