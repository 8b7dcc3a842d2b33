// Large inputs built to make a careless walk slow: each must simply finish
// (ctest's timeout) with the right result. Their times at two sizes are in
// bench/hostile.sh.
#include <gtest/gtest.h>

#include <string>

#include "edit_run.h"
#include "test_support.h"

namespace tagsplice {
namespace {

using testing_support::editText;

// Runs `options` on `document` in memory; the edited text (or what --get,
// --count or --json print).
std::string run(const std::string& document, const Options& options,
                bool expectOk = true) {
  const auto result = editText(document, options);
  EXPECT_EQ(result.outcome.ok(), expectOk);
  // A read hands its output back in value and an edit hands the document back in edited, so the
  // options decide which one is compared. Callers that expect a failure ignore the returned
  // string.
  return options.get || options.count || options.json ? result.value
                                                      : result.edited;
}

// Base options that the reading tests build on. The get flag stays set when a test adds count, and
// the expected output is then the count line alone.
Options strictGet(const std::string& xpath) {
  Options options;
  options.xpath = xpath;
  options.strict = true;
  options.get = true;
  return options;
}

TEST(HostileInputTest, ManyDeclaredEntities) {
  const int n = 100000;
  std::string doc = "<!DOCTYPE r [\n";
  for (int i = 0; i < n; ++i)
    doc += "<!ENTITY e" + std::to_string(i) + " \"v\">\n";
  doc += "]>\n<r><a>";
  // References run from the last declared entity back to the first. Scanning the declarations for
  // each one would take about n * n / 2 steps, five billion here.
  for (int i = n; i-- > 0;) doc += "&e" + std::to_string(i) + ";";
  doc += "</a><b>kept</b></r>\n";
  EXPECT_EQ(run(doc, strictGet("/r/b")), "kept");
  // An entity not declared is still refused.
  std::string bad = doc;
  bad.replace(bad.find("<b>"), 3, "<b>&nope;");
  run(bad, strictGet("/r/b"), false);
}

TEST(HostileInputTest, ManyDeclaredPrefixes) {
  const int n = 100000;
  std::string doc = "<r";
  for (int i = 0; i < n; ++i) {
    doc += " xmlns:p" + std::to_string(i) + "=\"u" + std::to_string(i) + "\"";
  }
  doc += "><a>";
  for (int i = n; i-- > 0;)
    doc += "<p" + std::to_string(i) + ":b>" + std::to_string(i) + "</p" +
           std::to_string(i) + ":b>";
  doc += "</a></r>\n";
  // Names match by namespace and not by the prefix as written: q is bound to u7 below, the
  // namespace of p7:b, whose text is 7.
  Options options = strictGet("/r/a/q:b");
  options.namespaces.push_back("q=u7");
  EXPECT_EQ(run(doc, options), "7");
  // A prefix that no element in scope declares is still refused.
  std::string bad = doc;
  // p0 is declared on r, so p0:c is legal outside a as well. The refusal therefore comes from x:c,
  // added next.
  bad.replace(bad.find("</a>"), 4, "</a><p0:c/>");
  bad.replace(bad.find("<a>"), 3, "<a><x:c/>");
  run(bad, strictGet("/r/a"), false);
}

TEST(HostileInputTest, JsonPathOfADeepMatch) {
  const int depth = 30000;
  std::string doc, path;
  for (int i = 0; i < depth; ++i) {
    doc += "<a>";
    // The document element appears in the path without a position, and the elements below it with
    // one. The whole path is about 150000 characters long.
    path += i == 0 ? "/a" : "/a[1]";
  }
  doc += "<b>v</b>";
  for (int i = 0; i < depth; ++i) doc += "</a>";
  Options options = strictGet("//b");
  options.json = true;
  const std::string out = run(doc, options);
  EXPECT_NE(out.find("\"" + path + "/b[1]\""), std::string::npos);
  EXPECT_NE(out.find("\"v\""), std::string::npos);
}

TEST(HostileInputTest, PlainValueOfManyReferences) {
  const int n = 400000;
  std::string doc = "<r><a>", wanted;
  for (int i = 0; i < n; ++i) {
    // The CDATA test comes first, so i = 3000 gives a literal "&amp;" although it divides by 3.
    // For i = 1 the reference becomes "&"; for i = 3 the bare ampersand stays and the reference
    // after it becomes "A".
    doc += i % 1000 == 0 ? "<![CDATA[&amp;]]>" : i % 3 ? "&amp;" : "&&#x41;";
    wanted += i % 1000 == 0 ? "&amp;" : i % 3 ? "&" : "&A";
  }
  doc += "</a></r>";
  Options options;
  options.xpath = "a";
  options.get = true;
  options.escape = true;
  EXPECT_EQ(run(doc, options), wanted);
}

TEST(HostileInputTest, ValueConditionOnDeepText) {
  const int depth = 120000;
  std::string doc;
  for (int i = 0; i < depth; ++i) doc += "<a>x";
  for (int i = 0; i < depth; ++i) doc += "</a>";
  // The element at level k, counted from 1, has depth - k + 1 letters as its value, so each length
  // occurs once. Equality thus selects one element, and inequality all but one. Building every
  // value separately would copy about seven billion letters.
  Options options = strictGet("//a[.='" + std::string(depth, 'x') + "']");
  options.count = true;
  EXPECT_EQ(run(doc, options), "1\n");
  options.xpath = "//a[.!='" + std::string(depth / 2, 'x') + "']";
  EXPECT_EQ(run(doc, options), std::to_string(depth - 1) + "\n");
  options.xpath = "//a[.='" + std::string(depth / 2, 'x') + "']/a";
  EXPECT_EQ(run(doc, options), "1\n");
}

TEST(HostileInputTest, ValueConditionOnDeepTextWithAnEntity) {
  // An entity of the DTD deep inside: no element around it is compared.
  const int depth = 120000;
  std::string doc = "<!DOCTYPE a [<!ENTITY e \"x\">]>";
  // This puts 60000 elements a around b and 59999 inside it. Those inside hold 1 to 59999 letters,
  // so all of them differ from the long string, while those around b satisfy neither condition.
  for (int i = 0; i < depth; ++i) doc += i == depth / 2 ? "<b>&e;" : "<a>x";
  for (int i = 0; i < depth; ++i) doc += i == depth / 2 - 1 ? "</b>" : "</a>";
  Options options = strictGet("//a[.!='" + std::string(depth, 'x') + "']");
  options.count = true;
  EXPECT_EQ(run(doc, options), std::to_string(depth / 2 - 1) + "\n");
  options.xpath = "//a[.='" + std::string(depth / 2 - 1, 'x') + "']";
  EXPECT_EQ(run(doc, options), "1\n");
}

TEST(HostileInputTest, CreatedLongChain) {
  const int steps = 60000;
  std::string path = "/r", made;
  for (int i = 0; i < steps; ++i) path += "/a";
  for (int i = 0; i < steps; ++i) made += "<a>";
  made += "v";
  for (int i = 0; i < steps; ++i) made += "</a>";
  Options options;
  options.xpath = path;
  options.replacementText = "v";
  options.strict = options.create = true;
  EXPECT_EQ(run("<r><x/></r>\n", options), "<r><x/>" + made + "</r>\n");
}

TEST(HostileInputTest, CreatedChainLaidOutOnLines) {
  // Indentation grows with the square of the depth: 1000 steps already need two million blanks,
  // and 60000 would need over seven billion.
  const int steps = 1000;
  std::string path = "/r", wanted = "<r>\n  <x/>\n";
  for (int i = 1; i <= steps; ++i) {
    path += "/a";
    wanted += std::string(2 * i, ' ') + (i < steps ? "<a>\n" : "<a>v</a>\n");
  }
  for (int i = steps - 1; i >= 1; --i) {
    wanted += std::string(2 * i, ' ') + "</a>\n";
  }
  wanted += "</r>\n";
  Options options;
  options.xpath = path;
  options.replacementText = "v";
  options.strict = options.create = true;
  EXPECT_EQ(run("<r>\n  <x/>\n</r>\n", options), wanted);
}

TEST(HostileInputTest, GetAllOfNestedMatches) {
  const int depth = 200000;
  std::string doc;
  for (int i = 0; i < depth; ++i) doc += "<a>";
  for (int i = 0; i < depth; ++i) doc += "</a>";
  Options options = strictGet("//a");
  // Printing each match in full would repeat the inner ones at every level, about 140 billion
  // bytes. The expected text is the document without its first <a> (3 bytes) and last </a> (4
  // bytes).
  options.all = true;
  // Only the outermost match: what is printed is no longer than the input.
  EXPECT_EQ(run(doc, options), doc.substr(3, doc.size() - 7) + "\n");
  options.json = true;
  const std::string json = run(doc, options);
  EXPECT_LT(json.size(), 2 * doc.size());
  EXPECT_EQ(json.find("\"path\""), json.rfind("\"path\""));
  // --count still counts every match.
  options.json = false;
  options.count = true;
  EXPECT_EQ(run(doc, options), std::to_string(depth) + "\n");
}

}  // namespace
}  // namespace tagsplice
