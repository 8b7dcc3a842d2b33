// The one reader of the XML declaration (text/xml_declaration.h): a table of
// tricky declarations, and its verdict on random ones against XML 1.0's
// XMLDecl production written as a regular expression.
#include "xml_declaration.h"

#include <gtest/gtest.h>

#include <random>
#include <regex>
#include <string>

#include "text_encoding.h"

namespace tagsplice {
namespace {

// Runs readXmlDeclaration over fixed and random texts and checks its result: whether a declaration
// is present, whether it is well formed, which parts were given and where they stand. Presence and
// form are tested apart, since a faulty declaration still yields the parts that can be read.
// Random texts take their verdict from productionHolds, which sees just the part up to the first
// "?>". The last test hands document bytes to detectEncoding and checks the encoding it takes from
// such declarations.
constexpr size_t npos = std::string_view::npos;

// Rows that are present but not well formed fix the lenient side of the reader: "wrong_order"
// still gives all three parts, "twice" keeps the first encoding, a, and "not_apart" reads utf-8
// though no blank precedes the name. In "value_cut_by_the_end" the first "?>" is at offset 31,
// inside the quotes, so the declaration ends at 33 and the encoding counts as not given.
TEST(XmlDeclarationTest, Table) {
  const struct {
    const char* label;
    const char* text;
    bool present;
    bool wellFormed;
    const char* version;  // nullptr: not given
    const char* encoding;
    const char* standalone;
  } cases[] = {
      {"plain", "<?xml version=\"1.0\"?>", true, true, "1.0", nullptr, nullptr},
      {"all_three",
       "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"no\"?>", true,
       true, "1.0", "UTF-8", "no"},
      {"single_quotes", "<?xml version='1.1' encoding='ISO-8859-1'?>", true,
       true, "1.1", "ISO-8859-1", nullptr},
      {"mixed_quotes", "<?xml version='1.0' encoding=\"a\" standalone='yes'?>",
       true, true, "1.0", "a", "yes"},
      {"blanks_around_equals",
       "<?xml version = \"1.0\"\tencoding\n=\r\n'x-y_z.1' ?>", true, true,
       "1.0", "x-y_z.1", nullptr},
      {"standalone_only", "<?xml version=\"1.0\" standalone='yes'  ?>", true,
       true, "1.0", nullptr, "yes"},
      {"tool_reads_1_dot", "<?xml version=\"1.\"?>", true, true, "1.", nullptr,
       nullptr},
      {"missing_version", "<?xml encoding=\"latin1\"?>", true, false, nullptr,
       "latin1", nullptr},
      {"version_2", "<?xml version=\"2.0\"?>", true, false, "2.0", nullptr,
       nullptr},
      {"wrong_order",
       "<?xml version=\"1.0\" standalone=\"yes\" encoding=\"utf-8\"?>", true,
       false, "1.0", "utf-8", "yes"},
      {"twice", "<?xml version=\"1.0\" encoding=\"a\" encoding=\"b\"?>", true,
       false, "1.0", "a", nullptr},
      {"not_apart", "<?xml version=\"1.0\"encoding=\"utf-8\"?>", true, false,
       "1.0", "utf-8", nullptr},
      {"unknown_name", "<?xml version=\"1.0\" charset=\"utf-8\"?>", true, false,
       "1.0", nullptr, nullptr},
      {"standalone_maybe", "<?xml version=\"1.0\" standalone=\"maybe\"?>", true,
       false, "1.0", nullptr, "maybe"},
      {"encoding_starts_with_digit",
       "<?xml version=\"1.0\" encoding=\"8bit\"?>", true, false, "1.0", "8bit",
       nullptr},
      {"unquoted_version_then_encoding",
       "<?xml version=1.0 encoding=\"latin1\"?>", true, false, nullptr,
       "latin1", nullptr},
      {"quotes_of_the_other_kind", "<?xml version=\"1.0' encoding='x'?>", true,
       false, nullptr, nullptr, nullptr},
      {"empty", "<?xml?>", true, false, nullptr, nullptr, nullptr},
      {"blank_only", "<?xml ?>", true, false, nullptr, nullptr, nullptr},
      {"unterminated", "<?xml version=\"1.0\" encoding=\"utf-8\"", true, false,
       "1.0", "utf-8", nullptr},
      {"value_cut_by_the_end", "<?xml version=\"1.0\" encoding=\"a?>b\"?>",
       true, false, "1.0", nullptr, nullptr},
      {"stylesheet_is_no_declaration", "<?xml-stylesheet encoding=\"latin1\"?>",
       false, false, nullptr, nullptr, nullptr},
      {"upper_case_is_no_declaration", "<?XML version=\"1.0\"?>", false, false,
       nullptr, nullptr, nullptr},
      {"not_at_the_start", " <?xml version=\"1.0\"?>", false, false, nullptr,
       nullptr, nullptr},
      {"nothing", "<a/>", false, false, nullptr, nullptr, nullptr},
  };
  for (const auto& c : cases) {
    const XmlDeclaration d = readXmlDeclaration(c.text);
    EXPECT_EQ(d.present, c.present) << c.label;
    EXPECT_EQ(d.wellFormed, c.wellFormed) << c.label;
    const std::pair<const DeclarationPart*, const char*> parts[] = {
        {&d.version, c.version},
        {&d.encoding, c.encoding},
        {&d.standalone, c.standalone}};
    for (const auto& part : parts) {
      EXPECT_EQ(part.first->given(), part.second != nullptr) << c.label;
      // EXPECT_EQ above does not stop the test, so both sides are checked again: comparing a value
      // with a null expected text would be undefined, and a part not given has no place to check.
      if (part.second != nullptr && part.first->given()) {
        EXPECT_EQ(part.first->value, part.second) << c.label;
        // Where it stands: its name at `at`, its value after it.
        const std::string_view text = c.text;
        EXPECT_LT(part.first->at, text.size()) << c.label;
        // The pointers can be compared because value is a view into the text passed in, not a
        // copy. It lies strictly after at, since the name, the equals sign and the opening quote
        // come between.
        EXPECT_GT(part.first->value.data(), text.data() + part.first->at)
            << c.label;
      }
    }
    const std::string_view text = c.text;
    const size_t close = text.find("?>");
    // end is the offset just past the first "?>": for "<?xml?>" the find gives 5 and end is 7. It
    // is npos both for an unterminated declaration and for text that has a "?>" but no
    // declaration, as in the stylesheet row.
    EXPECT_EQ(d.end, d.present && close != npos ? close + 2 : npos) << c.label;
  }
}

TEST(XmlDeclarationTest, PartsKnowWhereTheyStand) {
  const std::string_view text =
      "<?xml version='1.0' encoding=\"utf-8\" standalone='no'?><a/>";
  // Offsets count from the start of the text: version 6, encoding 20, standalone 37, and end 54,
  // where <a/> begins.
  const XmlDeclaration d = readXmlDeclaration(text);
  EXPECT_EQ(d.version.at, text.find("version"));
  EXPECT_EQ(d.encoding.at, text.find("encoding"));
  EXPECT_EQ(d.standalone.at, text.find("standalone"));
  EXPECT_EQ(d.encoding.value.data(), text.data() + text.find("utf-8"));
  EXPECT_EQ(d.end, text.find("<a/>"));
}

// XMLDecl of XML 1.0 (with the tool's reading of VersionNum: "1." and any
// digits), on the text up to the first "?>".
bool productionHolds(const std::string& declaration) {
  // Built once, because the random test calls this thousands of times. Each quote style has its
  // own alternative, so a value must be closed by the kind of quote that opened it. The blanks
  // before encoding and standalone are required, and the fixed sequence of optional groups refuses
  // a wrong order or a repeat.
  static const std::regex xmlDecl(
      "<\\?xml"
      "[ \\t\\r\\n]+version[ \\t\\r\\n]*=[ \\t\\r\\n]*"
      "(\"1\\.[0-9]*\"|'1\\.[0-9]*')"
      "([ \\t\\r\\n]+encoding[ \\t\\r\\n]*=[ \\t\\r\\n]*"
      "(\"[A-Za-z][A-Za-z0-9._-]*\"|'[A-Za-z][A-Za-z0-9._-]*'))?"
      "([ \\t\\r\\n]+standalone[ \\t\\r\\n]*=[ \\t\\r\\n]*"
      "(\"(yes|no)\"|'(yes|no)'))?"
      "[ \\t\\r\\n]*\\?>");
  // regex_match needs the whole string to fit, so the caller must cut the text right after "?>"; a
  // trailing <a/> would make a good declaration fail.
  return std::regex_match(declaration, xmlDecl);
}

TEST(XmlDeclarationTest, RandomDeclarationsAgreeWithTheProduction) {
  // The fixed seed and plain remainders, with no library distribution, give the same texts on each
  // run, so a failure can be repeated.
  std::mt19937 rng(2024);
  auto pick = [&](std::initializer_list<const char*> options) {
    auto it = options.begin();
    std::advance(it, rng() % options.size());
    return std::string(*it);
  };
  size_t wellFormed = 0;
  for (int round = 0; round < 20000; ++round) {
    std::string text = "<?xml";
    const int parts = static_cast<int>(rng() % 4);
    for (int k = 0; k < parts; ++k) {
      text += pick({" ", " ", "  ", "\t", "\n", "\r\n", ""});
      const char* inOrder[] = {"version", "encoding", "standalone"};
      // Three times in four the name is the one due at this position, so that enough texts come
      // out well formed; otherwise a repeated, misplaced, unknown or wrongly cased name may come
      // up.
      text += rng() % 4 != 0 ? std::string(inOrder[k % 3])
                             : pick({"version", "encoding", "standalone",
                                     "charset", "Version"});
      text += pick({"", "", " ", "\n"});
      text += pick({"=", "=", "=", ""});
      text += pick({"", "", " ", "\t"});
      const std::string quote = pick({"\"", "'", "\"", ""});
      text += quote;
      const char* fitting[] = {"1.0", "UTF-8", "yes"};
      text +=
          rng() % 2 != 0
              ? std::string(fitting[k % 3])
              : pick({"1.0", "1.1", "1.", "1.x", "2.0", "UTF-8", "latin1",
                      "x-y_z.9", "9bit", "", "yes", "no", "Yes", "a b", "a'b"});
      text += rng() % 20 == 0 ? pick({"\"", "'"}) : quote;
    }
    text += pick({"", " ", "\n", " x"});
    text += rng() % 10 == 0 ? "" : "?>";
    text += pick({"", "<a/>", "?>"});
    const XmlDeclaration d = readXmlDeclaration(text);
    // Searched in the finished text, because a "?>" left out above may still come from the last
    // piece, and that one then ends the declaration.
    const size_t close = text.find("?>");
    const bool want = close != std::string::npos &&
                      productionHolds(text.substr(0, close + 2));
    ASSERT_EQ(d.wellFormed, want) << text;
    wellFormed += want;
    if (want) {
      // The encoding is the one the production reads.
      static const std::regex encoding(
          "[ \\t\\r\\n]encoding[ \\t\\r\\n]*=[ \\t\\r\\n]*[\"']([^\"']*)[\"']");
      std::smatch m;
      // The match results hold iterators into head, so it needs a name and must live until m[1]
      // has been read.
      const std::string head = text.substr(0, close);
      const bool has = std::regex_search(head, m, encoding);
      ASSERT_EQ(d.encoding.given(), has) << text;
      if (has) {
        ASSERT_EQ(std::string(d.encoding.value), m[1].str()) << text;
      }
    }
  }
  EXPECT_GT(wellFormed, 500u);  // the table of pieces makes enough of them
}

TEST(XmlDeclarationTest, DetectionTakesTheEncodingItReads) {
  // An ill-formed declaration still declares its encoding, as "missing_version" and
  // "after_standalone" show. The long rows fix how far the search goes: with no "?>", an encoding
  // at offset 20 is found but one at 619 is not, while the same one at 619 is found when "?>"
  // follows at 636.
  const struct {
    const char* label;
    std::string bytes;
    EncodingForm form;
    const char* declared;
  } cases[] = {
      {"missing_version", "<?xml encoding='latin1'?><a/>",
       EncodingForm::kDeclared, "latin1"},
      {"line_break_around_equals",
       "<?xml version='1.0' encoding\n=\n'latin1'?>", EncodingForm::kDeclared,
       "latin1"},
      {"after_standalone", "<?xml version='1.0' standalone='no' encoding='x'?>",
       EncodingForm::kDeclared, "x"},
      {"first_of_two", "<?xml version='1.0' encoding='a' encoding='b'?>",
       EncodingForm::kDeclared, "a"},
      {"utf16_name_ignored", "<?xml version='1.0' encoding='utf-16le'?>",
       EncodingForm::kUndeclared, ""},
      {"stylesheet", "<?xml-stylesheet encoding='latin1'?>",
       EncodingForm::kUndeclared, ""},
      {"long_unterminated_read_in_512",
       "<?xml version='1.0' encoding='latin1'" + std::string(2000, ' '),
       EncodingForm::kDeclared, "latin1"},
      {"past_512_without_end",
       "<?xml version='1.0'" + std::string(600, ' ') + "encoding='latin1'" +
           std::string(600, ' '),
       EncodingForm::kUndeclared, ""},
      {"long_terminated_within_1024",
       "<?xml version='1.0'" + std::string(600, ' ') + "encoding='latin1'?>",
       EncodingForm::kDeclared, "latin1"},
  };
  for (const auto& c : cases) {
    const DetectedEncoding detected = detectEncoding(c.bytes);
    EXPECT_EQ(detected.form, c.form) << c.label;
    EXPECT_EQ(detected.declaredName, c.declared) << c.label;
  }
}

}  // namespace
}  // namespace tagsplice
