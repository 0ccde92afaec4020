#include "OptionsFixture.h"

#include "engine/HardwareEncoders.h"
#include "formats/frFormats.h"
#include "foundation/xml/xXML.h"
#include "runner/EncoderTools.h"
#include "skin/SkinColors.h"
#include "skin/SkinHub.h"
#include "skin/Texts.h"
#include "skin/dmSkin.h"

#include <QCheckBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QRadioButton>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// "Video(Quality)" - a page and the parts shown when it is expanded.
QString Describe(TOptionsFrame *Page)
{
    QString Text = Page->Group()->Values("name") + u'(';
    QStringList Parts;
    for (TPartPanel *Part : Page->PartPanels())
        if (Part->isVisibleTo(Page))
            Parts << Part->objectName().mid(2);
    return Text + Parts.join(u',') + u')';
}

QStringList Expanded(TOptionsPanel &Panel)
{
    QStringList Result;
    for (TOptionsFrame *Page : Panel.Pages()) {
        if (Page->ExpandState() == TOptionsFrame::esCollapsed)
            Page->Toggle();
        Result << Describe(Page);
    }
    return Result;
}

} // namespace

TEST_F(OptionsTest, PagesAndPartsFollowTheTarget)
{
    struct
    {
        const char *Target;
        QStringList Pages;
    } const Cases[] = {
        {"AVI", {"Path()", "Video(Quality)", "Edit(Stream,Resize)", "Audio()"}},
        {"MPEG", {"Path()"}},
        {"WMV", {"Path()", "Edit(Resize)"}},
        {"FLV", {"Path()", "Edit(Resize)"}},
        {"MP4", {"Path()", "Audio()"}},
        {"HDVideo", {"Path()", "Video()", "Edit(Resize)"}},
        {"dev:1", {"Path()"}},
        // Today's formats: their codecs, quality, stream and size; a sound choice where there is one.
        // and their encoder speed and tracks.
        {"MKV", {"Path()", "Video(Quality,Speed)", "Edit(Stream,Resize,Tracks)", "Audio()"}},
        {"WebM", {"Path()", "Video(Quality,Speed)", "Edit(Stream,Resize,Tracks)"}},
        // Today's devices keep their own frame and sound.
        {"dev:20", {"Path()", "Video(Quality,Speed)", "Edit(Stream,Tracks)"}},
    };
    for (const auto &C : Cases) {
        SCOPED_TRACE(C.Target);
        Panel = std::make_unique<TOptionsPanel>(Module);
        Target(C.Target);
        // Freshly made pages start collapsed, except the output folder's.
        for (TOptionsFrame *Page : Panel->Pages()) {
            const bool Path = Page->Group()->Values("name") == QStringLiteral("Path");
            EXPECT_EQ(Page->ExpandState(), Path ? TOptionsFrame::esExpanded : TOptionsFrame::esCollapsed);
            if (!Path) {
                EXPECT_EQ(Page->height(), Page->CollapsedHeight());
            }
        }
        EXPECT_EQ(Expanded(*Panel), C.Pages);
        // Stacked without gaps; the panel as high as its pages, so the scroll range follows.
        int Top = 0;
        for (TOptionsFrame *Page : Panel->Pages()) {
            EXPECT_EQ(Page->y(), Top);
            Top += Page->height();
        }
        EXPECT_EQ(Panel->height(), Top);
    }
}

TEST_F(OptionsTest, ExpandingShowsOnlyThePartsTheRulesAllow)
{
    Target("AVI");
    auto *Edit = PageOf<TOptionsEditFrame>("Edit");
    ASSERT_NE(Edit, nullptr);
    EXPECT_EQ(Edit->height(), 44); // collapsed: icon bottom 32 + 12

    Target("WMV");
    ASSERT_EQ(PageOf<TOptionsEditFrame>("Edit"), Edit); // kept from one target to the next
    EXPECT_EQ(Panel->Page(QStringLiteral("Video")), nullptr);
    // The second build switched the kept page open.
    EXPECT_EQ(Edit->ExpandState(), TOptionsFrame::esExpanded);
    EXPECT_EQ(Describe(Edit), QStringLiteral("Edit(Resize)"));
    Edit->Toggle();
    Edit->Toggle();
    EXPECT_EQ(Describe(Edit), QStringLiteral("Edit(Resize)"));
    EXPECT_FALSE(Edit->cbDeinterlace()->isVisibleTo(Edit));
    // Height of what is shown: the header and the one part, placed right below it.
    auto *Resize = Edit->findChild<TPartPanel *>(QStringLiteral("pnResize"));
    EXPECT_EQ(Resize->y(), 44);
    EXPECT_EQ(Edit->height(), 44 + Resize->height());

    // The caption's double click toggles too.
    QMouseEvent Double(QEvent::MouseButtonDblClick, QPointF(5, 5), QPointF(5, 5), Qt::LeftButton, Qt::LeftButton,
                       Qt::NoModifier);
    QCoreApplication::sendEvent(Edit->lblCaption(), &Double);
    EXPECT_EQ(Edit->ExpandState(), TOptionsFrame::esCollapsed);
    EXPECT_FALSE(Resize->isVisibleTo(Edit));

    Target("AVI");
    Edit->btnExpand()->click();
    if (Edit->ExpandState() == TOptionsFrame::esCollapsed)
        Edit->btnExpand()->click();
    EXPECT_EQ(Describe(Edit), QStringLiteral("Edit(Stream,Resize)"));
    auto *Stream = Edit->findChild<TPartPanel *>(QStringLiteral("pnStream"));
    EXPECT_EQ(Stream->y(), 44);
    EXPECT_EQ(Resize->y(), 44 + Stream->height());
}

TEST_F(OptionsTest, TheHDCodecListShowsWhatTheTargetWrites)
{
    // Two passes need an encoder: the HD target offers no copy, and shows MPEG-4 for a copy or a
    // Windows Media codec stored by another target.
    const struct
    {
        const char *Target;
        TVideoCodec Stored;
        bool CopyOffered;
        int Row; // -1: none selected
    } Cases[] = {
        {"HDVideo", vcXVID, false, int(vcXVID)}, {"HDVideo", vcCopy, false, int(vcMP4)},
        {"HDVideo", vcWMV, false, int(vcMP4)},   {"AVI", vcCopy, true, -1},
        {"AVI", vc264, true, int(vc264)},
    };
    for (const auto &C : Cases) {
        SCOPED_TRACE(std::string(C.Target) + " " + std::to_string(int(C.Stored)));
        ConvertProperties->SetVideoCodec(C.Stored);
        Target(C.Target);
        auto *Video = PageOf<TOptionsVideoFrame>("Video");
        ASSERT_NE(Video, nullptr);
        Video->Load();
        EXPECT_EQ(!Video->cbDirectCopy()->isHidden(), C.CopyOffered);
        EXPECT_EQ(Video->lstCodec()->currentRow(), C.Row);
        EXPECT_EQ(ConvertProperties->VideoCodec(), C.Stored); // showing writes nothing back
    }
}

// Each target lists the codecs it can hold and shows the one it writes; a click writes the
// codec of the item, not of its row.
TEST_F(OptionsTest, CodecListsOfferWhatTheTargetHolds)
{
    const auto Codecs = [](QListWidget *List) {
        QList<int> Result;
        for (int I = 0; I < List->count(); ++I)
            Result << List->item(I)->data(Qt::UserRole + 1).toInt();
        return Result;
    };
    const struct
    {
        const char *Target;
        QList<int> Video; // empty: no video page
        QList<int> Audio; // empty: no audio page
        int ShownVideo, ShownAudio;
    } Cases[] = {
        {"MKV", {vc264, vcH265}, {acAAC, acOpus}, vc264, acAAC},
        {"WebM", {vcVP9, vcAV1}, {}, vcVP9, -1},
        {"AV1", {vcAV1}, {acOpus, acAAC}, vcAV1, acOpus},
        {"MP4", {}, {acMP3, acAAC}, -1, acMP3},
        {"dev:20", {vc264, vcH265}, {}, vc264, -1},
        {"AVI", {vcMP4, vc264, vcMP2, vcMP1, vcXVID}, {acAC3, acMP3, acAAC, acWMA, acPCM}, vc264, acMP3},
    };
    for (const auto &C : Cases) {
        SCOPED_TRACE(C.Target);
        ConvertProperties->SetVideoCodec(vc264);
        ConvertProperties->SetAudioCodec(acMP3);
        Target(C.Target);
        auto *Video = PageOf<TOptionsVideoFrame>("Video");
        ASSERT_EQ(Video != nullptr, !C.Video.isEmpty());
        if (Video) {
            Video->Load();
            EXPECT_EQ(Codecs(Video->lstCodec()), C.Video);
            ASSERT_GE(Video->lstCodec()->currentRow(), 0);
            EXPECT_EQ(Video->lstCodec()->currentItem()->data(Qt::UserRole + 1).toInt(), C.ShownVideo);
        }
        auto *Audio = PageOf<TOptionsAudioFrame>("Audio");
        ASSERT_EQ(Audio != nullptr, !C.Audio.isEmpty());
        if (Audio) {
            Audio->Load();
            EXPECT_EQ(Codecs(Audio->lstCodec()), C.Audio);
            ASSERT_GE(Audio->lstCodec()->currentRow(), 0);
            EXPECT_EQ(Audio->lstCodec()->currentItem()->data(Qt::UserRole + 1).toInt(), C.ShownAudio);
            // The last item: its codec is written, whatever its row.
            Audio->lstCodec()->setCurrentRow(Audio->lstCodec()->count() - 1);
            EXPECT_EQ(int(ConvertProperties->AudioCodec()), C.Audio.last());
        }
    }
}

// The track choices and the encoder speed write their properties.
TEST_F(OptionsTest, TrackChoicesAndSpeedWriteTheirProperties)
{
    Target("MKV");
    auto *Edit = PageOf<TOptionsEditFrame>("Edit");
    auto *Video = PageOf<TOptionsVideoFrame>("Video");
    ASSERT_NE(Edit, nullptr);
    ASSERT_NE(Video, nullptr);
    Edit->Load();
    Video->Load();
    EXPECT_FALSE(Edit->edLanguage()->accessibleName().isEmpty());
    Edit->edLanguage()->setText(QStringLiteral("de"));
    emit Edit->edLanguage()->textEdited(QStringLiteral("de"));
    EXPECT_EQ(ConvertProperties->AudioLanguage(), QStringLiteral("de"));
    Edit->rbSubtitles(2)->click();
    EXPECT_EQ(ConvertProperties->SubtitleMode(), smBurn);
    Video->rbSpeed(0)->click();
    EXPECT_EQ(ConvertProperties->EncoderSpeed(), esFaster);
    // Shown again as stored.
    ConvertProperties->SetSubtitleMode(smNone);
    Edit->Load();
    EXPECT_TRUE(Edit->rbSubtitles(1)->isChecked());
    EXPECT_EQ(Edit->edLanguage()->text(), QStringLiteral("de"));
}

// The speed "hardware" is offered only for a codec whose hardware encoder passed its test: with
// a front end that has none nothing is offered and a stored "hardware" shows as the balanced
// speed the conversion then takes; with a stand-in that claims an H.264 VAAPI device (it encodes
// with the processor's encoder in its place) it is offered for H.264 alone.
TEST_F(OptionsTest, HardwareSpeedIsOfferedOnlyForAnEncoderThatPassedItsTest)
{
    QTemporaryDir Dir;
    ASSERT_TRUE(Dir.isValid());
    const QString StandIn = Dir.filePath(QStringLiteral("drv.mv"));
    QFile Script(StandIn);
    ASSERT_TRUE(Script.open(QIODevice::WriteOnly));
    Script.write("#!/bin/sh\n"
                 "case \" $* \" in *' -encoders '*)\n"
                 "  echo ' V....D h264_vaapi           H.264/AVC (VAAPI) (codec h264)'; exit 0;;\n"
                 "esac\n"
                 "skip=0\n"
                 "for a; do\n"
                 "  shift\n"
                 "  if [ $skip = 1 ]; then skip=0; continue; fi\n"
                 "  case \"$a\" in -vaapi_device) skip=1; continue;; h264_vaapi) a=libx264;; -qp) a=-crf;; esac\n"
                 "  set -- \"$@\" \"$a\"\n"
                 "done\n"
                 "exec ffmpeg \"$@\"\n");
    Script.close();
    Script.setPermissions(Script.permissions() | QFileDevice::ExeOwner);
    struct TRestore
    {
        ~TRestore()
        {
            SetToolFolder(QString());
            ResetHardwareEncoderTest();
        }
    } Restore;
    const struct
    {
        QString Folder;
        const char *Target;
        bool Offered;
    } Cases[] = {
        {Dir.filePath(QStringLiteral("none")), "MKV", false},
        {Dir.path(), "MKV", true},   // H.264
        {Dir.path(), "WebM", false}, // VP9
        {Dir.path(), "AV1", false},
    };
    for (const auto &C : Cases) {
        SCOPED_TRACE(C.Target);
        ResetHardwareEncoderTest();
        SetToolFolder(C.Folder);
        PassedHardwareEncoders(true);
        ConvertProperties->SetEncoderSpeed(esHardware);
        Target(C.Target);
        auto *Video = PageOf<TOptionsVideoFrame>("Video");
        ASSERT_NE(Video, nullptr);
        EXPECT_EQ(Video->rbHardware()->isVisibleTo(Video), C.Offered);
        EXPECT_EQ(Video->rbHardware()->isChecked(), C.Offered);
        EXPECT_EQ(Video->rbSpeed(int(esBalanced))->isChecked(), !C.Offered);
        if (C.Offered) {
            Video->rbSpeed(0)->click();
            Video->rbHardware()->click();
            EXPECT_EQ(ConvertProperties->EncoderSpeed(), esHardware);
        }
    }
    ConvertProperties->SetEncoderSpeed(esBalanced);
}

TEST_F(OptionsTest, ABitRateIsOfferedOnlyForVideoThatIsEncoded)
{
    ConvertProperties->SetVideoCodec(vc264);
    ConvertProperties->SetVideoBitrate(700);
    Target("AVI");
    auto *Edit = PageOf<TOptionsEditFrame>("Edit");
    auto *Video = PageOf<TOptionsVideoFrame>("Video");
    ASSERT_TRUE(Edit && Video);
    EXPECT_TRUE(Edit->cbBitrate()->isEnabled());
    // Choosing a copy on the video page disables the bit rate on the edit page, saying why.
    Video->cbDirectCopy()->click();
    EXPECT_FALSE(Edit->cbBitrate()->isEnabled());
    EXPECT_FALSE(Edit->edBitrate()->isEnabled());
    EXPECT_TRUE(Edit->cbBitrate()->toolTip().contains(QLatin1String("Copied video")))
        << Edit->cbBitrate()->toolTip().toStdString();
    // The setting is kept for the codec chosen next.
    Video->lstCodec()->setCurrentRow(int(vcXVID));
    EXPECT_TRUE(Edit->cbBitrate()->isEnabled());
    EXPECT_TRUE(Edit->cbBitrate()->toolTip().isEmpty());
    EXPECT_TRUE(Edit->cbBitrate()->isChecked());
    EXPECT_EQ(ConvertProperties->VideoBitrate(), 700);
    ConvertProperties->SetVideoBitrate(0);
}

TEST_F(OptionsTest, KeptPagesShowTheValuesThatWillBeUsed)
{
    // A favorite that fixes the bit rate and the frame rate, applied from the formats frame,
    // whose change rebuilds the pages as the main window does.
    ConvertProperties->SetVideoBitrate(1500);
    ConvertProperties->SetFrameRate(QStringLiteral("25"));
    ConvertProperties->SetVideoEncodeQuality(veqFast);
    Module->AddFavorite(*ConvertProperties, QStringLiteral("Fixed"));
    ConvertProperties->SetVideoBitrate(0);
    ConvertProperties->SetFrameRate(QString());
    ConvertProperties->SetVideoEncodeQuality(veqHigh);

    TFormatsFrame Formats(Module);
    Formats.Build();
    QObject::connect(&Formats, &TFormatsFrame::FormatChange, Panel.get(), [this] { Panel->BuildOptions(); });
    Target("AVI");
    auto *Edit = PageOf<TOptionsEditFrame>("Edit");
    auto *Video = PageOf<TOptionsVideoFrame>("Video");
    EXPECT_FALSE(Edit->cbBitrate()->isChecked());

    Formats.Buttons(Formats.pnlConvFavorites())[0]->click();
    ASSERT_EQ(PageOf<TOptionsEditFrame>("Edit"), Edit);
    EXPECT_TRUE(Edit->cbBitrate()->isChecked());
    EXPECT_EQ(Edit->edBitrate()->text(), QStringLiteral("1500"));
    EXPECT_TRUE(Edit->cbFrameRate()->isChecked());
    EXPECT_EQ(Edit->edFrameRate()->text(), QStringLiteral("25"));
    EXPECT_EQ(Video->QualitySlider()->Position(), 0); // "Low"
    // Showing wrote nothing back.
    EXPECT_EQ(ConvertProperties->VideoBitrate(), 1500);
    EXPECT_EQ(ConvertProperties->GetConvertTypeCmd(), QStringLiteral("AVI"));

    // A target that sets the frame size: the kept page shows the size the run will use.
    ConvertProperties->SetConvertTypeStr(QStringLiteral("MPEG"));
    ConvertProperties->SetConvertTypeStr(QStringLiteral("HDVideo"));
    Panel->BuildOptions();
    ASSERT_EQ(PageOf<TOptionsEditFrame>("Edit"), Edit);
    EXPECT_TRUE(Edit->rbResize()->isChecked());
    EXPECT_EQ(Edit->edWidth()->text(), QString::number(ConvertProperties->ResizeWidth()));
    EXPECT_NE(ConvertProperties->ResizeWidth(), 0);
}

TEST(OptionsDescription, AMistakeIsFoundBeforeAnyPageExists)
{
    RegisterOptionPages();
    struct
    {
        const char *Name;
        QByteArray Xml;
        QString Message; // empty: accepted
    } const Cases[] = {
        {"shipped rules",
         "<options><group name=\"Path\"/><group name=\"Video\" visible=\"ShowVideoCodecFrame\">"
         "<part name=\"Quality\" visible=\"showvideoquality\"/></group></options>",
         ""},
        {"no section", "<converters/>", "Options not found"},
        {"unregistered page", "<options><group name=\"Path\"/><group name=\"Subtitles\"/></options>",
         "Options description: there is no option page \"Subtitles\""},
        {"unknown rule", "<options><group name=\"Audio\" visible=\"ShowSubtitles\"/></options>",
         "Options description: \"ShowSubtitles\" is not a property that can show or hide a page"},
        {"rule that is no yes/no",
         "<options><group name=\"Edit\"><part name=\"Stream\" visible=\"VideoBitrate\"/>"
         "</group></options>",
         "Options description: \"VideoBitrate\" is not a property that can show or hide a page"},
    };
    for (const auto &C : Cases) {
        SCOPED_TRACE(C.Name);
        std::unique_ptr<TxmlNode> Doc = xmlLoadFromString("<video>" + C.Xml + "</video>");
        const TxmlNode *Scheme = Doc->FindNode("video");
        if (C.Message.isEmpty()) {
            EXPECT_NO_THROW(ValidateOptions(Scheme));
            continue;
        }
        try {
            ValidateOptions(Scheme);
            ADD_FAILURE() << "accepted";
        } catch (const EInvalidXML &E) {
            EXPECT_EQ(E.Message(), C.Message);
        }
    }
}

TEST_F(OptionsTest, AnUnknownRuleInTheShippedPlaceStopsThePanel)
{
    Panel.reset();
    Stop();
    QTemporaryDir Folder;
    QByteArray Text = TestSupport::ReadFile(TestSupport::BinDir() + QStringLiteral("/XML/Video.xml"));
    Text.replace("visible=\"ShowStream\"", "visible=\"ShowStreams\"");
    TestSupport::WriteFile(Folder.path() + QStringLiteral("/Video.xml"), Text);
    TTestProject::SchemeFolder = Folder.path() + QStringLiteral("/");
    Start();
    EXPECT_THROW(TOptionsPanel{Module}, EInvalidXML);
}

TEST_F(OptionsTest, PagesShowTheirTextsInTheNewLanguage)
{
    Target("AVI");
    SetSkinTranslator([](const QString &Source) {
        if (Source == QLatin1String("Deinterlace video"))
            return QStringLiteral("Zeilensprung entfernen");
        if (Source == QLatin1String("H.264 - High Definition video codec"))
            return QStringLiteral("H.264 - Videocodec für hohe Auflösung");
        if (Source == QLatin1String("Edit video"))
            return QStringLiteral("Video bearbeiten");
        return Source;
    });
    SkinHub().AnnounceLanguage(QStringLiteral("de"));
    SetSkinTranslator({});
    auto *Edit = PageOf<TOptionsEditFrame>("Edit");
    EXPECT_EQ(Edit->cbDeinterlace()->text(), QStringLiteral("Zeilensprung entfernen"));
    EXPECT_EQ(Edit->lblCaption()->text(), QStringLiteral("Video bearbeiten"));
    EXPECT_EQ(PageOf<TOptionsVideoFrame>("Video")->lstCodec()->item(1)->text(),
              QStringLiteral("H.264 - Videocodec für hohe Auflösung"));
}

TEST_F(OptionsTest, AThemeRecoloursFramesAndPages)
{
    TSkinData Skin;
    TFormatsFrame Formats(Module);
    Formats.Build();
    Target("AVI");
    auto *Video = PageOf<TOptionsVideoFrame>("Video");
    const QImage Before = Video->Icon();
    ASSERT_TRUE(Skin.ChangeColors(200, -1));
    // Panels take the tinted window colour, the header icon the theme's hue.
    EXPECT_EQ(Formats.pnlConvFormats()->palette().color(QPalette::Window), GlobalColors->WindowColor());
    EXPECT_NE(GlobalColors->WindowColor(), QColor::fromRgba(TGlobalColors::BaseWindowColor));
    const QImage After = Video->Icon();
    bool Tinted = false;
    for (int y = 0; y < After.height() && !Tinted; ++y)
        for (int x = 0; x < After.width() && !Tinted; ++x)
            if (qAlpha(After.pixel(x, y)) == 255 && QColor(After.pixel(x, y)).hsvHue() >= 190 &&
                QColor(After.pixel(x, y)).hsvHue() <= 210)
                Tinted = true;
    EXPECT_TRUE(Tinted);
    EXPECT_NE(Before, After);
    // The caption keeps the theme's hue and stays legible on the page.
    EXPECT_NEAR(Video->lblCaption()->palette().color(QPalette::WindowText).hsvHue(), 200, 6);
}
