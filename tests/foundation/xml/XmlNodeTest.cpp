// The XML package: lenient parsing, lazy decoding, the writer, lookups, merging and copying.
#include "foundation/DayTime.h"
#include "foundation/xml/xStrUtils.h"
#include "foundation/xml/xXML.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <csignal>
#include <sys/resource.h>

namespace {

// A compact form of a tree: name[attr=value,...]"value"{children}; comments as <!value>.
QByteArray Dump(const TxmlNode *N)
{
    // Each direct child becomes one part and the parts are joined by single blanks, so a node
    // without children dumps as an empty array and deeper levels appear only through the recursive
    // call below.
    QList<QByteArray> Parts;
    for (int I = 0; I < N->Count(); ++I) {
        const TxmlNode *C = N->Nodes(I);
        // Comment nodes have no name or attributes to show, so only their value is kept, as in the
        // case table where "<!-- note - here -->" dumps as "<!note - here>".
        if (C->NodeType() == xnComment) {
            if (C->Value() != xmlCreatedBy) // the writer's own comment, read back
                Parts += "<!" + C->Value() + ">";
            continue;
        }
        QByteArray S = C->Name();
        if (C->AttrCount() > 0) {
            S += '[';
            for (int J = 0; J < C->AttrCount(); ++J)
                S += (J ? "," : "") + C->AttrName(J) + '=' + C->AttrValue(J).toUtf8();
            S += ']';
        }
        // The value is quoted only when it is non-empty, so "<a/>", "<b></b>" and an element
        // holding only a line break all dump as a bare name.
        if (!C->Value().isEmpty())
            S += '"' + C->Value() + '"';
        // Braces are added only when the recursive dump is non-empty, so a child whose only child
        // is the writer's own comment also dumps without braces.
        if (const QByteArray Children = Dump(C); !Children.isEmpty())
            S += '{' + Children + '}';
        Parts += S;
    }
    return Parts.join(' ');
}

QByteArray ParseDump(const QByteArray &Text)
{
    // The tree returned by the loader is a temporary that lives until the end of this full
    // expression, so Dump finishes reading it before it is freed.
    return Dump(xmlLoadFromString(Text).get());
}

} // namespace

// Limits the size of files this process may write, as a full disk would: writes beyond the
// limit fail (EFBIG) instead of raising SIGXFSZ.
class TFileSizeLimit
{
public:
    // SIGXFSZ is ignored before the limit is lowered, so no write between the two calls can end
    // the process; only the soft limit changes, and the saved hard limit lets the destructor raise
    // it again.
    explicit TFileSizeLimit(rlim_t Bytes)
    {
        FOldHandler = signal(SIGXFSZ, SIG_IGN);
        getrlimit(RLIMIT_FSIZE, &FOld);
        rlimit Limit = FOld;
        Limit.rlim_cur = Bytes;
        setrlimit(RLIMIT_FSIZE, &Limit);
    }
    // The limit is restored before the old handler, the reverse of the constructor, so a write can
    // never meet the low limit without SIGXFSZ being ignored.
    ~TFileSizeLimit()
    {
        setrlimit(RLIMIT_FSIZE, &FOld);
        signal(SIGXFSZ, FOldHandler);
    }

private:
    // The limits in force before the constructor, written back whole by the destructor.
    rlimit FOld{};
    sighandler_t FOldHandler = nullptr;
};

TEST(XmlParse, TreeFromText)
{
    // Each case pairs the input text with its expected Dump; several show lenient rules, such as
    // later text replacing earlier text ("first<b/>last" keeps "last") and a quoted line break
    // inside an attribute turning into two blanks.
    struct Case
    {
        const char *Input;
        const char *Tree;
    } Cases[] = {
        {"<a>x &amp; y</a>", "a\"x & y\""},
        {"<a>first<b/>last</a>", "a\"last\"{b}"},
        // Indentation after a child does not wipe the element's text.
        {"<a>text\r\n  <b>x</b>\r\n</a>", "a\"text\"{b\"x\"}"},
        {"<a/><b></b><c>\r\n</c>", "a b c"},
        {"<?xml version=\"1.0\" encoding=\"utf-8\"?><!DOCTYPE x [<!ENTITY e \"v\">]><r/>", "r"},
        {"<r><!-- note - here --><x/></r>", "r{<!note - here> x}"},
        {"<r a=\"1\" B=two c = \"3\" d/>", "r[a=1,B=two,c=3,d=]"},
        {"<r a=\"line\r\nbreak\"/>", "r[a=line  break]"},
        {"<r a='x y'/>", "r[a='x,y'=]"},
        {"<r a=\"  &lt;b&gt; \"/>", "r[a=<b>]"},
        {"<a><b><c>1</c></a><d/>", "a{b{c\"1\"}} d"}, // end tag closes everything inside
        {"<a><b></x>t</b><c/>", "a{b} c"},            // unknown end tag: back at the root
        {"<a/><!----><b/>", "a"},                     // an empty comment ends the document
        {"<a/>< b/><c/>", "a"},                       // a tag without name ends the document
        {"<a/></><c/>", "a"},                         // an end tag without name too
        {"<a>1 &lt; 2 &gt; 0 &quot;q&quot; &nbsp;x</a>", "a\"1 < 2 > 0 \"q\"  x\""},
        {"<a>&#65;&#233;&#300;</a>", "a\"A\xc3\xa9&#300;\""},
        {"<a>AT&T &unknown; &#;</a>", "a\"ATT unknown; #;\""},
        {"<a><![CDATA[x < y]]></a>", "a\"x < y\""},
        {"<a><b", "a{b}"},
        {"<r x=\"unterminated", "r[x=unterminated]"},
        {"", ""},
        {"just text", ""},
    };
    // The input is streamed after a failure so the failing case can be told apart in the table.
    for (const Case &C : Cases)
        EXPECT_EQ(ParseDump(C.Input), QByteArray(C.Tree)) << C.Input;
}

TEST(XmlParse, SelfClosingAndEndTagGiveTheSameNode)
{
    auto Root = xmlLoadFromString("<r><a/><a></a></r>");
    TxmlNode *R = Root->FindNode("r");
    ASSERT_EQ(R->Count(), 2);
    for (int I = 0; I < 2; ++I) {
        EXPECT_TRUE(R->Nodes(I)->Valid());
        EXPECT_TRUE(R->Nodes(I)->Value().isEmpty());
    }
    // Both forms are written as "<a />"; lines end in CRLF, and top-level elements are indented by
    // two blanks with each level adding two more.
    EXPECT_EQ(Root->SaveToString(), "<?xml version=\"1.0\"?>\r\n<!-- created by Quarvel XML package -->\r\n"
                                    "  <r>\r\n    <a />\r\n    <a />\r\n  </r>\r\n");
}

TEST(XmlParse, AttributeNamesIgnoreCase)
{
    // Element names are looked up without regard to case as well: "desktop" finds "Desktop".
    auto Root = xmlLoadFromString("<Desktop Hue=\"12\"/>");
    TxmlNode *D = Root->GetNode("desktop");
    ASSERT_TRUE(D);
    EXPECT_EQ(D->Values("HUE"), "12");
    // Setting with a differently cased name updates the existing attribute and keeps its first
    // spelling, so AttrText still shows "Hue".
    D->SetValues("hue", "13");
    EXPECT_EQ(D->AttrCount(), 1);
    EXPECT_EQ(D->AttrText(), "Hue=\"13\"");
    EXPECT_TRUE(D->ValueExists("hUE"));
}

TEST(XmlParse, HostileNestingStaysBounded)
{
    // 20000 start tags with no end tags, so the parser itself must stop at its depth cap rather
    // than the document closing them.
    QByteArray Deep;
    for (int I = 0; I < 20000; ++I)
        Deep += "<a>";
    auto Root = xmlLoadFromString(Deep);
    int Depth = 0;
    // The walk follows the last child at each level, where the parser appends the next nested
    // element.
    for (const TxmlNode *N = Root.get(); N->Count() > 0; N = N->Nodes(N->Count() - 1))
        ++Depth;
    EXPECT_LE(Depth, TxmlParser::MaxDepth);
    EXPECT_FALSE(Root->SaveToString().isEmpty());
    EXPECT_TRUE(Root->Check());
}

TEST(XmlParse, MissingFileGivesEmptyTree)
{
    QTemporaryDir Dir;
    // A file that does not exist gives an empty root named "Root"; the call is expected not to
    // throw.
    auto Root = xmlLoadFromFile(Dir.filePath("none.xml"));
    EXPECT_EQ(Root->Count(), 0);
    EXPECT_EQ(Root->Name(), "Root");
}

TEST(XmlWrite, DocumentForm)
{
    TxmlNode Root;
    TxmlNode *Desktop = Root.Add("Desktop");
    Desktop->SetValues("ConvertPath", "/home/u/Videos & more");
    Desktop->SetValues("hue", "10");
    TxmlNode *Fav = Root.Add("favorites");
    Fav->SetValues("n", "1");
    Fav->Add("item")->SetValue("a<b");
    TxmlNode *Text = Root.Add("t");
    Text->SetValue("x");
    Text->Add("c");
    TxmlNode *Comment = Root.Add();
    Comment->SetNodeType(xnComment);
    Comment->SetValue(" c ");
    // The encoding argument goes into the declaration; an element with attributes but no children
    // closes with " />", one with children gets " >" after its attributes, and text is written
    // straight after the start tag with the children on the following lines.
    EXPECT_EQ(Root.SaveToString("utf-8"), "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n"
                                          "<!-- created by Quarvel XML package -->\r\n"
                                          "  <Desktop ConvertPath=\"/home/u/Videos &amp; more\" hue=\"10\" />\r\n"
                                          "  <favorites n=\"1\" >\r\n"
                                          "    <item>a&lt;b</item>\r\n"
                                          "  </favorites>\r\n"
                                          "  <t>x\r\n"
                                          "    <c />\r\n"
                                          "  </t>\r\n"
                                          "  <!-- c -->\r\n");
    EXPECT_EQ(Desktop->LineNumber(), 2);
    EXPECT_EQ(Fav->Nodes(0)->LineNumber(), 4);
    EXPECT_EQ(Text->Nodes(0)->LineNumber(), 7);
}

TEST(XmlWrite, RoundTripKeepsTextAndCommentOnce)
{
    const QByteArray Source =
        "<r a=\"x &amp; y\"><v>1 &amp; 2</v><t>keep<k/></t><l><Item>a</Item><Item>b</Item></l></r>";
    auto Root = xmlLoadFromString(Source);
    const QByteArray First = Root->SaveToString();
    auto Again = xmlLoadFromString(First);
    const QByteArray Second = Again->SaveToString();
    EXPECT_EQ(First, Second);
    // The comment read back from First is not written a second time beside the one the writer
    // adds.
    EXPECT_EQ(Second.count("created by Quarvel XML package"), 1);
    EXPECT_EQ(Dump(Again.get()), Dump(xmlLoadFromString(Source).get()));
    EXPECT_EQ(Again->GetNode("r\\v")->Value(), "1 & 2");
    // Text before a child element survives the round trip, as in the parse table.
    EXPECT_EQ(Again->GetNode("r\\t")->Value(), "keep");
}

TEST(XmlWrite, ValuesReadBackUnchanged)
{
    // Values set by code, written and read again. Reading trims attribute values and turns line
    // breaks inside quotes into blanks, so the writer must keep those characters as references.
    const char *Values[] = {" leading",    "trailing ", "two\nlines", "cr\r\nlf", "\t", "x &#300; <y> \"q\" & z",
                            "caf\xc3\xa9", ""};
    TxmlNode Root;
    TxmlNode *Key = Root.Add("k");
    // Each value goes under its own key v0, v1 and so on, the empty string last, so a failure
    // names the value through the streamed text.
    for (int I = 0; I < int(std::size(Values)); ++I)
        Key->SetValuesA("v" + QByteArray::number(I), Values[I]);
    auto Back = xmlLoadFromString(Root.SaveToString());
    TxmlNode *K = Back->FindNode("k");
    for (int I = 0; I < int(std::size(Values)); ++I)
        EXPECT_EQ(K->ValuesA("v" + QByteArray::number(I)), QByteArray(Values[I])) << Values[I];
}

TEST(XmlWrite, SecondSaveEqualsFirst)
{
    // Documents whose first save changes their form; the saved form must then stay put.
    const char *Inputs[] = {
        "<a><![CDATA[x < y & z]]></a>",
        "<r><!-- --><x/></r>",
        "<r><!-- created by Quarvel XML package --></r>",
        "<r><e/></r>",
        "<r a=\"  x  \" b=\"&#32;y\"/>",
        "<r>text<b/>\r\n</r>",
    };
    for (const char *Input : Inputs) {
        const QByteArray First = xmlLoadFromString(Input)->SaveToString();
        EXPECT_EQ(xmlLoadFromString(First)->SaveToString(), First) << Input;
        auto Decoded = xmlLoadFromString(Input);
        // The comma operator calls Prepare on the first top-level node before saving, so this
        // compares the tree written from the prepared node with the tree read directly from the
        // input.
        const QByteArray Prepared = (Decoded->Nodes(0)->Prepare(), Decoded->SaveToString());
        EXPECT_EQ(Dump(xmlLoadFromString(Prepared).get()), Dump(Decoded.get())) << Input;
    }
    // CDATA content becomes the element's plain value, with "<" and "&" undecoded.
    EXPECT_EQ(xmlLoadFromString("<a><![CDATA[x < y & z]]></a>")->FindNode("a")->Value(), "x < y & z");
}

TEST(XmlWrite, UnpreparedNodesAreWrittenAsRead)
{
    auto Root = xmlLoadFromString("<r a=\"x &amp; y\" u=ab\"c>v &#300; w</r>");
    const QByteArray Text = Root->SaveToString();
    // Before any value is read the raw text is reused, with only the unquoted attribute value
    // quoted and its inner quote written as "&quot;".
    EXPECT_TRUE(Text.contains("<r a=\"x &amp; y\" u=\"ab&quot;c\">v &#300; w</r>")) << Text.constData();
    // Once read, the values are written encoded from their decoded form.
    EXPECT_EQ(Root->GetNode("r")->Values("u"), "ab\"c");
    // The reader leaves "&#300;" as literal text, so once the values are decoded its "&" is
    // written encoded, giving "&amp;#300;".
    EXPECT_TRUE(Root->SaveToString().contains("<r a=\"x &amp; y\" u=\"ab&quot;c\">v &amp;#300; w</r>"));
}

TEST(XmlWrite, ElementsWithoutNameLeaveOnlyTheirChildren)
{
    TxmlNode Root;
    TxmlNode *Anon = Root.Add();
    Anon->SetValues("lost", "1");
    Anon->Add("child");
    Root.Add("after");
    auto Back = xmlLoadFromString(Root.SaveToString());
    // The unnamed element's attributes are lost and its child lands at the level the element would
    // have held.
    EXPECT_EQ(Dump(Back.get()), "child after");
}

TEST(XmlWrite, SaveToFileReplacesAtomically)
{
    QTemporaryDir Dir;
    const QString Path = Dir.filePath("favorites.xml");
    TxmlNode Root;
    Root.Add("one");
    Root.SaveToFile(Path);
    Root.Add("two");
    Root.SaveToFile(Path);
    EXPECT_EQ(Dump(xmlLoadFromFile(Path).get()), "one two");
    // After two saves only the target file is in the folder, so no temporary or backup file is
    // left beside it.
    EXPECT_EQ(QDir(Dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"favorites.xml"});

    // A file that cannot be written raises, and the old document stays as it was.
    EXPECT_THROW(Root.SaveToFile(Dir.filePath("missing/folder/x.xml")), EXMLWriteError);
    const QString Blocked = Dir.filePath("blocked.xml");
    // A folder of the same name makes the file impossible to create, so the save must raise.
    QDir().mkpath(Blocked); // a folder where the file should be
    EXPECT_THROW(Root.SaveToFile(Blocked), EXMLWriteError);
    EXPECT_EQ(Dump(xmlLoadFromFile(Path).get()), "one two");

    // The disk fills up in the middle of the save: the old file stays whole, no leftovers.
    const QByteArray Before = xmlLoadFromFile(Path)->SaveToString();
    // 2000 filler elements make the document far larger than the 4096-byte limit set below, so the
    // write fails partway through.
    for (int I = 0; I < 2000; ++I)
        Root.Add("filler")->SetValues("n", QString::number(I));
    {
        // The limit is scoped to this block so the destructor restores it before the file is read
        // again.
        TFileSizeLimit Full(4096);
        EXPECT_THROW(Root.SaveToFile(Path), EXMLWriteError);
    }
    EXPECT_EQ(xmlLoadFromFile(Path)->SaveToString(), Before);
    EXPECT_EQ(QDir(Dir.path()).entryList(QDir::Files | QDir::Hidden), (QStringList{"favorites.xml"}));
}

TEST(XmlNode, PathsAndLookups)
{
    TxmlNode Root;
    EXPECT_EQ(Root.GetNode("xml\\video\\caption", false), nullptr);
    EXPECT_EQ(Root.Count(), 0);
    // Paths are backslash-separated, and with true every missing level is created; the earlier
    // call with false created nothing, as Count shows.
    TxmlNode *Caption = Root.GetNode("xml\\video\\caption", true);
    ASSERT_TRUE(Caption);
    EXPECT_TRUE(Caption->Valid());
    // Segments match without regard to case, and empty segments from doubled or trailing
    // backslashes are skipped.
    EXPECT_EQ(Root.GetNode("XML\\\\Video\\CAPTION\\"), Caption);
    EXPECT_EQ(Caption->Path(), "\\xml\\video\\caption");
    EXPECT_EQ(Root.GetNode(""), &Root);
    EXPECT_EQ(Root.OpenNode("xml"), Root.FindNode("xml"));
    TxmlNode *Other = Root.OpenNode("other");
    // OpenNode returns an existing child or appends a new one, so "other" becomes the second child
    // of the root.
    EXPECT_EQ(Other, Root.Nodes(1));

    TxmlNode *Video = Root.GetNode("xml\\video");
    Video->Add("item")->SetValues("Name", "&First");
    Video->Add("item")->SetValues("Name", "second");
    Video->Add("other")->SetValues("Name", "second");
    Video->Nodes(3)->Add("deep")->SetValues("id", "7");
    // With Index at -1 the search starts at the first child; each call resumes after the stored
    // index and writes the new match back, so children 1 and 2 are found and a third call gives
    // nullptr.
    int Index = -1;
    EXPECT_EQ(Video->FindNode("ITEM", Index), Video->Nodes(1));
    EXPECT_EQ(Video->FindNode("ITEM", Index), Video->Nodes(2));
    EXPECT_EQ(Index, 2);
    EXPECT_EQ(Video->FindNode("item", Index), nullptr);
    // The stored value "&First" matches "FIRST", so neither case nor the ampersand is compared.
    EXPECT_EQ(Video->FindNodeByAttr("item", "name", "FIRST"), Video->Nodes(1));
    // An empty element name matches any element, and the first with name "second" is child 2, not
    // the "other" at 3.
    EXPECT_EQ(Video->FindNodeByAttr("", "name", "second"), Video->Nodes(2));
    // Attributes can also be given as name=value text; the trailing line break does not stop the
    // match.
    EXPECT_EQ(Video->FindNode("item", QByteArray("Name=second\r\n")), Video->Nodes(2));
    EXPECT_EQ(Video->FindNodeByAttr2("other", "Name", "Second"), Video->Nodes(3));
    EXPECT_EQ(Root.FindNodeByAttrRecursive("deep", "id", "7"), Video->Nodes(3)->Nodes(0));
    EXPECT_EQ(Root.GetNodeAttr("xml\\video\\item", "name", "second"), Video->Nodes(2));
    EXPECT_EQ(Root.GetNodeAttr("xml\\video\\item", "name", "third"), nullptr);
    EXPECT_EQ(Video->Nodes(2)->Index(), 2);
    // With true only siblings of the same name are counted, so the second "item" has index 1.
    EXPECT_EQ(Video->Nodes(2)->Index(true), 1);
    EXPECT_EQ(Video->Nodes(2)->GetPrevSibling(), Video->Nodes(1));
    EXPECT_EQ(Video->Nodes(3)->GetNextSibling(), nullptr);
    EXPECT_EQ(Video->List("item").Count(), 2);
    // An index past the last child gives nullptr rather than throwing.
    EXPECT_EQ(Video->Nodes(7), nullptr);
}

TEST(XmlNode, MovingAndDeleting)
{
    auto Root = xmlLoadFromString("<a><x/><y/><z/></a><b/>");
    TxmlNode *A = Root->FindNode("a");
    TxmlNode *B = Root->FindNode("b");
    // SetParent detaches y from a and appends it to b.
    A->FindNode("y")->SetParent(B);
    EXPECT_EQ(Dump(Root.get()), "a{x z} b{y}");
    A->Move(1, 0);
    EXPECT_EQ(Dump(Root.get()), "a{z x} b{y}");
    A->Delete("X");
    A->Insert(0)->SetName("first");
    EXPECT_EQ(Dump(Root.get()), "a{first z} b{y}");
    // Remove takes y out of b, and Delete(0) drops the "first" node inserted above, leaving b with
    // no children.
    B->FindNode("y")->Remove();
    A->Delete(0);
    EXPECT_EQ(Dump(Root.get()), "a{z} b");
    EXPECT_THROW(A->FindNode("z")->Add(A), Exception); // a node cannot go inside itself
    // Deleting a node also takes it out of its parent, so b no longer appears in the dump.
    delete B;
    EXPECT_EQ(Dump(Root.get()), "a{z}");
    EXPECT_TRUE(Root->Check());
}

TEST(XmlNode, Merge)
{
    struct Case
    {
        // With an empty AttrName an element merges into one only when its name and all attributes
        // agree, so n="1" with an extra m="2" is added as a new element; with "n" only that
        // attribute is compared, ignoring case and ampersand, existing attributes are kept and
        // children merged.
        const char *Into, *From, *AttrName, *Result;
    } Cases[] = {
        {"<a><b n=\"1\"/></a>", "<a><b n=\"1\"><c/></b><d/></a>", "", "a{b[n=1]{c} d}"},
        {"<a><b n=\"1\"/></a>", "<a><b n=\"2\"/></a>", "", "a{b[n=1] b[n=2]}"},
        {"<a><b n=\"&amp;File\" x=\"1\"/></a>", "<a><b n=\"file\" y=\"2\"><c/></b></a>", "n", "a{b[n=&File,x=1]{c}}"},
        {"<a><b n=\"1\"/></a>", "<a><b n=\"1\" m=\"2\"/></a>", "", "a{b[n=1] b[n=1,m=2]}"},
    };
    for (const Case &C : Cases) {
        auto Into = xmlLoadFromString(C.Into);
        auto From = xmlLoadFromString(C.From);
        Into->Merge(From.get(), C.AttrName);
        EXPECT_EQ(Dump(Into.get()), QByteArray(C.Result)) << C.From;
    }

    QTemporaryDir Dir;
    xmlLoadFromString("<a><e/></a>")->SaveToFile(Dir.filePath("more.xml"));
    auto Into = xmlLoadFromString("<a><b/></a>");
    // AddFile reads the file and merges it the same way, so the "a" elements join and e is added
    // beside b.
    Into->AddFile(Dir.filePath("more.xml"));
    EXPECT_EQ(Dump(Into.get()), "a{b e}");
}

TEST(XmlNode, CopyAndAssign)
{
    auto Source = xmlLoadFromString("<fav Name=\"f\" a=\"x &amp; y\"><Item>1</Item><Item>2</Item><p q=\"1\"/></fav>");
    TxmlNode *Fav = Source->FindNode("fav");

    TxmlNode Target;
    // With true the node itself is copied as a child, including its attributes, text and children.
    Target.CopyNode(Fav, true);
    EXPECT_EQ(Dump(&Target), "fav[Name=f,a=x & y]{Item\"1\" Item\"2\" p[q=1]}");
    // Copying again updates the element with the same "Name" instead of adding one.
    Fav->SetValues("a", "changed");
    Target.CopyNode(Fav, true);
    EXPECT_EQ(Dump(&Target), "fav[Name=f,a=changed]{Item\"1\" Item\"2\" p[q=1]}");

    TxmlNode Children;
    // With false only the children are copied, straight into the target.
    Children.CopyNode(Fav, false);
    EXPECT_EQ(Dump(&Children), "Item\"1\" Item\"2\" p[q=1]");

    TxmlNode Copy;
    // Assign copies the name and attributes onto the target itself, so the children appear at the
    // top of the dump.
    Copy.Assign(Fav);
    EXPECT_EQ(Copy.Name(), "fav");
    EXPECT_EQ(Dump(&Copy), "Item\"1\" Item\"2\" p[q=1]");
    EXPECT_EQ(Copy.Values("a"), "changed");
    // Assigning a node's own child keeps the child's content.
    Copy.Assign(Copy.FindNode("p"));
    EXPECT_EQ(Copy.Name(), "p");
    EXPECT_EQ(Copy.Values("q"), "1");
    EXPECT_EQ(Copy.Count(), 0);
    // Copying a node into itself works from a snapshot.
    Fav->CopyNode(Fav, true);
    // Fav had three children; the copy of itself is added as a fourth, not repeated without end.
    EXPECT_EQ(Fav->Count(), 4);
    EXPECT_TRUE(Source->Check());
}

TEST(XmlNode, Lists)
{
    TxmlNode N;
    N.Add("old");
    // With 2 the list read back is the first three items, and once everything is written with 0
    // the count of five shows the old child is not kept.
    N.WriteList({"a", "b", "c", "d", "e"}, 2);
    EXPECT_EQ(N.ReadList(), (QList<QByteArray>{"a", "b", "c"}));
    N.WriteList({"a", "b", "c", "d", "e"}, 0);
    EXPECT_EQ(N.Count(), 5);
    EXPECT_TRUE(N.Nodes(4)->IsName("ITEM"));
}

TEST(XmlNode, OrdinalAndSetAttributes)
{
    TxmlNode N;
    const QByteArray Names = "Low,Normal;High";
    struct OrdCase
    {
        const char *Text;
        int Expected;
    } OrdCases[] = {{"normal", 1}, {"HIGH", 2}, {"Low", 0}, {"", 9}, {"other", 9}};
    for (const OrdCase &C : OrdCases) {
        N.SetValuesA("o", C.Text);
        // Names may be split by commas or semicolons and match without regard to case; an empty or
        // unknown text gives the default 9.
        EXPECT_EQ(N.GetOrdValue("o", Names, 9), C.Expected) << C.Text;
    }
    N.SetOrdValue("o", Names, 2);
    EXPECT_EQ(N.Values("o"), "High");
    // Index 3 is past the three names, so writing it raises.
    EXPECT_THROW(N.SetOrdValue("o", Names, 3), Exception);

    struct EnumCase
    {
        const char *Text;
        quint64 Expected;
    } EnumCases[] = {{"[Low,High]", 5}, {"{normal; high}", 6}, {"(low)", 1}, {"Low Nothing", 1}, {"", 42}};
    for (const EnumCase &C : EnumCases) {
        N.SetValuesA("e", C.Text);
        // Each listed name sets its bit: Low is bit 0 and High bit 2, so "[Low,High]" gives 5 and
        // "{normal; high}" gives 6; any bracket kind is taken, unknown names are skipped, and only
        // empty text gives the default.
        EXPECT_EQ(N.GetEnumValue("e", Names, 42), C.Expected) << C.Text;
    }
    N.SetEnumValue("e", Names, 5);
    EXPECT_EQ(N.Values("e"), "[Low,High]");
    N.SetEnumValue("e", Names, 0);
    EXPECT_EQ(N.Values("e"), "[]");
    // "[]" reads back as 0, not as the default, so an empty set survives a round trip.
    EXPECT_EQ(N.GetEnumValue("e", Names, 42), 0u);
}

TEST(XmlNode, DateAttributesReadBack)
{
    TxmlNode N;
    struct Case
    {
        QDateTime Value;
        const char *Text;
    } Cases[] = {
        {QDateTime(QDate(2024, 3, 7), QTime(13, 5, 9)), "030724 13:05:09"},
        {QDateTime(QDate(1999, 12, 31), QTime(0, 0)), "123199"},
        {QDateTime(QDate(1920, 1, 2), QTime(1, 2, 3)), "01021920 01:02:03"},
        {QDateTime(DayZero(), QTime(23, 59, 58)), "23:59:58"},
    };
    for (const Case &C : Cases) {
        N.SetValueDate("d", C.Value);
        EXPECT_EQ(N.ValuesA("d"), QByteArray(C.Text));
        EXPECT_EQ(N.GetValueDate("d"), C.Value) << C.Text;
    }
    N.SetValuesA("d", "25:99:00");
    // A time that is out of range reads as the zero day at midnight, while text that is no date at
    // all gives an invalid value.
    EXPECT_EQ(N.GetValueDate("d"), QDateTime(DayZero(), QTime(0, 0)));
    N.SetValuesA("d", "nonsense");
    EXPECT_FALSE(N.GetValueDate("d").isValid());
}

TEST(XmlNode, OutDentValue)
{
    auto Root = xmlLoadFromString("<t>\r\n    first\r\n      second\r\n    third &amp; more\r\n  </t><u>one</u>");
    // The indentation shared by the lines is removed, so "second" keeps its two extra blanks; the
    // surrounding blank lines go, CRLF becomes "\n" and "&amp;" is decoded.
    EXPECT_EQ(Root->FindNode("t")->OutDentValue(), "first\n  second\nthird & more");
    EXPECT_EQ(Root->FindNode("u")->OutDentValue(), "one");
}

TEST(StringParser, Tokens)
{
    struct Case
    {
        const char *Text, *Delimiters;
        QStringList Tokens;
    } Cases[] = {
        {";a;;b c;", "; ", {"a", "b", "c"}},
        {"Name", ";", {"Name"}},
        {";;;", ";", {}},
        {"", ";", {}},
        {"x,y", "", {"x,y"}},
    };
    // Each delimiter character splits on its own, empty tokens are skipped, and an empty delimiter
    // set gives the whole text as one token.
    for (const Case &C : Cases) {
        QStringList Got;
        for (const QString &T : TStringParser(C.Text, C.Delimiters))
            Got << T;
        EXPECT_EQ(Got, C.Tokens) << C.Text;
    }
    TStringParser P("a;b", ";");
    EXPECT_EQ(P.Next(), "a");
    EXPECT_FALSE(P.Eof());
    EXPECT_EQ(P.Next(), "b");
    // Eof turns true only once the last token has been taken by Next.
    EXPECT_TRUE(P.Eof());
}
