#include "edit_run.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tagsplice {
namespace {

struct SplitCase {
  const char* source;
  std::vector<std::string> pieces;
};

TEST(SplitQuotedTest, SplitsOnSlashesWithQuoteGrouping) {
  const SplitCase cases[] = {
      {"/backup/destination/directory", {"backup", "destination", "directory"}},
      {"backup/destination//directory/",
       {"backup", "destination", "directory"}},
      {"", {}},
      {"///", {}},
      {"/\"\"/a", {"a"}},
      {"/\"a/b\"", {"a/b"}},
      {"/a\"b", {"ab"}},
      {"/a\"/b/c", {"a/b/c"}},  // an open quote runs to the end
      {"/x\"/\"y/z", {"x/y", "z"}},
  };
  for (const SplitCase& c : cases) {
    std::vector<std::string> pieces;
    splitQuoted("/", c.source, pieces);
    EXPECT_EQ(pieces, c.pieces) << "source: " << c.source;
  }
}

TEST(SplitQuotedTest, AppendsToWhatIsThereAndTakesAnyDelimiter) {
  std::vector<std::string> pieces = {"kept"};
  splitQuoted(",;", "a,b;c/d", pieces);
  EXPECT_EQ(pieces, (std::vector<std::string>{"kept", "a", "b", "c/d"}));
}

struct SpanCase {
  const char* label;
  std::string document;
  const char* xpath;
  const char* expected;  // document after the splice with "NEW", or nullptr
};

void PrintTo(const SpanCase& c, std::ostream* os) { *os << c.label; }

std::string spliced(const std::string& document,
                    const std::optional<ContentSpan>& span) {
  return document.substr(0, span->begin) + "NEW" + document.substr(span->end);
}

class FindContentSpanTest : public testing::TestWithParam<SpanCase> {};

TEST_P(FindContentSpanTest, SplicesTheFinalElementOnly) {
  const SpanCase& c = GetParam();
  const std::optional<ContentSpan> span = findContentSpan(c.document, c.xpath);
  if (c.expected == nullptr) {
    EXPECT_FALSE(span.has_value());
    return;
  }
  ASSERT_TRUE(span.has_value());
  ASSERT_LE(span->begin, span->end);
  ASSERT_LE(span->end, c.document.size());
  EXPECT_EQ(spliced(c.document, span), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FindContentSpanTest,
    testing::Values(
        SpanCase{"single", "<a>old</a>", "/a", "<a>NEW</a>"},
        SpanCase{"pretty", "<r>\n  <a>old</a>\n</r>\n", "/r/a",
                 "<r>\n  <a>NEW</a>\n</r>\n"},
        SpanCase{"compact", "<r><a>old</a></r>", "/r/a", "<r><a>NEW</a></r>"},
        SpanCase{"empty_content_refills", "<r><a></a></r>", "/r/a",
                 "<r><a>NEW</a></r>"},
        SpanCase{"children_replaced", "<a>\n<b>x</b>\n<!-- c -->\n</a>", "/a",
                 "<a>NEW</a>"},
        SpanCase{"deep", "<b><d><x>1</x><y><z>old</z></y></d></b>", "/b/d/y/z",
                 "<b><d><x>1</x><y><z>NEW</z></y></d></b>"},
        SpanCase{"parent_with_attributes", "<r v=\"1\">\n<a>old</a>\n</r>",
                 "/r/a", "<r v=\"1\">\n<a>NEW</a>\n</r>"},
        SpanCase{"final_with_attributes_keeps_them",
                 "<r><a id='x>' n=\"/>\">old</a></r>", "/r/a",
                 "<r><a id='x>' n=\"/>\">NEW</a></r>"},
        SpanCase{"final_empty_element_tag", "<a id='1'/><b></a>", "/a",
                 nullptr},
        SpanCase{"final_tag_never_ends", "<a id='1' </a>", "/a", nullptr},
        SpanCase{"closing_before_content", "<a id='1'>x</a><a>y</a>", "/a",
                 nullptr},
        SpanCase{"closing_inside_attribute_tag", "<a x='</a>'>y", "/a",
                 nullptr},
        SpanCase{"first_occurrence_outside_parent",
                 "<a>out</a><r><a>in</a></r>", "/r/a", nullptr},
        SpanCase{"same_element_twice", "<a>x</a>", "/a/a", nullptr},
        SpanCase{"missing_opening", "<r></a></r>", "/r/a", nullptr},
        SpanCase{"missing_closing", "<r><a></r>", "/r/a", nullptr},
        SpanCase{"child_after_parent", "<r></r><a>x</a>", "/r/a", nullptr},
        SpanCase{"no_elements", "<a>x</a>", "//", nullptr},
        SpanCase{"empty_document", "", "/a", nullptr},
        SpanCase{"quoted_name_with_slash", "<a/b>x</a/b>", "/\"a/b\"",
                 "<a/b>NEW</a/b>"},
        SpanCase{"crlf_kept", "<r>\r\n<a>old</a>\r\n</r>\r\n", "/r/a",
                 "<r>\r\n<a>NEW</a>\r\n</r>\r\n"}),
    [](const testing::TestParamInfo<SpanCase>& info) {
      return std::string(info.param.label);
    });

TEST(FindContentSpanTest, NulBytesAroundTheElementStay) {
  const std::string document("\0<a>\0</a>\0", 10);
  const std::optional<ContentSpan> span = findContentSpan(document, "/a");
  ASSERT_TRUE(span.has_value());
  EXPECT_EQ(spliced(document, span), std::string("\0<a>NEW</a>\0", 12));
}

}  // namespace
}  // namespace tagsplice
