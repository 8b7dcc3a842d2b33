// The two readers of an opening tag's attributes: XML's rules
// (walk/attributes.h: the lexer's, and every reader of a well-formed tag's)
// and the plain walk's (tag_search.h's findAttribute). Tables of tricky
// tags, and random tags against models: well-formed tags made from the
// attributes they must give back, and the plain reader's quick answer
// (AttributeTest) against its full one.
#include "reason_text.h"
#include "attributes.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <utility>
#include <vector>

#include "markup_lexer.h"
#include "tag_search.h"

namespace tagsplice {
namespace {

using Attributes = std::vector<std::pair<std::string, std::string>>;

// Copies the pairs into strings of their own, in the order of the tag and with values as written,
// so that a result can be compared with == against a row of a table and does not depend on how
// long the tag's text lives.
Attributes strictAttributes(std::string_view tag) {
  Attributes out;
  for (const auto& a : attributesOf(tag, 0)) {
    out.emplace_back(std::string(a.first), std::string(a.second));
  }
  return out;
}

// The rows are well-formed tags, on which the strict and the plain reader must agree. A row is
// first compared as a whole list, which also catches extra or reordered attributes, and then
// looked up name by name. The wanted values keep references such as &amp; undecoded.
TEST(StrictAttributesTest, Table) {
  const struct {
    const char* label;
    const char* tag;
    Attributes want;
  } cases[] = {
      {"none", "<a>", {}},
      {"none_empty_element", "<a/>", {}},
      {"blank_before_end", "<a \n/>", {}},
      {"one", "<a x=\"1\">", {{"x", "1"}}},
      {"single_quotes", "<a x='1'>", {{"x", "1"}}},
      {"greater_than_in_value",
       "<a x=\"b>c\" y='d'>",
       {{"x", "b>c"}, {"y", "d"}}},
      {"slash_in_value", "<a x=\"/\"/>", {{"x", "/"}}},
      {"slash_and_greater_in_value", "<a x='/>'/>", {{"x", "/>"}}},
      {"other_quote_in_value",
       "<a x=\"it's\" y='say \"hi\"'>",
       {{"x", "it's"}, {"y", "say \"hi\""}}},
      {"blanks_around_equals",
       "<a x = \"1\"\ty\n=\n'2'\r\nz\t=\t\"3\">",
       {{"x", "1"}, {"y", "2"}, {"z", "3"}}},
      {"references_as_written",
       "<a x=\"&amp;&#x41;\">",
       {{"x", "&amp;&#x41;"}}},
      {"empty_value", "<a x=\"\" y=''>", {{"x", ""}, {"y", ""}}},
      {"prefixed",
       "<p:a xmlns:p=\"urn:p\" p:x='1'>",
       {{"xmlns:p", "urn:p"}, {"p:x", "1"}}},
      {"names_with_dots_and_dashes", "<a x.y-z_1=\"v\">", {{"x.y-z_1", "v"}}},
      {"newline_in_value", "<a x=\"l1\nl2\">", {{"x", "l1\nl2"}}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(strictAttributes(c.tag), c.want) << c.label;
    for (const auto& a : c.want) {
      AttributeValue value;
      // ASSERT and not EXPECT, because the offsets used below mean nothing when the lookup failed.
      ASSERT_TRUE(findStrictAttribute(c.tag, 0, a.first, value)) << c.label;
      EXPECT_EQ(
          std::string_view(c.tag).substr(value.begin, value.end - value.begin),
          a.second)
          << c.label;
      // The offsets bound the value without its quotes. In the row "one" the value 1 stands at
      // offset 6, so begin is 6 and end is 7, and the quotes are found at 5 and 7.
      EXPECT_EQ(c.tag[value.begin - 1], value.quote) << c.label;
      EXPECT_EQ(c.tag[value.end], value.quote) << c.label;
      // The plain rules read a well-formed tag the same.
      AttributeValue plain;
      ASSERT_TRUE(findAttribute(c.tag, 0, a.first, plain)) << c.label;
      EXPECT_EQ(plain.begin, value.begin) << c.label;
      EXPECT_EQ(plain.end, value.end) << c.label;
      EXPECT_EQ(plain.quote, value.quote) << c.label;
    }
    // A name that none of the rows holds, so a reader that matches on part of a name or inside a
    // value would show up here.
    AttributeValue missing;
    EXPECT_FALSE(findStrictAttribute(c.tag, 0, "missing", missing)) << c.label;
  }
}

// Pins the offsets a visit receives, which a caller that cuts an attribute out together with its
// leading blanks would rely on. In this tag x stands at 4 after two spaces from 2 on, and y stands
// at 11 after a newline at 9 and a tab at 10.
TEST(StrictAttributesTest, BlanksBeforeEachName) {
  const std::string_view tag = "<a  x='1'\n\ty=\"2\">";
  std::vector<TagAttribute> found;
  forEachAttribute(tag, 0, [&](const TagAttribute& a) {
    found.push_back(a);
    return true;
  });
  // The size has to hold before found[0] and found[1] are read.
  ASSERT_EQ(found.size(), 2u);
  EXPECT_EQ(found[0].blanks, 2u);  // just past the element name
  EXPECT_EQ(found[0].nameBegin, 4u);
  EXPECT_EQ(found[1].blanks, tag.find('\n'));
  EXPECT_EQ(found[1].nameBegin, tag.find('y'));
  EXPECT_EQ(found[1].valueBegin, tag.find('2'));
  EXPECT_EQ(found[1].valueEnd, tag.find('2') + 1);
  EXPECT_EQ(found[1].quote, '"');
  // A visit that returns false ends the reading.
  size_t visits = 0;
  forEachAttribute(tag, 0, [&](const TagAttribute&) {
    ++visits;
    return false;
  });
  EXPECT_EQ(visits, 1u);
}

// readAttribute over a tag that is not well-formed: what it meets, where.
TEST(StrictAttributesTest, StepsOfMalformedTags) {
  // Well-formed attributes ahead of the trouble are counted in good, so a row tells both that the
  // reader stops and how far it came. In "not_apart" x is read whole, then y is met without a
  // blank before it: good is 1, the step is kNotApart and the name kept is y.
  const struct {
    const char* label;
    const char* tag;
    size_t good;  // attributes read before the step
    AttributeStep step;
    const char* name;  // the name read, for the steps that keep one
  } cases[] = {
      {"end", "<a x='1'>", 1, AttributeStep::kTagEnd, nullptr},
      {"empty_end", "<a x='1'/>", 1, AttributeStep::kTagEnd, nullptr},
      {"no_value", "<a x>", 0, AttributeStep::kNoValue, "x"},
      {"unquoted", "<a x=1>", 0, AttributeStep::kNotQuoted, "x"},
      {"not_apart", "<a x='1'y='2'>", 1, AttributeStep::kNotApart, "y"},
      {"no_name", "<a ='1'>", 0, AttributeStep::kNoName, nullptr},
      {"stray_slash", "<a / x='1'>", 0, AttributeStep::kNoName, nullptr},
      {"digit_starts_no_name", "<a 1x='1'>", 0, AttributeStep::kNoName,
       nullptr},
      {"quote_never_closes", "<a x='1>", 0, AttributeStep::kUnterminated,
       nullptr},
      {"next_markup", "<a x='1' <b>", 1, AttributeStep::kUnterminated, nullptr},
      {"text_ends", "<a x='1' ", 1, AttributeStep::kUnterminated, nullptr},
  };
  for (const auto& c : cases) {
    const std::string_view tag = c.tag;
    // The element in the rows is one letter long, so a fixed offset of 2 is right; a row with a
    // longer element name would need its own start.
    size_t at = 2;  // past "<a"
    TagAttribute attribute;
    // The caller supplies the search for the closing quote. Returning the size of the tag stands
    // for "no such quote", which is how the row "quote_never_closes" comes to end in
    // kUnterminated.
    auto closing = [&](size_t from, char quote) {
      const size_t close = tag.find(quote, from);
      return close == std::string_view::npos ? tag.size() : close;
    };
    size_t good = 0;
    AttributeStep step;
    // readAttribute moves at past what it read, so calling it again goes on with the next
    // attribute; the first step other than kAttribute ends the loop and is kept for the check.
    while ((step = readAttribute(tag.data(), tag.size(), at, attribute,
                                 closing)) == AttributeStep::kAttribute) {
      ++good;
    }
    EXPECT_EQ(good, c.good) << c.label;
    EXPECT_EQ(step, c.step) << c.label;
    if (c.name != nullptr) {
      EXPECT_EQ(tag.substr(attribute.nameBegin,
                           attribute.nameEnd - attribute.nameBegin),
                c.name)
          << c.label;
    }
  }
}

// The plain rules accept much that XML forbids: values without quotes, names without a value,
// stray quoted runs and slashes. A slash ends an unquoted value just where it belongs to the tag's
// end, so x=1 before an empty-element end gives 1, while x=s/t gives s/t. A '<' outside quotes
// ends the search.
TEST(PlainAttributesTest, Table) {
  const struct {
    const char* label;
    const char* tag;
    const char* name;
    bool found;
    const char* value;
    char quote;
  } cases[] = {
      {"quoted", "<a x=\"1\">", "x", true, "1", '"'},
      {"greater_than_in_value", "<a x='b>c'>", "x", true, "b>c", '\''},
      {"other_quote_in_value", "<a x=\"it's\" y='2'>", "y", true, "2", '\''},
      {"unquoted", "<a x=1 y=2>", "y", true, "2", '\0'},
      {"unquoted_before_empty_end", "<a x=1/>", "x", true, "1", '\0'},
      {"unquoted_holding_slash", "<a x=s/t>", "x", true, "s/t", '\0'},
      {"unquoted_to_a_quote", "<a x=ab'c'>", "x", true, "ab", '\0'},
      {"no_equals", "<a x y='2'>", "x", true, "", '\0'},
      {"no_equals_then_found", "<a x y='2'>", "y", true, "2", '\''},
      {"blanks_and_newlines_around_equals", "<a x \n=\r\n '1'>", "x", true, "1",
       '\''},
      {"not_apart", "<a x='1'y='2'>", "y", true, "2", '\''},
      {"stray_quoted_run", "<a 'junk' x='1'>", "x", true, "1", '\''},
      {"slashes_between", "<a / x='1' / >", "x", true, "1", '\''},
      {"first_of_two", "<a x='1' x='2'>", "x", true, "1", '\''},
      {"quote_never_closes", "<a x='1>", "x", false, nullptr, '\0'},
      {"ends_at_markup", "<a <b x='1'>", "x", false, nullptr, '\0'},
      {"after_the_end", "<a> x='1'", "x", false, nullptr, '\0'},
      {"name_ends_at_quote", "<a\"q\" x='1'>", "x", true, "1", '\''},
      {"name_ends_at_lt", "<a x<y='1'>", "y", false, nullptr, '\0'},
      {"case_matters", "<a X='1'>", "x", false, nullptr, '\0'},
  };
  for (const auto& c : cases) {
    AttributeValue value;
    const bool found = findAttribute(c.tag, 0, c.name, value);
    EXPECT_EQ(found, c.found) << c.label;
    // With nothing found there are no offsets to look at, and a row with found false has a null
    // value that must not reach the comparison.
    if (!found || !c.found) continue;
    EXPECT_EQ(
        std::string_view(c.tag).substr(value.begin, value.end - value.begin),
        c.value)
        << c.label;
    EXPECT_EQ(value.quote, c.quote) << c.label;
  }
}

// Random well-formed tags, made from the attributes they hold: both readers
// give those back, and the strict lexer takes the tag.
TEST(AttributeReadersTest, WellFormedTagsGiveBackTheirAttributes) {
  // A fixed seed gives the same run of tags each time, so a failure can be repeated; the tag
  // itself is printed with the failure.
  std::mt19937 rng(11);
  const char* names[] = {"x", "y", "id", "p:x", "xmlns:p", "a.b", "_c", "d-1"};
  const char* values[] = {"",         "1",          "b>c",   "/",      "/>",
                          "it's",     "say \"hi\"", "&amp;", "&#233;", "x y",
                          "\xC3\xA9", "l1\nl2",     "="};
  const char* blanks[] = {" ", "  ", "\n", "\t", "\r\n", " \n\t"};
  // The empty string is listed twice to make "no blank beside the equals sign" the commonest pick,
  // two times in five.
  const char* around[] = {"", "", " ", "\n", "\t "};
  for (int round = 0; round < 5000; ++round) {
    std::vector<std::string> pool(std::begin(names), std::end(names));
    // Shuffling the eight names and taking the first count of them, at most four, yields names
    // without repeats. Drawing each at random could give one name twice, which is not well-formed.
    std::shuffle(pool.begin(), pool.end(), rng);
    const size_t count = rng() % 5;
    Attributes want;
    std::string tag = "<e";
    for (size_t k = 0; k < count; ++k) {
      std::string value = values[rng() % std::size(values)];
      // A prefix is bound to a namespace: never to none.
      if (pool[k] == "xmlns:p" && value.empty()) value = "urn:q";
      // A value holding a double quote must stand in single quotes and the other way round; for
      // the rest either will do. This works because no value in the list holds both kinds.
      const char quote = value.find('"') != std::string::npos    ? '\''
                         : value.find('\'') != std::string::npos ? '"'
                         : rng() % 2                             ? '"'
                                                                 : '\'';
      tag += blanks[rng() % std::size(blanks)];
      tag += pool[k];
      tag += around[rng() % std::size(around)];
      tag += '=';
      tag += around[rng() % std::size(around)];
      tag += quote + value + quote;
      want.emplace_back(pool[k], value);
    }
    if (rng() % 3 == 0) tag += blanks[rng() % std::size(blanks)];
    // The second form closes the element right away, since the lexer check below puts the tag
    // inside a root and needs a well-formed document. The attribute readers must stop at the tag's
    // own end and ignore what follows.
    tag += rng() % 2 ? "/>" : "></e>";
    ASSERT_EQ(strictAttributes(tag), want) << tag;
    for (const auto& a : want) {
      AttributeValue strict, plain;
      ASSERT_TRUE(findStrictAttribute(tag, 0, a.first, strict)) << tag;
      ASSERT_TRUE(findAttribute(tag, 0, a.first, plain)) << tag;
      ASSERT_EQ(strict.begin, plain.begin) << tag;
      ASSERT_EQ(strict.end, plain.end) << tag;
      ASSERT_EQ(strict.quote, plain.quote) << tag;
    }
    // The lexer reads it as one well-formed start tag, ending where the
    // quote-aware scan says.
    const std::string document = "<r xmlns:p='urn:p'>" + tag + "</r>";
    MarkupLexer lexer(document, 0, LexRules::kDocument);
    MarkupToken token;
    // The first token is the root's opening tag; the second is the one under test.
    ASSERT_TRUE(lexer.next(token));
    ASSERT_TRUE(lexer.next(token)) << tag << ": " << reasonText(lexer.error());
    ASSERT_EQ(token.kind, MarkupKind::kStartTag);
    const OpeningTag end = scanOpeningTag(tag, 0);
    // Lengths are compared, not offsets: the token's offsets count from the start of the document,
    // where the root's 19 bytes come first, while the scan starts at the tag itself.
    ASSERT_EQ(token.end - token.begin, end.end) << tag;
    ASSERT_EQ(token.selfClosing, end.selfClosing) << tag;
  }
}

// The state machine the quote-aware scan replaced, byte by byte.
OpeningTag modelTagEnd(std::string_view text, size_t from) {
  // Stays at its defaults, and so means "no end found", when the text runs out or a '<' comes up
  // outside quotes. A '>' inside quotes is passed over.
  OpeningTag tag;
  char quote = '\0';
  for (size_t i = from; i < text.size(); ++i) {
    const char c = text[i];
    if (quote != '\0') {
      if (c == quote) quote = '\0';
    } else if (c == '"' || c == '\'') {
      quote = c;
    } else if (c == '>') {
      tag.end = i + 1;
      // Looks one byte back, so from must be at least 1. The byte may lie before from: scanning an
      // empty-element tag from its '>' still reports it as self-closing.
      tag.selfClosing = text[i - 1] == '/';
      return tag;
    } else if (c == '<') {
      return tag;
    }
  }
  return tag;
}

// Random tags over the bytes that matter to the plain rules.
std::string randomTag(std::mt19937& rng, size_t length) {
  static const char alphabet[] = "ax= '\"/<>\n\tby1";
  std::string tag = "<a";
  for (size_t k = 0; k < length; ++k) {
    // The size of the array counts the terminating zero byte; taking one off keeps that byte out
    // of the tags.
    tag += alphabet[rng() % (sizeof alphabet - 1)];
  }
  return tag;
}

// Starting at each offset from 1 up to the tag's size, and not just after the name, also begins
// scans inside a quoted value, on a quote and at the very end, where there is nothing to read.
TEST(AttributeReadersTest, TagEndAsTheByteByByteScan) {
  std::mt19937 rng(5);
  for (int round = 0; round < 20000; ++round) {
    const std::string tag = randomTag(rng, rng() % 16);
    for (size_t from = 1; from <= tag.size(); ++from) {
      const OpeningTag got = findTagEnd(tag, from);
      const OpeningTag want = modelTagEnd(tag, from);
      ASSERT_EQ(got.end, want.end) << tag << " from " << from;
      ASSERT_EQ(got.selfClosing, want.selfClosing) << tag << " from " << from;
    }
  }
}

// Some names, values and elements hold blanks, quotes or '>' on purpose. A quick answer that
// compares bytes could take them for a match where the full reader does not: a value 1' put in
// single quotes ends at its first quote, so the value read is 1.
TEST(AttributeReadersTest, QuickSelectorAnswersAsFindAttribute) {
  std::mt19937 rng(9);
  const char* names[] = {"x", "y", "x y", "x>", "b'"};
  const char* values[] = {"1", "", "b", "1'", "1\"", "x y", "b>"};
  const char* elements[] = {"a", "a'", "a>"};
  for (int round = 0; round < 40000; ++round) {
    // Two rounds in three take the plain name and the rest draw from the three names, so "a" comes
    // up seven times in nine and the odd names still get their share.
    const std::string element = elements[rng() % 3 == 0 ? rng() % 3 : 0];
    std::string tag = randomTag(rng, rng() % 12);
    tag.replace(0, 2, "<" + element);
    if (rng() % 2) {
      // Often the usual tag: the attribute first, one space in.
      const std::string name = names[rng() % std::size(names)];
      const std::string value = values[rng() % std::size(values)];
      const char quote = rng() % 2 ? '"' : '\'';
      tag.insert(1 + element.size(), " " + name + "=" + quote + value + quote);
    }
    for (const char* name : names) {
      for (const char* value : values) {
        AttributeValue found;
        // The left side must come first: found is filled by the call and is read just when the
        // call succeeded.
        const bool want = findAttribute(tag, 0, name, found) &&
                          std::string_view(tag).substr(
                              found.begin, found.end - found.begin) == value;
        const AttributeTest test(element, name, value);
        ASSERT_EQ(test.holds(tag, 0), want)
            << tag << " [@" << name << "=" << value << "]";
      }
    }
  }
}

TEST(TagPlaceTest, EmptyElementChildAndEachReason) {
  // The parent's content runs from 3, past its opening tag, to 30. The child's tag must lie wholly
  // within that range.
  TagRecord parent = makeTagRecord("p");  // "<p>" at 0, "</p>" at 30
  parent.openPos = 0;
  parent.closePos = 30;
  TagRecord child = makeTagRecord("c");
  // An empty-element child: only its one tag counts.
  child.openPos = 5;
  child.closePos = npos;
  // The third argument is where the child's one tag ends. An end of 30 just touches the parent's
  // closing tag and is inside; 31 overlaps it. An opening at 2 would still lie in the parent's own
  // opening tag.
  EXPECT_EQ(placeAgainst(child, parent, 12), TagPlace::kInside);
  EXPECT_TRUE(isInside(child, parent, 30));
  EXPECT_EQ(placeAgainst(child, parent, 31), TagPlace::kOpenOutside);
  child.openPos = 2;
  EXPECT_EQ(placeAgainst(child, parent, 12), TagPlace::kOpenOutside);
  // A child with both tags.
  child.openPos = 5;
  // The child's opening tag covers 5 to 8 and its closing tag is four bytes long. Closing at 12
  // fits; closing at 7 overlaps the opening tag; closing at 27 ends at 31, one past the parent's
  // content.
  child.closePos = 12;
  EXPECT_EQ(placeAgainst(child, parent), TagPlace::kInside);
  child.closePos = 7;  // before "<c>" ends
  EXPECT_EQ(placeAgainst(child, parent), TagPlace::kCloseBeforeContent);
  EXPECT_FALSE(isInside(child, parent));
  child.closePos = 27;  // "</c>" runs past "</p>"
  EXPECT_EQ(placeAgainst(child, parent), TagPlace::kCloseOutside);
  // The closing position is still the bad 27 from above, so this also shows that the opening tag
  // is judged first.
  child.openPos = 40;
  EXPECT_EQ(placeAgainst(child, parent), TagPlace::kOpenOutside);
}

}  // namespace
}  // namespace tagsplice
