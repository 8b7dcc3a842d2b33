// --ns PREFIX=URI: a path's PREFIX:name names an element or attribute by
// its namespace and local name, whatever prefix the document writes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "test_support.h"
#include "command_line.h"
#include "edit_run.h"
#include "outcome.h"
#include "reason_text.h"

namespace tagsplice {
namespace {

// One row of the table below. The test compares expected only when reason is kOk, so rows that
// expect a refusal leave it empty.
struct NamespaceCase {
  const char* label;
  std::string document;
  std::vector<std::string> bindings;  // each "PREFIX=URI"
  std::string xpath;
  bool make;  // --make (else -s)
  Reason reason;
  std::string expected;  // the document after setting "V"
};

// Sends one edit through editText and hands back both the outcome and the edited text. The
// document is a parameter of its own, apart from c.document, so that the same case can be run a
// second time on its own output.
Outcome run(const NamespaceCase& c, const std::string& document,
            std::string& edited) {
  Options options;
  options.strict = true;
  options.namespaces = c.bindings;
  EditRequest edit{c.xpath, "V"};
  edit.create = c.make;
  options.moreEdits.push_back(edit);
  testing_support::EditResult result =
      testing_support::editText(document, options);
  // Moving edited out leaves result.outcome intact for the return below.
  edited = std::move(result.edited);
  return result.outcome;
}

TEST(NamespaceTest, PrefixesOfThePathNameNamespaces) {
  // No input document below declares b, r or a as a prefix, so a path that uses them can match
  // only by URI: with p bound to urn:bus in the document, /b:r must still find p:r.
  const std::vector<std::string> kBus = {"b=urn:bus", "r=urn:rat",
                                         "a=urn:attr"};
  // Rows with false look only for nodes already there. In prefix_rebound_below p means urn:rat on
  // the first p:n and urn:bus on the second, so /b:r/r:n edits the first and leaves 2 alone. An
  // unprefixed attribute does not take the default namespace, hence kAttributeMissing for @a:k on
  // k='1'. Rows with true may add nodes: a name in urn:bus is written as m under a default
  // declaration, as p:m where p is bound to it, and a name in urn:rat brings its own xmlns:r, with
  // the path's prefix, where nothing binds that URI.
  const std::vector<NamespaceCase> cases = {
      {"default_namespace", "<business xmlns='urn:bus'><n>x</n></business>",
       kBus, "/b:business/b:n", false, Reason::kOk,
       "<business xmlns='urn:bus'><n>V</n></business>"},
      {"unprefixed_name_matches_as_written",
       "<business xmlns='urn:bus'><n>x</n></business>", kBus, "/business/n",
       false, Reason::kOk, "<business xmlns='urn:bus'><n>V</n></business>"},
      {"default_namespace_is_not_no_namespace",
       "<business xmlns='urn:bus'><n xmlns=''>x</n></business>", kBus,
       "/b:business/b:n", false, Reason::kNoMatch, ""},
      {"two_prefixes_for_one_uri",
       "<p:r xmlns:p='urn:bus' xmlns:q='urn:bus'><q:n>1</q:n></p:r>", kBus,
       "/b:r/b:n", false, Reason::kOk,
       "<p:r xmlns:p='urn:bus' xmlns:q='urn:bus'><q:n>V</q:n></p:r>"},
      {"prefix_rebound_below",
       "<p:r xmlns:p='urn:bus'><p:n xmlns:p='urn:rat'>1</p:n>"
       "<p:n>2</p:n></p:r>",
       kBus, "/b:r/r:n", false, Reason::kOk,
       "<p:r xmlns:p='urn:bus'><p:n xmlns:p='urn:rat'>V</p:n>"
       "<p:n>2</p:n></p:r>"},
      {"attribute_by_namespace", "<r xmlns:x='urn:attr'><n x:k='1' k='2'/></r>",
       kBus, "/r/n/@a:k", false, Reason::kOk,
       "<r xmlns:x='urn:attr'><n x:k='V' k='2'/></r>"},
      {"unprefixed_attribute_is_in_no_namespace",
       "<r xmlns='urn:attr'><n k='1'/></r>", kBus, "/r/n/@a:k", false,
       Reason::kAttributeMissing, ""},
      {"condition_by_namespace",
       "<r xmlns:x='urn:attr'><n x:k='1'>a</n><n x:k='2'>b</n></r>", kBus,
       "/r/n[@a:k='2']", false, Reason::kOk,
       "<r xmlns:x='urn:attr'><n x:k='1'>a</n><n x:k='2'>V</n></r>"},
      {"any_name_in_a_namespace", "<r xmlns:x='urn:rat'><y/><x:z>1</x:z></r>",
       kBus, "/r/r:*", false, Reason::kOk,
       "<r xmlns:x='urn:rat'><y/><x:z>V</x:z></r>"},
      {"prefix_any_as_written",
       "<r xmlns:x='u'><y/><x:z>1</x:z></r>",
       {},
       "/r/x:*",
       false,
       Reason::kOk,
       "<r xmlns:x='u'><y/><x:z>V</x:z></r>"},
      {"prefix_any_needs_the_prefix",
       "<r xmlns:x='u'><x>1</x></r>",
       {},
       "/r/x:*",
       false,
       Reason::kNoMatch,
       ""},
      {"unbound_prefix_refused", "<r/>", kBus, "/r/q:n", false,
       Reason::kNamespaceBinding, ""},
      {"bad_binding_refused",
       "<r/>",
       {"urn:x"},
       "/r",
       false,
       Reason::kNamespaceBinding,
       ""},
      {"create_uses_the_default_namespace",
       "<business xmlns='urn:bus'>\n  <n>x</n>\n</business>", kBus,
       "/b:business/b:m", true, Reason::kOk,
       "<business xmlns='urn:bus'>\n  <n>x</n>\n  <m>V</m>\n</business>"},
      {"create_uses_the_documents_prefix",
       "<p:r xmlns:p='urn:bus'><p:n/></p:r>", kBus, "/b:r/b:m", true,
       Reason::kOk, "<p:r xmlns:p='urn:bus'><p:n/><p:m>V</p:m></p:r>"},
      {"create_declares_what_is_not_bound", "<r><n/></r>", kBus, "/r/r:m/@a:k",
       true, Reason::kOk,
       "<r><n/><r:m xmlns:r=\"urn:rat\" xmlns:a=\"urn:attr\" a:k=\"V\" />"
       "</r>"},
      {"attribute_made_with_a_declaration", "<r><n/></r>", kBus, "/r/n/@a:k",
       true, Reason::kOk, "<r><n xmlns:a=\"urn:attr\" a:k=\"V\"/></r>"},
      {"create_never_binds_the_declarations_namespace",
       "<r/>",
       {"p=http://www.w3.org/2000/xmlns/"},
       "/r/p:a",
       true,
       Reason::kCannotCreate,
       ""},
      {"create_never_binds_the_declarations_namespace_for_an_attribute",
       "<r/>",
       {"p=http://www.w3.org/2000/xmlns/"},
       "/r/@p:a",
       true,
       Reason::kCannotCreate,
       ""},
      {"create_writes_xml_for_its_namespace",
       "<r/>",
       {"p=http://www.w3.org/XML/1998/namespace"},
       "/r/@p:lang",
       true,
       Reason::kOk,
       "<r xml:lang=\"V\"/>"},
      {"create_finds_the_attribute_by_its_expanded_name",
       "<r xmlns:q='urn:attr' q:k='1'/>", kBus, "/r/@a:k", true, Reason::kOk,
       "<r xmlns:q='urn:attr' q:k='V'/>"},
      {"document_with_an_empty_prefix_namespace", "<r xmlns:p=''/>", kBus, "/r",
       false, Reason::kNotWellFormed, ""},
      {"document_with_two_attributes_of_one_expanded_name",
       "<r xmlns:p='urn:attr' xmlns:q='urn:attr' p:k='1' q:k='2'/>", kBus,
       "/r/@a:k", false, Reason::kNotWellFormed, ""},
  };
  for (const NamespaceCase& c : cases) {
    std::string once;
    const Outcome outcome = run(c, c.document, once);
    // A wrong reason ends the whole test here, since the checks below would mean nothing; the rows
    // after it are then not run.
    ASSERT_EQ(outcome.reason, c.reason)
        << c.label << ": " << reasonText(outcome);
    // A refused edit has no document to compare or to feed into the second run.
    if (c.reason != Reason::kOk) continue;
    EXPECT_EQ(once, c.expected) << c.label;
    // Run again: found where it was made, nothing changes.
    std::string twice;
    // The first output becomes the input. After create_uses_the_documents_prefix has added p:m,
    // /b:r/b:m must now find that element and write V over V; a lookup that missed it would append
    // a second p:m, and the comparison below would show it.
    ASSERT_TRUE(run(c, once, twice).ok()) << c.label;
    EXPECT_EQ(twice, once) << c.label;
  }
}

// A failure names its real cause: the --ns argument, the column of the
// unbound name, or the namespace the document element is in.
TEST(NamespaceTest, FailuresNameTheirCause) {
  // The columns count from 1 at the leading slash and point at the prefix itself, past any @ or
  // bracket: in /beans/b:c/@x:d the slash is 1, b is 8, @ is 12 and x is 13. In the rows whose
  // message names a namespace, the local name root agrees and only the URI differs. In the last
  // row the URI agrees and the local name does not, so the text names the path and the element
  // instead.
  const struct {
    const char* document;
    std::vector<std::string> bindings;
    const char* xpath;
    // Compared as the complete text, so a change of wording in reasonText has to be made here too.
    const char* says;
  } cases[] = {
      {"<beans/>", {"foo"}, "/beans", "--ns foo: expected PREFIX=URI"},
      {"<beans/>",
       {"1x=urn:"},
       "/beans",
       "--ns 1x=urn:: the prefix is no XML name"},
      {"<beans/>", {"b=urn:b", "p="}, "/beans", "--ns p=: the URI is empty"},
      {"<beans/>",
       {"b=urn:b"},
       "/beans/x:bean",
       "the path is not valid at column 8: the prefix x of x:bean is not "
       "bound by --ns"},
      {"<beans/>",
       {"b=urn:b"},
       "/beans/b:c[b:e][@x:d=1]",
       "the path is not valid at column 18: the prefix x of x:d is not bound "
       "by --ns"},
      {"<beans/>",
       {"b=urn:b"},
       "/beans/b:c/@x:d",
       "the path is not valid at column 13: the prefix x of x:d is not bound "
       "by --ns"},
      {"<root xmlns='urn:a'/>",
       {"b=urn:b"},
       "/b:root",
       "nothing matches b:root: the document element root is in namespace "
       "urn:a, --ns gave b=urn:b"},
      {"<p:root xmlns:p='urn:a'><x/></p:root>",
       {"b=urn:b"},
       "/b:root/x",
       "nothing matches b:root: the document element p:root is in namespace "
       "urn:a, --ns gave b=urn:b"},
      {"<root/>",
       {"b=urn:b"},
       "/b:root",
       "nothing matches b:root: the document element root is in no "
       "namespace, --ns gave b=urn:b"},
      {"<root xmlns='urn:a'/>",
       {"b=urn:a"},
       "/b:other",
       "nothing matches /b:other: the document element is <root>"},
  };
  for (const auto& c : cases) {
    // Only bindings, xpath and make are read by run; the empty label, the reason and the empty
    // expected merely fill the struct.
    NamespaceCase edit{"",    c.document,  c.bindings, c.xpath,
                       false, Reason::kOk, ""};
    std::string edited;
    const Outcome outcome = run(edit, c.document, edited);
    EXPECT_EQ(reasonText(outcome), c.says) << c.xpath;
  }
}

}  // namespace
}  // namespace tagsplice
