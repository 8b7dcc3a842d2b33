/*
 * Words the reason a run failed as an English phrase, built from the facts stored in an Outcome.
 * reasonText is the entry: it switches on the reason, fetches the matching facts through factsOf,
 * and words them in place or hands them to a helper. Helpers are shared, so a broken XML rule
 * reads the same whether it was found in the document, in new text or after a transform. Reasons
 * without a case of their own go to plainWalkText. The phrases end without a newline, and
 * positions in them are written by positionText.
 */
#include "reason_text.h"

#include "file_io.h"

namespace tagsplice {
namespace {

std::string at(const Position& position) { return positionText(position); }

// `value` in upper-case hexadecimal, at least `digits` digits.
std::string hexDigits(unsigned value, size_t digits) {
  std::string text;
  // The digits come out lowest first, so each is put at the front. The loop tests at its end so
  // that 0 still yields one digit. With two digits asked for, 10 gives "A" and is padded to "0A";
  // a longer number is not cut, so 0x1F600 with four asked for stays "1F600".
  do {
    text.insert(text.begin(), "0123456789ABCDEF"[value % 16]);
    value /= 16;
  } while (value != 0);
  if (text.size() < digits) text.insert(0, digits - text.size(), '0');
  return text;
}

// Expects a value from 0 to 255, which gives two digits: 9 becomes "0x09". A negative one would
// wrap to a large unsigned number and print more.
std::string hexByte(int byte) {
  return "0x" + hexDigits(static_cast<unsigned>(byte), 2);
}

std::string hexCode(int code) {
  return hexDigits(static_cast<unsigned>(code), 4);
}

// The phrases say "it" for the file, whose name the caller prints before them. They must also read
// well after "cannot save: ", where fileText puts those that isLoadStep does not list.
const char* stepText(FileStep step) {
  switch (step) {
    case FileStep::kNone:
      return "failed";
    case FileStep::kOpen:
      return "cannot open it";
    case FileStep::kNotRegular:
      return "it is not a regular file";
    case FileStep::kRead:
      return "reading it failed";
    case FileStep::kLock:
      return "waiting for another run on it failed";
    case FileStep::kChanged:
      return "another program changed or replaced it during the run";
    case FileStep::kOpenForWriting:
      return "it may not be written";
    case FileStep::kCreate:
      return "making the new file beside it failed";
    case FileStep::kWrite:
      return "writing the new content failed";
    case FileStep::kMetadata:
      return "giving the new file the original's owner, mode or attributes "
             "failed";
    case FileStep::kSync:
      return "flushing the new content to the disk failed";
    case FileStep::kReplace:
      return "putting the new file in its place failed";
    case FileStep::kReserve:
      return "reserving space for the rewrite failed";
    case FileStep::kTruncate:
      return "cutting the rewritten file to length failed";
    case FileStep::kTooLarge:
      return "the result is too large";
    case FileStep::kLockHeld:
      return "another program holds a lock on it";
    case FileStep::kForeignLink:
      return "it is reached through a symlink owned by another user (neither "
             "you nor the owner of its folder), which is not followed";
    case FileStep::kSetGroupId:
      return "it is set-group-id and you are not a member of its group: "
             "rewriting it would clear that bit";
  }
  return "failed";
}

// Tells the steps that come before saving. fileText prints their phrase without "cannot save" and
// without a word on the state of the file. A new step that fails while opening, locking or reading
// belongs in this list; otherwise it would be reported as a failed save.
bool isLoadStep(FileStep step) {
  return step == FileStep::kOpen || step == FileStep::kNotRegular ||
         step == FileStep::kRead || step == FileStep::kLock ||
         step == FileStep::kLockHeld || step == FileStep::kForeignLink;
}

std::string fileText(const FileFacts& f) {
  std::string text = stepText(f.step);
  if (f.error != 0) text += ": " + systemErrorText(f.error);
  if (isLoadStep(f.step)) return text;
  // restored matters only for a rewrite in place, where a failure can leave the file partly
  // overwritten. A failed write of a new file reads "cannot save: writing the new content failed",
  // then the system's words if there is an error number, then "the file is unchanged".
  if (!f.inPlace) return "cannot save: " + text + "; the file is unchanged";
  return "cannot save (rewriting in place): " + text +
         (f.restored ? "; the original bytes were put back"
                     : "; the original bytes could not all be put back");
}

// "comment", "opening tag <a": the markup that never ends.
std::string partText(const UnterminatedFacts& u) {
  // Tags are shown without a closing bracket, since that is what was not found. The result has no
  // article: reasonText puts "the" before it and unsafeWhatText "an unterminated".
  switch (u.part) {
    case UnendedMarkup::kComment:
      return "comment";
    case UnendedMarkup::kCData:
      return "CDATA section";
    case UnendedMarkup::kProcessingInstruction:
      return "processing instruction";
    case UnendedMarkup::kDoctype:
      return "DOCTYPE";
    case UnendedMarkup::kOpeningTag:
      return "opening tag <" + u.name;
    case UnendedMarkup::kClosingTag:
      return "closing tag </" + u.name;
  }
  return std::string();
}

// The rule of XML broken, as a phrase.
std::string ruleText(const WellFormedFacts& w) {
  // What name holds depends on the rule: an element, an attribute, a prefix or an entity, for
  // example. w.byte varies too: a raw byte for a control character or broken UTF-8, a code point
  // where "U+" is printed, and the character itself for a bad attribute start. Whoever records a
  // rule must fill in the fields its case reads.
  const std::string& name = w.name;
  switch (w.rule) {
    case WellFormedRule::kAmpersandNoReference:
      return "a '&' that starts no reference (write &amp;)";
    case WellFormedRule::kCharacterReferenceNoChar:
      return "the character reference &" + name + "; is no XML character";
    case WellFormedRule::kEntityNotDeclared:
      return "the entity &" + name + "; is not declared";
    case WellFormedRule::kControlCharacter:
      return "a control character (byte " + std::to_string(w.byte) +
             ") is no XML character";
    case WellFormedRule::kNotUtf8:
      return "byte " + hexByte(w.byte) +
             " is no UTF-8 character (the document is UTF-8)";
    case WellFormedRule::kNoXmlCharacter:
      return "U+" + hexCode(w.byte) + " is no XML character";
    case WellFormedRule::kNotQualifiedName:
      return "the name " + name + " is no qualified name (prefix:local)";
    case WellFormedRule::kPrefixNotDeclared:
      return "the prefix " + name + " is not declared (no xmlns:" + name +
             " in scope)";
    case WellFormedRule::kPrefixBoundToNothing:
      return "xmlns:" + name + "=\"\" binds the prefix " + name +
             " to no namespace (only the default namespace may be undeclared)";
    case WellFormedRule::kXmlPrefixRebound:
      return "the prefix xml is bound to another namespace than "
             "http://www.w3.org/XML/1998/namespace";
    case WellFormedRule::kXmlnsPrefixDeclared:
      return "the prefix xmlns is declared (it may not be)";
    case WellFormedRule::kXmlNamespaceBound:
      // An empty name stands for the default namespace, which has no prefix to show.
      return (name.empty() ? std::string("the default namespace")
                           : "the prefix " + name) +
             " is bound to the namespace of the prefix xml";
    case WellFormedRule::kXmlnsNamespaceBound:
      return (name.empty() ? std::string("the default namespace")
                           : "the prefix " + name) +
             " is bound to the namespace of the declarations "
             "(http://www.w3.org/2000/xmlns/)";
    case WellFormedRule::kExpandedNameTwice:
      return "attribute " + name +
             " is given twice: another attribute of the tag has its local "
             "name and a prefix bound to its namespace";
    case WellFormedRule::kNoElementName:
      return "<" + name + " is no element name";
    case WellFormedRule::kSecondDocumentElement:
      return "a second document element <" + name + "> (a document has one)";
    case WellFormedRule::kNoAttributeName:
      // The phrase starts as a std::string because adding a char to a plain literal would move the
      // pointer instead of appending.
      return std::string("'") + static_cast<char>(w.byte) + "' in the tag <" +
             name + "> starts no attribute name";
    case WellFormedRule::kAttributeNotApart:
      return "attribute " + name + " is not apart from what comes before";
    case WellFormedRule::kAttributeNoValue:
      return "attribute " + name + " has no value";
    case WellFormedRule::kAttributeNotQuoted:
      return "the value of attribute " + name + " is not quoted";
    case WellFormedRule::kLessThanInValue:
      return "a '<' in the value of attribute " + name + " (write &lt;)";
    case WellFormedRule::kAttributeTwice:
      return "attribute " + name + " is given twice";
    case WellFormedRule::kCDataEndInText:
      return "']]>' in text (write ]]&gt;)";
    case WellFormedRule::kTextAfterRoot:
      return "text after the document element";
    case WellFormedRule::kTextBeforeRoot:
      return "text before the document element";
    case WellFormedRule::kDoctypeAfterRoot:
      return "a DOCTYPE after the document element";
    case WellFormedRule::kSecondDoctype:
      return "a second DOCTYPE";
    case WellFormedRule::kNoDocumentElement:
      return "there is no document element";
    case WellFormedRule::kDoubleDashInComment:
      return "'--' inside a comment";
    case WellFormedRule::kCDataOutsideRoot:
      return "a CDATA section outside the document element";
    case WellFormedRule::kPiWithoutName:
      return "a processing instruction without a name";
    case WellFormedRule::kDeclarationNotAtStart:
      return "the XML declaration is allowed only at the very start";
    case WellFormedRule::kDeclarationMalformed:
      return "the XML declaration is not version=\"1.x\" "
             "[encoding=\"...\"] [standalone=\"yes|no\"]";
    case WellFormedRule::kDoctypeInElement:
      return "a DOCTYPE inside an element";
  }
  return std::string();
}

// What a reading of markup failed at, as a phrase (empty for a stray '<').
std::string faultText(const ReadFault& fault) {
  // The rule is read only for a well-formedness reason and the part only for unended markup, so
  // the reason has to be tested before either is used.
  if (fault.reason == Reason::kNotWellFormed) return ruleText(fault.rule);
  if (fault.reason == Reason::kUnterminated) return partText(fault.part);
  return std::string();
}

// What is wrong with a path, after "at column N: ".
std::string pathProblemText(const PathSyntaxFacts& p) {
  // The piece of the path at issue: an axis, a function name, an operator or a name, as the case
  // needs. Several cases do not read it.
  const std::string& text = p.text;
  // Shared ending of the phrases about path forms that are refused as such, unlike the later ones
  // about broken syntax. Two C strings cannot be joined with +, which is why phrases that do not
  // include text are wrapped in std::string first.
  const char* const unsupported = " is not supported";
  switch (p.problem) {
    case PathProblem::kNone:
      return std::string();
    case PathProblem::kAxis:
      return "the axis '" + text + "'" + unsupported;
    case PathProblem::kParentStep:
      return std::string("'..' (the parent step)") + unsupported;
    case PathProblem::kOr:
      return std::string("'or'") + unsupported;
    case PathProblem::kFunction:
      return "the function '" + text + "()'" + unsupported;
    case PathProblem::kUnion:
      return std::string("'|' (a union of paths)") + unsupported;
    case PathProblem::kParenthesis:
      return "'" + text + "'" + unsupported;
    case PathProblem::kComparison:
      return "the comparison '" + text + "'" + unsupported;
    case PathProblem::kAnyAttribute:
      return std::string("'@*' (any attribute)") + unsupported;
    case PathProblem::kDescendantInCondition:
      return std::string("'//' inside a condition") + unsupported;
    case PathProblem::kTextStep:
      return std::string(
                 "'text()' as a step other than the last (a final "
                 "'/text()' is the element's text)") +
             unsupported;
    case PathProblem::kPositionAfterLast:
      return std::string("a position other than 1 after [last()]") +
             unsupported;
    case PathProblem::kExpectedSlash:
      return "expected '/' between steps";
    case PathProblem::kSlashSlashNeedsStep:
      return "'//' needs a step after it";
    case PathProblem::kExpectedAttributeName:
      return "expected an attribute name after '@'";
    case PathProblem::kAttributeNotAfterElement:
      return "'@" + text + "' must follow an element step";
    case PathProblem::kAttributeNotLastStep:
      return "'@" + text + "' must be the last step of the path";
    case PathProblem::kExpectedElementName:
      return "expected an element name";
    case PathProblem::kExpectedConditionName:
      return "expected a name in '[...]'";
    case PathProblem::kTooManyConditions:
      // The limit is spelled out in the words, so it has to follow the one the path reader
      // applies.
      return "more than 32 conditions on one step";
    case PathProblem::kUnexpected:
      return "unexpected '" + text + "'";
    case PathProblem::kQuoteNeverEnds:
      return "the quoted value never ends";
    case PathProblem::kBracketNeverClosed:
      return "'[' is never closed";
    case PathProblem::kPositionTooLarge:
      return "position too large";
    case PathProblem::kPositionZero:
      return "positions count from 1";
    case PathProblem::kNeedsValue:
      return "'" + text + "' needs '=' and a value";
    case PathProblem::kExpectedEquals:
      return "expected '=', '!=' or ']'";
    case PathProblem::kExpectedCloseOrAnd:
      return "expected ']' or 'and'";
    case PathProblem::kNotElementName:
      return "'" + text + "' is no element name";
    case PathProblem::kNotAttributeName:
      return "'" + text + "' is no attribute name";
  }
  return std::string();
}

// What is wrong with a --ns binding (or a prefix it lacks).
std::string bindingText(const BindingFacts& b) {
  // For an unbound prefix, b.name is what carries the prefix in the path. In the other cases it is
  // the --ns argument at issue, and b.prefix is not read.
  switch (b.problem) {
    case BindingProblem::kUnboundPrefix:
      return "the prefix " + b.prefix + " of " + b.name +
             " is not bound by --ns";
    case BindingProblem::kNotPrefixUri:
      return "--ns " + b.name + ": expected PREFIX=URI";
    case BindingProblem::kNotAPrefix:
      return "--ns " + b.name + ": the prefix is no XML name";
    case BindingProblem::kNoUri:
      return "--ns " + b.name + ": the URI is empty";
  }
  return std::string();
}

// What the conditions of a step ask: "name x and @id 2".
std::string conditionsText(const std::vector<ConditionFacts>& conditions) {
  std::string text;
  for (const ConditionFacts& c : conditions) {
    if (!text.empty()) text += " and ";
    // The last place and a position are complete as they stand, so both skip the part below that
    // builds a path to a node.
    if (c.kind == ConditionFacts::Kind::kLast) {
      text += "the last place";
      continue;
    }
    if (c.kind == ConditionFacts::Kind::kPosition) {
      text += "position " + std::to_string(c.position);
      continue;
    }
    // Builds the path the condition looks at: children a and b with attribute id give "a/b/@id",
    // the attribute alone gives "@id". With neither, the condition is about text, and that word is
    // used.
    std::string node;
    for (const std::string& child : c.children) {
      node += (node.empty() ? "" : "/") + child;
    }
    if (!c.attribute.empty()) {
      node += (node.empty() ? "@" : "/@") + c.attribute;
    }
    if (node.empty()) node = "text";
    text += node;
    // Only a comparison has a value to show; another condition ends after its path. A negated
    // comparison of child name with x reads "name other than x".
    if (c.kind == ConditionFacts::Kind::kValue) {
      text += (c.negated ? " other than " : " ") + c.value;
    }
  }
  return text;
}

// "12 property elements there, none with name x".
std::string namedCount(const NoMatchFacts& m, const std::string& selector,
                       const char* where) {
  // The blank is part of name, so that an empty element name leaves no double space: "no element
  // there" against "no property element there".
  const std::string name = m.element.empty() ? "" : m.element + " ";
  if (m.count == 0) return "no " + name + "element " + where;
  std::string text = m.count == 1
                         ? "one " + name + "element " + where + ", not with "
                         : std::to_string(m.count) + " " + name + "elements " +
                               where + ", none with ";
  return text + selector;
}

// Explains an empty selection by the step where the path stopped. Three situations are told apart:
// the first step did not fit the document element, a leading '//' step found nothing in the
// document, or a later step found nothing inside or below the elements of its parent path. The
// position first belongs to the first of those parents and is read only in the last situation.
std::string noMatchText(const NoMatchFacts& m, const Position& first) {
  const std::string& step = m.step;
  const std::string selector = conditionsText(m.conditions);
  if (m.parent.empty() && !m.below) {
    if (m.element.empty()) {
      return "nothing matches " + step + ": the document has no element";
    }
    // step has one character before the name and may end in conditions. For "/a[1]" the bracket is
    // at index 2, so one character is taken from index 1: "a". Without a bracket find returns
    // npos, and the huge count makes substr run to the end. An empty step would make substr throw.
    const std::string name = step.substr(1, step.find('[') - 1);
    // Comes before the comparison of names, because the names can be alike while the namespaces
    // differ. The words then show both the namespace found and the one --ns gave.
    if (m.otherNamespace) {
      return "nothing matches " + step.substr(1) + ": the document element " +
             m.element + " is in " +
             (m.elementUri.empty() ? std::string("no namespace")
                                   : "namespace " + m.elementUri) +
             ", --ns gave " + m.binding;
    }
    // If the names differ, or agree with no condition to blame, naming the document element is all
    // there is to say. Past this test the name fits and the conditions do not, so they are listed.
    if (name != m.element || selector.empty()) {
      return "nothing matches " + step + ": the document element is <" +
             m.element + ">";
    }
    return "nothing matches " + step + ": the document element <" + m.element +
           "> is not one with " + selector;
  }
  if (m.parent.empty()) {
    return "nothing matches //" + step + "; " +
           namedCount(m, selector, "in the document");
  }
  // Several parents are given as a count and the position of the first, such as "3 elements, the
  // first at 4:5"; a single one as "at 4:5".
  std::string place = m.within > 1 ? std::to_string(m.within) +
                                         " elements, the first at " + at(first)
                                   : "at " + at(first);
  return "nothing matches " + step + (m.below ? " below " : " inside ") +
         m.parent + " (" + place + "); " + namedCount(m, selector, "there");
}

// "; 2 values hold ...": why conditions compared no value holding an
// entity of the document's DTD; empty for none.
std::string unknownValuesText(size_t count) {
  // A count of 0 adds nothing; other counts start with a semicolon, because reasonText appends the
  // result to a finished phrase.
  if (count == 0) return std::string();
  return "; " +
         (count == 1 ? std::string("one value holds")
                     : std::to_string(count) + " values hold") +
         " an entity declared in the DOCTYPE, which the tool does not read, "
         "so no condition (= or !=) compares " +
         (count == 1 ? "it" : "them");
}

// Why `what` cannot be made, after "cannot make NAME: ".
std::string refusalText(const CreateFacts& c) {
  switch (c.refusal) {
    case CreateRefusal::kNone:
    case CreateRefusal::kGet:
      return std::string();
    case CreateRefusal::kAttributeInsert:
      return "elements go into or beside an element";
    case CreateRefusal::kBesideRoot:
      return "a document has one element: nothing goes beside it";
    case CreateRefusal::kAnyDepth:
      return "'//' names no one place to make it";
    case CreateRefusal::kAnyName:
      return "'*' names no element to make";
    case CreateRefusal::kPosition:
      return "a position names no element to make";
    case CreateRefusal::kNegated:
      return "'!=' names no value to make";
    case CreateRefusal::kPrefixNotDeclared:
      // For prefix p this reads "the prefix p is not declared (no xmlns:p in scope) where it would
      // be made". The fault must carry the reason as well as the rule, since faultText picks its
      // words by the reason.
      return faultText(c.fault) + " where it would be made";
  }
  return std::string();
}

// What in the new text breaks the document.
std::string unsafeWhatText(const UnsafeTextFacts& u) {
  switch (u.what) {
    // kRule goes straight to the rule, whatever reason the fault stores, while kRead lets
    // faultText choose between a broken rule and unended markup.
    case UnsafeWhat::kRule:
      return ruleText(u.fault.rule);
    case UnsafeWhat::kUnterminated:
      return "an unterminated " + partText(u.fault.part);
    case UnsafeWhat::kRead:
      return faultText(u.fault);
    case UnsafeWhat::kIncompleteTag:
      return "a '<' that starts no complete tag (write &lt;)";
    case UnsafeWhat::kStrayLessThan:
      return "a '<' that starts no markup (write &lt;)";
    case UnsafeWhat::kCloseNotOpened:
      return "the closing tag </" + u.name + "> closes no element it opens";
    case UnsafeWhat::kNeverClosed:
      return "the element <" + u.name + "> is never closed";
    case UnsafeWhat::kLessThanInValue:
      return "a '<' in an attribute value (write &lt;)";
    case UnsafeWhat::kDelimitingQuote:
      return std::string("the quote ") + u.quote + " that delimits the value";
    case UnsafeWhat::kNoElement:
      return "the fragment holds no element";
  }
  return std::string();
}

// Where the new text would go.
std::string placeText(const UnsafeTextFacts& u) {
  switch (u.place) {
    case TextPlace::kNone:
      return std::string();
    case TextPlace::kValueOf:
      return "in the value of " + u.placeName;
    case TextPlace::kContentOf:
      return "in the content of " + u.placeName;
    case TextPlace::kCondition:
      return "in the condition " + u.placeName;
    case TextPlace::kElementsFor:
      return "in the elements given for " + u.placeName;
    case TextPlace::kWhereElementsGo:
      return "where the new elements would go";
  }
  return std::string();
}

// Joins three parts in a fixed order: what breaks the document, the place where it would stand,
// and, if adviseEscape is set, the hint to give -e. The first two meet with just a blank between
// them, so a place has to read on from the phrase before it.
std::string unsafeText(const UnsafeTextFacts& u) {
  return "the new text would break the document: " + unsafeWhatText(u) + " " +
         placeText(u) +
         (u.adviseEscape ? "; give -e to write it as a value" : "");
}

// Explains an edit that a second run would not leave alone. The condition the new value undoes
// comes first, if one is known. Then come two counts, holding after the edit and edited by it: 1
// and 3 read "finds 1 element with the new value where 3 were edited".
std::string unsettledText(const UnsettledFacts& u) {
  std::string text = "the edit would not settle: ";
  if (!u.condition.empty()) {
    text +=
        "the new value undoes the path's own condition " + u.condition + "; ";
  }
  return text + "afterwards the path finds " + std::to_string(u.holding) +
         (u.holding == 1 ? " element" : " elements") +
         " with the new value where " + std::to_string(u.edited) +
         (u.edited == 1 ? " was" : " were") +
         " edited, so a second run would change the file again; nothing "
         "is written";
}

const char* argumentText(Argument argument) {
  return argument == Argument::kPath ? "path" : "replacement text";
}

// The name is preferred; with an empty name the number is used, so 1252 reads "the ANSI code page
// 1252".
std::string encodingText(const ArgumentFacts& a) {
  if (!a.encoding.empty()) return a.encoding;
  return "the ANSI code page " + std::to_string(a.codePage);
}

// The facts of type T of `o`, or empty ones when it holds none.
template <typename T>
const T& factsOf(const Outcome& o) {
  // Static because a reference to it is returned: one instance exists per type T and outlives the
  // call. T must be constructible from empty braces. With this fallback, an outcome that holds no
  // facts of type T gives blank names in the phrase instead of a read through a null pointer.
  static const T kNone{};
  const T* facts = o.get<T>();
  return facts != nullptr ? *facts : kNone;
}

// The reasons found by the plain walk, about an element or attribute.
std::string plainWalkText(const Outcome& o) {
  // Called for the reasons reasonText has no case for. The first switch words those about elements
  // and the second those about attributes, each from its own type of facts; a reason in neither
  // gives an empty string.
  const ElementFacts& e = factsOf<ElementFacts>(o);
  const std::string& name = e.name;
  switch (o.reason) {
    case Reason::kOpenTagMissing:
      // With selector set, the tag was sought by an attribute's value as well, so attribute and
      // value must be filled in. For a, id and 1 it starts "element a[@id=1] not found".
      if (e.selector) {
        const std::string selector = e.attribute + "=" + e.value;
        return "element " + name + "[@" + selector + "] not found: no <" +
               name + " ...> with " + selector +
               (o.from.known() ? " after " + at(o.from) : std::string());
      }
      // A known from is where the search began, so the words claim only that nothing was found
      // after it; otherwise no limit is stated.
      if (o.from.known()) {
        return "element " + name + " not found: no <" + name + "> nor <" +
               name + " ...> after " + at(o.from);
      }
      return "element " + name + " not found: no <" + name + "> nor <" + name +
             " ...>";
    case Reason::kCloseTagMissing:
      return "element " + name + " not found: no </" + name + ">" +
             (o.from.known() ? " after " + at(o.from) : std::string());
    case Reason::kOpenTagOutside:
    case Reason::kCloseTagOutside: {
      // One sentence serves both tags, switched by open. o.at is the tag found, and o.from and
      // o.to are the ends of the parent's content. A closing tag at 3:1 with content from 2:4 to
      // 5:1 lies inside it by position, while one at 6:1 lies past its end and fits this phrase.
      const bool open = o.reason == Reason::kOpenTagOutside;
      std::string text = "element " + name + " is misplaced: its first " +
                         (open ? "opening" : "closing") + " tag, at " +
                         at(o.at) + ", is not inside the content of " +
                         e.parent + " (from " + at(o.from) + " to " + at(o.to) +
                         ")";
      return text + "; only the first <" + (open ? "" : "/") + name +
             (open ? "> (or <" + name + " ...>)" : std::string(">")) +
             " counts";
    }
    case Reason::kInsideEmptyElement:
      return "element " + name + " cannot be inside " + e.parent +
             ", an empty-element tag at " + at(o.at);
    case Reason::kEmptyElementTag:
      return "the final element " + name + " is an empty-element tag (<" +
             name + " .../>) at " + at(o.at) + ": it has no content to replace";
    case Reason::kTagNeverEnds:
      return "the opening tag of " + name + " at " + at(o.at) +
             " never ends (no '>')";
    case Reason::kCloseBeforeContent:
      return "the first closing tag </" + name + ">, at " + at(o.at) +
             ", comes before the content of " + name + " (at " + at(o.from) +
             ")";
    default:
      break;
  }
  const AttributeFacts& a = factsOf<AttributeFacts>(o);
  switch (o.reason) {
    case Reason::kAttributeNotLast:
      return "the attribute piece @" + a.name +
             " must be the last piece of the path, after an element";
    case Reason::kAttributeMissing:
      return "attribute " + a.name + " not found in the opening tag of " +
             a.element + " at " + at(o.at) + " (nothing is added)";
    case Reason::kAttributeUnquoted:
      return "the value of attribute " + a.name + " at " + at(o.at) +
             " is not quoted";
    case Reason::kQuoteInReplacement:
      return std::string("the replacement text holds the quote ") + a.quote +
             " that delimits attribute " + a.name + " at " + at(o.at) +
             ": it would end the value early";
    default:
      return std::string();
  }
}

}  // namespace

std::string positionText(const Position& position) {
  return std::to_string(position.line) + ":" + std::to_string(position.column);
}

namespace {

// Why a transform step cannot apply.
std::string transformText(const TransformFacts& t) {
  switch (t.problem) {
    case TransformProblem::kUnknownVerb:
      // The names are written out here, so this list and the one of locators below must follow
      // what the transform reader accepts.
      return "xdt:Transform=\"" + t.name +
             "\" is no transform this tool knows "
             "(Replace, Remove, RemoveAll, Insert, InsertIfMissing, "
             "InsertBefore, InsertAfter, SetAttributes, RemoveAttributes, "
             "CommentOut)";
    case TransformProblem::kUnknownLocator:
      return "xdt:Locator=\"" + t.name +
             "\" is no locator this tool knows "
             "(Match, Condition, XPath)";
    case TransformProblem::kMatchAttribute:
      return "the locator matches on attribute " + t.name +
             ", which the element does not have";
    case TransformProblem::kNoArgument:
      return t.name + " needs a path between its parentheses";
    case TransformProblem::kPath:
      // The column belongs to the quoted path, not to the transform file, whose own position
      // describeTransform prints in front.
      return "the path " + t.path + " is not one --strict reads, at column " +
             std::to_string(t.syntax.column) + ": " + pathProblemText(t.syntax);
    case TransformProblem::kBothQuotes:
      return "the value of " + t.name +
             " holds both quotes, which a path cannot compare with";
    case TransformProblem::kNoParent:
      return "the element to insert into, " + t.path +
             ", is not in the document";
    case TransformProblem::kArgumentNoMatch:
      return "the element to insert beside, " + t.path +
             ", is not in the document";
    case TransformProblem::kNotElement:
      return "the path " + t.path + " selects an attribute, not an element";
    case TransformProblem::kDocumentElement:
      return t.name +
             " cannot act on or beside the document element (a document "
             "keeps one)";
    case TransformProblem::kDashesInComment:
      return "the element " + t.path +
             " holds \"--\" (or ends in '-'), which a comment cannot hold";
    case TransformProblem::kBreaksDocument:
      return "the document would not be well-formed after it: " +
             faultText(t.fault);
    case TransformProblem::kTransformEncoding:
      return "the transform file is " + t.name +
             ", which --transform does not read; save it as UTF-8";
  }
  return "the transform cannot apply";
}

}  // namespace

// The outcome must hold the type of facts its case asks for, as factsOf answers with empty ones
// otherwise. The positions have no fixed meaning: from is the opening tag for a mismatched close,
// the second match for an ambiguous path, and the start of a search or of content in the plain
// walk.
std::string reasonText(const Outcome& o) {
  switch (o.reason) {
    case Reason::kOk:
      return "ok";
    case Reason::kNoElements:
      return "the path has no elements";
    case Reason::kUnencodable:
      return std::string("the ") +
             argumentText(factsOf<ArgumentFacts>(o).argument) +
             " holds a character that the document's encoding (" +
             encodingText(factsOf<ArgumentFacts>(o)) + ") cannot hold";
    case Reason::kInvalidUtf8Argument:
      return std::string("the ") +
             argumentText(factsOf<ArgumentFacts>(o).argument) +
             " is not valid UTF-8, which a UTF-16 document needs";
    case Reason::kOddUtf16Length:
      return "the document is UTF-16 but has an odd number of bytes";
    case Reason::kFileFailed:
      return fileText(factsOf<FileFacts>(o));
    case Reason::kUnterminated:
      return "the " + partText(factsOf<UnterminatedFacts>(o)) + " at " +
             at(o.at) + " never ends";
    case Reason::kStrayMarkup:
      return "the '<' at " + at(o.at) +
             " starts no tag, comment or other markup";
    case Reason::kMismatchedClose:
      return "the closing tag </" + factsOf<ElementFacts>(o).name + "> at " +
             at(o.at) + " does not close <" + factsOf<ElementFacts>(o).parent +
             "> opened at " + at(o.from);
    case Reason::kStrayClose:
      return "the closing tag </" + factsOf<ElementFacts>(o).name + "> at " +
             at(o.at) + " closes no element";
    case Reason::kUnclosed:
      return "element " + factsOf<ElementFacts>(o).name + " opened at " +
             at(o.at) + " is never closed";
    case Reason::kPathSyntax:
      return "the path is not valid at column " +
             std::to_string(factsOf<PathSyntaxFacts>(o).column) + ": " +
             pathProblemText(factsOf<PathSyntaxFacts>(o));
    case Reason::kNamespaceBinding:
      // An unbound prefix is found in the path and so has a column there; the other problems lie
      // in the --ns argument and are told without one.
      if (factsOf<BindingFacts>(o).problem == BindingProblem::kUnboundPrefix) {
        return "the path is not valid at column " +
               std::to_string(factsOf<BindingFacts>(o).column) + ": " +
               bindingText(factsOf<BindingFacts>(o));
      }
      return bindingText(factsOf<BindingFacts>(o));
    case Reason::kNoMatch:
      // o.at is here the first of the parent elements. The note on unknown values comes last: it
      // tells why a condition that looks right may have selected nothing.
      return noMatchText(factsOf<NoMatchFacts>(o), o.at) +
             unknownValuesText(factsOf<NoMatchFacts>(o).unknownValues);
    case Reason::kAmbiguous:
      return "the path matches " +
             std::to_string(factsOf<CountFacts>(o).count) +
             " elements (the first two at " + at(o.at) + " and " + at(o.from) +
             "); add a condition or [1], or give --all";
    case Reason::kNestedTargets:
      return "the matches at " + at(o.at) + " and " + at(o.from) +
             " lie one inside the other";
    case Reason::kCannotCreate:
      return "cannot make " + factsOf<CreateFacts>(o).name + ": " +
             refusalText(factsOf<CreateFacts>(o));
    case Reason::kNotWellFormed:
      return "the document is not well-formed XML at " + at(o.at) + ": " +
             ruleText(factsOf<WellFormedFacts>(o));
    case Reason::kUnsafeText:
      return unsafeText(factsOf<UnsafeTextFacts>(o));
    case Reason::kRootDelete:
      return "the path selects the document element, which cannot be "
             "deleted (a document must keep one)";
    case Reason::kUnsettled:
      return unsettledText(factsOf<UnsettledFacts>(o));
    case Reason::kDeclarationInUse:
      return "the declaration " + factsOf<AttributeFacts>(o).name +
             " is still in use: " + factsOf<AttributeFacts>(o).element +
             " at " + at(o.at) + " names its prefix; nothing is deleted";
    case Reason::kTransform:
      return transformText(factsOf<TransformFacts>(o));
    case Reason::kUnsupportedInput:
      return "standard input holds " + factsOf<InputFacts>(o).form +
             ", which -i - does not read; give the file with -i FILE";
    // Leads to the reasons of the plain walk. A new reason needs a case here or there, or its
    // phrase would be empty.
    default:
      return plainWalkText(o);
  }
}

}  // namespace tagsplice
