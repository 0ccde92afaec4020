// Conversion type names, device targets, output extensions and output file names.
#include "engine/VideoProp.h"

#include "core/dmProject.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

// One row per named conversion type: the enum value, its command text and the extension expected
// after selecting it. vctDevice has no row, because its command form "dev:N" is tested separately
// below.
struct TTypeName
{
    TVideoConvertType Type;
    const char *Cmd; // the text ConvertTypeCmd reads back
    const char *Ext; // DefaultExt after selecting the type
};

const TTypeName TypeNames[] = {
    {vctAVI, "AVI", "avi"},
    {vctMPEG, "MPEG", "mpg"},
    {vctWMV, "WMV", "wmv"},
    {vctFLV, "FLV", "flv"},
    {vctHomeDVD, "HomeDVD", "avi"},
    {vctHDVideo, "HDVideo", "avi"},
    {vct3GP, "3GP", "3gp"},
    {vctVCD, "VCD", "vcd"},
    {vctDVD, "DVD", "vob"},
    {vctPocket, "Pocket", "avi"},
    {vctMP3, "MP3", "mp3"},
    {vctRipDVD, "RipDVD", "avi"},
    {vctYouTube, "YouTube", "avi"},
    {vctWebVideo, "WebVideo", "avi"},
    {vctJoin, "Join", "avi"},
    {vctMP4, "MP4", "mp4"},
    {vct_iPod, "_iPod", "mp4"},
    {vct_iPhone, "_iPhone", "mp4"},
    {vct_iPodTouch, "_iPodTouch", "mp4"},
    {vct_iPodNano, "_iPodNano", "mp4"},
    {vct_iPad, "_iPad", "mp4"},
    {vct_AppleTV, "_AppleTV", "mp4"},
    {vctMKV, "MKV", "mkv"},
    {vctWebM, "WebM", "webm"},
    {vctMP4HEVC, "MP4HEVC", "mp4"},
    {vctAV1, "AV1", "mp4"},
};

// Checks the getter, the Qt property and DefaultExt for each row, then feeds the command text back
// through SetConvertTypeStr to see which type it selects.
TEST(ConvertTypeCmd, EveryTypeReadsItsNameAndTheNameSelectsItAgain)
{
    for (const TTypeName &T : TypeNames) {
        SCOPED_TRACE(T.Cmd);
        TVideoConvertProperties Props;
        Props.SetConvertType(T.Type);
        EXPECT_EQ(Props.GetConvertTypeCmd(), QLatin1String(T.Cmd));
        EXPECT_EQ(Props.property("ConvertTypeCmd").toString(), QLatin1String(T.Cmd));
        EXPECT_EQ(Props.DefaultExt, QLatin1String(T.Ext));

        // "DVD" is the end of "vctHomeDVD" too, and the earlier type wins the match.
        const TVideoConvertType Selected = T.Type == vctDVD ? vctHomeDVD : T.Type;
        // Start from another type so that a no-op would be noticed.
        TVideoConvertProperties Other;
        // Every row starts from FLV except the FLV row, which starts from WMV, so a correct
        // selection always has to change the type.
        Other.SetConvertType(T.Type == vctFLV ? vctWMV : vctFLV);
        Other.SetConvertTypeStr(QLatin1String(T.Cmd));
        EXPECT_EQ(Other.ConvertType(), Selected);
        // The DVD row ends up on HomeDVD, whose extension is "avi" rather than "vob", so the
        // extension is compared only when the row's own type was selected.
        if (Selected == T.Type) {
            EXPECT_EQ(Other.DefaultExt, QLatin1String(T.Ext));
        }
    }
}

// Each N from 0 to DeviceCount-1 must parse from "dev:N", set vctDevice with that DeviceID and
// print back as the same text.
TEST(ConvertTypeCmd, EveryDeviceNumberRoundTrips)
{
    for (int Id = 0; Id < TVideoConvertProperties::DeviceCount; ++Id) {
        SCOPED_TRACE(Id);
        const QString Cmd = QStringLiteral("dev:%1").arg(Id);
        TVideoConvertProperties Props;
        // ASSERT stops this pass if the write through the Qt property system fails, so the checks
        // below never read an unset target.
        ASSERT_TRUE(Props.setProperty("ConvertTypeCmd", Cmd));
        EXPECT_EQ(Props.ConvertType(), vctDevice);
        EXPECT_EQ(Props.DeviceID(), Id);
        // Device 17 is the only one expected to give "psp"; every other device gives "mp4".
        EXPECT_EQ(Props.DefaultExt, Id == 17 ? QStringLiteral("psp") : QStringLiteral("mp4"));
        EXPECT_EQ(Props.GetConvertTypeCmd(), Cmd);
        EXPECT_TRUE(Props.WizardShowDevices());
    }
}

// Names are matched on the end of the value name, without "_" and letter case.
TEST(ConvertTypeCmd, NamesMatchTheEndOfTheValueName)
{
    const struct
    {
        const char *Text;
        TVideoConvertType Type;
    } Cases[] = {
        {"avi", vctAVI},
        {"MPEG", vctMPEG},
        {"iPod", vct_iPod},
        {"i_pod", vct_iPod},
        {"IPODTOUCH", vct_iPodTouch},
        {"dvd", vctHomeDVD},
        {"DVD", vctHomeDVD},
        {"homedvd", vctHomeDVD},
        {"ripDVD", vctRipDVD},
        {"video", vctHDVideo},
        {"tube", vctYouTube},
        {"Device", vctDevice},
        {"_AppleTV", vct_AppleTV},
    };
    // Each case starts from FLV, so a name that matched nothing would show up as FLV. For example,
    // "i_pod" loses its underscore and its case, so it matches the end of "vct_iPod" just as
    // "iPod" does.
    for (const auto &C : Cases) {
        SCOPED_TRACE(C.Text);
        TVideoConvertProperties Props;
        Props.SetConvertType(vctFLV);
        Props.SetConvertTypeStr(QLatin1String(C.Text));
        EXPECT_EQ(Props.ConvertType(), C.Type);
    }
}

// A rejected name leaves the current target (type, device, extension) as it was.
TEST(ConvertTypeCmd, UnknownNamesRaiseAndKeepTheTarget)
{
    // Besides names that match nothing, these cover malformed device commands: a missing or
    // non-numeric number, trailing characters, numbers outside the device table, an upper-case
    // prefix and a missing colon.
    const char *Bad[] = {
        "mpg",     // not the end of any name
        "",        // nothing
        "zzzzzzz", // one character longer than "vctAVI": must not match by accident
        "vctAVIx", "dev:", "dev:24", "dev:-1", "dev:abc", "dev:1x", "DEV:1", "dev1",
    };
    for (const char *Text : Bad) {
        SCOPED_TRACE(Text);
        TVideoConvertProperties Props;
        // Device 5 is selected first, so a partly applied write to the type, the device or the
        // extension would fail the checks after the catch.
        Props.SetConvertTypeStr(QStringLiteral("dev:5"));
        try {
            Props.SetConvertTypeStr(QLatin1String(Text));
            // This is reached only if no exception was thrown; the target checks below run in both
            // cases.
            ADD_FAILURE() << "no error";
        } catch (const EPropertyError &E) {
            // The message repeats the rejected text as given, so for the empty string it ends
            // right after the colon and space.
            EXPECT_EQ(E.Message(), QStringLiteral("Invalid convert method: ") + QLatin1String(Text));
        }
        EXPECT_EQ(Props.ConvertType(), vctDevice);
        EXPECT_EQ(Props.DeviceID(), 5);
        EXPECT_EQ(Props.DefaultExt, QStringLiteral("mp4"));
    }
}

// The direct setter and the text path through SetPropText must both throw for -1, 24 and 1000, and
// neither may disturb device 17 or its "psp" extension.
TEST(ConvertTypeCmd, DeviceIdOutsideTheTableIsRejected)
{
    TVideoConvertProperties Props;
    Props.SetConvertTypeStr(QStringLiteral("dev:17"));
    for (int Id : {-1, 24, 1000}) {
        EXPECT_THROW(Props.SetDeviceID(Id), EPropertyError);
        EXPECT_THROW(Props.SetPropText(QStringLiteral("DeviceID"), QString::number(Id)), EPropertyError);
    }
    EXPECT_EQ(Props.DeviceID(), 17);
    EXPECT_EQ(Props.DefaultExt, QStringLiteral("psp"));
}

// The device and the type can be set in either order and the extension follows the device.
TEST(ConvertTypeCmd, DeviceExtensionFollowsTheDeviceWhateverTheOrder)
{
    // A stores device 17 while it is still an AVI target, and the extension becomes "psp" only
    // once the type turns into vctDevice.
    TVideoConvertProperties A;
    A.SetDeviceID(17);
    EXPECT_EQ(A.DefaultExt, QStringLiteral("avi")); // still an AVI target
    A.SetConvertType(vctDevice);
    EXPECT_EQ(A.DefaultExt, QStringLiteral("psp"));

    // B sets the same values in the opposite order, and switching back to AVI brings back the
    // "avi" extension.
    TVideoConvertProperties B;
    B.SetConvertType(vctDevice);
    B.SetDeviceID(17);
    EXPECT_EQ(B.DefaultExt, QStringLiteral("psp"));
    B.SetConvertType(vctAVI);
    EXPECT_EQ(B.DefaultExt, QStringLiteral("avi"));
}

// Choosing the MP3 target replaces the WMA codec that was selected before it.
TEST(ConvertTypeCmd, Mp3TargetSelectsMp3Audio)
{
    TVideoConvertProperties Props;
    Props.SetAudioCodec(acWMA);
    Props.SetConvertTypeStr(QStringLiteral("MP3"));
    EXPECT_EQ(Props.AudioCodec(), acMP3);
}

// Only "wmv" and "mpg" are recognised, in any letter case. Everything else, including "mp4", the
// empty string and a leading dot, falls back to vctAVI.
TEST(ConvertTypeFromExt, MapsWmvAndMpegExtensions)
{
    const struct
    {
        const char *Ext;
        int Type;
    } Cases[] = {{"wmv", vctWMV}, {"WMV", vctWMV}, {"mpg", vctMPEG}, {"MPeG", vctMPEG},
                 {"mp4", vctAVI}, {"", vctAVI},    {".wmv", vctAVI}};
    for (const auto &C : Cases)
        EXPECT_EQ(TVideoConvertProperties::ConvertTypeFromExt(QLatin1String(C.Ext)), C.Type) << C.Ext;
}

// The postfix, or the device name when there is no postfix, goes in parentheses between the base
// name and the last extension. A double quote, asterisk, slash, colon, question mark or backslash
// becomes "_", while "<", ">" and "|" are kept. In "/out/v1.0/clip" the dot belongs to the folder,
// so no extension is split off and the result is "/out/v1.0/clip (fav)".
TEST(ApproveDestination, InsertsTheFavoriteOrDeviceName)
{
    const struct
    {
        const char *Cmd;
        const char *Postfix;
        const char *In;
        const char *Out;
    } Cases[] = {
        {"AVI", "", "/out/clip.avi", "/out/clip.avi"},
        {"AVI", "My: best", "C:\\out\\clip.avi", "C:\\out\\clip (My_ best).avi"},
        {"AVI", "  fav  ", "/out/clip.avi", "/out/clip (fav).avi"},
        {"AVI", "   ", "/out/clip.avi", "/out/clip ().avi"}, // emptiness is tested before trimming
        {"AVI", "a\"b*c/d:e?f\\g", "/out/clip.avi", "/out/clip (a_b_c_d_e_f_g).avi"},
        {"AVI", "<a>|b", "/out/clip.avi", "/out/clip (<a>|b).avi"},
        {"AVI", "fav", "/out/clip", "/out/clip (fav)"},
        {"AVI", "fav", "/out/v1.0/clip", "/out/v1.0/clip (fav)"},
        {"AVI", "fav", "/out/clip.part.avi", "/out/clip.part (fav).avi"},
        {"dev:1", "", "/out/clip.mp4", "/out/clip (iPhone).mp4"},
        {"dev:17", "", "/out/clip.psp", "/out/clip (Sony PSP).psp"},
        // a device name with a slash never makes a folder
        {"dev:20", "", "/out/clip.mp4", "/out/clip (Android phone (H.264_H.265)).mp4"},
        {"dev:1", "fav", "/out/clip.mp4", "/out/clip (fav).mp4"},
    };
    for (const auto &C : Cases) {
        SCOPED_TRACE(C.In);
        TVideoConvertProperties Props;
        // Each case uses a fresh object, and the device name used for an empty postfix comes from
        // this command. A non-empty postfix wins over the device name, as the last case shows.
        Props.SetConvertTypeStr(QLatin1String(C.Cmd));
        Props.SetFileNamePostfix(QString::fromUtf8(C.Postfix));
        EXPECT_EQ(Props.ApproveDestination(QString::fromUtf8(C.In)), QString::fromUtf8(C.Out));
    }
}

// Passing true gives an object with IsCreateCmd set and the AVI default extension, and it is owned
// here through unique_ptr.
TEST(NewProperties, MakesTheClassGivenByItsReference)
{
    std::unique_ptr<TCustomProperties> Props(NewProperties(&TVideoConvertProperties::staticMetaObject, true));
    ASSERT_TRUE(Props);
    EXPECT_TRUE(qobject_cast<TVideoConvertProperties *>(Props.get()));
    EXPECT_TRUE(Props->IsCreateCmd());
    EXPECT_EQ(Props->DefaultExt, QStringLiteral("avi"));
    // A plain QObject meta-object is refused, and so is a null one.
    EXPECT_EQ(NewProperties(&QObject::staticMetaObject), nullptr);
    EXPECT_EQ(NewProperties(nullptr), nullptr);
}

} // namespace

namespace {

// The default output folder is the project's current output folder (none without a project).
TEST(Destination, InitDestinationTakesTheProjectOutputFolder)
{
    // "/old" is set first so that InitDestination is seen to clear it when there is no project.
    TVideoConvertProperties P;
    P.SetDestination(QStringLiteral("/old"));
    // ProjectData is global and shared with other tests; this test relies on it being null on
    // entry.
    ASSERT_EQ(ProjectData, nullptr);
    P.InitDestination();
    EXPECT_TRUE(P.Destination().isEmpty());

    TProjectData Project;
    Project.SetConvertPath(QStringLiteral("/videos/out/"));
    // The trailing slash of the convert path comes through unchanged, both in Destination and in
    // the Qt property.
    ProjectData = &Project;
    P.InitDestination();
    // This is cleared straight after use because Project is a local that dies with the test, and
    // other code expects ProjectData to be null.
    ProjectData = nullptr;
    EXPECT_EQ(P.Destination(), QStringLiteral("/videos/out/"));
    EXPECT_EQ(P.property("Destination").toString(), QStringLiteral("/videos/out/"));
}

} // namespace
