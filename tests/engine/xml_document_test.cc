// The library's XML reader: the tree it builds in place, what each parse option changes, and
// the status and place of each kind of malformed input.
#include "engine/xml_document.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace tolmreports::xml {
namespace {

// The tree as text: elements as name[attr=value,...](children), texts quoted.
std::string Dump(xml_node node) {
  std::string out;
  for (xml_node child = node.first_child(); child; child = child.next_sibling()) {
    if (!out.empty()) out += ' ';
    if (child.type() == node_element) {
      out += child.name();
      std::string attributes;
      for (xml_attribute a : child.attributes()) {
        attributes += (attributes.empty() ? "" : ",") + std::string(a.name()) + "=" + a.value();
      }
      if (!attributes.empty()) out += "[" + attributes + "]";
      if (child.first_child()) out += "(" + Dump(child) + ")";
    } else {
      out += std::string(child.type() == node_cdata ? "cdata'" : "'") + child.value() + "'";
    }
  }
  return out;
}

TEST(XmlDocument, BuildsTheTreeThatEachOptionAsksFor) {
  struct Case {
    const char* xml;
    unsigned options;
    const char* tree;
  };
  const Case kCases[] = {
      // Minimal: names and values as they stand, blank texts dropped, the rest skipped.
      {"<?xml version=\"1.0\"?>\n<!-- c --><A x=\"1&amp;2\" y='b'>\n  <B/>t&lt;\n</A>", parse_minimal,
       "A[x=1&amp;2,y=b](B 't&lt;\n')"},
      {"<!DOCTYPE A [<!ELEMENT A ANY>]><A><![CDATA[<raw>]]></A>", parse_minimal, "A"},
      // The default: references replaced, line ends and attribute blanks normalised, CDATA kept.
      {"<A x=\"1&amp;2&#233;&#x4E2D;\ty\r\nz\">a&lt;b&gt;&apos;&quot;&unknown;\r\n</A>", parse_default,
       "A[x=1&2\xC3\xA9\xE4\xB8\xAD y z](\'a<b>'\"&unknown;\n')"},
      {"<A><![CDATA[<raw> & ]]></A>", parse_default, "A(cdata'<raw> & ')"},
      // A blank text is kept as the only content of its element, and only then.
      {"<A><B> </B><C> <D/> </C></A>", parse_default | parse_ws_pcdata_single, "A(B(' ') C(D))"},
      {"<A><B> </B></A>", parse_default, "A(B)"},
      // A fragment: several top-level elements and texts.
      {"<ROW a=\"1\"/>\n<ROW a=\"2\"/>", parse_minimal | parse_fragment, "ROW[a=1] ROW[a=2]"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.xml);
    xml_document doc;
    const xml_parse_result result = doc.load_buffer(c.xml, std::strlen(c.xml), c.options);
    ASSERT_TRUE(result) << result.description() << " at " << result.offset;
    EXPECT_EQ(Dump(doc), c.tree);
  }
}

TEST(XmlDocument, NamesAndValuesStayInTheBufferSoThatAReaderCanPlaceThem) {
  std::string xml = "<P>\n  <F attrname=\"n\"/>\n</P>";
  xml_document doc;
  ASSERT_TRUE(doc.load_buffer_inplace(xml.data(), xml.size(), parse_minimal));
  const xml_node f = doc.document_element().child("F");
  ASSERT_TRUE(f);
  EXPECT_EQ(f.name(), xml.data() + 7);
  EXPECT_EQ(f.offset_debug(), 7);
  EXPECT_EQ(f.attribute("attrname").value(), xml.data() + 19);
  EXPECT_FALSE(f.attribute("missing"));
  EXPECT_STREQ(f.attribute("missing").value(), "");
  EXPECT_FALSE(doc.document_element().child("G"));
  // A document is loaded again in place of the last one.
  std::string next = "<Q/>";
  ASSERT_TRUE(doc.load_buffer_inplace(next.data(), next.size(), parse_minimal));
  EXPECT_STREQ(doc.document_element().name(), "Q");
}

TEST(XmlDocument, MalformedInputGivesItsStatusWhereTheParseStopped) {
  struct Case {
    const char* xml;
    unsigned options;
    xml_parse_status status;
    std::ptrdiff_t offset;  // -1: not checked
  };
  const Case kCases[] = {
      {"", parse_minimal, status_no_document_element, -1},
      {"hello", parse_minimal, status_no_document_element, -1},
      {"<A><B></A>", parse_minimal, status_end_element_mismatch, 8},
      {"<A>", parse_minimal, status_end_element_mismatch, 3},
      {"<A x=\"1\"\n<B/></A>", parse_minimal, status_bad_start_element, 9},
      {"<A x=1/>", parse_minimal, status_bad_attribute, 5},
      {"<A x></A>", parse_minimal, status_bad_attribute, 4},
      {"<A x=\"1></A>", parse_minimal, status_bad_attribute, 6},
      {"<A x=\"1\"y=\"2\"/>", parse_minimal, status_bad_start_element, 8},
      {"<A></A >x</A>", parse_minimal, status_end_element_mismatch, -1},
      {"<A><1/></A>", parse_minimal, status_unrecognized_tag, 4},
      {"<A><!-- open</A>", parse_minimal, status_bad_comment, -1},
      {"<A><![CDATA[open</A>", parse_default, status_bad_cdata, -1},
      {"<?xml version=\"1.0\"", parse_minimal, status_bad_pi, -1},
      {"<!DOCTYPE A [", parse_minimal, status_bad_doctype, -1},
      {"<A/", parse_minimal, status_bad_start_element, -1},
      {"</A>", parse_minimal, status_end_element_mismatch, 2},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.xml);
    xml_document doc;
    const xml_parse_result result = doc.load_buffer(c.xml, std::strlen(c.xml), c.options);
    EXPECT_EQ(result.status, c.status) << result.description();
    if (c.offset >= 0) {
      EXPECT_EQ(result.offset, c.offset);
    }
    EXPECT_FALSE(doc.document_element());
    EXPECT_STRNE(result.description(), "No error");
  }
}

}  // namespace
}  // namespace tolmreports::xml
