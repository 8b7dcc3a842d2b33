// The text of every reason a run fails for, rendered from the facts an
// Outcome holds.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "outcome.h"
#include "reason_text.h"

namespace tagsplice {
namespace {

// Leaves offset at 0 because the expected texts show a place as line:column alone; pos(2, 3) is
// read back as "2:3".
Position pos(size_t line, size_t column) {
  Position position;
  position.offset = 0;
  position.line = line;
  position.column = column;
  return position;
}

// Takes the outcome by value and sets all three positions, so whatever it held in them is
// replaced, by a default Position where no argument is given. What from and to mean depends on the
// reason: for kOpenTagOutside they bound the content of the outer element (1:9 to 3:1), while for
// kMismatchedClose from alone is used, for the place of the opening tag.
Outcome placed(Outcome outcome, Position at, Position from = Position(),
               Position to = Position()) {
  outcome.at = at;
  outcome.from = from;
  outcome.to = to;
  return outcome;
}

Outcome openMissing() {
  // Filled by position, so the order of the members matters: s is the element sought, and the n
  // and a at the end give the condition, which the text shows both as s[@n=a] and as "with n=a".
  ElementFacts facts{"s", "", true, "n", "a"};
  // There is no found tag to point at, so at stays a default Position; the "after 2:3" of the text
  // comes from the third argument, from.
  return placed(Outcome::failure(Reason::kOpenTagMissing, facts), Position(),
                pos(2, 3));
}

// The argument kind supplies the words "the replacement text", and the number 1252 is printed as
// the code page.
Outcome unencodable() {
  return Outcome::failure(Reason::kUnencodable,
                          ArgumentFacts{Argument::kReplacementText, "", 1252});
}

Outcome fileFailed() {
  Outcome outcome = Outcome::fileFailed(FileStep::kReplace, 0);
  // get returns a pointer to the facts inside this outcome, so the writes reach the returned
  // value. It has to be asked for the type that the factory stored. inPlace gives "(rewriting in
  // place)" and restored = false gives the closing clause about the original bytes.
  outcome.get<FileFacts>()->inPlace = true;
  outcome.get<FileFacts>()->restored = false;
  return outcome;
}

// Two counts go into one sentence: within is the number of parents searched (3 elements /r/a, the
// first at 4:2), and count is the number of b elements found in them (2) before the conditions
// ruled them out.
Outcome noMatch() {
  NoMatchFacts facts;
  // The step is quoted as given and is not built from conditions: the text shows b[@k=1] although
  // a second condition, the last place, is listed below.
  facts.step = "b[@k=1]";
  facts.parent = "/r/a";
  facts.element = "b";
  ConditionFacts value;
  value.kind = ConditionFacts::Kind::kValue;
  value.attribute = "k";
  value.value = "1";
  ConditionFacts last;
  last.kind = ConditionFacts::Kind::kLast;
  // The order here is the order of the words, "@k 1 and the last place"; a kLast condition needs
  // neither attribute nor value.
  facts.conditions = {value, last};
  facts.within = 3;
  facts.count = 2;
  return placed(Outcome::failure(Reason::kNoMatch, facts), pos(4, 2));
}

Outcome cannotCreate() {
  Outcome outcome =
      Outcome::cannotCreate(CreateRefusal::kPrefixNotDeclared, "p:a");
  // A reference, not a copy: the fault has to be filled in inside the outcome that is returned.
  ReadFault& fault = outcome.get<CreateFacts>()->fault;
  fault.reason = Reason::kNotWellFormed;
  // The fault carries the bare prefix p, while the outcome itself was made with the whole name
  // p:a; the expected text uses both.
  fault.rule = WellFormedFacts{WellFormedRule::kPrefixNotDeclared, "p", 0};
  return outcome;
}

// Nests one failure in another: the outer kind says the new text is unsafe, and the inner fault
// says what a reading of that text found, here an opening tag <x without an end. The place and its
// name then add "in the value of @v", and adviseEscape adds the hint about -e.
Outcome unsafeText() {
  Outcome outcome = Outcome::unsafe(UnsafeWhat::kUnterminated);
  UnsafeTextFacts& facts = *outcome.get<UnsafeTextFacts>();
  facts.fault.reason = Reason::kUnterminated;
  facts.fault.part = UnterminatedFacts{UnendedMarkup::kOpeningTag, "x"};
  facts.place = TextPlace::kValueOf;
  facts.placeName = "@v";
  facts.adviseEscape = true;
  return outcome;
}

// One row of the table: an outcome, and the exact text it must render to.
struct ReasonCase {
  // Stated apart from outcome.reason so that a row built by the wrong helper or factory shows up
  // as a mismatch; the coverage test counts this field.
  Reason reason;
  Outcome outcome;
  std::string text;
};

// Needs a row for each Reason, so a new reason takes a new row here. Texts are compared whole, so
// any change of wording or punctuation in the rendering has to be repeated in its row. The order
// of the rows does not matter to either test that reads them.
std::vector<ReasonCase> reasonCases() {
  return {
      {Reason::kOk, Outcome::success(), "ok"},
      {Reason::kNoElements, Outcome::failure(Reason::kNoElements),
       "the path has no elements"},
      {Reason::kAttributeNotLast,
       Outcome::attribute(Reason::kAttributeNotLast, "a"),
       "the attribute piece @a must be the last piece of the path, after an "
       "element"},
      {Reason::kOpenTagMissing, openMissing(),
       "element s[@n=a] not found: no <s ...> with n=a after 2:3"},
      {Reason::kCloseTagMissing,
       Outcome::element(Reason::kCloseTagMissing, "b"),
       "element b not found: no </b>"},
      {Reason::kOpenTagOutside,
       placed(Outcome::element(Reason::kOpenTagOutside, "b", "r"), pos(1, 1),
              pos(1, 9), pos(3, 1)),
       "element b is misplaced: its first opening tag, at 1:1, is not inside "
       "the content of r (from 1:9 to 3:1); only the first <b> (or <b ...>) "
       "counts"},
      {Reason::kCloseTagOutside,
       placed(Outcome::element(Reason::kCloseTagOutside, "b", "r"), pos(2, 5),
              pos(1, 4), pos(2, 1)),
       "element b is misplaced: its first closing tag, at 2:5, is not inside "
       "the content of r (from 1:4 to 2:1); only the first </b> counts"},
      {Reason::kInsideEmptyElement,
       placed(Outcome::element(Reason::kInsideEmptyElement, "t", "s"),
              pos(2, 1)),
       "element t cannot be inside s, an empty-element tag at 2:1"},
      {Reason::kEmptyElementTag,
       placed(Outcome::element(Reason::kEmptyElementTag, "s"), pos(2, 1)),
       "the final element s is an empty-element tag (<s .../>) at 2:1: it has "
       "no content to replace"},
      {Reason::kTagNeverEnds,
       placed(Outcome::element(Reason::kTagNeverEnds, "a"), pos(1, 5)),
       "the opening tag of a at 1:5 never ends (no '>')"},
      {Reason::kCloseBeforeContent,
       placed(Outcome::element(Reason::kCloseBeforeContent, "a"), pos(1, 1),
              pos(1, 11)),
       "the first closing tag </a>, at 1:1, comes before the content of a (at "
       "1:11)"},
      {Reason::kAttributeMissing,
       placed(Outcome::attribute(Reason::kAttributeMissing, "v", "e"),
              pos(3, 2)),
       "attribute v not found in the opening tag of e at 3:2 (nothing is "
       "added)"},
      {Reason::kAttributeUnquoted,
       placed(Outcome::attribute(Reason::kAttributeUnquoted, "v"), pos(2, 6)),
       "the value of attribute v at 2:6 is not quoted"},
      {Reason::kQuoteInReplacement,
       placed(Outcome::attribute(Reason::kQuoteInReplacement, "v", "", '\''),
              pos(2, 6)),
       "the replacement text holds the quote ' that delimits attribute v at "
       "2:6: it would end the value early"},
      {Reason::kUnencodable, unencodable(),
       "the replacement text holds a character that the document's encoding "
       "(the ANSI code page 1252) cannot hold"},
      {Reason::kInvalidUtf8Argument,
       Outcome::failure(Reason::kInvalidUtf8Argument, ArgumentFacts()),
       "the path is not valid UTF-8, which a UTF-16 document needs"},
      {Reason::kOddUtf16Length, Outcome::failure(Reason::kOddUtf16Length),
       "the document is UTF-16 but has an odd number of bytes"},
      {Reason::kFileFailed, fileFailed(),
       "cannot save (rewriting in place): putting the new file in its place "
       "failed; the original bytes could not all be put back"},
      {Reason::kUnterminated,
       placed(
           Outcome::failure(Reason::kUnterminated,
                            UnterminatedFacts{UnendedMarkup::kClosingTag, "a"}),
           pos(1, 4)),
       "the closing tag </a at 1:4 never ends"},
      {Reason::kStrayMarkup,
       placed(Outcome::failure(Reason::kStrayMarkup), pos(1, 4)),
       "the '<' at 1:4 starts no tag, comment or other markup"},
      {Reason::kMismatchedClose,
       placed(Outcome::element(Reason::kMismatchedClose, "b", "a"), pos(1, 7),
              pos(1, 4)),
       "the closing tag </b> at 1:7 does not close <a> opened at 1:4"},
      {Reason::kStrayClose,
       placed(Outcome::element(Reason::kStrayClose, "a"), pos(1, 1)),
       "the closing tag </a> at 1:1 closes no element"},
      {Reason::kUnclosed,
       placed(Outcome::element(Reason::kUnclosed, "a"), pos(1, 4)),
       "element a opened at 1:4 is never closed"},
      {Reason::kPathSyntax,
       Outcome::failure(Reason::kPathSyntax,
                        PathSyntaxFacts{PathProblem::kFunction, "count", 4}),
       "the path is not valid at column 4: the function 'count()' is not "
       "supported"},
      {Reason::kNoMatch, noMatch(),
       "nothing matches b[@k=1] inside /r/a (3 elements, the first at 4:2); "
       "2 b elements there, none with @k 1 and the last place"},
      {Reason::kAmbiguous,
       placed(Outcome::failure(Reason::kAmbiguous, CountFacts{3}), pos(1, 4),
              pos(1, 9)),
       "the path matches 3 elements (the first two at 1:4 and 1:9); add a "
       "condition or [1], or give --all"},
      {Reason::kNestedTargets,
       placed(Outcome::failure(Reason::kNestedTargets), pos(1, 4), pos(1, 7)),
       "the matches at 1:4 and 1:7 lie one inside the other"},
      {Reason::kCannotCreate, cannotCreate(),
       "cannot make p:a: the prefix p is not declared (no xmlns:p in scope) "
       "where it would be made"},
      {Reason::kNotWellFormed,
       placed(Outcome::failure(
                  Reason::kNotWellFormed,
                  WellFormedFacts{WellFormedRule::kNoAttributeName, "r", '$'}),
              pos(1, 4)),
       "the document is not well-formed XML at 1:4: '$' in the tag <r> starts "
       "no attribute name"},
      {Reason::kUnsafeText, unsafeText(),
       "the new text would break the document: an unterminated opening tag <x "
       "in the value of @v; give -e to write it as a value"},
      {Reason::kRootDelete, Outcome::failure(Reason::kRootDelete),
       "the path selects the document element, which cannot be deleted (a "
       "document must keep one)"},
      {Reason::kUnsettled,
       Outcome::failure(Reason::kUnsettled, UnsettledFacts{"[.=1]", 0, 1}),
       "the edit would not settle: the new value undoes the path's own "
       "condition [.=1]; afterwards the path finds 0 elements with the new "
       "value where 1 was edited, so a second run would change the file "
       "again; nothing is written"},
      {Reason::kUnsupportedInput,
       Outcome::failure(Reason::kUnsupportedInput, InputFacts{"UTF-16"}),
       "standard input holds UTF-16, which -i - does not read; give the file "
       "with -i FILE"},
      {Reason::kNamespaceBinding,
       Outcome::failure(Reason::kNamespaceBinding,
                        BindingFacts{BindingProblem::kNotPrefixUri, "", "foo"}),
       "--ns foo: expected PREFIX=URI"},
      {Reason::kDeclarationInUse,
       placed(Outcome::attribute(Reason::kDeclarationInUse, "xmlns:p", "<p:a>"),
              pos(3, 5)),
       "the declaration xmlns:p is still in use: <p:a> at 3:5 names its "
       "prefix; nothing is deleted"},
      {Reason::kTransform,
       Outcome::failure(
           Reason::kTransform,
           TransformFacts{TransformProblem::kUnknownVerb, "Merge", "", {}, {}}),
       "xdt:Transform=\"Merge\" is no transform this tool knows (Replace, "
       "Remove, RemoveAll, Insert, InsertIfMissing, InsertBefore, "
       "InsertAfter, SetAttributes, RemoveAttributes, CommentOut)"},
  };
}

TEST(DescribeTest, EveryReasonRendersFromItsFacts) {
  // The loop keeps the returned vector alive until it ends, so the reference c stays valid.
  for (const ReasonCase& c : reasonCases()) {
    // An EXPECT, not an ASSERT, so one bad row does not hide the results of those after it.
    EXPECT_EQ(c.outcome.reason, c.reason) << c.text;
    EXPECT_EQ(reasonText(c.outcome), c.text)
        << "reason " << static_cast<int>(c.reason);
  }
}

TEST(DescribeTest, TheTableHoldsEveryReason) {
  std::set<int> covered;
  for (const ReasonCase& c : reasonCases()) {
    covered.insert(static_cast<int>(c.reason));
  }
  // Relies on the reasons being numbered from 0 to kLast without gaps, and on kLast sharing the
  // number of the final reason, as no row is named kLast.
  for (int r = 0; r <= static_cast<int>(Reason::kLast); ++r) {
    // A set keeps a number once, so the count is 0 or 1: a reason without a row fails, while
    // several rows for one reason are allowed.
    EXPECT_EQ(covered.count(r), 1u) << "reason " << r << " has no row";
  }
}

// The name n and the character x are the same for each rule, so two texts can differ only through
// the rule itself.
std::string ruleOf(WellFormedRule rule) {
  const Outcome outcome =
      Outcome::failure(Reason::kNotWellFormed, WellFormedFacts{rule, "n", 'x'});
  const std::string text = reasonText(outcome);
  // Drops the shared opening up to the first colon followed by a space. The colon inside a
  // position such as 1:4 has a digit after it and is not taken for the end. The text must hold
  // such a separator: npos + 2 wraps round to 1, which would cut just one character.
  return text.substr(text.find(": ") + 2);
}

// Works as ruleOf does, for path problems: with kFunction, "the path is not valid at column 1: "
// is cut off and the words about 't()' remain.
std::string problemOf(PathProblem problem) {
  const Outcome outcome =
      Outcome::failure(Reason::kPathSyntax, PathSyntaxFacts{problem, "t", 1});
  const std::string text = reasonText(outcome);
  return text.substr(text.find(": ") + 2);
}

// Each rule of XML, and each problem of a path, has words of its own.
TEST(DescribeTest, EveryRuleAndPathProblemHasItsOwnText) {
  std::set<std::string> rules;
  // The bound is a named enumerator, so a rule added after it is not covered until this line names
  // the new last one; lastProblem below works the same way.
  const int lastRule = static_cast<int>(WellFormedRule::kDoctypeInElement);
  for (int r = 0; r <= lastRule; ++r) {
    const std::string text = ruleOf(static_cast<WellFormedRule>(r));
    EXPECT_FALSE(text.empty()) << "rule " << r;
    // insert reports false in second when the text is already in the set, so of two rules with the
    // same words the later one fails, and the message shows the shared text.
    EXPECT_TRUE(rules.insert(text).second) << "rule " << r << ": " << text;
  }
  std::set<std::string> problems;
  const int lastProblem = static_cast<int>(PathProblem::kNotAttributeName);
  // Starts at 1, unlike the rules above: the problem numbered 0 is not rendered here.
  for (int p = 1; p <= lastProblem; ++p) {
    const std::string text = problemOf(static_cast<PathProblem>(p));
    EXPECT_FALSE(text.empty()) << "problem " << p;
    EXPECT_TRUE(problems.insert(text).second)
        << "problem " << p << ": " << text;
  }
}

// A new text's fault keeps the words of the reading that found it.
TEST(DescribeTest, NewTextFaultsSayWhereTheTextWouldGo) {
  struct Case {
    UnsafeWhat what;
    TextPlace place;
    bool advise;
    std::string text;
  };
  // Each text is the words for what, a space, the words for place, and then the advice if asked
  // for. The space stays when one side is empty: kNone leaves it at the end, and kRead, whose
  // words come from a fault that this test does not fill in, leaves it at the start.
  const std::vector<Case> cases = {
      {UnsafeWhat::kStrayLessThan, TextPlace::kContentOf, false,
       "a '<' that starts no markup (write &lt;) in the content of a"},
      {UnsafeWhat::kCloseNotOpened, TextPlace::kCondition, true,
       "the closing tag </a> closes no element it opens in the condition a; "
       "give -e to write it as a value"},
      {UnsafeWhat::kNeverClosed, TextPlace::kElementsFor, false,
       "the element <a> is never closed in the elements given for a"},
      {UnsafeWhat::kNoElement, TextPlace::kNone, false,
       "the fragment holds no element "},
      {UnsafeWhat::kRead, TextPlace::kWhereElementsGo, false,
       " where the new elements would go"},
      {UnsafeWhat::kDelimitingQuote, TextPlace::kValueOf, false,
       "the quote \" that delimits the value in the value of a"},
  };
  for (const Case& c : cases) {
    Outcome outcome = Outcome::unsafe(c.what, "a");
    UnsafeTextFacts& facts = *outcome.get<UnsafeTextFacts>();
    // Set for each row, though only the kDelimitingQuote text shows it.
    facts.quote = '"';
    facts.place = c.place;
    // Shown only by places that take a name, such as "in the content of a"; kNone and
    // kWhereElementsGo leave it out.
    facts.placeName = "a";
    facts.adviseEscape = c.advise;
    // The opening words are common to all the rows, so they are added here and the table holds
    // just what follows them.
    EXPECT_EQ(reasonText(outcome),
              "the new text would break the document: " + c.text)
        << static_cast<int>(c.what);
  }
}

}  // namespace
}  // namespace tagsplice
