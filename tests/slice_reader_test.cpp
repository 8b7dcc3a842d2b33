// The reading of a document over slices on worker threads against the one
// lexer reading it whole: the same tokens and the same failure, wherever
// the cuts fall, and the same walk with the tokens the walk does not need
// left out.
#include "slice_reader.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "markup_lexer.h"
#include "strict_path.h"
#include "strict_walk.h"

namespace tagsplice {
namespace {

// Every token, then how the reading ended, one line each.
template <typename Reader>
std::string tokensOf(Reader& reader) {
  std::ostringstream out;
  MarkupToken token;
  while (reader.next(token)) {
    out << static_cast<int>(token.kind) << ' ' << token.begin << ' '
        << token.end << ' ' << token.name << ' ' << token.selfClosing << '\n';
  }
  out << "end " << static_cast<int>(reader.error().reason) << ' '
      << reader.error().at.offset << '\n';
  return out.str();
}

std::string lexed(std::string_view document) {
  MarkupLexer lexer(document, 0, LexRules::kDocument);
  return tokensOf(lexer);
}

SliceOptions slices(size_t size, size_t threads = 3) {
  SliceOptions options;
  options.threads = threads;
  options.sliceSize = size;
  options.minimumSize = 0;
  return options;
}

std::string sliced(std::string_view document, const SliceOptions& options,
                   size_t* taken = nullptr) {
  SlicedReader reader(document, options);
  std::string tokens = tokensOf(reader);
  if (taken != nullptr) *taken = reader.slicesTaken();
  return tokens;
}

// Documents whose markup a cut can fall inside of: each is read with slices
// of every size from one byte to past its end.
const char* const kDocuments[] = {
    // Plain elements, text, empty elements, attributes.
    "<r><a x=\"1\" y='2'>t</a><b/><c>u<d/>v</c>\n</r>",
    // What looks like a tag inside a comment, CDATA, a PI, values.
    "<r><!-- <a> </a> <b/> --><x/></r>",
    "<r><![CDATA[<a></a><b x='1'/>]]><x/></r>",
    "<r><?pi <a></a> ?><x/></r>",
    "<r><a v=\"<\"/></r>",
    "<r><a v='>'/><b v=\"/>\"/><c v=\"'<b>'\"/></r>",
    "<r><a v=\"x'y\" w='p\"q'>t</a></r>",
    // References and what the DOCTYPE declares.
    "<!DOCTYPE r [<!ENTITY e \"v\">]><r>&e;<a x=\"&e;\">&amp;&#65;</a></r>",
    "<r>&undeclared;<a/></r>",
    "<r><a>]]></a></r>",
    // Prefixes: declared on the document element, deeper, undeclared.
    "<r xmlns:p=\"u\"><p:a><b/></p:a><p:c/></r>",
    "<r><a xmlns:q=\"u\"><q:b/></a><q:c/></r>",
    "<r><a xmlns=\"u\"><b/></a></r>",
    "<r><a xml:lang=\"en\"/><b/></r>",
    // Around the document element: its end, what follows, a second one.
    "<?xml version=\"1.0\"?>\n<!-- c --><r><a/></r>\n<!-- after --><?p?>\n",
    "<r><a/></r>text after",
    "<r><a/></r><s/>",
    "<r/>",
    // Malformed inside: mismatched, unclosed, stray, bad characters.
    "<r><a><b></a></b></r>",
    "<r><a><b></b>",
    "<r><a></a></r></r>",
    "<r><a>\x01</a></r>",
    "<r><a x=1/></r>",
    "<r><a x=\"1\" x=\"2\"/></r>",
    "<r><a><!-- never ends </a></r>",
    "<r><a><![CDATA[ never ends </a></r>",
    "<r><a\n  b = \"1\"\n  c='2'\n/>\n</r>",
    "<r>< a/></r>",
    "<r><a></a ></r>",
    // Quotes that do not pair up the way a count of them would say.
    "<r><a v=\"x'\"/><b w='\"'/></r>",
    "<r><a v=\"x'/><b/></r>",
    "<r>it's \"text\"<a/>'</r>",
    // A DOCTYPE whose internal subset holds what looks like tags.
    "<!DOCTYPE r [<!ELEMENT r ANY><!-- <a> -->]><r><a/></r>",
    "<r><a/><!DOCTYPE r></r>",
};

TEST(SlicedReaderTest, EveryCutGivesTheOneLexersTokens) {
  for (const char* document : kDocuments) {
    const std::string expected = lexed(document);
    const size_t size = std::string_view(document).size();
    for (size_t slice = 1; slice <= size + 1; ++slice) {
      for (size_t threads : {1, 3}) {
        ASSERT_EQ(sliced(document, slices(slice, threads)), expected)
            << "document: " << document << "\nslices of " << slice << " bytes, "
            << threads << " threads";
      }
    }
  }
}

TEST(SlicedReaderTest, SmallDocumentsAndNoThreadsReadOnOneThread) {
  const std::string document = "<r><a/><b/><c/><d/></r>";
  size_t taken = 1;
  SliceOptions none = slices(4, 0);
  EXPECT_EQ(sliced(document, none, &taken), lexed(document));
  EXPECT_EQ(taken, 0u);
  SliceOptions small = slices(4);
  small.minimumSize = document.size() + 1;
  EXPECT_EQ(sliced(document, small, &taken), lexed(document));
  EXPECT_EQ(taken, 0u);
  // Sliced where it may be, the slices are taken from the workers.
  EXPECT_EQ(sliced(document, slices(4), &taken), lexed(document));
  EXPECT_GT(taken, 2u);
}

// A large document of many elements, read by slices of many sizes: every
// slice but the last is taken from the workers, and the tokens are the
// lexer's.
TEST(SlicedReaderTest, LargeDocumentIsReadByTheWorkers) {
  std::string document = "<?xml version=\"1.0\"?>\n<config>\n";
  for (int i = 0; i < 20000; ++i) {
    document += "  <item id=\"" + std::to_string(i) +
                "\" kind='f'><name>some &amp; text</name><v/></item>\n";
    if (i % 997 == 0) document += "<!-- <item> --><![CDATA[</v>]]>\n";
  }
  document += "</config>\n<!-- end -->\n";
  const std::string expected = lexed(document);
  for (size_t slice : {100, 4096, 65536}) {
    size_t taken = 0;
    EXPECT_EQ(sliced(document, slices(slice), &taken), expected) << slice;
    EXPECT_GE(taken + 2, (document.size() - 30) / (slice + 100)) << slice;
  }
}

// Tokens longer than a slice's lexer may read past its end (a comment, a
// CDATA section, a text), and cuts inside them that lead a slice's lexer
// astray (a comment start no comment ends): the one lexer reads them, and
// the tokens are the lexer's.
TEST(SlicedReaderTest, TokensLongerThanASliceSeesAreTheOneLexers) {
  std::string document = "<r><a/><!-- ";
  for (int i = 0; i < 20000; ++i) document += "<a x='1'> ";
  document += "--><b/><![CDATA[";
  for (int i = 0; i < 20000; ++i) document += "<c><!-- ";
  document += "]]><d/>";
  document += std::string(150000, 't');
  document += "<e/></r>";
  const std::string expected = lexed(document);
  for (size_t slice : {512, 4096, 70000}) {
    EXPECT_EQ(sliced(document, slices(slice)), expected) << slice;
  }
  // Malformed past where a slice's lexer sees: its failure is the one
  // lexer's.
  document.insert(document.size() - 8, "&bad;");
  const std::string failed = lexed(document);
  for (size_t slice : {512, 4096}) {
    EXPECT_EQ(sliced(document, slices(slice)), failed) << slice;
  }
}

// The walk over slices, with the tokens it needs no more than the names of,
// against the walk on one thread.
std::string walked(std::string_view document, std::string_view xpath,
                   const SliceOptions& slicing) {
  StrictPath path;
  if (!parseStrictPath(xpath, path).ok()) return "path";
  StrictResult result;
  const Outcome outcome = walkStrict(document, path, result, slicing);
  std::ostringstream out;
  out << static_cast<int>(outcome.reason) << ' ' << outcome.at.offset << ' '
      << outcome.from.offset << " unknown " << result.unknownValues << '\n';
  for (const Target& t : result.targets) {
    out << t.openBegin << ' ' << t.openEnd << ' ' << t.closeBegin << ' '
        << t.closeEnd << ' ' << t.documentElement << ' ' << t.hasAttribute
        << ' ' << t.valueBegin << '\n';
  }
  return out.str();
}

const char* const kPaths[] = {
    "/r",
    "/r/a",
    "//a",
    "/r/a/b",
    "//b",
    "/r/*",
    "/r/a[1]",
    "/r/a[last()]",
    "/r/a[@x='1']",
    "/r/a[@x]",
    "/r/a[b]",
    "/r/a[b/@x='1']",
    "/r/a[.='t']",
    "/r/a/@x",
    "/r/*[@v]",
    "//a[2]",
    "/r/a[b='t']",
    "//*",
    "/r/c[d]/@x",
    "/config/item[@id='17']/v",
    "/r/a[@x='1'][1]",
    "/r/a[@x!='1']",
    "//a[@x='1']/b",
    "/r/a[@x='1']//b",
    "/r/a[@x='2'][last()]",
    "/r/a[1][@x='1']",
    "//d[@x='1']",
    "/r/a[@y]",
    "/r/a[@x='1'][@y='2']",
    "/r/a[@x='&#49;']",
};

TEST(SlicedReaderTest, WalkOverSlicesSelectsWhatTheOneThreadWalkDoes) {
  std::vector<std::string> documents(std::begin(kDocuments),
                                     std::end(kDocuments));
  documents.push_back(
      "<r><a x=\"1\"><b x=\"1\">t</b></a><z><a><b/></a></z><a x=\"2\">t</a>"
      "<c><d/><d x='1'/></c><a><q><b/></q></a></r>");
  documents.push_back(
      "<r><a><a><b/></a></a><y><a/><a x='1'>t</a></y><a x='1'/></r>");
  // Elements that fail a leading attribute condition, holding ones that
  // match another step; values written with a reference or a blank.
  documents.push_back(
      "<r><a x='2'><a x='1'><b/></a><b/></a><a x='&#49;' y='2'><b/></a>"
      "<a x='1' y='2'><d x='1'/></a><a x='1\t'/><a x=\"1\" y='3'/></r>");
  for (const std::string& document : documents) {
    for (const char* xpath : kPaths) {
      const std::string expected = walked(document, xpath, slices(1, 0));
      for (size_t slice = 1; slice <= document.size() + 1; slice += 3) {
        ASSERT_EQ(walked(document, xpath, slices(slice)), expected)
            << "document: " << document << "\npath: " << xpath << "\nslices of "
            << slice << " bytes";
      }
    }
  }
}

// Several paths walked together over slices: each as it is walked alone
// on one thread.
TEST(SlicedReaderTest, SeveralPathsOverSlicesSelectWhatEachDoesAlone) {
  const std::string document =
      "<r><a x='1'><b/></a><a x='2'><b>t</b></a><c><d/></c><a/></r>";
  std::vector<StrictPath> paths(3);
  ASSERT_TRUE(parseStrictPath("/r/a[@x='2']/b", paths[0]).ok());
  ASSERT_TRUE(parseStrictPath("//d", paths[1]).ok());
  ASSERT_TRUE(parseStrictPath("/r/a[last()]", paths[2]).ok());
  for (size_t slice = 1; slice <= document.size(); ++slice) {
    std::vector<StrictResult> together;
    ASSERT_TRUE(walkStrictAll(document, paths, together, slices(slice)).ok());
    for (size_t k = 0; k < paths.size(); ++k) {
      StrictResult alone;
      ASSERT_TRUE(walkStrict(document, paths[k], alone, slices(1, 0)).ok());
      ASSERT_EQ(together[k].targets.size(), alone.targets.size());
      for (size_t t = 0; t < alone.targets.size(); ++t) {
        EXPECT_EQ(together[k].targets[t].openBegin, alone.targets[t].openBegin)
            << "path " << k << ", slices of " << slice;
      }
    }
  }
}

// The documents of the edit fuzz target's seeds (what follows the path and
// the text), by slices of every size.
TEST(SlicedReaderTest, FuzzSeedDocumentsGiveTheOneLexersTokens) {
  namespace fs = std::filesystem;
  const fs::path seeds =
      fs::path(TAGSPLICE_SOURCE_DIR) / "tests/fuzz/corpus/edit";
  std::error_code error;
  if (!fs::is_directory(seeds, error)) GTEST_SKIP() << "no seeds";
  for (const fs::directory_entry& entry : fs::directory_iterator(seeds)) {
    std::ifstream in(entry.path(), std::ios::binary);
    const std::string input((std::istreambuf_iterator<char>(in)),
                            std::istreambuf_iterator<char>());
    const size_t first = input.find('\0');
    const size_t second =
        first == std::string::npos ? first : input.find('\0', first + 1);
    if (second == std::string::npos) continue;
    const std::string document = input.substr(second + 1);
    const std::string expected = lexed(document);
    for (size_t slice = 1; slice <= document.size() + 1; ++slice) {
      ASSERT_EQ(sliced(document, slices(slice)), expected)
          << entry.path() << ", slices of " << slice << " bytes";
    }
  }
}

// Every XML file under /usr/share (up to a few MiB), by slices of three
// sizes.
TEST(SlicedReaderTest, SystemXmlFilesGiveTheOneLexersTokens) {
  namespace fs = std::filesystem;
  const fs::path root = "/usr/share";
  std::error_code error;
  if (!fs::is_directory(root, error)) GTEST_SKIP() << "no /usr/share";
  size_t files = 0;
  auto options = fs::directory_options::skip_permission_denied;
  for (fs::recursive_directory_iterator it(root, options, error), end;
       it != end; it.increment(error)) {
    if (error) break;
    const fs::path& file = it->path();
    if (file.extension() != ".xml" || !it->is_regular_file(error) ||
        it->file_size(error) > (size_t{4} << 20)) {
      continue;
    }
    std::ifstream in(file, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)),
                            std::istreambuf_iterator<char>());
    const std::string expected = lexed(bytes);
    for (size_t slice : {7, 512, 8192}) {
      ASSERT_EQ(sliced(bytes, slices(slice)), expected)
          << file << ", slices of " << slice << " bytes";
    }
    ++files;
  }
  RecordProperty("files", static_cast<int>(files));
}

}  // namespace
}  // namespace tagsplice
