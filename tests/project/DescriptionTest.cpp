/*
 * Checks how the project data module reads its XML description document: a missing or faulty
 * document makes Start throw EInvalidXML with a known message prefix and leave the ProjectData,
 * ConvertProperties and MessageBus globals unset. FilterExtensions is checked on small hand-made
 * trees, and the document that ships in the build's "XML" folder is checked against what the
 * conversion properties accept. The ShippedDescription fixture loads that document before each of
 * its tests. Its Group helper finds a "group" element by its "name" attribute under one section.
 */
#include "core/MessageBusIntf.h"
#include "engine/VideoProp.h"
#include "files/FileList.h"
#include "tests/project/ProjectFixture.h"

#include <QFile>
#include <QMetaProperty>
#include <QSet>

namespace {

TEST_F(ProjectTest, DescriptionDocumentFaultsStopStartWithAMessage)
{
    const struct
    {
        const char *Name;
        const char *Text; // null: no file
        // Expected start of the exception message; it is matched with startsWith, so whatever
        // follows (a path or a parser detail) may vary.
        const char *Message;
    } Cases[] = {
        {"missing", nullptr, "Can not find description document "},
        {"empty", "", "Description document is damaged: "},
        {"truncated", "<video><filter><item ext=\"avi\"/></filter><converters>", "Description document is damaged: "},
        {"not XML", "Video formats: avi, mpg", "Description document is damaged: "},
        {"no sections", "<video><other/></video>", "Description document is damaged: "},
        {"no filter", "<video><converters/><options/></video>", "Can not find filter description"},
    };
    for (const auto &C : Cases) {
        SCOPED_TRACE(C.Name);
        QTemporaryDir Folder;
        // LoadSchemeXML reads from SchemeFolder, so each case points it at its own empty folder;
        // the trailing slash matches the fixture's default folder.
        TTestProject::SchemeFolder = Folder.path() + "/";
        if (C.Text) {
            QFile F(Folder.filePath("Video.xml"));
            ASSERT_TRUE(F.open(QIODevice::WriteOnly));
            // The QFile closes when the if block ends, so the whole text is on disk before Start
            // reads it.
            F.write(C.Text);
        }
        try {
            // Any exception other than EInvalidXML is not caught here and fails the test.
            Start();
            ADD_FAILURE() << "started";
        } catch (const EInvalidXML &E) {
            EXPECT_TRUE(E.Message().startsWith(QString::fromUtf8(C.Message))) << E.Message().toStdString();
        }
        // Checked in every case, so each failed start must leave the globals unset before the next
        // case starts over.
        EXPECT_EQ(ProjectData, nullptr);
        EXPECT_EQ(ConvertProperties, nullptr);
        EXPECT_EQ(MessageBus, nullptr);
    }
}

TEST(Description, FilterExtensions)
{
    auto Empty = xmlLoadFromString("<video><filter/></video>");
    EXPECT_EQ(FilterExtensions(Empty->FindNode("video")), "");
    auto Two = xmlLoadFromString("<video><FILTER><item name=\"AVI\" ext=\"avi\"/><other ext=\"x\"/>"
                                 "<Item name=\"MPEG\" ext=\"mpg;mpeg\"/></FILTER></video>");
    // Tag names match regardless of case, elements other than "item" are skipped, and each "ext"
    // value gets a ';' appended: "avi" + ";" + "mpg;mpeg" + ";" gives "avi;mpg;mpeg;".
    EXPECT_EQ(FilterExtensions(Two->FindNode("video")), "avi;mpg;mpeg;");
    EXPECT_THROW(FilterExtensions(nullptr), EInvalidXML);
}

// The description document the program ships with.
class ShippedDescription : public ::testing::Test
{
protected:
    // LoadDescription returns the owning root and sets Top through the out-parameter.
    void SetUp() override { Root = LoadDescription(TestSupport::BinDir() + "/XML/Video.xml", &Top); }

    // Returns null when the section or the named group is absent.
    TxmlNode *Group(const char *Section, const char *Name) const
    {
        TxmlNode *S = Top->FindNode(Section);
        return S ? S->FindNodeByAttr("group", "name", Name) : nullptr;
    }

    std::unique_ptr<TxmlNode> Root;
    // Points into the tree owned by Root, so it is valid only while Root lives.
    TxmlNode *Top = nullptr;
};

TEST_F(ShippedDescription, FilterCoversTodaysVideoTypes)
{
    const TFileFilter Filter(FilterExtensions(Top));
    for (const char *Ext : {"avi",  "divx", "mpg", "mpeg", "mp4",  "m4v", "mkv", "mov", "wmv", "asf", "flv",
                            "webm", "3gp",  "ts",  "mts",  "m2ts", "vob", "ogv", "dv",  "mxf", "rm",  "rmvb"})
        EXPECT_TRUE(Filter.IsValidFile(QStringLiteral("clip.") + Ext)) << Ext;
    EXPECT_FALSE(Filter.IsValidFile("clip.txt"));
    for (const TxmlNode *Item : Top->FindNode("filter")->List("item"))
        EXPECT_FALSE(Item->Values("name").isEmpty());
}

TEST_F(ShippedDescription, FormatsAreTargetsTheProgramKnows)
{
    TxmlNode *Formats = Group("converters", "formats");
    ASSERT_NE(Formats, nullptr);
    QStringList Values;
    for (const TxmlNode *C : Formats->List("convert")) {
        // Values grows by one per element, so Values.last() is the current element's value and
        // labels the failures below.
        Values << C->Values("value");
        EXPECT_FALSE(C->Values("image").isEmpty()) << Values.last().toStdString();
        TVideoConvertProperties Props;
        EXPECT_NO_THROW(Props.SetConvertTypeStr(Values.last()));
        // The value must round-trip: it is accepted as a type string and comes back, ignoring
        // case, as the type's command.
        EXPECT_EQ(Props.GetConvertTypeCmd().compare(Values.last(), Qt::CaseInsensitive), 0);
    }
    EXPECT_EQ(Values, QStringList({"AVI", "MPEG", "WMV", "FLV", "MP4", "3GP", "MP3", "HDVideo", "MKV", "WebM",
                                   "MP4HEVC", "AV1"}));
}

TEST_F(ShippedDescription, EveryDeviceIsOffered)
{
    TxmlNode *Converters = Top->FindNode("converters");
    ASSERT_NE(Converters, nullptr);
    ASSERT_NE(Group("converters", "devices"), nullptr);
    // Devices may stand in more than one group (today's devices have their own); each is
    // offered once, under its own name.
    QSet<int> Seen;
    for (const TxmlNode *G : Converters->List("group")) {
        for (const TxmlNode *C : G->List("convert")) {
            const QString Value = C->Values("value");
            // Format values such as "AVI" share these groups and are skipped.
            if (!Value.startsWith("dev:"))
                continue;
            bool Ok = false;
            // mid(4) drops the "dev:" prefix, so "dev:7" gives 7; a non-numeric rest leaves Ok
            // false.
            const int Id = Value.mid(4).toInt(&Ok);
            ASSERT_TRUE(Ok && Id >= 0 && Id < TVideoConvertProperties::DeviceCount) << Value.toStdString();
            EXPECT_FALSE(Seen.contains(Id)) << Id;
            Seen.insert(Id);
            // The offered name must be the one in the Devices table for that id.
            EXPECT_EQ(C->Values("name"), QString::fromLatin1(TVideoConvertProperties::Devices[Id].Name));
            EXPECT_FALSE(C->Values("image").isEmpty());
            TVideoConvertProperties Props;
            Props.SetConvertTypeStr(Value);
            EXPECT_EQ(Props.ConvertType(), vctDevice);
            EXPECT_EQ(Props.DeviceID(), Id);
        }
    }
    // Only the ids below FirstTodayDevice are required; later ones may be absent.
    for (int Id = 0; Id < TVideoConvertProperties::FirstTodayDevice; ++Id)
        EXPECT_TRUE(Seen.contains(Id)) << Id;
}

TEST_F(ShippedDescription, OptionPagesAndTheirRules)
{
    TxmlNode *Options = Top->FindNode("options");
    ASSERT_NE(Options, nullptr);
    QStringList Pages, Rules;
    for (const TxmlNode *G : Options->List("group")) {
        Pages << G->Values("name");
        // Groups and parts without a "visible" attribute add empty strings, which the loop below
        // skips.
        Rules << G->Values("visible");
        for (const TxmlNode *P : G->List("part"))
            Rules << P->Values("visible");
    }
    EXPECT_EQ(Pages, QStringList({"Path", "Video", "Edit", "Audio"}));
    EXPECT_EQ(Group("options", "Video")->FindNodeByAttr("part", "name", "Quality")->Values("visible"),
              "ShowVideoQuality");
    EXPECT_EQ(Group("options", "Edit")->FindNodeByAttr("part", "name", "Stream")->Values("visible"), "ShowStream");
    EXPECT_EQ(Group("options", "Edit")->FindNodeByAttr("part", "name", "Resize")->Values("visible"), "ShowVideoResize");
    EXPECT_EQ(Group("options", "Audio")->Values("visible"), "ShowAudio");
    // Every rule names a Boolean property of the conversion properties.
    TVideoConvertProperties Props;
    for (const QString &Rule : Rules) {
        if (Rule.isEmpty())
            continue;
        QMetaProperty P;
        // FindProperty fills P; the ASSERT ends the test at the first rule that names no property.
        ASSERT_TRUE(Props.FindProperty(Rule, &P)) << Rule.toStdString();
        EXPECT_EQ(P.metaType().id(), QMetaType::Bool) << Rule.toStdString();
    }
}

} // namespace
