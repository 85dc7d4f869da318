/*
 * Checks that a tree reader and a stream reader give the same view of an XML file: the same nodes,
 * names, values and failures. A test usually writes its content to a file in a temporary
 * directory, opens the path separately for TXmlDocument and TXmlStreamReader, and compares what
 * they deliver with literals. ListTree and ListStream bring both views into one list format, and
 * ReadsWhole brings both verdicts down to one bool. The stream has to be read until it stops
 * giving nodes, because only the last result tells a complete document from a broken one. Outside
 * Windows the markup check is also fed directly from memory, in pieces of several sizes.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/files/file_open_testing.h"
#include "platform/text/unicode_text.h"
#include "platform/xml/xml_document.h"
#ifndef _WIN32
#include "platform/xml/xml_markup_check_libxml2.h"
#endif
#include "platform/xml/xml_stream_reader.h"
#include "test_support.h"

namespace {

// Pre-order list of the tree's nodes below the root: "depth:name" for elements, "depth:#"
// for every other node, in the reader's depths (root 0).
void ListTree(const TXmlNode& ANode, int ADepth, std::vector<std::string>& AList) {
  // The node passed in is not listed itself, so a caller passes the root with depth 1, the depth
  // of its children. For <R><A><B/></A></R> the list is 1:A, 2:B, since an element is pushed
  // before its children are visited.
  for (TXmlNode Child = ANode.FirstChild(); Child; Child = Child.NextSibling()) {
    const bool Element = Child.Kind() == TXmlNodeKind::Element;
    AList.push_back(std::to_string(ADepth) + ":" + (Element ? Child.Name() : "#"));
    if (Element) ListTree(Child, ADepth + 1, AList);
  }
}

// Builds the same list from the stream. The loop ends on End and on Error alike, so the last
// result goes out through AResult: without looking at it, a caller cannot tell a full list from
// one cut short by a fault.
std::vector<std::string> ListStream(const std::string& APath, TXmlReadResult& AResult) {
  std::vector<std::string> List;
  TXmlStreamReader Reader;
  EXPECT_TRUE(Reader.Open(OpenRegularFile(APath)));
  while ((AResult = Reader.Read()) == TXmlReadResult::Node) {
    // The stream also stops at places that start no node, which would list an element twice. Depth
    // 0 is dropped because ListTree leaves out the root too.
    if (!Reader.StartsNode() || Reader.Depth() == 0) continue;
    List.push_back(std::to_string(Reader.Depth()) + ":" + (Reader.IsElement() ? std::string(Reader.Name()) : "#"));
  }
  return List;
}

// Holds the kinds of node that the two readers could easily count differently. The two blanks in
// the CDATA section of x:PART make a node, while the three blanks in B make none, even under
// xml:space="preserve", and neither do the line break and tab in front of E.
std::string MixedDocument() {
  return "<?xml version=\"1.0\"?>\n"
         "<R xmlns:x=\"urn:x\">\n"
         "  <A ID=\"1\"/>\n"
         "  <!-- note -->\n"
         "  <?pi data?>\n"
         "  text between\n"
         "  <x:PART ID=\"2\"><![CDATA[  ]]></x:PART>\n"
         "  <B xml:space=\"preserve\">   </B>\n"
         "  <C>&#x58;</C>\n"
         "  <D>\r\n\t <E/> </D>\n"
         "</R>\n";
}

}  // namespace

TEST(XmlLayer, TreeAndStreamSeeTheSameNodes) {
  TTempDir Dir;
  const std::string Path = Dir.Write("mixed.xml", MixedDocument()).string();
  TXmlDocument Document;
  ASSERT_TRUE(Document.Load(OpenRegularFile(Path)));
  std::vector<std::string> Tree;
  ListTree(Document.Root(), 1, Tree);
  // White space between elements is gone; the comment, the PI, the text, the CDATA section
  // (even one of blanks) and the text of a character reference are nodes of their own.
  const std::vector<std::string> Expected = {"1:A", "1:#", "1:#", "1:#", "1:x:PART", "2:#", "1:B",
                                             "1:C", "2:#", "1:D", "2:E"};
  EXPECT_EQ(Tree, Expected);
  TXmlReadResult Result;
  // The call fills Result while the list is compared, so the check for End has to come after it.
  // That check catches a stream which lists everything expected and then stops with an error.
  EXPECT_EQ(ListStream(Path, Result), Expected);
  EXPECT_EQ(Result, TXmlReadResult::End);
}

// Names are matched by case and with their prefix: ID and id are two attributes, and so are BC and
// x:BC. References in values are resolved, so X&#x31;-&#x10D; reads as X1-č, &#x31; being the
// digit 1.
TEST(XmlLayer, NamesAndAttributesAreExact) {
  TTempDir Dir;
  const std::string Path =
      Dir.Write("attrs.xml", "<R xmlns:x=\"urn:x\"><x:PART ID=\"a&amp;b\" id=\"low\" x:BC=\"ns\" "
                             "BC=\"X&#x31;-&#x10D;\" E=\"\"/></R>")
          .string();
  TXmlDocument Document;
  ASSERT_TRUE(Document.Load(OpenRegularFile(Path)));
  const TXmlNode Part = Document.Root().FirstChild();
  EXPECT_EQ(Part.Name(), "x:PART");
  EXPECT_EQ(Part.Attribute("ID"), "a&b");
  EXPECT_EQ(Part.Attribute("id"), "low");
  EXPECT_EQ(Part.Attribute("BC"), "X1-č");
  EXPECT_EQ(Part.Attribute("x:BC"), "ns");
  EXPECT_EQ(Part.Attribute("E"), "");
  // An attribute that is absent gives nullopt, while E, present with nothing in it, gives an empty
  // text. Callers can rely on the difference.
  EXPECT_EQ(Part.Attribute("Id"), std::nullopt);

  TXmlStreamReader Reader;
  ASSERT_TRUE(Reader.Open(OpenRegularFile(Path)));
  while (!Reader.IsElement() || Reader.Depth() != 1) ASSERT_EQ(Reader.Read(), TXmlReadResult::Node);
  // The loop above stops at the first element of depth 1, so the questions below are put while the
  // reader stands on x:PART. The ASSERT inside it also keeps the loop from running on after the
  // end or a fault.
  EXPECT_EQ(Reader.Name(), "x:PART");
  std::string Value;
  EXPECT_TRUE(Reader.Attribute("BC", Value));
  EXPECT_EQ(Value, "X1-č");
  EXPECT_TRUE(Reader.AttributeIs("BC", "X1-č"));
  EXPECT_TRUE(Reader.AttributeIs("ID", "a&b"));
  // The resolved value is compared in full: ID holds a&b, so a&, which is only its beginning, does
  // not match.
  EXPECT_FALSE(Reader.AttributeIs("ID", "a&"));
  EXPECT_FALSE(Reader.Attribute("Bc", Value));
  // A missing attribute is not the same as an empty one: the element has BC but no Bc, so even a
  // comparison with an empty text is false.
  EXPECT_FALSE(Reader.AttributeIs("Bc", ""));
}

// An element has a single text when it holds nothing, or exactly one text or CDATA section. White
// space alone makes no node, so the blanks around <![CDATA[7]]> do not count and the value is 7,
// while the blanks in "  a b  " belong to the text and stay. An element, a comment or a second
// text beside the first makes the value unreadable.
TEST(XmlLayer, SingleTextOfValueElements) {
  struct TCase {
    const char* Xml;
    bool Ok;
    const char* Text;
  };
  const TCase Cases[] = {
      {"<V>600</V>", true, "600"},
      {"<V/>", true, ""},
      {"<V>  \n </V>", true, ""},
      {"<V>  a b  </V>", true, "  a b  "},
      {"<V><![CDATA[a<b]]></V>", true, "a<b"},
      {"<V> <![CDATA[7]]> </V>", true, "7"},
      {"<V>a&amp;b</V>", true, "a&b"},
      {"<V><B>1</B></V>", false, ""},
      {"<V><!--c--></V>", false, ""},
      {"<V>a<!--c-->b</V>", false, ""},
      {"<V>a<![CDATA[b]]></V>", false, ""},
  };
  TTempDir Dir;
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Xml);
    TXmlDocument Document;
    ASSERT_TRUE(Document.Load(OpenRegularFile(Dir.Write("v.xml", std::string("<R>") + Case.Xml + "</R>").string())));
    const TXmlNode Value = Document.Root().ChildElement("V");
    ASSERT_TRUE(Value);
    // Starts with a text that no case expects, so that an element without content has to empty the
    // string. If SingleText returned true for <V/> and left the string alone, the comparison would
    // show it.
    std::string Text = "stale";
    EXPECT_EQ(Value.SingleText(Text), Case.Ok);
    // After a refusal only the return value is checked; what is left in Text is not part of the
    // contract tested here.
    if (Case.Ok) {
      EXPECT_EQ(Text, Case.Text);
    }
  }
}

// The same element is stored in five encodings, and both readers have to hand out its text and
// attribute as UTF-8 whatever the file declares.
TEST(XmlLayer, ReadsDeclaredEncodingsAsUtf8) {
  struct TCase {
    const char* Name;
    std::string Bytes;
  };
  const std::string Body = "<R><A T=\"Řez š\">Dílec č.1</A></R>";
  // The ISO-8859-2 bytes are written by hand. The literal is split after \xD8 because a hex escape
  // takes in every hex digit that follows, and the e of "ez" is one. For the windows-1250 case
  // Utf8ToAnsi has to yield bytes of the code page that the declaration names.
  const TCase Cases[] = {
      {"utf-8", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>" + Body},
      {"windows-1250", "<?xml version=\"1.0\" encoding=\"windows-1250\"?>" + Utf8ToAnsi(Body)},
      {"iso-8859-2", "<?xml version=\"1.0\" encoding=\"ISO-8859-2\"?><R><A T=\"\xD8" "ez \xB9\">D\xEDlec \xE8.1</A></R>"},
      {"utf-16le with mark", EncodeWithByteOrderMark("<?xml version=\"1.0\" encoding=\"UTF-16\"?>" + Body,
                                                     TTextEncoding::Utf16LE)},
      {"utf-16be with mark", EncodeWithByteOrderMark("<?xml version=\"1.0\" encoding=\"UTF-16\"?>" + Body,
                                                     TTextEncoding::Utf16BE)},
  };
  TTempDir Dir;
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    const std::string Path = Dir.Write("enc.xml", Case.Bytes).string();
    TXmlDocument Document;
    ASSERT_TRUE(Document.Load(OpenRegularFile(Path)));
    const TXmlNode A = Document.Root().ChildElement("A");
    std::string Text;
    EXPECT_TRUE(A.SingleText(Text));
    EXPECT_EQ(Text, "Dílec č.1");
    EXPECT_EQ(A.Attribute("T"), "Řez š");

    TXmlStreamReader Reader;
    ASSERT_TRUE(Reader.Open(OpenRegularFile(Path)));
    // The attribute has to be asked for before the next Read, so the loop stops on A itself. It
    // also stops at the end or on an error, and then the check below fails instead of the loop
    // running on.
    while (Reader.Read() == TXmlReadResult::Node && !(Reader.IsElement() && Reader.Name() == "A")) {
    }
    EXPECT_TRUE(Reader.AttributeIs("T", "Řez š"));
  }
}

// A file that cannot be read must make both readers report failure, leave the tree without a root
// and print nothing to the error output, where libxml2 writes its messages by default.
TEST(XmlLayer, BrokenAndHostileFilesFailQuietly) {
  struct TCase {
    const char* Name;
    std::string Content;
  };
  std::string Laughs = "<?xml version=\"1.0\"?><!DOCTYPE R [<!ENTITY a0 \"laugh laugh laugh laugh\">";
  for (int I = 1; I <= 12; ++I) {
    const std::string Prev = "&a" + std::to_string(I - 1) + ";";
    // Each entity stands for eight uses of the one before it, so a1 is 8 copies of a0, a2 is 64,
    // and a12 would be 8 to the 12th, about 69 billion copies of a 23-character text.
    Laughs += "<!ENTITY a" + std::to_string(I) + " \"" + Prev + Prev + Prev + Prev + Prev + Prev + Prev + Prev + "\">";
  }
  Laughs += "]><R><A BC=\"&a12;\"/></R>";
  const TCase Cases[] = {
      {"unclosed root", "<R><A/>"},
      {"broken after content", "<R><A/></R><B>"},
      {"not xml", "just text"},
      {"empty file", ""},
      {"bad utf-8", "<R>\xC3(</R>"},
      {"entity expansion bomb", Laughs},
  };
  TTempDir Dir;
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    // Wine's XmlLite puts U+FFFD in place of bytes that are not UTF-8 and reads on.
    if (RunningUnderWine() && std::string_view(Case.Name) == "bad utf-8") continue;
    const std::string Path = Dir.Write("bad.xml", Case.Content).string();
    // The capture starts before either reader exists and is closed by GetCapturedStderr below.
    // Googletest allows one capture at a time, so a way out of the round between the two calls
    // would break the next round; the skip above therefore comes first.
    testing::internal::CaptureStderr();
    TXmlDocument Document;
    const bool Loaded = Document.Load(OpenRegularFile(Path));
    TXmlStreamReader Reader;
    // Error is the starting value so that a file which Open already refuses counts as failed in
    // the check below.
    TXmlReadResult Result = TXmlReadResult::Error;
    if (Reader.Open(OpenRegularFile(Path))) {
      while ((Result = Reader.Read()) == TXmlReadResult::Node) {
        std::string Value;
        // Asking for BC makes the reader produce the value that refers to a12, should it get as
        // far as that element.
        if (Reader.IsElement()) Reader.Attribute("BC", Value);
      }
    }
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_FALSE(Loaded);
    // In "broken after content" the R element is complete before the fault, yet a failed Load must
    // not hand out the part of the tree read so far.
    EXPECT_FALSE(Document.Root());
    EXPECT_EQ(Result, TXmlReadResult::Error);
  }
  TXmlDocument Missing;
  EXPECT_FALSE(Missing.Load(OpenRegularFile(Dir.Dir() + "missing.xml")));
  // The directory exists but is not a regular file, and has to fail in the same way as the missing
  // path.
  EXPECT_FALSE(Missing.Load(OpenRegularFile(Dir.Dir())));
  TXmlStreamReader MissingStream;
  EXPECT_FALSE(MissingStream.Open(OpenRegularFile(Dir.Dir() + "missing.xml")));
}

// A document with a document type declaration is refused by the tree and the stream alike,
// on both systems, with the same words: no internal subset is read, no external one
// fetched. Such words in a comment or a CDATA section are text.
TEST(XmlLayer, DocumentTypesAreRefused) {
  TTempDir Dir;
  // Both files named by the declarations below exist beside the document. A reader that did fetch
  // them would find them, so the refusal cannot come from a file that is merely absent.
  Dir.Write("secret.txt", "SECRET");
  Dir.Write("defaults.dtd", "<!ATTLIST A T CDATA \"SECRET\">");
  const char* const Refused[] = {
      "<!DOCTYPE R><R/>",
      "<?xml version=\"1.0\"?>\n<!DOCTYPE R [<!ENTITY e \"X1\">]>\n<R A=\"&e;\"/>",
      "<!DOCTYPE R SYSTEM \"defaults.dtd\" [<!ENTITY s SYSTEM \"secret.txt\">]><R><A>&s;</A></R>",
      "<!-- first --><!DOCTYPE R PUBLIC \"-//x//y\" \"defaults.dtd\"><R/>",
  };
  for (const char* Content : Refused) {
    SCOPED_TRACE(Content);
    const std::string Path = Dir.Write("dtd.xml", Content).string();
    TXmlDocument Document;
    EXPECT_FALSE(Document.Load(OpenRegularFile(Path)));
    TXmlStreamReader Reader;
    // Opening has to succeed here: the refusal comes out of Read. Fault then sets it apart from
    // ordinary broken markup, and BeganAsXml stays true.
    ASSERT_TRUE(Reader.Open(OpenRegularFile(Path)));
    TXmlReadResult Result;
    while ((Result = Reader.Read()) == TXmlReadResult::Node) {
    }
    EXPECT_EQ(Result, TXmlReadResult::Error);
    EXPECT_EQ(Reader.Fault(), XmlDocumentTypeRefused);
    EXPECT_TRUE(Reader.BeganAsXml());
  }
  // In the attribute the words stand without the angle bracket, since XML does not allow a
  // less-than sign in an attribute value.
  const std::string Path =
      Dir.Write("text.xml", "<R a='!DOCTYPE R'><!-- <!DOCTYPE R> --><![CDATA[<!DOCTYPE R>]]></R>").string();
  TXmlDocument Document;
  EXPECT_TRUE(Document.Load(OpenRegularFile(Path)));
}

// The second argument is the wanted name, given in upper case in each of these calls. The whole
// name has to match: the prefix of x:part is not dropped, and PARTS is not taken for PART.
TEST(XmlLayer, ElementNamesCompareUpperCased) {
  EXPECT_TRUE(XmlNameIs("part", "PART"));
  EXPECT_TRUE(XmlNameIs("PaRt", "PART"));
  EXPECT_TRUE(XmlNameIs("PART", "PART"));
  EXPECT_TRUE(XmlNameIs("part\xC5\xBF", "PARTS"));  // "partſ": the long s upper-cases to S
  EXPECT_FALSE(XmlNameIs("x:part", "PART"));
  EXPECT_FALSE(XmlNameIs("PARTS", "PART"));
  EXPECT_FALSE(XmlNameIs("", "PART"));
}

namespace {

// Whether the tree and the stream both read the whole document; they must agree.
bool ReadsWhole(const TTempDir& ADir, const std::string& AContent) {
  const std::string Path = ADir.Write("limits.xml", AContent).string();
  TXmlDocument Document;
  const bool Loaded = Document.Load(OpenRegularFile(Path));
  TXmlStreamReader Reader;
  TXmlReadResult Result = TXmlReadResult::Error;
  if (Reader.Open(OpenRegularFile(Path))) {
    while ((Result = Reader.Read()) == TXmlReadResult::Node) {
    }
  }
  // The agreement is checked here for each caller, so a stream that differs from the tree is
  // reported even when the tree's verdict, the one returned, is what the caller expects.
  EXPECT_EQ(Loaded, Result == TXmlReadResult::End);
  return Loaded;
}

// Repeats the pattern with its first # replaced by 0, 1, 2 and so on: " a#=''" twice gives " a0=''
// a1=''". The numbers keep attribute names distinct, as one tag may not repeat a name. A pattern
// without # makes replace throw out_of_range.
std::string Numbered(const std::string& APattern, int ACount) {
  std::string Result;
  for (int I = 0; I < ACount; ++I) {
    std::string Item = APattern;
    Item.replace(Item.find('#'), 1, std::to_string(I));
    Result += Item;
  }
  return Result;
}

}  // namespace

// The cases stand on both sides of each limit. Attributes are counted for each tag: the long file
// holds 12000 of them, and 256 more on its last tag still read. Namespace declarations add up over
// the document: 40 on R and 25 on A make 65, one too many.
TEST(XmlLayer, WorkBeyondTheLimitsMakesADocumentNotWellFormed) {
  struct TCase {
    const char* Name;
    std::string Content;
    bool Reads;
  };
  // Documents with a document type declaration are refused whatever they declare.
  const std::string Entity = "<!DOCTYPE R [<!ENTITY e \"" + std::string(1000, 'x') + "\">]>";
  // The entity is 1000 characters long, so five uses would stand for 5000 characters and forty for
  // 40000. Neither total matters, as the declaration alone is refused.
  std::string FiveUses, FortyUses;
  for (int I = 0; I < 5; ++I) FiveUses += "&e;";
  for (int I = 0; I < 40; ++I) FortyUses += "&e;";
  // Some 150 KB of elements: the file is read in several pieces before the tag in question.
  const std::string Long = "<R>" + Numbered("<A ID='#' BC='BC#'/>", 6000);
  // The value with 300 equals signs is there because counting those signs without regard to quotes
  // would exceed 256 for a tag with one attribute. The UCS-4 bytes come with their length, 16,
  // since a literal that starts with a null byte would otherwise give an empty string.
  const TCase Cases[] = {
      {"256 attributes", "<R" + Numbered(" a#=''", 256) + "/>", true},
      {"257 attributes", "<R" + Numbered(" a#=''", 257) + "/>", false},
      {"256 attributes far into a long file", Long + "<B" + Numbered(" a#=''", 256) + "/></R>", true},
      {"257 attributes far into a long file", Long + "<B" + Numbered(" a#=''", 257) + "/></R>", false},
      {"quoted = and > in values are no attributes", "<R a='" + std::string(300, '=') + ">'/>", true},
      {"64 namespace declarations", "<R" + Numbered(" xmlns:p#='urn:#'", 64) + "/>", true},
      {"65 namespace declarations over two elements",
       "<R" + Numbered(" xmlns:p#='urn:#'", 40) + "><A" + Numbered(" xmlns:q#='urn:#'", 25) + "/></R>", false},
      {"16 defaulted attributes", "<!DOCTYPE R [<!ATTLIST R" + Numbered(" d# CDATA 'x'", 16) + ">]><R/>", false},
      {"17 defaulted attributes", "<!DOCTYPE R [<!ATTLIST R" + Numbered(" d# CDATA 'x'", 17) + ">]><R/>", false},
      {"entity used a few times", Entity + "<R A=\"" + FiveUses + "\"/>", false},
      {"entity used far beyond the file's size", Entity + "<R A=\"" + FortyUses + "\"/>", false},
      {"entity holding an element", "<!DOCTYPE R [<!ENTITY e \"<A/>\">]><R>&e;</R>", false},
      {"entity holding an element by reference", "<!DOCTYPE R [<!ENTITY e \"&#60;A/>\">]><R>&e;</R>", false},
      {"entity holding an element by hex reference", "<!DOCTYPE R [<!ENTITY e \"&#x3C;A/>\">]><R>&e;</R>", false},
      {"entity holding a less-than sign as text", "<!DOCTYPE R [<!ENTITY e \"&#38;#60;\">]><R A=\"&e;\"/>", false},
      {"comment and literal in the subset", "<!DOCTYPE R [<!-- ] > --><!ENTITY e 'a]>'>]><R A='&e;'/>", false},
      {"declared windows-1250", "<?xml version=\"1.0\" encoding=\"windows-1250\"?><R A='\x9A'/>", true},
      {"declared UTF-7", "<?xml version=\"1.0\" encoding=\"UTF-7\"?><R/>", false},
      {"declared ISO-2022-JP", "<?xml version='1.0' encoding='ISO-2022-JP'?><R/>", false},
      {"UTF-16 without a mark", Utf8ToUtf16("<?xml version=\"1.0\" encoding=\"UTF-16\"?><R A='1'/>", false), true},
      {"UCS-4", std::string("\0\0\0<\0\0\0R\0\0\0/\0\0\0>", 16), false},
  };
  TTempDir Dir;
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    // The skip below goes by how the case names begin, so renaming a case can change what runs on
    // Windows.
    const std::string_view Name(Case.Name);
    // Windows: the counts of attributes and namespace declarations are bounded by XmlLite's
    // own limits, not these.
    if (RunningOnWindows() && (Name.starts_with("257 attributes") || Name.starts_with("65 namespace"))) continue;
    EXPECT_EQ(ReadsWhole(Dir, Case.Content), Case.Reads);
  }
}

#ifndef _WIN32
// The check reads whole tags at once where it can and byte by byte where a tag is cut
// between two reads or may declare a namespace: the verdict must not depend on where the
// file's bytes are cut.
TEST(XmlLayer, TheMarkupCheckDoesNotDependOnHowTheBytesArrive) {
  const std::string Long(40, 'v');
  // "65 declarations, one default each" puts them on sibling elements, so declarations of elements
  // already closed still count. The names with x must pass although there are 70 of them: neither
  // xmlnsx nor x:b declares a namespace.
  const struct {
    const char* Name;
    std::string Content;
    bool Passes;
  } Cases[] = {
      {"plain tags", "<R><PART ID='1' BC=\"BC" + Long + "\"/><PART ID='2'/></R>", true},
      {"256 attributes", "<R" + Numbered(" a#=''", 256) + "/>", true},
      {"257 attributes", "<R" + Numbered(" a#=''", 257) + "/>", false},
      {"257 attributes over long values", "<R" + Numbered(" a#='" + Long + "'", 257) + "/>", false},
      {"= > and x inside values", "<R a='" + std::string(300, '=') + ">x'" + Numbered(" b#=\"=x>\"", 250) + "/>", true},
      {"64 namespace declarations", "<R" + Numbered(" xmlns:p#='urn:#'", 64) + "/>", true},
      {"65 namespace declarations", "<R" + Numbered(" xmlns:p#='urn:#'", 65) + "/>", false},
      {"65 declarations, one default each",
       "<R>" + Numbered("<A" + Long + " xmlns='urn:#'/>", 65) + "</R>", false},
      {"names with x that declare nothing", "<R>" + Numbered("<x a='#' xmlnsx='2' x:b='3'/>", 70) + "</R>", true},
      {"a document type declaration", "<?xml version='1.0'?><!-- " + Long + " --><!DOCTYPE R><R/>", false},
      {"its words in a comment and a section",
       "<R a='!DOCTYPE'><!-- <!DOCTYPE R> --><![CDATA[<!DOCTYPE R>]]>" + Long + "</R>", true},
  };
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    // The whole content at once is the plain case, and a piece of 1 puts a cut between every two
    // bytes. The sizes between them cut tags, names and the 40-character values at shifting
    // places.
    for (size_t Piece : {Case.Content.size(), size_t{1}, size_t{5}, size_t{16}, size_t{17}, size_t{64}}) {
      SCOPED_TRACE(Piece);
      // The check carries its counts and its place in the markup from one Feed to the next, so
      // each piece size needs a new one.
      TXmlMarkupCheck Check;
      bool Passes = true;
      // Feeding stops at the first refusal; otherwise the answer to a later piece would overwrite
      // it. The last piece may be shorter: 21 bytes in pieces of 16 are fed as 16 and 5.
      for (size_t At = 0; At < Case.Content.size() && Passes; At += Piece) {
        Passes = Check.Feed(Case.Content.data() + At, std::min(Piece, Case.Content.size() - At));
      }
      EXPECT_EQ(Passes, Case.Passes);
    }
  }
}
#endif

// The packed bytes are given with their length, 24, because the fourth of them is zero and a plain
// literal would end there. The same document unpacked has to read, which shows that the packing is
// what makes the first one fail.
TEST(XmlLayer, CompressedFilesAreReadAsTheyAreStored) {
  // "<R/>" packed by gzip: libxml2's own file reading would inflate it.
  const std::string Packed(
      "\x1f\x8b\x08\x00\x00\x00\x00\x00\x02\x03\xb3\x09\xd2\xb7\x03\x00\x1d\x47\xfc\x27\x04\x00\x00\x00", 24);
  TTempDir Dir;
  EXPECT_FALSE(ReadsWhole(Dir, Packed));
  EXPECT_TRUE(ReadsWhole(Dir, "<R/>"));
}
