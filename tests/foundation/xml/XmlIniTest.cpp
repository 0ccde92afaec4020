// The XML settings store: key paths, typed values, saving and the node wrappers.
#include "foundation/xml/xXMLIni.h"

#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

namespace {

using TestSupport::ReadFile;
using TestSupport::WriteFile;

// The exact bytes a flush of the Desktop key produces: XML declaration, a comment line, CRLF line
// ends, a two-space indent, and a self-closed element with its attributes in the order written.
// DesktopSettingsRoundTrip compares against it byte for byte.
const QByteArray DesktopXml = "<?xml version=\"1.0\"?>\r\n<!-- created by Quarvel XML package -->\r\n"
                              "  <Desktop ConvertPath=\"/home/u/Videos\" hue=\"120\" sat=\"60\" language=\"de\" />\r\n";

// A store over a fresh document with the key "Desktop" open.
IXMLIniPtr DesktopStore(const QString &Path)
{
    // Each call rewrites the file, so every store starts from the same four attributes. Opening
    // without create makes the expectation fail if the key were missing.
    WriteFile(Path, DesktopXml);
    IXMLIniPtr Ini = std::make_shared<TXMLIni>(Path);
    EXPECT_TRUE(Ini->OpenKey("Desktop", false));
    return Ini;
}

} // namespace

// Each test gets a fresh temporary folder that is removed with the fixture. Path names a file
// inside it, "desktop.xml" by default.
class XmlIni : public ::testing::Test
{
protected:
    QTemporaryDir Dir;
    QString Path(const QString &Name = QStringLiteral("desktop.xml")) const { return Dir.filePath(Name); }
};

TEST_F(XmlIni, FirstStartWithoutFile)
{
    // No file exists yet, so opening without create fails and leaves no key open.
    IXMLIniPtr Ini = std::make_shared<TXMLIni>(Path());
    EXPECT_FALSE(Ini->OpenKey("Desktop", false));
    EXPECT_EQ(Ini->GetCurrent(), nullptr);
    // With no key open every value operation fails, with a generic error at the caller.
    EXPECT_THROW(Ini->ReadString("ConvertPath", "x"), EXMLIniError);
    EXPECT_THROW(Ini->WriteInteger("hue", 1), EXMLIniError);
    EXPECT_THROW(Ini->SectionClear(), EXMLIniError);
    // With no key open, SectionCount answers 0 instead of throwing.
    EXPECT_EQ(Ini->SectionCount(), 0);
    // The root is no key either.
    IXMLIniPtr Fresh = std::make_shared<TXMLIni>(Path());
    EXPECT_THROW(Fresh->ReadString("x"), EXMLIniError);
    // None of these calls creates the file.
    EXPECT_FALSE(QFile::exists(Path()));
}

TEST_F(XmlIni, DesktopSettingsRoundTrip)
{
    {
        // The inner scope ends the first store after its explicit Flush, so the second store reads
        // what was written.
        IXMLIniPtr Ini = std::make_shared<TXMLIni>(Path());
        ASSERT_TRUE(Ini->OpenKey("Desktop", true));
        Ini->WriteString("ConvertPath", "/home/u/Videos");
        Ini->WriteInteger("hue", 120);
        Ini->WriteInteger("sat", 60);
        Ini->WriteString("language", "de");
        EXPECT_TRUE(Ini->Flush());
    }
    EXPECT_EQ(ReadFile(Path()), DesktopXml);

    IXMLIniPtr Ini = std::make_shared<TXMLIni>(Path());
    // Key and value names are matched regardless of letter case when reading.
    ASSERT_TRUE(Ini->OpenKey("desktop", false));
    EXPECT_EQ(Ini->ReadInteger("HUE", 0), 120);
    EXPECT_EQ(Ini->ReadString("convertpath", ""), "/home/u/Videos");
    Ini->WriteInteger("Hue", 7); // replaces in place, keeps the first spelling and position
    // There are still four attributes after writing "Hue", because the write reused "hue" instead
    // of adding a fifth.
    EXPECT_EQ(Ini->SectionCount(), 4);
    EXPECT_TRUE(Ini->Flush());
    EXPECT_TRUE(ReadFile(Path()).contains("<Desktop ConvertPath=\"/home/u/Videos\" hue=\"7\" sat=\"60\""));
}

TEST_F(XmlIni, AbsoluteAndRelativeKeys)
{
    IXMLIniPtr Ini = DesktopStore(Path());
    // A path with a leading backslash resolves below the open key, Desktop here, giving
    // Root\Desktop\Window. A path without one starts at the root, so opening "Window" from Desktop
    // creates Root\Window.
    ASSERT_TRUE(Ini->OpenKey("\\Window", true));
    EXPECT_EQ(Ini->GetCurrent()->GetPath(), "Root\\Desktop\\Window");
    ASSERT_TRUE(Ini->OpenKey("Desktop", false));
    ASSERT_TRUE(Ini->OpenKey("Window", true));
    EXPECT_EQ(Ini->GetCurrent()->GetPath(), "Root\\Window");
    // Doubled and trailing separators resolve like the plain path.
    ASSERT_TRUE(Ini->OpenKey("Desktop\\\\Window\\", false));
    EXPECT_EQ(Ini->GetCurrent()->GetPath(), "Root\\Desktop\\Window");

    // FindKey never creates and stays on the last key found.
    EXPECT_FALSE(Ini->FindKey("Desktop\\Missing\\Deeper"));
    EXPECT_EQ(Ini->GetCurrent()->GetName(), "Desktop");
    // From Desktop, the backslash-led path finds the Window child created earlier.
    EXPECT_TRUE(Ini->FindKey("\\Window"));
    EXPECT_EQ(Ini->GetCurrent()->GetPath(), "Root\\Desktop\\Window");

    // A failed open leaves no key open; a relative path then has nowhere to start.
    EXPECT_FALSE(Ini->OpenKey("Nothing\\Here", false));
    EXPECT_THROW(Ini->ReadString("hue"), EXMLIniError);
    // Both the creating open and the find of a backslash-led path fail now, since such a path
    // needs an open key to start from.
    EXPECT_FALSE(Ini->OpenKey("\\Window", true));
    EXPECT_FALSE(Ini->FindKey("\\Window"));
}

TEST_F(XmlIni, OpenKeySkipsChildrenByIndex)
{
    TxmlNode Root;
    auto *A = Root.Add("k");
    auto *B = Root.Add("k");
    TXMLIni Ini(&Root);
    // The last argument picks among children of the same name. -1 takes the first match, 0 skips
    // one to reach the second, and 1 would need a third, so that open fails.
    ASSERT_TRUE(Ini.OpenKey("k", false, -1));
    EXPECT_EQ(Ini.KeyTxmlNode(), A);
    ASSERT_TRUE(Ini.OpenKey("k", false, 0));
    EXPECT_EQ(Ini.KeyTxmlNode(), B);
    EXPECT_FALSE(Ini.OpenKey("k", false, 1));
}

TEST_F(XmlIni, TypedValues)
{
    IXMLIniPtr Ini = DesktopStore(Path());
    struct Case
    {
        const char *Stored;
        int Int;
        bool Bool;
        QString String;
    } Cases[] = {
        // Defaults: ReadInteger 99, ReadBool true, ReadString "dflt".
        {"TRUE", 99, true, "TRUE"},
        {"1", 1, true, "1"},
        {"yes", 99, false, "yes"},
        {"12abc", 99, false, "12abc"},
        {"-42", -42, false, "-42"},
        {"", 99, true, "dflt"},
        {"99999999999", 99, false, "99999999999"},
    };
    // ReadInteger accepts only a whole decimal number that fits an int; anything else gives the
    // default. ReadBool is true for "TRUE" and "1" and false for other text. An empty stored value
    // reads as absent, so every reader returns its default.
    for (const Case &C : Cases) {
        Ini->WriteString("v", C.Stored);
        EXPECT_EQ(Ini->ReadInteger("v", 99), C.Int) << C.Stored;
        EXPECT_EQ(Ini->ReadBool("v", true), C.Bool) << C.Stored;
        EXPECT_EQ(Ini->ReadString("v", "dflt"), C.String) << C.Stored;
    }
    EXPECT_EQ(Ini->ReadInteger("absent", 5), 5);
    EXPECT_FALSE(Ini->ReadBool("absent", false));
    // WriteBool stores the text "True" or "False".
    Ini->WriteBool("b", true);
    EXPECT_EQ(Ini->ReadString("b"), "True");
    Ini->WriteBool("b", false);
    EXPECT_EQ(Ini->ReadString("b"), "False");

    // The ordinal list may separate names with commas or semicolons, so writing index 1 stores
    // "Normal".
    Ini->WriteOrdValues("q", "Low,Normal;High", 1);
    EXPECT_EQ(Ini->ReadString("q"), "Normal");
    // Reading looks the stored name up in the list regardless of letter case and returns its
    // index. An index past the end of the list throws on writing.
    EXPECT_EQ(Ini->ReadOrdValue("q", "low;NORMAL;high", 9), 1);
    EXPECT_EQ(Ini->ReadOrdValue("absent", "low", 9), 9);
    EXPECT_THROW(Ini->WriteOrdValues("q", "a,b", 5), EXMLIniError);
}

TEST_F(XmlIni, RectanglesAndPoints)
{
    IXMLIniPtr Ini = DesktopStore(Path());
    QRect Default;
    // setCoords is used so that right and bottom are the inclusive corner that right() and
    // bottom() read back.
    Default.setCoords(5, 6, 7, 8);
    struct RectCase
    {
        const char *Stored;
        int L, T, R, B;
    } RectCases[] = {
        {"[1,2,3,4]", 1, 2, 3, 4},
        {"{1, 2}", 1, 2, 7, 8},
        {"(10,x,30,40)", 10, 6, 30, 40},
        {"1,2,3,4,5", 1, 2, 3, 4},
        {"", 5, 6, 7, 8},
        {"[ -1 , -2 , -3 , -4 ]", -1, -2, -3, -4},
        {"[12345678901,2]", 1234567890, 2, 7, 8},
    };
    // Square, curly and round brackets are all accepted. Any position that is missing or not a
    // number keeps the default's coordinate, extra numbers are dropped, and spaces around negative
    // numbers are allowed.
    for (const RectCase &C : RectCases) {
        Ini->WriteString("r", C.Stored);
        const QRect R = Ini->ReadRect("r", Default);
        EXPECT_EQ(QList<int>({R.left(), R.top(), R.right(), R.bottom()}), QList<int>({C.L, C.T, C.R, C.B})) << C.Stored;
    }
    QRect Written;
    Written.setCoords(1, -2, 300, 400);
    // WriteRect stores left, top, right and bottom in square brackets, and reading them back gives
    // an equal rectangle.
    Ini->WriteRect("r", Written);
    EXPECT_EQ(Ini->ReadString("r"), "[1,-2,300,400]");
    EXPECT_EQ(Ini->ReadRect("r", Default), Written);

    struct PointCase
    {
        const char *Stored;
        QPoint Expected;
    } PointCases[] = {{"[10,20]", {10, 20}}, {"[10]", {1, 2}}, {"", {1, 2}}, {"[a,b]", {1, 2}}};
    // Unlike a rectangle, a point with a coordinate missing or unreadable falls back to the whole
    // default, (1, 2).
    for (const PointCase &C : PointCases) {
        Ini->WriteString("p", C.Stored);
        EXPECT_EQ(Ini->ReadPoint("p", QPoint(1, 2)), C.Expected) << C.Stored;
    }
    Ini->WritePoint("p", QPoint(-3, 4));
    EXPECT_EQ(Ini->ReadString("p"), "[-3,4]");
}

TEST_F(XmlIni, Lists)
{
    IXMLIniPtr Ini = DesktopStore(Path());
    // Five lines that mix LF and CRLF line ends, with a trailing newline.
    const QString Five = "one\ntwo\r\nthree\nfour\nfive\n";
    struct Case
    {
        int MaxIndex;
        int Items;
    } Cases[] = {{2, 3}, {0, 5}, {-1, 5}, {10, 5}};
    // MaxIndex 2 keeps items 0 to 2, three of them, while 0, -1 and 10 keep all five. Each write
    // replaces the previous list instead of adding to it.
    for (const Case &C : Cases) {
        Ini->WriteList("Recent", Five, C.MaxIndex);
        EXPECT_EQ(Ini->GetCurrent()->FindNode("recent")->Count(), C.Items) << C.MaxIndex;
    }
    // ReadList joins the items with LF only and adds no trailing newline. An absent list gives an
    // empty string.
    EXPECT_EQ(Ini->ReadList("Recent"), "one\ntwo\nthree\nfour\nfive");
    EXPECT_EQ(Ini->ReadList("Absent"), "");
    Ini->Flush();
    // On disk each line becomes an Item child of Recent, indented four and six spaces under
    // Desktop.
    EXPECT_TRUE(ReadFile(Path()).contains("    <Recent>\r\n      <Item>one</Item>\r\n"));
}

TEST_F(XmlIni, OpenKeyWithAttributes)
{
    TxmlNode Root;
    TXMLIni Ini(&Root);
    // Attributes given as name=value entries are written on the created key, with "&" stored
    // escaped as &amp;.
    ASSERT_TRUE(Ini.OpenKey("favorites\\favorite", QStringList{"name=&My Phone", "kind=device"}, true));
    TxmlNode *Created = Ini.KeyTxmlNode();
    EXPECT_EQ(Created->AttrText(), "name=\"&amp;My Phone\" kind=\"device\"");
    // The same attributes, ignoring "&" and letter case, find the same key again.
    ASSERT_TRUE(Ini.OpenKey("favorites\\favorite", "NAME=my phone\nkind=DEVICE", true));
    EXPECT_EQ(Ini.KeyTxmlNode(), Created);
    EXPECT_EQ(Root.GetNode("favorites")->Count(), 1);
    // A miss without create leaves no key open, while a miss with create adds a second favorite.
    // An empty path fails even with create.
    EXPECT_FALSE(Ini.OpenKey("favorites\\favorite", QStringList{"name=other"}, false));
    EXPECT_EQ(Ini.KeyTxmlNode(), nullptr);
    ASSERT_TRUE(Ini.OpenKey("favorites\\favorite", QStringList{"name=other"}, true));
    EXPECT_EQ(Root.GetNode("favorites")->Count(), 2);
    EXPECT_FALSE(Ini.OpenKey("", QStringList{"a=b"}, true));
}

TEST_F(XmlIni, SectionsAndBookmarks)
{
    IXMLIniPtr Ini = DesktopStore(Path());
    ASSERT_TRUE(Ini->OpenKey("\\Child", true));
    Ini->WriteString("a", "1");
    // A bookmark is a number that names a key so it can be reopened later, and the two keys get
    // different numbers.
    const quint32 Child = Ini->GetBookmark();
    ASSERT_TRUE(Ini->OpenKey("Desktop", false));
    const quint32 Desktop = Ini->GetBookmark();
    EXPECT_NE(Child, Desktop);
    Ini->SetBookmark(Child);
    EXPECT_EQ(Ini->ReadString("a"), "1");
    // SectionDelete removes the open key from the document and leaves no key open.
    Ini->SectionDelete();
    EXPECT_EQ(Ini->GetCurrent(), nullptr);
    EXPECT_THROW(Ini->ReadString("a"), EXMLIniError);
    // The bookmark of a deleted key is refused instead of followed.
    EXPECT_THROW(Ini->SetBookmark(Child), EXMLIniError);
    Ini->SetBookmark(Desktop);
    EXPECT_EQ(Ini->SectionCount(), 4);
    // SectionClear removes the key's attributes and children but keeps the key open, and the
    // document still passes Check.
    Ini->SectionClear();
    EXPECT_EQ(Ini->SectionCount(), 0);
    EXPECT_EQ(Ini->GetCurrent()->Count(), 0);
    EXPECT_TRUE(Ini->Check());
    EXPECT_THROW(Ini->AddItem("x"), EXMLIniError);
    EXPECT_THROW(Ini->Sort("x"), EXMLIniError);
}

TEST_F(XmlIni, MoveKey)
{
    TxmlNode Root;
    // The string holds two top-level elements, "a" and "to". Moving into "to" takes it out of the
    // root, which leaves the root one child.
    Root.LoadFromString("<a><from x=\"1\"><c/></from></a><to y=\"2\"><d/></to>");
    TXMLIni Ini(&Root);
    IXMLNodePtr Moved = Ini.MoveKey("a\\from", "to");
    ASSERT_TRUE(Moved);
    // The target is emptied, moved beside the source and the two exchange names.
    EXPECT_EQ(Root.GetNode("a")->Count(), 2);
    EXPECT_EQ(Root.GetNode("a")->Nodes(0)->Name(), "to");
    EXPECT_EQ(Root.GetNode("a")->Nodes(0)->Values("x"), "1");
    EXPECT_EQ(Root.GetNode("a")->Nodes(1), Ini.KeyTxmlNode());
    EXPECT_EQ(Moved->GetName(), "from");
    EXPECT_EQ(Moved->Count(), 0);
    EXPECT_EQ(Root.Count(), 1);
    // A source inside the target cannot be moved (clearing the target would free it).
    EXPECT_THROW(Ini.MoveKey("a\\to", "a"), EXMLIniError);
    // Check confirms the tree is still consistent after the refused move.
    EXPECT_TRUE(Root.Check());
}

TEST_F(XmlIni, FlushRules)
{
    // Read-only: nothing is written.
    IXMLIniPtr Ini = DesktopStore(Path());
    // With read-only set, the write still changes the document in memory, but Flush returns false
    // and writes nothing.
    Ini->SetReadOnly(true);
    Ini->WriteInteger("hue", 1);
    EXPECT_FALSE(Ini->Flush());
    EXPECT_EQ(ReadFile(Path()), DesktopXml);

    // Destroying without Flush leaves the file as it was.
    {
        IXMLIniPtr Other = DesktopStore(Path());
        Other->WriteInteger("hue", 2);
    }
    EXPECT_EQ(ReadFile(Path()), DesktopXml);

    // Missing folders are made.
    const QString Deep = Dir.filePath("a/b/c/desktop.xml");
    IXMLIniPtr New = std::make_shared<TXMLIni>(Deep);
    ASSERT_TRUE(New->OpenKey("Desktop", true));
    New->WriteString("language", "en");
    EXPECT_TRUE(New->Flush());
    EXPECT_TRUE(ReadFile(Deep).contains("<Desktop language=\"en\" />"));

    // A location that cannot be written answers false and keeps the document in memory.
    WriteFile(Dir.filePath("plainfile"), "x");
    IXMLIniPtr Bad = std::make_shared<TXMLIni>(Dir.filePath("plainfile/sub/desktop.xml"));
    ASSERT_TRUE(Bad->OpenKey("Desktop", true));
    Bad->WriteString("k", "v");
    EXPECT_FALSE(Bad->Flush());
    EXPECT_EQ(Bad->ReadString("k"), "v");

    // A store over a node has nowhere to save.
    TxmlNode Root;
    // A temporary store built over a bare node has no file name.
    EXPECT_FALSE(TXMLIni(&Root).Flush());
}

TEST_F(XmlIni, ReloadSavesAndKeepsTheDocument)
{
    IXMLIniPtr Ini = DesktopStore(Path());
    Ini->WriteInteger("hue", 33);
    // Reload writes pending changes before reloading, so both the value read back and the file
    // show 33.
    Ini->Reload();
    EXPECT_EQ(Ini->ReadInteger("hue", 0), 33);
    EXPECT_TRUE(ReadFile(Path()).contains("hue=\"33\""));
    // MergeFileName leaves the loaded values as they were.
    Ini->MergeFileName("ignored");
    EXPECT_EQ(Ini->ReadInteger("hue", 0), 33);

    // A new file name saves the old document and loads the new one; the root is open.
    Ini->WriteInteger("hue", 44);
    Ini->SetFileName(Path("other.xml"));
    EXPECT_TRUE(ReadFile(Path()).contains("hue=\"44\""));
    EXPECT_EQ(Ini->GetFileName(), Path("other.xml"));
    // other.xml does not exist, so the newly loaded document holds no Desktop key to open without
    // create.
    EXPECT_FALSE(Ini->OpenKey("Desktop", false));
}

TEST_F(XmlIni, StoreOverStreamReplacesItsDocument)
{
    QBuffer Buffer;
    Buffer.setData("prefix" + DesktopXml + QByteArray(200, ' '));
    ASSERT_TRUE(Buffer.open(QIODevice::ReadWrite));
    // Position 6 skips "prefix", and the store reads its document from there.
    Buffer.seek(6);
    IXMLIniPtr Ini = std::make_shared<TXMLIni>(&Buffer);
    ASSERT_TRUE(Ini->OpenKey("Desktop", false));
    Ini->WriteString("language", "fr");
    // After Flush the bytes before the start position are untouched and the document appears once.
    // The buffer ends right after it, so the 200 trailing spaces of the old content are gone.
    EXPECT_TRUE(Ini->Flush());
    const QByteArray Data = Buffer.data();
    EXPECT_TRUE(Data.startsWith("prefix<?xml"));
    EXPECT_EQ(Data.count("<Desktop"), 1);
    EXPECT_TRUE(Data.endsWith("language=\"fr\" />\r\n"));
}

TEST_F(XmlIni, StoreOverNodeAndSecondView)
{
    auto Doc = xmlLoadFromString("<favorites><fav name=\"a\"><properties Quality=\"3\"/></fav></favorites>");
    TxmlNode *Fav = Doc->GetNode("favorites\\fav");
    {
        // A store built over a node starts with no key open even though the node has a child. Keys
        // are opened below that node.
        IXMLIniPtr Ini = std::make_shared<TXMLIni>(Fav);
        EXPECT_EQ(Ini->GetCurrent(), nullptr);
        EXPECT_THROW(Ini->ReadString("Quality"), EXMLIniError);
        ASSERT_TRUE(Ini->OpenKey("properties", true));
        EXPECT_EQ(Ini->ReadInteger("Quality", 0), 3);
        Ini->WriteString("Codec", "xvid");
    }
    // The store did not own the node: the document still holds it with the new value.
    EXPECT_EQ(Doc->GetNode("favorites\\fav\\properties")->Values("codec"), "xvid");

    IXMLIniPtr Second;
    {
        IXMLIniPtr First = DesktopStore(Path());
        // Second is built from First's pointer before First goes out of scope.
        Second = std::make_shared<TXMLIni>(First);
    }
    // The second view keeps the first store's document alive and shares its open key.
    EXPECT_EQ(Second->ReadInteger("hue", 0), 120);
    EXPECT_EQ(Second->GetFileName(), Path());
    EXPECT_FALSE(Second->GetReadOnly());
}

TEST_F(XmlIni, RootAndKeyNodeProperties)
{
    IXMLIniPtr Ini = DesktopStore(Path());
    // GetKeyNode wraps the open Desktop key. Setting it to null closes the key, and setting it
    // back reopens it.
    IXMLNodePtr Desktop = Ini->GetKeyNode();
    Ini->SetKeyNode(nullptr);
    EXPECT_EQ(Ini->GetCurrent(), nullptr);
    Ini->SetKeyNode(Desktop);
    EXPECT_EQ(Ini->ReadInteger("sat", 0), 60);
    // A root inside the owned document keeps that document alive.
    IXMLNodePtr Sub = Desktop->Add("Sub");
    // SetRoot to a node inside the owned document closes the current key, and later opens start
    // from the new root. The value written therefore lands in the Sub element created through the
    // wrapper.
    Ini->SetRoot(Desktop);
    EXPECT_EQ(Ini->GetCurrent(), nullptr);
    ASSERT_TRUE(Ini->OpenKey("sub", false));
    Ini->WriteString("x", "1");
    EXPECT_EQ(Sub->GetValues("x"), "1");
    // With no root, opening fails even with create, and Flush has nothing to save.
    Ini->SetRoot(nullptr);
    EXPECT_EQ(Ini->GetRoot(), nullptr);
    EXPECT_FALSE(Ini->OpenKey("sub", true));
    EXPECT_FALSE(Ini->Flush());
}

TEST(XmlNodeWrap, Operations)
{
    TxmlNode Root;
    // Root is an unnamed element that holds "r", whose attributes feed the bool and int readers.
    Root.LoadFromString("<r b1=\"TRUE\" b2=\"yes\" i=\"12\" j=\"x\"><item n=\"1\"/><other/><item n=\"&amp;2\"/></r>");
    IXMLNodePtr R = TXMLNodeWrap::Wrap(Root.FindNode("r"));
    // Attribute names match regardless of case. Only "TRUE" reads as true here, "yes" does not,
    // and a non-number reads as 0.
    EXPECT_TRUE(R->GetValueBool("B1"));
    EXPECT_FALSE(R->GetValueBool("b2"));
    EXPECT_EQ(R->GetValueInt("i"), 12);
    EXPECT_EQ(R->GetValueInt("j"), 0);
    R->SetValueBool("b2", true);
    EXPECT_EQ(R->GetValues("b2"), "True");
    // An out-of-range child index gives null. The parent of r is the unnamed document root, whose
    // own parent is null.
    EXPECT_EQ(R->GetNode(9), nullptr);
    EXPECT_EQ(R->GetParent()->GetName(), "");
    EXPECT_EQ(R->GetParent()->GetParent(), nullptr);

    IAttributeListPtr Attr = R->GetAttr();
    // GetAttr returns the same list object each time. Items read as name=value without quotes, in
    // document order, and replacing the list's text throws.
    EXPECT_EQ(Attr, R->GetAttr());
    EXPECT_EQ(Attr->Count(), 4);
    EXPECT_EQ(Attr->GetItem(2), "i=12");
    EXPECT_EQ(Attr->GetName(3), "j");
    EXPECT_THROW(Attr->SetText("a=b"), Exception);

    // List matches element names regardless of case and skips "other".
    INodeListPtr Items = R->List("ITEM");
    EXPECT_EQ(Items->Count(), 2);
    INodeListEnumeratorPtr E = Items->GetEnumerator();
    // The enumerator starts before the first item, so GetCurrent is null until MoveNext. Past the
    // end, MoveNext stays false until Reset.
    EXPECT_EQ(E->GetCurrent(), nullptr);
    QStringList Seen;
    while (E->MoveNext())
        Seen << E->GetCurrent()->GetValues("n");
    EXPECT_EQ(Seen, (QStringList{"1", "&2"}));
    EXPECT_FALSE(E->MoveNext());
    E->Reset();
    EXPECT_TRUE(E->MoveNext());
    EXPECT_EQ(E->GetCurrent()->GetValues("n"), "1");
    EXPECT_THROW(E->GetCurrentUntyped(), Exception);

    // Attribute matching ignores the "&", so "2" finds "&2". With create, a missing item is
    // appended, which makes four children.
    EXPECT_EQ(R->FindNodeByAttr("item", "n", "2")->GetValues("n"), "&2");
    IXMLNodePtr Made = R->FindNodeByAttr("item", "n", "3", true);
    EXPECT_EQ(R->Count(), 4);
    EXPECT_EQ(Made->GetValues("n"), "3");
    EXPECT_EQ(R->FindNodeByAttr("item", "n", "4", false), nullptr);

    IXMLNodePtr First = R->GetNode(0), Last = R->GetNode(3);
    // Swap exchanges the positions of two siblings, and swapping with the parent throws.
    First->Swap(Last);
    EXPECT_EQ(R->GetNode(0)->GetValues("n"), "3");
    EXPECT_EQ(R->GetNode(3)->GetValues("n"), "1");
    EXPECT_THROW(First->Swap(R), Exception);

    // FindNode with create makes every missing level. The path is counted from the unnamed root,
    // hence "\r\a\b".
    IXMLNodePtr Deep = R->FindNode("a\\b", true);
    EXPECT_EQ(Deep->GetPath(), "\\r\\a\\b");
    // After Remove the wrapper refers to nothing and any call on it throws, while the tree still
    // passes Check.
    Deep->Remove();
    EXPECT_EQ(R->FindNode("a\\b"), nullptr);
    EXPECT_THROW(Deep->GetName(), Exception);
    EXPECT_TRUE(Root.Check());
}
