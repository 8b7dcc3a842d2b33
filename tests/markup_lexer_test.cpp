// --strict reads the document as XML does: it selects what XPath selects,
// compares values as XML reads them, refuses a document that is not
// well-formed, and never writes one that is not. Each row edits (or reads) a
// document in memory and shows the bytes or the reason.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "command_line.h"
#include "edit_run.h"
#include "markup_lexer.h"
#include "outcome.h"
#include "reason_text.h"

namespace tagsplice {
namespace {

// One row of the tables below. runCase turns it into options and an edit in memory, and the test
// body compares what comes back. A new row needs no code unless it uses a flag that runCase does
// not look for.
struct XmlCase {
  const char* label;
  std::string document;
  std::vector<std::string> flags;  // --all, --create, --delete, --get, -e
  std::string xpath;
  std::string text;
  // When this is not kOk, the expected text is not compared, so such rows leave it empty.
  Reason reason;
  std::string expected;  // the document after the edit, or the --get value
};

// GoogleTest finds this by argument-dependent lookup and prints the label for a failing row.
// Without it, a type it cannot print is shown as raw bytes.
void PrintTo(const XmlCase& c, std::ostream* os) { *os << c.label; }

// Compares whole strings, and nothing reports a flag that is never asked for. A misspelt flag in a
// row is therefore ignored silently, and the row runs without it.
bool has(const std::vector<std::string>& flags, const char* flag) {
  for (const std::string& f : flags) {
    if (f == flag) return true;
  }
  return false;
}

// Shared by the table tests and the malformed-document test. It asserts nothing itself: the
// outcome is returned and the text goes into result, so each caller can decide what counts as
// right.
Outcome runCase(const XmlCase& c, std::string& result, RunReport& report) {
  Options options;
  options.strict = true;
  options.all = has(c.flags, "--all");
  options.create = has(c.flags, "--create");
  options.get = has(c.flags, "--get");
  options.escape = has(c.flags, "-e");
  if (has(c.flags, "--delete")) {
    // A deletion travels as an edit request whose last member is true, and options.xpath stays
    // unset. The other rows, reads included, use the single path and text of the options.
    options.moreEdits.push_back({c.xpath, "", true});
  } else {
    options.xpath = c.xpath;
    options.replacementText = c.text;
  }
  std::string edited, value;
  Outcome outcome = editDocument(c.document, options, edited, value, report);
  // A read leaves its answer in value, an edit in edited. After a failure the string means nothing
  // to the callers, which look at the outcome first.
  result = options.get ? value : edited;
  return outcome;
}

class XmlCaseTest : public testing::TestWithParam<XmlCase> {};

TEST_P(XmlCaseTest, AgreesWithXml) {
  const XmlCase& c = GetParam();
  std::string result;
  RunReport report;
  const Outcome outcome = runCase(c, result, report);
  // The reason is asserted first and ends the test when it differs, so a wrong outcome is reported
  // with its message rather than as a confusing difference of texts.
  ASSERT_EQ(outcome.reason, c.reason) << reasonText(outcome);
  if (c.reason == Reason::kOk) EXPECT_EQ(result, c.expected);
}

// The outer a has v equal to 1, but the inner a, nearer to c, has no v. For //a[v="1"]/b//c the
// match must therefore go through the outer a and its b, with c any number of levels below.
const char kNested[] =
    "<r><a><v>1</v><b><a><b><c>old</c></b></a></b></a></r>";

INSTANTIATE_TEST_SUITE_P(
    Selection, XmlCaseTest,
    testing::Values(
        // A failed condition of the nearest candidate must not hide a match
        // under one further up.
        XmlCase{"descendant_below_a_failing_inner_candidate",
                kNested,
                {"--delete"},
                "//a[v=\"1\"]/b//c",
                "",
                Reason::kOk,
                "<r><a><v>1</v><b><a><b></b></a></b></a></r>"},
        XmlCase{"descendant_through_outer_parent",
                "<r><a><a><x>1</x></a></a><b/></r>",
                {"--get"},
                "//*[b]/a//x",
                "",
                Reason::kOk,
                "1"},
        XmlCase{"both_descendants_counted",
                "<r><a><a k=\"1\"><a k=\"2\"/></a></a><b/></r>",
                {"--get", "--all"},
                "//*[b]/a//a/@k",
                "",
                Reason::kOk,
                "1\n2\n"},
        XmlCase{"get_all_leaves_out_a_match_inside_another",
                "<r><a><a><a/></a></a><b/></r>",
                {"--get", "--all"},
                "//*[b]/a//a",
                "",
                Reason::kOk,
                "<a/>\n"},
        XmlCase{"two_selected_are_ambiguous",
                "<r><a><a><a/></a></a><b/></r>",
                {},
                "//*[b]/a//a",
                "x",
                Reason::kAmbiguous,
                ""},
        XmlCase{"long_path_over_one_name",
                [] {
                  // Seventy levels exceed the 64 bits of a machine word, so this row would expose
                  // a matcher that tracks the steps of a path in a single one.
                  std::string d;
                  for (int k = 0; k < 70; ++k) d += "<a>";
                  d += "v";
                  for (int k = 0; k < 70; ++k) d += "</a>";
                  return d;
                }(),
                {"--get"},
                [] {
                  // The path is absolute and as long as the document is deep, so only the
                  // innermost element matches, although every element has the same name.
                  std::string p;
                  for (int k = 0; k < 70; ++k) p += "/a";
                  return p;
                }(),
                "",
                Reason::kOk,
                "v"}));

// Conditions compare values as XML reads them, while a plain --get returns the bytes as they
// stand: the first row matches on a line feed yet prints CR LF. In an attribute, a literal tab and
// a CR LF pair each become one space, so the value compared is 'x y z'. A tab written as &#9;
// survives, which is why the last row expects "x\ty z". With -e, references in the element's own
// text are decoded, but the markup of a child is copied unchanged.
INSTANTIATE_TEST_SUITE_P(
    Values, XmlCaseTest,
    testing::Values(XmlCase{"cdata_cr_lf_reads_as_lf",
                            "<r><a><![CDATA[x\r\ny]]></a></r>",
                            {"--get"},
                            "/r/a[.=\"x\ny\"]",
                            "",
                            Reason::kOk,
                            "<![CDATA[x\r\ny]]>"},
                    XmlCase{"text_lone_cr_reads_as_lf",
                            "<r><a k='1'>x\ry</a></r>",
                            {},
                            "/r/a[.=\"x\ny\"]/@k",
                            "z",
                            Reason::kOk,
                            "<r><a k='z'>x\ry</a></r>"},
                    XmlCase{"attribute_blanks_normalised",
                            "<r><a k=\"x\ty\r\nz\" m=\"1\"/></r>",
                            {},
                            "/r/a[@k='x y z']/@m",
                            "w",
                            Reason::kOk,
                            "<r><a k=\"x\ty\r\nz\" m=\"w\"/></r>"},
                    XmlCase{"declared_entity_not_compared",
                            "<!DOCTYPE r [<!ENTITY e \"x\">]><r><a>&e;</a></r>",
                            {},
                            "/r/a[.='x']",
                            "z",
                            Reason::kNoMatch,
                            ""},
                    XmlCase{"get_e_leaves_child_markup",
                            "<r><a>&lt;<c v=\"&quot;x&#x3C;\"/>&#65;</a></r>",
                            {"--get", "-e"},
                            "/r/a",
                            "",
                            Reason::kOk,
                            "<<c v=\"&quot;x&#x3C;\"/>A"},
                    XmlCase{"get_e_line_ends_as_xml_reads_them",
                            "<r><a>x\r\ny<![CDATA[\r]]></a></r>",
                            {"--get", "-e"},
                            "/r/a",
                            "",
                            Reason::kOk,
                            "x\ny\n"},
                    XmlCase{"get_e_attribute_normalised",
                            "<r><a k=\"x&#9;y\tz\"/></r>",
                            {"--get", "-e"},
                            "/r/a/@k",
                            "",
                            Reason::kOk,
                            "x\ty z"}));

INSTANTIATE_TEST_SUITE_P(
    Edits, XmlCaseTest,
    testing::Values(XmlCase{"create_never_makes_star",
                            "<r/>",
                            {"--create"},
                            "/r/b[*=1]",
                            "x",
                            Reason::kCannotCreate,
                            ""},
                    XmlCase{"create_control_character_in_condition",
                            "<r/>",
                            {"--create"},
                            "/r/a[@k='\x02']",
                            "1",
                            Reason::kUnsafeText,
                            ""},
                    XmlCase{"create_undeclared_prefix",
                            "<r/>",
                            {"--create"},
                            "/r/b:x",
                            "1",
                            Reason::kCannotCreate,
                            ""},
                    XmlCase{"create_undeclared_attribute_prefix",
                            "<r><a/></r>",
                            {"--create"},
                            "/r/a/@p:k",
                            "1",
                            Reason::kCannotCreate,
                            ""},
                    XmlCase{"create_declared_prefix",
                            "<r xmlns:b='u'/>",
                            {"--create"},
                            "/r/b:x",
                            "1",
                            Reason::kOk,
                            "<r xmlns:b='u'>\n  <b:x>1</b:x>\n</r>"},
                    XmlCase{"document_element_not_deleted",
                            "<r><a/></r>",
                            {"--delete"},
                            "/r",
                            "",
                            Reason::kRootDelete,
                            ""},
                    XmlCase{"document_element_not_deleted_by_any_name",
                            "<r><a/></r>",
                            {"--delete", "--all"},
                            "//*",
                            "",
                            Reason::kNestedTargets,
                            ""},
                    XmlCase{"attribute_of_missing_single_step",
                            "<r/>",
                            {"--delete"},
                            "/x/@a",
                            "",
                            Reason::kNoMatch,
                            ""},
                    XmlCase{"single_step_naming_another_document_element",
                            "<r/>",
                            {"--delete"},
                            "/x",
                            "",
                            Reason::kNoMatch,
                            ""},
                    XmlCase{"path_function_is_no_name",
                            "<r/>",
                            {},
                            "/r/name()",
                            "x",
                            Reason::kPathSyntax,
                            ""},
                    XmlCase{"final_text_step_sets_the_text",
                            "<r/>",
                            {},
                            "/r/text()",
                            "x",
                            Reason::kOk,
                            "<r>x</r>"},
                    XmlCase{"final_text_step_reads_the_text",
                            "<r><a>1</a><a k='2'>&lt;2</a></r>",
                            {"--get", "-e"},
                            "/r/a[@k]/text()",
                            "",
                            Reason::kOk,
                            "<2"},
                    XmlCase{"final_text_step_creates_the_element",
                            "<r/>",
                            {"--create"},
                            "/r/a[@k='1']/text()",
                            "x",
                            Reason::kOk,
                            "<r>\n  <a k=\"1\">x</a>\n</r>"},
                    XmlCase{"text_step_inside_the_path_refused",
                            "<r><a/></r>",
                            {},
                            "/r/text()/a",
                            "x",
                            Reason::kPathSyntax,
                            ""},
                    XmlCase{"path_name_with_ampersand",
                            "<r/>",
                            {"--create"},
                            "/r/a&b",
                            "x",
                            Reason::kPathSyntax,
                            ""},
                    XmlCase{"path_name_with_digit_first",
                            "<r/>",
                            {"--create"},
                            "/r/1abc",
                            "x",
                            Reason::kPathSyntax,
                            ""},
                    XmlCase{"path_attribute_name_checked",
                            "<r/>",
                            {"--create"},
                            "/r/@a(b)",
                            "x",
                            Reason::kPathSyntax,
                            ""}));

// A new text that would not be well-formed where it goes is refused unless
// -e writes it as a value; well-formed markup still goes in.
INSTANTIATE_TEST_SUITE_P(
    NewTexts, XmlCaseTest,
    testing::Values(
        XmlCase{"content_raw_ampersand_and_lt",
                "<r><a>1</a></r>",
                {},
                "/r/a",
                "Server=db2;Password=p&ss<1",
                Reason::kUnsafeText,
                ""},
        XmlCase{"content_raw_ampersand_escaped",
                "<r><a>1</a></r>",
                {"-e"},
                "/r/a",
                "Server=db2;Password=p&ss<1",
                Reason::kOk,
                "<r><a>Server=db2;Password=p&amp;ss&lt;1</a></r>"},
        XmlCase{"content_markup_goes_in",
                "<r><a>1</a></r>",
                {},
                "/r/a",
                "<b k='1'>x &amp; y</b><!-- c -->",
                Reason::kOk,
                "<r><a><b k='1'>x &amp; y</b><!-- c --></a></r>"},
        XmlCase{"content_unclosed_tag",
                "<r><a>1</a></r>",
                {},
                "/r/a",
                "<b>x",
                Reason::kUnsafeText,
                ""},
        XmlCase{"content_stray_close",
                "<r><a>1</a></r>",
                {},
                "/r/a",
                "x</a><a>",
                Reason::kUnsafeText,
                ""},
        XmlCase{"content_cdata_end",
                "<r><a>1</a></r>",
                {},
                "/r/a",
                "]]>",
                Reason::kUnsafeText,
                ""},
        XmlCase{"content_control_even_escaped",
                "<r><a>1</a></r>",
                {"-e"},
                "/r/a",
                "x\x01",
                Reason::kUnsafeText,
                ""},
        XmlCase{"content_unknown_entity",
                "<r><a>1</a></r>",
                {},
                "/r/a",
                "&nbsp;",
                Reason::kUnsafeText,
                ""},
        XmlCase{"attribute_lt",
                "<r><a v=\"1\"/></r>",
                {},
                "/r/a/@v",
                "a<b",
                Reason::kUnsafeText,
                ""},
        XmlCase{"attribute_raw_ampersand",
                "<r><a v=\"1\"/></r>",
                {},
                "/r/a/@v",
                "p&ss",
                Reason::kUnsafeText,
                ""},
        XmlCase{"attribute_reference_goes_in",
                "<r><a v=\"1\"/></r>",
                {},
                "/r/a/@v",
                "p&amp;ss&#33;",
                Reason::kOk,
                "<r><a v=\"p&amp;ss&#33;\"/></r>"},
        XmlCase{"attribute_quote",
                "<r><a v=\"1\"/></r>",
                {},
                "/r/a/@v",
                "say \"x\"",
                Reason::kQuoteInReplacement,
                ""},
        XmlCase{"attribute_escaped",
                "<r><a v=\"1\"/></r>",
                {"-e"},
                "/r/a/@v",
                "a<b&\"",
                Reason::kOk,
                "<r><a v=\"a&lt;b&amp;&quot;\"/></r>"},
        XmlCase{"latin1_text_in_utf8",
                "<r><a>1</a></r>",
                {},
                "/r/a",
                "M\xFCller",
                Reason::kUnsafeText,
                ""},
        XmlCase{"latin1_text_in_utf8_escaped",
                "<r><a>1</a></r>",
                {"-e"},
                "/r/a",
                "M\xFCller",
                Reason::kUnsafeText,
                ""},
        XmlCase{"latin1_value_in_utf8_escaped",
                "<r><a v=\"1\"/></r>",
                {"-e"},
                "/r/a/@v",
                "M\xFCller",
                Reason::kUnsafeText,
                ""},
        XmlCase{"fffe_in_text",
                "<r><a>1</a></r>",
                {"-e"},
                "/r/a",
                "\xEF\xBF\xBE",
                Reason::kUnsafeText,
                ""},
        XmlCase{"ffff_in_value",
                "<r><a v=\"1\"/></r>",
                {},
                "/r/a/@v",
                "\xEF\xBF\xBF",
                Reason::kUnsafeText,
                ""},
        XmlCase{"encoded_surrogate_in_text",
                "<r><a>1</a></r>",
                {},
                "/r/a",
                "\xED\xA0\x80",
                Reason::kUnsafeText,
                ""},
        XmlCase{"overlong_in_created_attribute",
                "<r/>",
                {"--create"},
                "/r/@k",
                "\xC0\xAF",
                Reason::kUnsafeText,
                ""},
        XmlCase{"utf8_text_goes_in",
                "<r><a>1</a></r>",
                {"-e"},
                "/r/a",
                "M\xC3\xBCller \xF0\x9F\x98\x80 \xEF\xBF\xBD",
                Reason::kOk,
                "<r><a>M\xC3\xBCller \xF0\x9F\x98\x80 \xEF\xBF\xBD</a></r>"},
        XmlCase{
            "latin1_text_in_latin1",
            "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><r><a>1</a></r>",
            {},
            "/r/a",
            "M\xFCller \xEF\xBF\xBE",
            Reason::kOk,
            "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><r><a>M\xFCller "
            "\xEF\xBF\xBE</a></r>"},
        XmlCase{"delete_of_a_declaration_in_use_by_an_element",
                "<r xmlns:p=\"urn:p\"><a><p:b/></a></r>",
                {"--delete"},
                "/r/@xmlns:p",
                "",
                Reason::kDeclarationInUse,
                ""},
        XmlCase{"delete_of_a_declaration_in_use_by_an_attribute",
                "<r xmlns:p=\"urn:p\"><a p:k=\"1\"/></r>",
                {"--delete"},
                "/r/@xmlns:p",
                "",
                Reason::kDeclarationInUse,
                ""},
        XmlCase{"delete_of_a_declaration_shadowed_below",
                "<r xmlns:p=\"urn:p\"><a xmlns:p=\"urn:q\"><p:b/></a></r>",
                {"--delete"},
                "/r/@xmlns:p",
                "",
                Reason::kOk,
                "<r><a xmlns:p=\"urn:q\"><p:b/></a></r>"},
        XmlCase{"delete_of_a_declaration_no_name_uses",
                "<r xmlns:p=\"urn:p\" xmlns:q=\"urn:q\"><q:a/></r>",
                {"--delete"},
                "/r/@xmlns:p",
                "",
                Reason::kOk,
                "<r xmlns:q=\"urn:q\"><q:a/></r>"},
        XmlCase{"created_content_checked",
                "<r/>",
                {"--create"},
                "/r/a",
                "a<b",
                Reason::kUnsafeText,
                ""},
        XmlCase{"created_attribute_checked",
                "<r/>",
                {"--create"},
                "/r/@k",
                "a&b",
                Reason::kUnsafeText,
                ""}));

// Every rule of well-formedness the walk checks, broken once; the file is
// refused with the place.
TEST(MalformedDocumentTest, RefusedWithTheRuleAndPlace) {
  // The documents are the smallest that break one rule each. For a repeated attribute the place is
  // the second one, and for a missing document element it is the end of the input: "<!-- only -->"
  // is 13 bytes long, hence 13.
  const struct {
    const char* label;
    std::string document;
    const char* says;  // part of the reason
    // Counted in bytes from 0, with a byte order mark included: in the row not_utf8_after_bom,
    // three bytes of mark and three of "<r>" put the bad byte at 6. Inserting anything into a
    // document means recounting this.
    size_t at;         // offset of the place
  } cases[] = {
      {"raw_ampersand", "<r>a & b</r>", "'&'", 5},
      {"undeclared_entity", "<r>&nosuch;</r>", "not declared", 3},
      {"lt_in_attribute", "<r a=\"<\"/>", "'<' in the value", 6},
      {"attribute_twice", "<r a=\"1\" a=\"2\"/>", "given twice", 9},
      {"attribute_without_value", "<r a/>", "has no value", 3},
      {"attribute_unquoted", "<r a=1/>", "not quoted", 3},
      {"attributes_not_apart", "<r a='1'b='2'/>", "not apart", 8},
      {"double_dash_in_comment", "<r><!-- a -- b --></r>", "'--'", 10},
      {"second_document_element", "<r/><x/>", "second document element", 4},
      {"text_after", "<r/>junk", "text after", 4},
      {"text_before", "junk<r/>", "text before", 0},
      {"no_document_element", "<!-- only -->", "no document element", 13},
      {"cdata_end_in_text", "<r>]]></r>", "']]>'", 3},
      {"nul_reference", "<r>&#0;</r>", "no XML character", 3},
      {"surrogate_reference", "<r>&#xD800;</r>", "no XML character", 3},
      {"control_character", "<r>\x01</r>", "control character", 3},
      {"control_in_attribute", "<r a='\x02'/>", "control character", 6},
      {"name_starts_with_digit", "<1a/>", "no element name", 0},
      {"name_with_parenthesis", "<r><a(b)/></r>", "no element name", 3},
      {"undeclared_prefix", "<p:r/>", "prefix p", 0},
      {"undeclared_attribute_prefix", "<r p:a='1'/>", "prefix p", 3},
      {"prefix_out_of_scope", "<r><a xmlns:p='u'/><p:b/></r>", "prefix p", 19},
      {"declaration_not_at_start", "<r/><?xml version=\"1.0\"?>",
       "XML declaration", 4},
      {"declaration_after_blank", " <?xml version=\"1.0\"?><r/>",
       "XML declaration", 1},
      {"declaration_without_version", "<?xml encoding=\"UTF-8\"?><r/>",
       "XML declaration", 0},
      {"cdata_outside", "<![CDATA[x]]><r/>", "CDATA", 0},
      {"doctype_after_root", "<r/><!DOCTYPE r>", "DOCTYPE", 4},
      {"not_utf8_in_text", "<r>\xFF</r>", "byte 0xFF is no UTF-8", 3},
      {"latin1_in_undeclared", "<r>M\xFCller</r>", "byte 0xFC", 4},
      {"not_utf8_after_bom", "\xEF\xBB\xBF<r>\xE9</r>", "byte 0xE9", 6},
      {"not_utf8_declared",
       "<?xml version='1.0' encoding='utf-8'?><r a='\xE9'/>", "byte 0xE9", 44},
      {"not_utf8_in_name", "<r \xFF='1'/>", "byte 0xFF", 3},
      {"not_utf8_in_comment", "<r><!-- \xC3 --></r>", "byte 0xC3", 8},
      {"not_utf8_in_cdata", "<r><![CDATA[\x80]]></r>", "byte 0x80", 12},
      {"overlong_form", "<r>\xC0\x80</r>", "byte 0xC0", 3},
      {"past_10ffff", "<r>\xF4\x90\x80\x80</r>", "byte 0xF4", 3},
      {"fffe", "<r>\xEF\xBF\xBE</r>", "U+FFFE is no XML character", 3},
      {"ffff_in_value", "<r a='\xEF\xBF\xBF'/>", "U+FFFF", 6},
      {"encoded_surrogate", "<r>\xED\xA0\x80</r>", "U+D800", 3},
      {"prefix_bound_to_nothing", "<r xmlns:p=''/>", "no namespace", 3},
      {"prefix_unbound_below", "<r xmlns:p='u'><a xmlns:p=\"\"/></r>",
       "no namespace", 18},
      {"xml_prefix_rebound", "<r xmlns:xml='urn:x'/>", "prefix xml", 3},
      {"xmlns_prefix_declared", "<r xmlns:xmlns='urn:x'/>",
       "prefix xmlns is declared", 3},
      {"xml_namespace_to_another_prefix",
       "<r xmlns:p='http://www.w3.org/XML/1998/namespace'/>",
       "namespace of the prefix xml", 3},
      {"xml_namespace_as_default",
       "<r xmlns='http://www.w3.org/XML/1998/namespace'/>",
       "default namespace is bound", 3},
      {"xmlns_namespace_to_a_prefix",
       "<r xmlns:p='http://www.w3.org/2000/xmlns/'/>",
       "namespace of the declarations", 3},
      {"xmlns_namespace_by_reference",
       "<r xmlns='&#104;ttp://www.w3.org/2000/xmlns/'/>",
       "namespace of the declarations", 3},
      {"expanded_name_twice",
       "<r xmlns:p='urn:x' xmlns:q='urn:x' q:k='1' p:k='2'/>",
       "attribute p:k is given twice", 43},
      {"expanded_name_twice_declared_above",
       "<r xmlns:p='urn:x'><a xmlns:q='urn:&#120;' p:k='1' q:k='2'/></r>",
       "attribute q:k is given twice", 51},
  };
  // Two attributes clash when their namespaces and local names agree, whatever the prefixes. The
  // namespaces are compared after decoding, so urn:&#120; equals urn:x, and the later attribute of
  // the pair is the one reported.
  for (const auto& c : cases) {
    // Every document gets the same edit of /r. Some have no such element and others break only
    // after it, as "<r/>junk" does, so the walk must reach the end of the document, and
    // malformedness must win over a missing match. The kOk here is a filler that runCase never
    // reads.
    XmlCase row{c.label, c.document, {}, "/r", "x", Reason::kOk, ""};
    std::string result;
    RunReport report;
    const Outcome outcome = runCase(row, result, report);
    const std::string text = reasonText(outcome);
    // The rule broken: what follows "... well-formed XML at L:C: ".
    const std::string rule = text.substr(text.find(": ") + 2);
    // These are expectations rather than assertions, so one failing row does not hide the rows
    // after it. The label in the message tells which row it was.
    EXPECT_EQ(outcome.reason, Reason::kNotWellFormed)
        << c.label << ": " << text;
    // Only the part after the position is searched, so words in the fixed opening of the message
    // cannot satisfy a row by accident.
    EXPECT_NE(rule.find(c.says), std::string::npos) << c.label << ": " << text;
    EXPECT_EQ(outcome.at.offset, c.at) << c.label;
  }
  // What XML allows stays readable.
  const char* const fine[] = {
      "\xEF\xBB\xBF<?xml version='1.0' encoding='UTF-8' standalone='yes'?>"
      "<!-- c --><!DOCTYPE r [<!ENTITY e 'v'>]><r a='&e;'>&e;&#x10FFFF;"
      "<p:x xmlns:p='u' p:k='1'/><![CDATA[]]]]><?pi x?></r>\n<!-- end -->\n",
      "<r xml:lang='en'>\t\r\n</r>",
      "<!DOCTYPE r SYSTEM 'r.dtd'><r>&external;</r>",
      "<!DOCTYPE r [<!ENTITY % p \"<!ENTITY e 'x'>\"> %p;]><r>&e;</r>",
      "<?xml version='1.0' encoding='ISO-8859-1'?><r a='\xFF'>\xE9</r>",
      "<r>\xC2\x85\xEF\xBF\xBD\xF4\x8F\xBF\xBF\xEE\x80\x80</r>",
      "<r xmlns='' xmlns:xml='http://www.w3.org/XML/1998/namespace' "
      "xml:k='1' k='2'/>",
      "<r xmlns='urn:x' xmlns:p='urn:x' k='1' p:k='2'/>",
      "<r xmlns:p='urn:x'><a xmlns:p='urn:y' xmlns:q='urn:x' p:k='1' "
      "q:k='2'/></r>",
  };
  // These are the near neighbours of the refused rows. An undeclared entity passes when an
  // external DTD or a parameter entity might declare it. Bytes that are not UTF-8 pass under a
  // declared ISO-8859-1. An empty xmlns is allowed where an empty xmlns:p is not, and xml may be
  // bound to its own namespace. A default namespace does not apply to attributes, so k and p:k
  // differ even when both names are urn:x. Redeclaring p on the inner element keeps p:k and q:k
  // apart.
  for (const char* document : fine) {
    // A read of /r is enough, since the test asks only whether the document is accepted. The value
    // read is not compared.
    XmlCase row{"fine", document, {"--get"}, "/r", "", Reason::kOk, ""};
    std::string result;
    RunReport report;
    EXPECT_TRUE(runCase(row, result, report).ok()) << document;
  }
}

TEST(NewContentTest, ChecksWhatGoesBetweenTags) {
  // Empty content is valid, so an element can be emptied by an edit with an empty text.
  EXPECT_TRUE(checkNewContent("").ok());
  // Content may mix text, references and elements, provided that each element opened in it is also
  // closed in it.
  EXPECT_TRUE(checkNewContent("a &lt; b &#x41; <x/><y a='1'>t</y>").ok());
  EXPECT_FALSE(checkNewContent("<x>").ok());
  EXPECT_FALSE(checkNewContent("</x>").ok());
  // An XML declaration and a DOCTYPE are well-formed only outside the document element, so neither
  // may go between tags.
  EXPECT_FALSE(checkNewContent("<?xml version='1.0'?>").ok());
  EXPECT_FALSE(checkNewContent("<!DOCTYPE x>").ok());
  EXPECT_FALSE(checkNewContent("a < b").ok());
  // The second argument is the quote that surrounds the value in the document, and only that
  // character is forbidden. The same text thus passes between double quotes and fails between
  // single ones.
  EXPECT_TRUE(checkNewAttributeValue("it's", '"').ok());
  EXPECT_FALSE(checkNewAttributeValue("it's", '\'').ok());
  EXPECT_FALSE(checkNewAttributeValue("&", '"').ok());
  // A reference needs its semicolon: without one, the ampersand counts as a bare one and is
  // refused.
  EXPECT_FALSE(checkNewAttributeValue("&amp", '"').ok());
}

TEST(MarkupLexerTest, DecodesValuesAsXmlReadsThem) {
  std::string out;
  // With false the text is read as content: the named and numeric references give <, B, C and &,
  // and CR LF becomes a single line feed. The unknown &bogus; is copied as it stands instead of
  // being dropped or reported.
  appendDecoded("a&lt;&#x42;&#67;&amp;&bogus;\r\nz", false, 100, out);
  EXPECT_EQ(out, "a<BC&&bogus;\nz");
  // The decoder appends to the string it is given, so the first result must be removed before the
  // next check.
  out.clear();
  // With true the text is read as an attribute value, where a literal tab and a literal line feed
  // each turn into a space.
  appendDecoded("a\tb\nc", true, 100, out);
  EXPECT_EQ(out, "a b c");
  // Inside CDATA nothing is decoded and only the section's delimiters go, so <&> comes out
  // literally. Outside it, &#233; is written as the two UTF-8 bytes C3 A9.
  EXPECT_EQ(decodeContent("x&amp;<![CDATA[<&>]]>&#233;"), "x&<&>\xC3\xA9");
}

// The decoder has to know whether it stands in the element's own text or inside a child.
// References, CDATA sections and line ends are resolved only in the former; children and comments
// are copied byte for byte, so that the markup in the result keeps its meaning.
TEST(MarkupLexerTest, DecodesOnlyTheElementsOwnText) {
  // The row with c inside c shows that depth has to be counted: the first </c> closes only the
  // inner element, so the second &#33; still belongs to a child and stays. Only the third, after
  // both are closed, becomes an exclamation mark. An empty CDATA section adds nothing to the
  // value.
  const struct {
    const char* content;
    const char* value;
  } cases[] = {
      {"<c>&#33;</c><![CDATA[x]]>", "<c>&#33;</c>x"},
      {"&lt;<c><![CDATA[y]]></c>&gt;", "<<c><![CDATA[y]]></c>>"},
      {"a<c/>&amp;<c k='&amp;'>b</c>", "a<c/>&<c k='&amp;'>b</c>"},
      {"<c><c>&#33;</c>&#33;</c>&#33;", "<c><c>&#33;</c>&#33;</c>!"},
      {"<!-- &amp;\r\n -->&amp;\r\n", "<!-- &amp;\r\n -->&\n"},
      {"<c>\r\n</c>\r\n", "<c>\r\n</c>\n"},
      {"<![CDATA[]]>", ""},
  };
  // The content serves as the failure message, since these rows carry no label.
  for (const auto& c : cases) {
    EXPECT_EQ(decodeContent(c.content), c.value) << c.content;
  }
}

}  // namespace
}  // namespace tagsplice
