// The XML package under hostile documents and keys: bounded depth and output, names and
// characters that every XML reader accepts.
#include "foundation/xml/xXMLIni.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QXmlStreamReader>

namespace {

QByteArray Nested(int Levels, const QByteArray &Inner = QByteArray())
{
    QByteArray S;
    for (int I = 0; I < Levels; ++I)
        S += "<a>";
    S += Inner;
    for (int I = 0; I < Levels; ++I)
        S += "</a>";
    return S;
}

int DeepestLevel(const TxmlNode *Root)
{
    int Deepest = 0;
    QList<QPair<const TxmlNode *, int>> Stack{{Root, 0}};
    while (!Stack.isEmpty()) {
        const auto [N, Level] = Stack.takeLast();
        Deepest = qMax(Deepest, Level);
        for (int I = 0; I < N->Count(); ++I)
            Stack.append({N->Nodes(I), Level + 1});
    }
    return Deepest;
}

// Whether an XML reader takes Text as a well-formed document.
bool WellFormed(const QByteArray &Text)
{
    QXmlStreamReader R(Text);
    while (!R.atEnd())
        R.readNext();
    return !R.hasError();
}

} // namespace

TEST(XmlLimits, DeepDocumentIsCutAtTheCapAndWritesBackSmall)
{
    // 100,000 levels (about 700 KB), then an element after the deep part.
    const QByteArray Text = "<r>" + Nested(100000, "<x v=\"lost\"/>text") + "<after v=\"1\"/></r>";
    TxmlParser Parser;
    Parser.LoadFromString(Text);
    EXPECT_TRUE(Parser.TooDeep());
    TxmlNode *Root = Parser.Root();
    EXPECT_EQ(DeepestLevel(Root), TxmlParser::MaxDepth);
    // Nothing is flattened into siblings at the cap, and what follows the deep part is read.
    const TxmlNode *R = Root->FindNode("r");
    ASSERT_NE(R, nullptr);
    ASSERT_NE(R->FindNode("after"), nullptr);
    EXPECT_EQ(R->FindNode("after")->Values("v"), "1");
    EXPECT_EQ(R->Count(), 2);
    const TxmlNode *N = R->FindNode("a");
    while (N && N->Count() > 0) {
        EXPECT_EQ(N->Count(), 1);
        N = N->Nodes(0);
    }

    const QByteArray Written = Root->SaveToString();
    EXPECT_LT(Written.size(), Text.size() / 4);
    EXPECT_TRUE(WellFormed(Written));
    // Read and written again, the document stays as it is.
    TxmlParser Again;
    Again.LoadFromString(Written);
    EXPECT_FALSE(Again.TooDeep());
    EXPECT_EQ(Again.Root()->SaveToString(), Written);

    TxmlParser Shallow;
    Shallow.LoadFromString(Nested(TxmlParser::MaxDepth));
    EXPECT_FALSE(Shallow.TooDeep());
    EXPECT_EQ(DeepestLevel(Shallow.Root()), TxmlParser::MaxDepth);
}

TEST(XmlLimits, TreesBuiltByCodeStayBounded)
{
    // Far deeper than any stack allows for recursion: freeing it must not recurse.
    auto Root = std::make_unique<TxmlNode>();
    TxmlNode *N = Root.get();
    for (int I = 0; I < 200000; ++I)
        N = N->Add("a");
    // The writer stops at the depth the reader takes, and indentation stops growing.
    const QByteArray Written = Root->SaveToString();
    EXPECT_EQ(Written.count("<a"), TxmlParser::MaxDepth);
    for (const QByteArray &Line : Written.split('\n'))
        EXPECT_LE(Line.size(), 80);
    Root.reset();

    // Paths are made up to the cap and no deeper.
    TxmlNode Top;
    QByteArray Path;
    for (int I = 0; I < TxmlParser::MaxDepth; ++I)
        Path += "k\\";
    EXPECT_NE(Top.GetNode(Path, true), nullptr);
    EXPECT_THROW(Top.GetNode(Path + "k\\deeper", true), Exception);
    EXPECT_EQ(DeepestLevel(&Top), TxmlParser::MaxDepth);
}

TEST(XmlLimits, SettingsStoreRefusesKeysDeeperThanTheCap)
{
    QString Deep;
    for (int I = 0; I < 60000; ++I)
        Deep += QStringLiteral("k\\");
    QBuffer Buffer;
    Buffer.open(QIODevice::ReadWrite);
    {
        TXMLIni Ini(&Buffer);
        EXPECT_FALSE(Ini.OpenKey(Deep, true));
        EXPECT_EQ(Ini.GetCurrent(), nullptr);
        EXPECT_FALSE(Ini.OpenKey(Deep, QStringList{QStringLiteral("a=1")}, true));

        // Up to the cap, absolute or relative to the open key.
        const QString Half = Deep.left(2 * (TxmlParser::MaxDepth / 2));
        ASSERT_TRUE(Ini.OpenKey(Half, true));
        ASSERT_TRUE(Ini.OpenKey(QStringLiteral("\\") + Half, true));
        Ini.WriteString(QStringLiteral("v"), QStringLiteral("deepest"));
        EXPECT_FALSE(Ini.OpenKey(QStringLiteral("\\one\\more"), true));
        EXPECT_TRUE(Ini.Flush());
    }
    TxmlParser Parser;
    Parser.LoadFromString(Buffer.data());
    EXPECT_FALSE(Parser.TooDeep());
    EXPECT_EQ(DeepestLevel(Parser.Root()), TxmlParser::MaxDepth);
    EXPECT_TRUE(Buffer.data().contains("v=\"deepest\""));
}

TEST(XmlLimits, NamesAreThoseXmlReadersAccept)
{
    const struct
    {
        QByteArray Name;
        bool Valid;
    } Cases[] = {
        {"Desktop", true}, {"_a-b.c9", true}, {"h\xC3\xA9llo", true}, // "héllo"
        {"", false},       {"9lives", false}, {"-a", false},          {".a", false},  {"a b", false},
        {"a\"b", false},   {"a=b", false},    {"a<b", false},         {"a&b", false}, {"a/b", false},
        {"ns:a", false},   {"a\x1b", false},  {"\xC3\x97x", false}, // "×x": not a name character
        {"a\xFF", false},                                           // not UTF-8
    };
    for (const auto &C : Cases) {
        SCOPED_TRACE(C.Name.toStdString());
        EXPECT_EQ(xmlIsName(C.Name), C.Valid);
        // The check agrees with an XML reader (which is more lenient with attribute names).
        if (!C.Name.isEmpty()) {
            EXPECT_EQ(WellFormed("<" + C.Name + "/>"), C.Valid);
        }
        TxmlNode Root;
        if (C.Valid) {
            Root.Add(C.Name)->SetValuesA(C.Name, "1");
            EXPECT_TRUE(WellFormed(Root.SaveToString()));
        } else if (!C.Name.isEmpty()) {
            EXPECT_THROW(Root.Add(C.Name), Exception);
            EXPECT_THROW(Root.Add("e")->SetValuesA(C.Name, "1"), Exception);
        }
    }
    // The settings store reports it as any failed operation.
    TXMLIni Ini(static_cast<QIODevice *>(nullptr));
    ASSERT_TRUE(Ini.OpenKey(QStringLiteral("Desktop"), true));
    EXPECT_THROW(Ini.WriteString(QStringLiteral("a b"), QStringLiteral("1")), EXMLIniError);
    EXPECT_FALSE(Ini.OpenKey(QStringLiteral("bad name"), true));
}

TEST(XmlLimits, ControlCharactersReadBackExactly)
{
    QByteArray Every;
    for (int C = 1; C < 32; ++C)
        Every += char(C);
    const QByteArray Values[] = {"out\x1b[1mfolder", Every, QByteArray("a\0b", 3), "\x07 bell at the start"};
    for (const QByteArray &V : Values) {
        SCOPED_TRACE(V.toPercentEncoding().toStdString());
        TxmlNode Root;
        TxmlNode *E = Root.Add("e");
        E->SetValuesA("v", V);
        E->Add("t")->SetValue("x" + V + "x");
        const QByteArray Written = Root.SaveToString();
        for (char C : Written)
            EXPECT_TRUE(uchar(C) >= ' ' || C == '\r' || C == '\n' || C == '\t');
        auto Read = xmlLoadFromString(Written);
        EXPECT_EQ(Read->GetNode("e")->ValuesA("v"), V);
        EXPECT_EQ(Read->GetNode("e\\t")->Value(), "x" + V + "x");
    }
}

TEST(XmlLimits, DamagedDocumentIsWrittenBackWellFormed)
{
    // Read leniently, written by the package: markup in values, names no reader takes, control
    // characters and broken comments are all made sound or left out.
    const QByteArray Damaged =
        "<favorites>\n"
        "  <favorite name=\"a<b &amp; c\" bad\"attr=\"1\" ok=\"x\x1by\">t\x02<\x01/></favorite>\n"
        "  <wei\"rd><inner v=\"1\"/></wei\"rd>\n"
        "  <!-- a -- b \x03-->\n"
        "  <item>2 &amp; \xFF</item>\n"
        "</favorites>";
    auto Root = xmlLoadFromString(Damaged);
    const QByteArray Written = Root->SaveToString();
    EXPECT_FALSE(Written.contains("wei"));
    QByteArray Checked = Written;
    Checked.replace("&#27;", "").replace("&#2;", "");
    EXPECT_TRUE(Written.contains("&#27;"));
    EXPECT_TRUE(WellFormed(Checked)) << Written.constData();
    auto Again = xmlLoadFromString(Written);
    const TxmlNode *Favorite = Again->GetNode("favorites\\favorite");
    ASSERT_NE(Favorite, nullptr);
    EXPECT_EQ(Favorite->Values("name"), "a<b & c");
    EXPECT_EQ(Favorite->ValuesA("ok"), "x\x1by");
    EXPECT_EQ(Again->SaveToString(), Written);
}
