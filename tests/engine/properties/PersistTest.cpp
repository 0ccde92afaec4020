// Reflection over published properties, their text forms, and saving and loading a property set
// through a settings store.
#include "ReflectFixture.h"

#include "engine/VideoProp.h"
#include "foundation/xml/xXMLIni.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QList>
#include <QPair>
#include <QTemporaryDir>

namespace {

using TValues = QList<QPair<QString, QString>>;

// Collects the name/text pairs SaveValues reports, in the order it calls back, so the tests
// compare both the texts and the order of the persisted list.
TValues Saved(TCustomProperties &P)
{
    TValues Result;
    P.SaveValues([&Result](const QString &Name, const QString &Text) { Result.append({Name, Text}); });
    return Result;
}

// Loads from a name/text table; names not in the table read as empty.
void Load(TCustomProperties &P, const TValues &Values)
{
    // Each name LoadValues asks for is answered with the first table entry whose name is exactly
    // equal; the order of the table has no effect on the order in which properties are assigned.
    P.LoadValues([&Values](const QString &Name) {
        for (const auto &V : Values)
            if (V.first == Name)
                return V.second;
        // An empty text is what the loader treats as "leave unchanged", so names missing from the
        // table keep their current values.
        return QString();
    });
}

// Reduces meta-properties to their names so the order from PublishedProperties can be compared as
// plain strings.
QStringList Names(const QList<QMetaProperty> &Props)
{
    QStringList Result;
    for (const QMetaProperty &P : Props)
        Result << QString::fromLatin1(P.name());
    return Result;
}

// The list ends with names that TSampleProps also has without declaring them (KeepFolderStructure,
// CheckFileMode, DeleteOriginals, JournalFileName), so the class's own properties must come first
// and inherited ones after.
TEST(Reflection, OwnPropertiesComeBeforeInheritedOnes)
{
    TVideoConvertProperties P;
    const QStringList Expected = {
        "DeviceID",
        "Volume",
        "Rotate",
        "ConvertType",
        "ResizeType",
        "ResizeWidth",
        "ResizeHeight",
        "VideoBitrate",
        "VideoCodec",
        "FrameRate",
        "VideoEncodeQuality",
        "MPEGFormat",
        "Cinemascope",
        "Threads",
        "Deinterlace",
        "WebVideoQuality",
        "WebVideoFormat",
        "AudioBitrate",
        "AudioSampleRate",
        "AudioChannels",
        "AudioCodec",
        "WMAEncodeMode",
        "WMAEncodeQuality",
        "EncoderSpeed",
        "SizeLimit",
        "NeverBigger",
        "NormaliseLoudness",
        "AudioLanguage",
        "SubtitleMode",
        "SubtitleLanguage",
        "ShowAudioProps",
        "ShowAudioChannels",
        "ShowAudioBitrateMP3",
        "ShowAudioBitrateWMA",
        "ShowAudio",
        "ShowThreads",
        "ShowVideoResize",
        "ShowVideoMPEGResize",
        "ShowVideoCodecFrame",
        "ShowStream",
        "ShowVideoEdit",
        "ShowVideoQuality",
        "ShowTracks",
        "ShowEncoderSpeed",
        "IsDestinationFile",
        "WizardShowDevices",
        "Resize",
        "FileCount",
        "Destination",
        "NoGUI",
        "KeepFolderStructure",
        "CheckFileMode",
        "DeleteOriginals",
        "ConvertTypeCmd",
        "JournalFileName",
    };
    EXPECT_EQ(Names(P.PublishedProperties()), Expected);
}

// Same order as the published list, with the ignore-list names from VideoDefaults and read-only
// ones such as ShowAudio and FileCount removed.
TEST(Reflection, PersistedListOfVideoProperties)
{
    TVideoConvertProperties P;
    const QStringList Expected = {"Volume",
                                  "Rotate",
                                  "ResizeHeight",
                                  "VideoBitrate",
                                  "FrameRate",
                                  "VideoEncodeQuality",
                                  "Threads",
                                  "Deinterlace",
                                  "WebVideoQuality",
                                  "WebVideoFormat",
                                  "AudioSampleRate",
                                  "WMAEncodeMode",
                                  "WMAEncodeQuality",
                                  "EncoderSpeed",
                                  "SizeLimit",
                                  "NeverBigger",
                                  "NormaliseLoudness",
                                  "AudioLanguage",
                                  "SubtitleMode",
                                  "SubtitleLanguage",
                                  "KeepFolderStructure",
                                  "CheckFileMode",
                                  "DeleteOriginals",
                                  "JournalFileName"};
    EXPECT_EQ(P.PropList(), Expected);
}

// Left out: "cmd..." and "wizard..." names, STORED false, read-only, and the ignore list.
TEST(Reflection, PersistedListLeavesOutExcludedProperties)
{
    // None of cmdLevel, WizardPage, Hidden, Total or Skipped may appear; the last four names are
    // inherited from the base class.
    TSampleProps P;
    EXPECT_EQ(P.PropList(),
              QStringList({"Options", "Code", "Title", "Count", "Colour", "Link", "Flag", "KeepFolderStructure",
                           "CheckFileMode", "DeleteOriginals", "JournalFileName"}));
}

TEST(Reflection, KindsAndLookupIgnoringCase)
{
    TSampleProps P;
    const struct
    {
        const char *Name;
        TPropKind Kind;
    } Cases[] = {{"options", TPropKind::Set},   {"CODE", TPropKind::AnsiString},          {"Title", TPropKind::String},
                 {"count", TPropKind::Integer}, {"Colour", TPropKind::Enumeration},       {"Link", TPropKind::Class},
                 {"flag", TPropKind::Boolean},  {"checkfilemode", TPropKind::Enumeration}};
    for (const auto &C : Cases) {
        QMetaProperty Prop;
        // Names are given in mixed case ("options", "CODE", "checkfilemode") because FindProperty
        // must match regardless of case; the streamed name tags which case failed.
        ASSERT_TRUE(P.FindProperty(QLatin1String(C.Name), &Prop)) << C.Name;
        // QByteArray and QString give different kinds (AnsiString vs String), as do a Q_FLAG type
        // (Set) and a Q_ENUM (Enumeration); a QObject pointer is Class.
        EXPECT_EQ(TCustomProperties::PropKind(Prop), C.Kind) << C.Name;
    }
    EXPECT_FALSE(P.FindProperty(QStringLiteral("objectName"))); // QObject's own are not part of the set
    // An unknown name makes FindProperty return false rather than throw.
    EXPECT_FALSE(P.FindProperty(QStringLiteral("FileNamePostfix")));
}

// Without a "ConvertType" enumeration the type name is empty and setting one changes nothing.
TEST(Reflection, TypeNameNeedsAConvertTypeEnumeration)
{
    TSampleProps P;
    EXPECT_TRUE(P.GetConvertTypeCmd().isEmpty());
    // Only required not to throw; there is nothing to read back, since GetConvertTypeCmd stays
    // empty.
    EXPECT_NO_THROW(P.SetConvertTypeStr(QStringLiteral("AVI")));
}

TEST(PropText, WrittenFormsOfEveryKind)
{
    TSampleProps P;
    // Defaults show each written form: an empty set is "<empty>", an empty QByteArray is "<#0>",
    // booleans are "False"/"True" with a capital, enums use their key name and a class property
    // writes an empty text.
    EXPECT_EQ(Saved(P), TValues({{"Options", "<empty>"},
                                 {"Code", "<#0>"},
                                 {"Title", ""},
                                 {"Count", "0"},
                                 {"Colour", "clRed"},
                                 {"Link", ""},
                                 {"Flag", "False"},
                                 {"KeepFolderStructure", "False"},
                                 {"CheckFileMode", "cfmAsk"},
                                 {"DeleteOriginals", "False"},
                                 {"JournalFileName", ""}}));
    // opA|opC is written back as key names joined by commas in declaration order.
    P.SetOptions(TSampleProps::opA | TSampleProps::opC);
    P.SetCode("xy");
    // A non-ASCII title must come back unchanged in the saved text.
    P.SetTitle(QStringLiteral("Tëst"));
    P.SetCount(-12);
    P.SetColour(TSampleProps::clBlue);
    P.SetFlag(true);
    P.SetCheckFileMode(cfmRename);
    // Only the seven own entries are compared; CheckFileMode is read by name below.
    EXPECT_EQ(Saved(P).mid(0, 7), TValues({{"Options", "opA,opC"},
                                           {"Code", "xy"},
                                           {"Title", "Tëst"},
                                           {"Count", "-12"},
                                           {"Colour", "clBlue"},
                                           {"Link", ""},
                                           {"Flag", "True"}}));
    EXPECT_EQ(P.GetPropText(QStringLiteral("CheckFileMode")), QStringLiteral("cfmRename"));
}

TEST(PropText, LoadingConvertsTextsAndKeepsWhatIsEmpty)
{
    TSampleProps P;
    P.SetOptions(TSampleProps::opB);
    P.SetCode("old");
    P.SetTitle(QStringLiteral("keep"));
    P.SetJournalFileName(QStringLiteral("journal"));
    QObject Target;
    // A live object is linked so the load can be shown not to touch class properties.
    P.SetLink(&Target);
    Load(P, {{"Options", "<empty>"},
             {"Code", "<#0>"},
             {"Title", ""}, // empty: unchanged
             {"Count", "42"},
             {"Colour", "CLGREEN"},
             {"Link", "whatever"}, // class properties are skipped
             {"Flag", "true"},
             {"CheckFileMode", "cfmSkip"},
             {"DeleteOriginals", "True"}});
    // "<empty>" clears the set to no bits, replacing the opB set above.
    EXPECT_EQ(P.Options(), TSampleProps::TOptions());
    // "<#0>" loads as an empty byte array; only that exact text is special, as "<#0>x" below loads
    // literally.
    EXPECT_TRUE(P.Code().isEmpty());
    // Title was given "", which counts as no value, so "keep" stays.
    EXPECT_EQ(P.Title(), QStringLiteral("keep"));
    EXPECT_EQ(P.Count(), 42);
    // "CLGREEN" finds clGreen and "true" sets Flag, so enum keys and booleans match regardless of
    // case when loading.
    EXPECT_EQ(P.Colour(), TSampleProps::clGreen);
    EXPECT_EQ(P.Link(), &Target);
    EXPECT_TRUE(P.Flag());
    EXPECT_EQ(P.CheckFileMode(), cfmSkip);
    EXPECT_TRUE(P.DeleteOriginals());
    // JournalFileName is absent from the table, so the helper hands back "" and the old value
    // stays.
    EXPECT_EQ(P.JournalFileName(), QStringLiteral("journal"));

    // A second load on the same object: only the two names in this table change, the rest read
    // empty.
    Load(P, {{"Options", "opA,opC"}, {"Code", "<#0>x"}});
    EXPECT_EQ(P.Options(), TSampleProps::opA | TSampleProps::opC);
    EXPECT_EQ(P.Code(), QByteArray("<#0>x"));
}

// A text that does not fit raises; the properties before it in the list keep their new values.
TEST(PropText, BadStoredTextRaisesAfterEarlierAssignments)
{
    // Title precedes Count, Colour, Flag and CheckFileMode in PropList, so it is already assigned
    // when the bad text raises; "99999999999" is above the int maximum 2147483647, "1.5" is no
    // integer and "2" is a number where an enum key is expected.
    const struct
    {
        const char *Name;
        const char *Text;
    } Bad[] = {{"Count", "abc"},     {"Count", "1.5"}, {"Count", "99999999999"},
               {"Colour", "clPink"}, {"Flag", "yes"},  {"CheckFileMode", "2"}};
    for (const auto &B : Bad) {
        SCOPED_TRACE(B.Text);
        TSampleProps P;
        // A fresh object per case, so the Title check cannot see a value left by an earlier case.
        EXPECT_THROW(Load(P, {{"Title", "first"}, {B.Name, B.Text}}), EPropertyError);
        EXPECT_EQ(P.Title(), QStringLiteral("first"));
    }
    TSampleProps P;
    // One unknown key in a set text fails the whole text.
    EXPECT_THROW(Load(P, {{"Options", "opA,opZ"}}), EPropertyError);
}

TEST(PropText, DefaultVideoFavoriteTexts)
{
    TVideoConvertProperties P;
    // Defaults of the video set in PropList order; Rotate and WebVideoQuality start at -1 and
    // FrameRate, a string, saves empty.
    EXPECT_EQ(Saved(P), TValues({{"Volume", "0"},
                                 {"Rotate", "-1"},
                                 {"ResizeHeight", "0"},
                                 {"VideoBitrate", "0"},
                                 {"FrameRate", ""},
                                 {"VideoEncodeQuality", "veqHigh"},
                                 {"Threads", "0"},
                                 {"Deinterlace", "False"},
                                 {"WebVideoQuality", "-1"},
                                 {"WebVideoFormat", "wvfBest"},
                                 {"AudioSampleRate", "0"},
                                 {"WMAEncodeMode", "wmaCBR"},
                                 {"WMAEncodeQuality", "90"},
                                 {"EncoderSpeed", "esBalanced"},
                                 {"SizeLimit", "25"},
                                 {"NeverBigger", "False"},
                                 {"NormaliseLoudness", "True"},
                                 {"AudioLanguage", ""},
                                 {"SubtitleMode", "smKeep"},
                                 {"SubtitleLanguage", ""},
                                 {"KeepFolderStructure", "False"},
                                 {"CheckFileMode", "cfmAsk"},
                                 {"DeleteOriginals", "False"},
                                 {"JournalFileName", ""}}));
}

// The one text-to-property path that the command line's --set uses.
TEST(PropText, SetByNameFromText)
{
    // All cases run on one object, so later rows see earlier ones; "volume" in lower case still
    // finds Volume, and the padded " 2 ", " de " and " pt-BR " read back trimmed.
    TVideoConvertProperties P;
    const struct
    {
        const char *Name;
        const char *Text;
        const char *Reads; // GetPropText afterwards
    } Cases[] = {
        {"volume", "5", "5"},
        {"ConvertTypeCmd", "dev:3", "dev:3"},
        {"ConvertTypeCmd", "MPEG", "MPEG"},
        {"Resize", "640x360", "640x360"},
        {"ResizeType", "vrtNone", "vrtNone"},
        {"VideoCodec", "vcXVID", "vcXVID"},
        {"Deinterlace", "true", "True"},
        {"CheckFileMode", "cfmSkip", "cfmSkip"},
        {"FrameRate", "29.97", "29.97"},
        {"FrameRate", "", ""},
        {"Destination", "/out/dir", "/out/dir"},
        {"WebVideoQuality", " 2 ", "2"},
        {"EncoderSpeed", "esFaster", "esFaster"},
        {"SizeLimit", "8", "8"},
        {"AudioLanguage", " de ", "de"},
        {"SubtitleMode", "smBurn", "smBurn"},
        {"SubtitleLanguage", " pt-BR ", "pt-BR"},
    };
    for (const auto &C : Cases) {
        SCOPED_TRACE(C.Name);
        // The read-back text, not the set text, is compared: "true" reads "True".
        P.SetPropText(QLatin1String(C.Name), QString::fromLatin1(C.Text));
        EXPECT_EQ(P.GetPropText(QLatin1String(C.Name)), QLatin1String(C.Reads));
    }
    // The last ConvertTypeCmd row ("MPEG") decides the type; the VideoCodec row after it stays in
    // force.
    EXPECT_EQ(P.ConvertType(), vctMPEG);
    EXPECT_EQ(P.VideoCodec(), vcXVID);
}

TEST(PropText, SetByNameErrors)
{
    const struct
    {
        const char *Name;
        const char *Text;
        const char *Message;
    } Cases[] = {
        {"NoSuch", "1", "Property NoSuch does not exist"},
        {"ShowAudio", "True", "Property ShowAudio is read-only"},
        {"FileCount", "3", "Property FileCount is read-only"},
        {"Volume", "loud", "Invalid value \"loud\" for property Volume"},
        {"VideoCodec", "vcNone", "Invalid value \"vcNone\" for property VideoCodec"},
        {"ConvertTypeCmd", "mpg", "Invalid convert method: mpg"},
        {"DeviceID", "24", "Invalid convert method: 24"},
        {"SizeLimit", "0", "Invalid size limit: 0"},
        {"SizeLimit", "4001", "Invalid size limit: 4001"},
    };
    for (const auto &C : Cases) {
        SCOPED_TRACE(C.Name);
        // A fresh object per case so the type check below sees only what the failing call did.
        TVideoConvertProperties P;
        try {
            P.SetPropText(QLatin1String(C.Name), QLatin1String(C.Text));
            // Reached only when SetPropText returns normally.
            ADD_FAILURE() << "no error";
        } catch (const EPropertyError &E) {
            EXPECT_EQ(E.Message(), QLatin1String(C.Message));
        }
        // Every failed call, the type rows included, must leave the type at its vctAVI default.
        EXPECT_EQ(P.ConvertType(), vctAVI);
    }
    TVideoConvertProperties P;
    EXPECT_THROW(P.GetPropText(QStringLiteral("NoSuch")), EPropertyError);
    // GetPropValue raises on an unknown name, yet reads a read-only property in any case;
    // ShowAudio is true for the default AVI type.
    EXPECT_THROW(P.GetPropValue(QStringLiteral("ShowNothing")), EPropertyError);
    EXPECT_TRUE(P.GetPropValue(QStringLiteral("showaudio")).toBool());
}

// A favorite holds the options, never the target: loading one keeps the current type and device.
TEST(Favorite, LoadingKeepsTheTarget)
{
    TVideoConvertProperties Source;
    Source.SetConvertTypeStr(QStringLiteral("FLV"));
    Source.SetVideoCodec(vcMP4);
    Source.SetAudioCodec(acWMA);
    Source.SetVolume(7);
    // Source's FLV type and its codecs are in the ignore list, so Values carries only the options
    // such as Volume.
    const TValues Values = Saved(Source);

    TVideoConvertProperties P;
    P.SetConvertTypeStr(QStringLiteral("dev:3"));
    Load(P, Values);
    EXPECT_EQ(P.ConvertType(), vctDevice);
    EXPECT_EQ(P.DeviceID(), 3);
    // Video and audio codecs are ignore-list names, so P keeps its own vc264 and acMP3 defaults
    // while Volume moves to 7.
    EXPECT_EQ(P.VideoCodec(), vc264);
    EXPECT_EQ(P.AudioCodec(), acMP3);
    EXPECT_EQ(P.Volume(), 7);
}

// Saved into a real favorites file, read back by a second store over the written file.
TEST(Favorite, RoundTripThroughAnXmlFile)
{
    // The temporary directory and the file in it go away when Dir is destroyed at the end of the
    // test.
    QTemporaryDir Dir;
    ASSERT_TRUE(Dir.isValid());
    const QString FileName = Dir.filePath(QStringLiteral("favorites.xml"));

    TVideoConvertProperties Source;
    Source.SetVolume(-3);
    Source.SetRotate(5);
    Source.SetResizeHeight(480);
    Source.SetVideoBitrate(1200);
    Source.SetFrameRate(QStringLiteral("29.97"));
    Source.SetVideoEncodeQuality(veqVeryHigh);
    Source.SetThreads(3);
    Source.SetDeinterlace(true);
    Source.SetWebVideoQuality(1);
    Source.SetWebVideoFormat(TVideoConvertProperties::wvf720p);
    Source.SetAudioSampleRate(44100);
    Source.SetWMAEncodeMode(wmaVBR);
    Source.SetWMAEncodeQuality(75);
    Source.SetKeepFolderStructure(true);
    Source.SetCheckFileMode(cfmOverwrite);
    Source.SetDeleteOriginals(true);
    // The journal path holds non-ASCII text and the XML special characters &, < and >, so the
    // round trip also checks escaping.
    Source.SetJournalFileName(QStringLiteral("/tmp/jöurnal & <log>.txt"));
    {
        TXMLIni Ini(FileName);
        // With true the nested, backslash-separated key is created; the read-back below passes
        // false and must find it.
        ASSERT_TRUE(Ini.OpenKey(QStringLiteral("favorites\\favorite\\properties"), true));
        Source.SaveToIni(Ini);
        ASSERT_TRUE(Ini.Flush());
    }
    QFile File(FileName);
    ASSERT_TRUE(File.open(QIODevice::ReadOnly));
    const QString Text = QString::fromUtf8(File.readAll());
    // Each value appears as an XML attribute in the same text form SaveValues produces.
    for (const char *Attr : {"Volume=\"-3\"", "VideoEncodeQuality=\"veqVeryHigh\"", "Deinterlace=\"True\"",
                             "WMAEncodeMode=\"wmaVBR\"", "CheckFileMode=\"cfmOverwrite\"", "FrameRate=\"29.97\""})
        EXPECT_TRUE(Text.contains(QLatin1String(Attr))) << Attr << "\n" << Text.toStdString();
    // No occurrence at all of "ConvertType", so neither the type nor ConvertTypeCmd reaches the
    // file.
    EXPECT_FALSE(Text.contains(QLatin1String("ConvertType"))) << Text.toStdString();

    TVideoConvertProperties Target;
    {
        TXMLIni Ini(FileName);
        ASSERT_TRUE(Ini.OpenKey(QStringLiteral("favorites\\favorite\\properties"), false));
        Target.LoadFromIni(Ini);
    }
    // Every persisted property is compared through its text form, which covers types without an
    // operator== in the test.
    for (const QString &Name : Source.PropList())
        EXPECT_EQ(Target.GetPropText(Name), Source.GetPropText(Name)) << Name.toStdString();
}

} // namespace
