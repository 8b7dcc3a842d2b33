// Why a run ended as it did: a small value made where the failure is met
// (the walk, the encoding layer, the file system seam) and turned into text
// in one place, the report's describe(), for the entry point to print.
#ifndef TAGSPLICE_OUTCOME_H_
#define TAGSPLICE_OUTCOME_H_

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace tagsplice {

// A place in the document: a byte offset of the working text, and the
// 1-based line and column it stands at in the file (filled by locate()).
struct Position {
  size_t offset = std::string_view::npos;
  size_t line = 0;
  size_t column = 0;
  bool known() const { return offset != std::string_view::npos; }
};

// A position known only by its offset (line and column not yet located).
inline Position offsetAt(size_t offset) {
  Position position;
  position.offset = offset;
  return position;
}

// The step of loading or saving that failed.
enum class FileStep {
  kNone,
  kOpen,            // opening the file to read it
  kNotRegular,      // it is a folder, a device, a pipe...
  kRead,            // reading it
  kLock,            // taking turns with other runs
  kChanged,         // it was truncated, replaced or swapped by another program
  kOpenForWriting,  // the user may not write it (or it is marked read-only)
  kCreate,          // making the new file beside it
  kWrite,           // writing the new content
  kMetadata,        // giving the new file the original's owner, mode, ACL...
  kSync,            // flushing it to the disk
  kReplace,         // putting the new file in the original's place
  kReserve,         // reserving the space an in-place rewrite needs
  kTruncate,        // cutting the rewritten file to its new length
  kTooLarge,        // the result would not fit in memory or the file system
  kLockHeld,        // another program held a lock on it for the whole wait
  kForeignLink,     // a symlink on the way belongs to another user
  kSetGroupId,      // in place, a write would clear the set-group-id bit
};

enum class Reason {
  kOk,
  kNoElements,           // the path names no element
  kAttributeNotLast,     // "@attr" is not the final piece, or the only one
  kOpenTagMissing,       // ElementFacts; from: where the search started
  kCloseTagMissing,      // ElementFacts
  kOpenTagOutside,       // at: the first opening tag; from/to: parent content
  kCloseTagOutside,      // at: the first closing tag; from/to: parent content
  kInsideEmptyElement,   // the previous element is an empty-element tag
  kEmptyElementTag,      // at: the final opening tag ends in "/>"
  kTagNeverEnds,         // at: the final opening tag has no '>'
  kCloseBeforeContent,   // at: closing tag; from: where the content starts
  kAttributeMissing,     // AttributeFacts; at: the element's tag
  kAttributeUnquoted,    // AttributeFacts; at: its value
  kQuoteInReplacement,   // AttributeFacts with the quote
  kUnencodable,          // ArgumentFacts with the document's encoding
  kInvalidUtf8Argument,  // ArgumentFacts (UTF-16 documents)
  kOddUtf16Length,       // a UTF-16 document with an odd number of bytes
  kFileFailed,           // FileFacts
  // Strict reading:
  kUnterminated,      // UnterminatedFacts; at: where it starts
  kStrayMarkup,       // at: a '<' that starts no markup
  kMismatchedClose,   // ElementFacts (name closing, parent open); from
  kStrayClose,        // ElementFacts: closing name with no element open
  kUnclosed,          // ElementFacts; at: its opening tag
  kPathSyntax,        // PathSyntaxFacts
  kNoMatch,           // NoMatchFacts; at: the first element of `within`
  kAmbiguous,         // CountFacts; at, from: the first two
  kNestedTargets,     // at: the outer match; from: the inner one
  kCannotCreate,      // CreateFacts
  kNotWellFormed,     // WellFormedFacts; at: where
  kUnsafeText,        // UnsafeTextFacts
  kRootDelete,        // the path selects the document element
  kUnsettled,         // UnsettledFacts
  kUnsupportedInput,  // InputFacts: what standard input holds that is unread
  kNamespaceBinding,  // BindingFacts: a --ns binding or a prefix it lacks
  kTransform,         // TransformFacts: a transform step that cannot apply
  kDeclarationInUse,  // AttributeFacts: the declaration a delete would
                      // remove (name) and a name using it (element); at: it
  kLast = kDeclarationInUse,
};

// An element concerned, and the one it had to be inside (or closes).
struct ElementFacts {
  std::string name;
  std::string parent;
  bool selector = false;  // kOpenTagMissing: searched with [@attribute=value]
  std::string attribute;
  std::string value;
};

// An attribute concerned, the element it belongs to, the quote it has.
struct AttributeFacts {
  std::string name;
  std::string element;
  char quote = '\0';
};

// Which argument of an edit a conversion concerns.
enum class Argument { kPath, kReplacementText };

// An argument the document's encoding cannot hold (or invalid UTF-8).
struct ArgumentFacts {
  Argument argument = Argument::kPath;
  std::string encoding;   // its name; empty for the ANSI code page...
  unsigned codePage = 0;  // ...`codePage` of an undeclared document
};

// A failed step of loading or saving.
struct FileFacts {
  FileStep step = FileStep::kNone;
  int error = 0;         // the system's error number, 0 when none
  bool inPlace = false;  // the failure met the in-place rewrite
  bool restored = true;  // in place: the original bytes are back
};

// Markup that a reading starts and never finds the end of.
enum class UnendedMarkup {
  kComment,
  kCData,
  kProcessingInstruction,
  kDoctype,
  kOpeningTag,
  kClosingTag,
};

struct UnterminatedFacts {
  UnendedMarkup part = UnendedMarkup::kComment;
  std::string name;  // the tag's name, for a tag
};

// What is wrong with a path, at a column.
enum class PathProblem {
  kNone,
  // Not supported (`text` says which):
  kAxis,                   // text: "name::"
  kParentStep,             // ".."
  kOr,                     // "or"
  kFunction,               // text: the function's name
  kUnion,                  // "|"
  kParenthesis,            // text: "(" or ")"
  kComparison,             // text: "<", "<=", ">" or ">="
  kAnyAttribute,           // "@*"
  kDescendantInCondition,  // "//" inside [...]
  kTextStep,               // "text()" as a step
  kPositionAfterLast,      // [last()][N] with N other than 1
  // Malformed:
  kExpectedSlash,
  kSlashSlashNeedsStep,
  kExpectedAttributeName,
  kAttributeNotAfterElement,  // text: the attribute's name
  kAttributeNotLastStep,      // text: the attribute's name
  kExpectedElementName,
  kExpectedConditionName,
  kTooManyConditions,
  kUnexpected,  // text: the character
  kQuoteNeverEnds,
  kBracketNeverClosed,
  kPositionTooLarge,
  kPositionZero,
  kNeedsValue,  // text: the condition's node
  kExpectedEquals,
  kExpectedCloseOrAnd,
  kNotElementName,    // text: the name
  kNotAttributeName,  // text: the name
};

struct PathSyntaxFacts {
  PathProblem problem = PathProblem::kNone;
  std::string text;
  size_t column = 0;  // 1-based, in the path
};

// What is wrong with a --ns binding, or with a prefix the path uses.
enum class BindingProblem {
  kUnboundPrefix,  // prefix: the prefix; name: the name it is in
  kNotPrefixUri,   // name: the whole argument
  kNotAPrefix,     // prefix; name: the whole argument
  kNoUri,          // prefix; name: the whole argument
};

struct BindingFacts {
  BindingProblem problem = BindingProblem::kUnboundPrefix;
  std::string prefix;
  std::string name;
  size_t column = 0;  // kUnboundPrefix: the name's 1-based column in the path
};

// One condition of a path's step, as the step that matched nothing has it.
struct ConditionFacts {
  enum class Kind { kPosition, kLast, kExists, kValue };
  Kind kind = Kind::kExists;
  size_t position = 0;
  std::vector<std::string> children;  // the element path it looks at
  std::string attribute;              // the attribute, if it looks at one
  bool negated = false;
  std::string value;
};

// A step that matches nothing: the step, the deepest path that matched
// (`parent`, selecting `within` elements), the step's element name (for a
// first step, the document element's), and how many of that name are there.
struct NoMatchFacts {
  std::string step;
  std::string parent;
  std::string element;
  std::vector<ConditionFacts> conditions;
  size_t within = 0;
  size_t count = 0;
  bool below = false;  // the step is "//"
  // Values no condition compared: they hold an entity of the document's DTD.
  size_t unknownValues = 0;
  // The document element has the step's local name in another namespace:
  // its URI (empty for none) and the step's binding ("b=urn:b").
  bool otherNamespace = false;
  std::string elementUri;
  std::string binding;
};

struct CountFacts {
  size_t count = 0;
};

// A rule of XML a document or a new text breaks.
enum class WellFormedRule {
  kAmpersandNoReference,
  kCharacterReferenceNoChar,  // name: the reference's name ("#...")
  kEntityNotDeclared,         // name
  kControlCharacter,          // byte
  kNotUtf8,                   // byte: the first that is no UTF-8
  kNoXmlCharacter,            // byte: the code point (in UTF-8)
  kNotQualifiedName,          // name
  kPrefixNotDeclared,         // name: the prefix
  kPrefixBoundToNothing,      // name: the prefix (xmlns:p="")
  kXmlPrefixRebound,          // xmlns:xml names another namespace
  kXmlnsPrefixDeclared,       // xmlns:xmlns
  kXmlNamespaceBound,         // name: the prefix ("" the default) bound to it
  kXmlnsNamespaceBound,       // name: the prefix ("" the default) bound to it
  kExpandedNameTwice,         // name: the attribute; its namespace and local
                              // name are another attribute's of the tag
  kNoElementName,             // name: what follows '<'
  kSecondDocumentElement,     // name
  kNoAttributeName,           // name: the tag; byte: the character
  kAttributeNotApart,         // name
  kAttributeNoValue,          // name
  kAttributeNotQuoted,        // name
  kLessThanInValue,           // name: the attribute
  kAttributeTwice,            // name
  kCDataEndInText,
  kTextAfterRoot,
  kTextBeforeRoot,
  kDoctypeAfterRoot,
  kSecondDoctype,
  kNoDocumentElement,
  kDoubleDashInComment,
  kCDataOutsideRoot,
  kPiWithoutName,
  kDeclarationNotAtStart,
  kDeclarationMalformed,
  kDoctypeInElement,
};

struct WellFormedFacts {
  WellFormedRule rule = WellFormedRule::kAmpersandNoReference;
  std::string name;
  int byte = 0;
};

// What a reading of markup failed at: kNotWellFormed with `rule`,
// kUnterminated with `part`, or kStrayMarkup.
struct ReadFault {
  Reason reason = Reason::kOk;
  WellFormedFacts rule;
  UnterminatedFacts part;
};

// Why an edit cannot make what its path names.
enum class CreateRefusal {
  kNone,
  kGet,                // --get makes nothing
  kAttributeInsert,    // elements go into or beside an element
  kBesideRoot,         // nothing goes beside the document element
  kAnyDepth,           // '//'
  kAnyName,            // '*'
  kPosition,           // a position
  kNegated,            // '!='
  kPrefixNotDeclared,  // the document read with it made: `fault`
};

struct CreateFacts {
  CreateRefusal refusal = CreateRefusal::kNone;
  std::string name;  // the step (or "--get", or the attribute)
  ReadFault fault;
};

// What in a new text would break the document.
enum class UnsafeWhat {
  kRule,            // fault.rule
  kUnterminated,    // fault.part
  kRead,            // the document read with the text in: fault
  kIncompleteTag,   // a '<' that starts no complete tag
  kStrayLessThan,   // a '<' that starts no markup
  kCloseNotOpened,  // name
  kNeverClosed,     // name
  kLessThanInValue,
  kDelimitingQuote,  // quote
  kNoElement,        // a fragment with no element
};

// Where the new text would go.
enum class TextPlace {
  kNone,
  kValueOf,      // name: the attribute or step
  kContentOf,    // name: the step
  kCondition,    // name: the condition
  kElementsFor,  // name: the path
  kWhereElementsGo,
};

struct UnsafeTextFacts {
  UnsafeWhat what = UnsafeWhat::kRule;
  ReadFault fault;
  std::string name;
  char quote = '\0';
  TextPlace place = TextPlace::kNone;
  std::string placeName;
  bool adviseEscape = false;  // -e would write it as a value
};

// An edit that a second run would redo.
struct UnsettledFacts {
  std::string condition;  // the path's condition the new value undoes
  size_t holding = 0;     // the elements found with the new value
  size_t edited = 0;
};

// What standard input holds that is not read.
struct InputFacts {
  std::string form;
};

// Why a step of a configuration transform (--transform) cannot apply.
enum class TransformProblem {
  kUnknownVerb,      // name: the xdt:Transform value
  kUnknownLocator,   // name: the xdt:Locator value
  kMatchAttribute,   // name: the attribute Match() names and the element lacks
  kNoArgument,       // name: the verb that needs one
  kPath,             // path: the path made; syntax: what the grammar lacks
  kBothQuotes,       // name: the attribute whose value holds ' and "
  kNoParent,         // path: the parent's path, which selects nothing
  kArgumentNoMatch,  // path: the argument's path, which selects nothing
  kNotElement,       // path: the path ends in an attribute
  kDocumentElement,  // name: the verb, which cannot act on the document
                     // element
  kDashesInComment,  // path: the element CommentOut would wrap holds "--"
  kBreaksDocument,   // path: the step leaves a document that is not
                     // well-formed (fault)
  kTransformEncoding,  // name: the transform file's encoding, unread
};

struct TransformFacts {
  TransformProblem problem = TransformProblem::kUnknownVerb;
  std::string name;
  std::string path;
  PathSyntaxFacts syntax;
  ReadFault fault;
};

struct Outcome {
  using Facts =
      std::variant<std::monostate, ElementFacts, AttributeFacts, ArgumentFacts,
                   FileFacts, UnterminatedFacts, PathSyntaxFacts, BindingFacts,
                   NoMatchFacts, CountFacts, WellFormedFacts, CreateFacts,
                   UnsafeTextFacts, UnsettledFacts, InputFacts, TransformFacts>;

  Reason reason = Reason::kOk;
  Position at, from, to;
  Position hint;    // the plain walk failed where --strict finds one element
  size_t edit = 0;  // which edit of the run (0 for the first)
  Facts facts;

  bool ok() const { return reason == Reason::kOk; }

  // The facts of type T, or null when the outcome holds others.
  template <typename T>
  const T* get() const {
    return std::get_if<T>(&facts);
  }
  template <typename T>
  T* get() {
    return std::get_if<T>(&facts);
  }

  // Success; a failure for `reason` with `facts` (and none).
  static Outcome success() { return Outcome(); }
  static Outcome failure(Reason reason, Facts facts = std::monostate()) {
    Outcome outcome;
    outcome.reason = reason;
    outcome.facts = std::move(facts);
    return outcome;
  }
  // A failure of a step of loading or saving, with the system's error.
  static Outcome fileFailed(FileStep step, int error) {
    FileFacts facts;
    facts.step = step;
    facts.error = error;
    return failure(Reason::kFileFailed, facts);
  }
  // A failure about the element `name` (inside `parent`).
  static Outcome element(Reason reason, std::string name,
                         std::string parent = std::string()) {
    ElementFacts facts;
    facts.name = std::move(name);
    facts.parent = std::move(parent);
    return failure(reason, std::move(facts));
  }
  // A failure about the attribute `name` (of `element`, with `quote`).
  static Outcome attribute(Reason reason, std::string name,
                           std::string element = std::string(),
                           char quote = '\0') {
    AttributeFacts facts;
    facts.name = std::move(name);
    facts.element = std::move(element);
    facts.quote = quote;
    return failure(reason, std::move(facts));
  }
  // kCannotCreate: `name` cannot be made, for `refusal`.
  static Outcome cannotCreate(CreateRefusal refusal, std::string name) {
    CreateFacts facts;
    facts.refusal = refusal;
    facts.name = std::move(name);
    return failure(Reason::kCannotCreate, std::move(facts));
  }
  // kUnsafeText: the new text holds `what` (about `name`).
  static Outcome unsafe(UnsafeWhat what, std::string name = std::string()) {
    UnsafeTextFacts facts;
    facts.what = what;
    facts.name = std::move(name);
    return failure(Reason::kUnsafeText, std::move(facts));
  }
};

// What `read`, a failed reading of markup, failed at.
ReadFault readFault(const Outcome& read);

// Fills line and column of every known position of `outcome` from
// `document` (columns count characters when `unicode`, bytes otherwise).
void locate(std::string_view document, bool unicode, Outcome& outcome);
void locate(std::string_view document, bool unicode, Position& position);

}  // namespace tagsplice

#endif  // TAGSPLICE_OUTCOME_H_
