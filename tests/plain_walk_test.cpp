// The plain walk: the path's tags found by text search, the span it edits,
// and the attribute pieces of a path.
#include "path_syntax.h"
#include "plain_walk.h"
#include "outcome.h"
#include "reason_text.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace tagsplice {
namespace {

// The span the plain walk edits for `xpath`, without the reason (and with
// no replacement to check).
std::optional<ContentSpan> findContentSpan(std::string_view document,
                                           std::string_view xpath) {
  ContentSpan span;
  // A failed walk gives nullopt whatever the reason was, so callers never see what span then
  // holds.
  if (!findEditSpan(document, xpath, {}, span).ok()) return std::nullopt;
  return span;
}

struct SpanCase {
  const char* label;
  std::string document;
  const char* xpath;
  const char* expected;  // document after the splice with "NEW", or nullptr
};

// gtest finds this overload by argument-dependent lookup, so it has to stay in the namespace of
// SpanCase. Failures and test listings then show the label instead of a dump of the struct's
// bytes.
void PrintTo(const SpanCase& c, std::ostream* os) { *os << c.label; }

// Cuts out the half-open range from begin to end. In the document of the single case that is 3 to
// 6, so old gives way to NEW and both tags stay. The optional is dereferenced unchecked, so a
// caller must first assert that it holds a value.
std::string spliced(const std::string& document,
                    const std::optional<ContentSpan>& span) {
  return document.substr(0, span->begin) + "NEW" + document.substr(span->end);
}

// Makes SpanCase the parameter type of the suite. Each row becomes a test of its own, so a failing
// assertion ends only that row.
class FindContentSpanTest : public testing::TestWithParam<SpanCase> {};

TEST_P(FindContentSpanTest, SplicesTheFinalElementOnly) {
  const SpanCase& c = GetParam();
  const std::optional<ContentSpan> span = findContentSpan(c.document, c.xpath);
  // A null expected means the walk must refuse; returning here also keeps the null pointer out of
  // the comparison at the end.
  if (c.expected == nullptr) {
    EXPECT_FALSE(span.has_value());
    return;
  }
  ASSERT_TRUE(span.has_value());
  // Both bounds are checked before the splice: a begin beyond end would repeat text, and substr
  // throws when its start lies past the size.
  ASSERT_LE(span->begin, span->end);
  ASSERT_LE(span->end, c.document.size());
  EXPECT_EQ(spliced(c.document, span), c.expected);
}

// Several rows fix where the text search gives up. In first_occurrence_outside_parent the first a
// stands before r, and /r/a gets no span although another a sits inside r. /a/a on a single a
// fails because one tag cannot serve two pieces. In final_with_attributes_keeps_them the
// greater-than signs inside quoted values do not end the tag, so only old is replaced.
// children_replaced shows that the span reaches over child elements and comments up to the closing
// tag.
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
      // The label becomes the last part of the test's name, so it must be unique in this list and
      // made of letters, digits and underscores, or gtest refuses it.
      return std::string(info.param.label);
    });

// Unlike SpanCase, a row names the exact reason and brings its own replacement, because whether an
// edit is allowed can depend on the new text.
struct AttributeCase {
  const char* label;
  std::string document;
  const char* xpath;
  const char* replacement;
  Reason reason;
  const char* expected;  // the document after the edit, when kOk
};

void PrintTo(const AttributeCase& c, std::ostream* os) { *os << c.label; }

class AttributePathTest : public testing::TestWithParam<AttributeCase> {};

TEST_P(AttributePathTest, EditsTheRightAttributeOrSaysWhyNot) {
  const AttributeCase& c = GetParam();
  ContentSpan span;
  // The replacement is passed for checking and not inserted: a double quote in it is refused for a
  // value in double quotes but accepted for one in single quotes. The splice is left to the end of
  // this test.
  const Outcome outcome = findEditSpan(c.document, c.xpath, c.replacement, span);
  ASSERT_EQ(outcome.reason, c.reason) << reasonText(outcome);
  if (c.reason != Reason::kOk) return;
  ASSERT_LE(span.begin, span.end);
  ASSERT_LE(span.end, c.document.size());
  // For an attribute the span covers the value between its quotes, so v='old' becomes v='new' with
  // the document's own quote marks.
  EXPECT_EQ(c.document.substr(0, span.begin) + c.replacement +
                c.document.substr(span.end),
            c.expected);
}

// Two sibling add elements differ in key, so a selector has something to choose between. The
// second has a blank before its end and the first has none, which lets the expected documents show
// that bytes outside the span stay as they were.
const char kAppConfig[] =
    "<configuration>\n  <appSettings>\n"
    "    <add key=\"Server\" value=\"db1\"/>\n"
    "    <add key=\"Port\" value=\"1433\" />\n"
    "  </appSettings>\n</configuration>\n";

// In selector_hits_second_sibling the walk passes the add with key Server, goes on to the one with
// key Port and replaces 1433 by 8080. A plain piece does not search on like this:
// first_opening_outside fails at the b before r. The child_of_an_empty_element_tag row asks for t
// below an s that closes itself, and the t that follows as a sibling does not count. An attribute
// piece needs an element before it and nothing after it, so /@a and /r/@a/b both give
// kAttributeNotLast.
INSTANTIATE_TEST_SUITE_P(
    Cases, AttributePathTest,
    testing::Values(
        AttributeCase{"selector_hits_second_sibling", kAppConfig,
                      "/configuration/appSettings/add[@key=\"Port\"]/@value",
                      "8080", Reason::kOk,
                      "<configuration>\n  <appSettings>\n"
                      "    <add key=\"Server\" value=\"db1\"/>\n"
                      "    <add key=\"Port\" value=\"8080\" />\n"
                      "  </appSettings>\n</configuration>\n"},
        AttributeCase{"selector_with_single_quotes_in_the_path", kAppConfig,
                      "/configuration/appSettings/add[@key='Server']/@value",
                      "db2", Reason::kOk,
                      "<configuration>\n  <appSettings>\n"
                      "    <add key=\"Server\" value=\"db2\"/>\n"
                      "    <add key=\"Port\" value=\"1433\" />\n"
                      "  </appSettings>\n</configuration>\n"},
        AttributeCase{"tag_in_comment_before_parent_is_skipped",
                      "<!-- <add key='P' value='c'/> --><s>\n<add key='P' "
                      "value='v'/>\n</s>",
                      "/s/add[@key=P]/@value", "w", Reason::kOk,
                      "<!-- <add key='P' value='c'/> --><s>\n<add key='P' "
                      "value='w'/>\n</s>"},
        AttributeCase{"plain_pieces_after_a_selector",
                      "<config>\n<item id=\"1\"><name>a</name></item>\n"
                      "<item id=\"2\"><name>b</name></item>\n</config>",
                      "/config/item[@id=2]/name", "X", Reason::kOk,
                      "<config>\n<item id=\"1\"><name>a</name></item>\n"
                      "<item id=\"2\"><name>X</name></item>\n</config>"},
        AttributeCase{"empty_element_tag_attribute",
                      "<Server>\n <Service>\n  <Connector port=\"8080\" "
                      "protocol=\"HTTP/1.1\"/>\n </Service>\n</Server>\n",
                      "/Server/Service/Connector/@port", "9090", Reason::kOk,
                      "<Server>\n <Service>\n  <Connector port=\"9090\" "
                      "protocol=\"HTTP/1.1\"/>\n </Service>\n</Server>\n"},
        AttributeCase{"closing_tag_elsewhere_plays_no_part",
                      "<r>\n<c a='1'/>\n</r><c b='2'>x</c>", "/r/c/@a", "2",
                      Reason::kOk, "<r>\n<c a='2'/>\n</r><c b='2'>x</c>"},
        AttributeCase{"single_quotes_stay_single", "<r>\n<e v='old'/>\n</r>",
                      "/r/e/@v", "new", Reason::kOk,
                      "<r>\n<e v='new'/>\n</r>"},
        AttributeCase{"other_quote_in_the_value_is_fine",
                      "<r>\n<e v='old'/>\n</r>", "/r/e/@v", "say \"hi\"",
                      Reason::kOk, "<r>\n<e v='say \"hi\"'/>\n</r>"},
        AttributeCase{"gt_inside_another_value",
                      "<r>\n<add note=\"a>b\" key=\"k\" value=\"1\"/>\n</r>",
                      "/r/add[@key=k]/@value", "2", Reason::kOk,
                      "<r>\n<add note=\"a>b\" key=\"k\" value=\"2\"/>\n</r>"},
        AttributeCase{"selector_value_holding_a_slash",
                      "<r>\n<lib path=\"/usr\" v=\"1\"/>\n<lib "
                      "path=\"/usr/lib\" v=\"2\"/>\n</r>",
                      "/r/lib[@path=\"/usr/lib\"]/@v", "3", Reason::kOk,
                      "<r>\n<lib path=\"/usr\" v=\"1\"/>\n<lib "
                      "path=\"/usr/lib\" v=\"3\"/>\n</r>"},
        AttributeCase{"selector_content_edit",
                      "<r>\n<s n='a'>1</s>\n<s n='b'>2</s>\n</r>",
                      "/r/s[@n=b]", "3", Reason::kOk,
                      "<r>\n<s n='a'>1</s>\n<s n='b'>3</s>\n</r>"},
        AttributeCase{"selector_as_first_piece",
                      "<s n='a'>1</s><s n='b'>2</s>", "/s[@n=b]", "3",
                      Reason::kOk, "<s n='a'>1</s><s n='b'>3</s>"},
        AttributeCase{"selector_value_must_match_exactly",
                      "<r>\n<s n='ab'>1</s>\n</r>", "/r/s[@n=a]", "3",
                      Reason::kOpenTagMissing, nullptr},
        AttributeCase{"selector_outside_its_parent",
                      "<r>\n</r>\n<s n='a'>1</s>", "/r/s[@n=a]", "3",
                      Reason::kOpenTagOutside, nullptr},
        AttributeCase{"content_of_an_empty_element_tag",
                      "<r>\n<s n='a'/>\n</r>", "/r/s[@n=a]", "3",
                      Reason::kEmptyElementTag, nullptr},
        AttributeCase{"child_of_an_empty_element_tag",
                      "<r>\n<s n='a'/><t>x</t>\n</r>", "/r/s[@n=a]/t", "3",
                      Reason::kInsideEmptyElement, nullptr},
        AttributeCase{"missing_attribute", kAppConfig,
                      "/configuration/appSettings/add/@nothing", "1",
                      Reason::kAttributeMissing, nullptr},
        AttributeCase{"attribute_of_a_plain_tag", "<r>\n<a>x</a>\n</r>",
                      "/r/a/@v", "1", Reason::kAttributeMissing, nullptr},
        AttributeCase{"quote_in_the_replacement", kAppConfig,
                      "/configuration/appSettings/add/@value", "a\"b",
                      Reason::kQuoteInReplacement, nullptr},
        AttributeCase{"unquoted_value", "<r>\n<e v=1>x</e>\n</r>", "/r/e/@v",
                      "2", Reason::kAttributeUnquoted, nullptr},
        AttributeCase{"attribute_not_last", "<r a='1'><b>x</b></r>",
                      "/r/@a/b", "2", Reason::kAttributeNotLast, nullptr},
        AttributeCase{"attribute_alone", "<r a='1'>x</r>", "/@a", "2",
                      Reason::kAttributeNotLast, nullptr},
        AttributeCase{"no_elements", "<r a='1'>x</r>", "//", "2",
                      Reason::kNoElements, nullptr},
        AttributeCase{"missing_element", "<r>x</r>", "/r/b", "2",
                      Reason::kOpenTagMissing, nullptr},
        AttributeCase{"missing_closing", "<r><b>x</r>", "/r/b", "2",
                      Reason::kCloseTagMissing, nullptr},
        AttributeCase{"first_opening_outside", "<b>1</b><r>\n<b>2</b>\n</r>",
                      "/r/b", "2", Reason::kOpenTagOutside, nullptr},
        AttributeCase{"final_tag_never_ends", "</a><a id='1>x", "/a", "2",
                      Reason::kTagNeverEnds, nullptr},
        AttributeCase{"closing_before_content", "<a id='1'>x</a><a>y</a>",
                      "/a", "2", Reason::kCloseBeforeContent, nullptr}),
    [](const testing::TestParamInfo<AttributeCase>& info) {
      // The fixture name keeps rows with equal labels apart, such as missing_closing, which stands
      // in both lists.
      return std::string(info.param.label);
    });

TEST(FindContentSpanTest, NulBytesAroundTheElementStay) {
  // The length is given because the literal holds NUL bytes; without it the string would end at
  // the first one and be empty. The 10 is three NULs, three characters of the opening tag and four
  // of the closing one.
  const std::string document("\0<a>\0</a>\0", 10);
  const std::optional<ContentSpan> span = findContentSpan(document, "/a");
  ASSERT_TRUE(span.has_value());
  // The span runs from 4 to 5, so the NUL that was the content gives way to NEW while the outer
  // two stay: 10 - 1 + 3 = 12.
  EXPECT_EQ(spliced(document, span), std::string("\0<a>NEW</a>\0", 12));
}

}  // namespace
}  // namespace tagsplice
