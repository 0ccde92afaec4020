/*
 * Checks the formats frame against the shipped converter description: the layout arithmetic of
 * FormatLayout, how Build stacks the web, favorites, formats, today and devices panels, and how a
 * click applies that button's target to ConvertProperties, leaves one button down and emits
 * FormatChange. Most tests use the FormatsTest fixture, which starts a project per test and keeps
 * the frame in Frame. Tests that need another description stop the project, write a changed
 * Video.xml into a temporary folder, point TTestProject::SchemeFolder at it and start again before
 * MakeFrame. The remaining tests call ValidateConverters and the picture stores directly, with no
 * frame.
 */
#include "FormatsFixture.h"
#include "WidgetTestSupport.h"

#include "Options/frOptions.h"
#include "files/MemData.h"
#include "formats/Converters.h"
#include "formats/FormatButton.h"
#include "formats/FormatLayout.h"
#include "skin/SvgPictures.h"
#include "videostore/VideoFileStore.h"

#include <QRegularExpression>
#include <QSignalSpy>

#include <gtest/gtest.h>

// At a width of 340 the four lefts step by 78, a 68-pixel button plus the gap of 10, so the fourth
// column starts at 10 + 3 * 78 = 244. The widths 150 and 76 both fall back to a single column with
// a gap of 4.
TEST(FormatLayout, ColumnsGapsAndHeightsFollowTheWidth)
{
    struct
    {
        int Width, Columns, Gap;
        QList<int> Lefts;
    } const Cases[] = {
        {340, 4, 10, {10, 88, 166, 244}},
        {150, 1, 4, {4}}, // the share of the rest would be 2
        {76, 1, 4, {4}},
    };
    for (const auto &C : Cases) {
        SCOPED_TRACE(C.Width);
        EXPECT_EQ(FormatLayout::Columns(C.Width), C.Columns);
        EXPECT_EQ(FormatLayout::Gap(C.Width), C.Gap);
        for (int i = 0; i < C.Lefts.size(); ++i)
            EXPECT_EQ(FormatLayout::ButtonRect(i, C.Width, C.Columns).left(), C.Lefts[i]);
        // The next row starts one row height lower.
        EXPECT_EQ(FormatLayout::ButtonRect(C.Columns, C.Width, C.Columns).top(), 104);
    }
    // A width of 75, one below the narrowest single-column case, leaves no column at all; Build
    // turns that into an error, as NarrowerThanOneColumnRefusesToBuildGroups shows.
    EXPECT_EQ(FormatLayout::Columns(75), 0);
    // Each row beyond the first adds 76 to the panel height. With four columns, 9 buttons need
    // three rows, 112 + 2 * 76 = 264, and 5 need two rows, 188. Any count from 0 to 4 takes the
    // one-row height of 112.
    struct
    {
        int Count, Height;
    } const Heights[] = {{9, 264}, {8, 188}, {0, 112}, {1, 112}, {4, 112}, {5, 188}};
    for (const auto &H : Heights)
        EXPECT_EQ(FormatLayout::PanelHeight(H.Count, 4), H.Height) << H.Count;
    // One column: an empty panel keeps its one row, too.
    EXPECT_EQ(FormatLayout::PanelHeight(0, 1), 112);
    // With one column each button is its own row, so 2 buttons give 112 + 76 = 188.
    EXPECT_EQ(FormatLayout::PanelHeight(2, 1), 188);
}

TEST_F(FormatsTest, BuiltPanelsPlaceTheButtonsOfTheDescription)
{
    // The shipped description gives 12 formats, 6 of today's devices and 18 older ones. At 340
    // pixels that is 3, 2 and 5 rows (264, 188, 416); with one column it is 12, 6 and 18 rows,
    // e.g. 112 + 11 * 76 = 948 for the formats.
    struct
    {
        int Width;
        int FormatsHeight, TodayHeight, DevicesHeight;
        QRect FifthFormat;
    } const Cases[] = {
        {340, 264, 188, 416, QRect(10, 104, 68, 68)},
        {150, 948, 492, 1404, QRect(4, 332, 68, 68)},
        {76, 948, 492, 1404, QRect(4, 332, 68, 68)},
    };
    for (const auto &C : Cases) {
        SCOPED_TRACE(C.Width);
        TFormatsFrame *F = MakeFrame(C.Width);
        const QList<TFormatButton *> Formats = F->Buttons(F->pnlConvFormats());
        ASSERT_EQ(Formats.size(), 12);
        EXPECT_EQ(F->Buttons(F->pnlConvToday()).size(), 6);
        EXPECT_EQ(F->Buttons(F->pnlConvDevices()).size(), 18);
        // With four columns the fifth format is the first of the second row (top 104). With one
        // column it is the fifth row, with a top of 104 + 3 * 76 = 332.
        EXPECT_EQ(Formats[4]->geometry(), C.FifthFormat);
        EXPECT_EQ(F->pnlConvFormats()->height(), C.FormatsHeight);
        EXPECT_EQ(F->pnlConvToday()->height(), C.TodayHeight);
        EXPECT_EQ(F->pnlConvDevices()->height(), C.DevicesHeight);
        // The favorites panel is one row high here, and with the web panel hidden that same 112 is
        // the y of the formats panel below it.
        EXPECT_EQ(F->pnlConvFavorites()->height(), 112);
        // Panels stacked: favorites, formats, today's devices, devices; the frame as high as the four.
        EXPECT_EQ(F->pnlConvFormats()->y(), 112);
        EXPECT_EQ(F->pnlConvToday()->y(), 112 + C.FormatsHeight);
        EXPECT_EQ(F->pnlConvDevices()->y(), 112 + C.FormatsHeight + C.TodayHeight);
        EXPECT_EQ(F->height(), 112 + C.FormatsHeight + C.TodayHeight + C.DevicesHeight);
    }
}

TEST_F(FormatsTest, NarrowerThanOneColumnRefusesToBuildGroups)
{
    // Build is kept apart from construction (DoBuild false) so the exception comes from Build
    // itself. A width of 60 gives no column, so the first group, Formats, fails and its panel is
    // left without buttons.
    TFormatsFrame *F = MakeFrame(60, false);
    try {
        F->Build();
        FAIL() << "no exception";
    } catch (const Exception &E) {
        EXPECT_EQ(E.Message(), QStringLiteral("Can not build group Formats"));
    }
    EXPECT_TRUE(F->Buttons(F->pnlConvFormats()).isEmpty());
}

TEST_F(FormatsTest, ButtonsCarryNamesAndStartPressedFromTheTarget)
{
    // Two targets are set in turn. The later one, "dev:4", decides which button starts down, and
    // the shipped description names that device iPad.
    ConvertProperties->SetConvertTypeStr(QStringLiteral("_iPhone"));
    ConvertProperties->SetConvertTypeStr(QStringLiteral("dev:4"));
    TFormatsFrame *F = MakeFrame();
    TFormatButton *Selected = F->SelectedButton();
    ASSERT_NE(Selected, nullptr);
    // The tool tip and accessible name come from the element's name. The pressed picture is the
    // element's image name with "_press" appended.
    EXPECT_EQ(Selected->toolTip(), QStringLiteral("iPad"));
    EXPECT_EQ(Selected->accessibleName(), QStringLiteral("iPad"));
    EXPECT_EQ(Selected->CurrentImageName(), QStringLiteral("ipad_press"));
    int Down = 0;
    // The count covers the favorites, formats and devices panels, to prove that no other button
    // also starts down.
    for (QWidget *Panel : {F->pnlConvFavorites(), F->pnlConvFormats(), F->pnlConvDevices()})
        for (TFormatButton *B : F->Buttons(Panel))
            Down += B->Selected() ? 1 : 0;
    EXPECT_EQ(Down, 1);
    // Letter case of the value does not matter.
    Frame.reset();
    // The frame is rebuilt so that the lower-case "avi" is matched against the AVI button at build
    // time. An unselected button such as MP4 shows its plain image name.
    ConvertProperties->SetConvertTypeStr(QStringLiteral("avi"));
    F = MakeFrame();
    ASSERT_NE(F->SelectedButton(), nullptr);
    EXPECT_EQ(F->SelectedButton()->toolTip(), QStringLiteral("AVI"));
    EXPECT_EQ(F->SelectedButton()->CurrentImageName(), QStringLiteral("avi_press"));
    EXPECT_EQ(ButtonOf(F->pnlConvFormats(), QStringLiteral("MP4"))->CurrentImageName(), QStringLiteral("mp4"));
}

TEST_F(FormatsTest, ClickingAppliesTheTargetAndKeepsOneButtonDown)
{
    // No favorite named Mine exists yet, so AddFavorite below creates a new button in the
    // favorites panel.
    ASSERT_TRUE(Module->FindFavorite(QStringLiteral("Mine")) == nullptr);
    TFormatsFrame *F = MakeFrame();
    ASSERT_TRUE(F->AddFavorite(*ConvertProperties, QStringLiteral("Mine")));
    QSignalSpy Changes(F, &TFormatsFrame::FormatChange);
    TFormatButton *Fav = ButtonOf(F->pnlConvFavorites(), QStringLiteral("Mine"));
    ASSERT_NE(Fav, nullptr);
    // Clicking the favorite sets the file name postfix to the favorite's name, "Mine".
    Fav->click();
    EXPECT_TRUE(Fav->Selected());
    EXPECT_EQ(ConvertProperties->FileNamePostfix(), QStringLiteral("Mine"));

    TFormatButton *Device = ButtonOf(F->pnlConvDevices(), QStringLiteral("iPhone"));
    // Clicking a device sets the command to that device's "dev:" value and clears the postfix the
    // favorite had set. Each of the two clicks emits FormatChange once.
    Device->click();
    EXPECT_FALSE(Fav->Selected()); // the favorite is released
    EXPECT_TRUE(Device->Selected());
    EXPECT_EQ(F->SelectedButton(), Device);
    EXPECT_EQ(ConvertProperties->GetConvertTypeCmd(), QStringLiteral("dev:1"));
    EXPECT_TRUE(ConvertProperties->FileNamePostfix().isEmpty());
    EXPECT_EQ(Changes.count(), 2);

    // The chosen button again: stays down, applies again, tells again.
    Device->click();
    EXPECT_TRUE(Device->Selected());
    EXPECT_EQ(Changes.count(), 3);

    // A format button sets the convert type itself, here vctMPEG, and releases the device button
    // in another panel.
    TFormatButton *Mpeg = ButtonOf(F->pnlConvFormats(), QStringLiteral("MPEG"));
    Mpeg->click();
    EXPECT_EQ(ConvertProperties->ConvertType(), vctMPEG);
    EXPECT_FALSE(Device->Selected());
    EXPECT_EQ(F->SelectedButton(), Mpeg);
}

TEST_F(FormatsTest, ARefusedValueSwitchesNothing)
{
    TFormatsFrame *F = MakeFrame();
    TFormatButton *Avi = ButtonOf(F->pnlConvFormats(), QStringLiteral("AVI"));
    Avi->click();
    ASSERT_EQ(F->SelectedButton(), Avi);
    // An element changed behind the frame\"s back, as a damaged description would have it.
    for (const char *Bad : {"NoSuchType", "dev:x", "dev:99"}) {
        SCOPED_TRACE(Bad);
        TFormatButton *Wmv = ButtonOf(F->pnlConvFormats(), QStringLiteral("WMV"));
        // The WMV element's value is overwritten in the description node itself, so FormatClick
        // reads the bad value. Each value throws EPropertyError and changes nothing: AVI stays
        // selected and the command stays "AVI".
        Wmv->Node()->SetValues("value", QString::fromLatin1(Bad));
        EXPECT_THROW(F->FormatClick(Wmv), EPropertyError);
        EXPECT_EQ(F->SelectedButton(), Avi);
        EXPECT_EQ(ConvertProperties->GetConvertTypeCmd(), QStringLiteral("AVI"));
    }
}

// The web video target is offered while the list holds web addresses still to convert, in a
// panel of its own above the others, and hidden again when none is left.
TEST_F(FormatsTest, WebVideoTargetIsOfferedForWebAddresses)
{
    TFormatsFrame *F = MakeFrame();
    // Plain is the frame height with the web panel hidden; the later height checks compare against
    // it.
    const int Plain = F->height();
    EXPECT_FALSE(F->WebTargetsShown());
    EXPECT_EQ(F->pnlConvFavorites()->y(), 0);

    TVideoFileStore *S = Module->Store();
    // Files are added between BeginUpdate and EndUpdate(false). The frame learns of each change to
    // the store only through an explicit UpdateWebTargets call.
    S->BeginUpdate();
    S->AddFile(nullptr, QStringLiteral("/videos/holiday.avi"));
    S->EndUpdate(false);
    F->UpdateWebTargets();
    EXPECT_FALSE(F->WebTargetsShown()) << "local files only";

    S->BeginUpdate();
    S->AddFile(nullptr, QStringLiteral("https://video.example/watch?v=1"));
    S->EndUpdate(false);
    F->UpdateWebTargets();
    ASSERT_TRUE(F->WebTargetsShown());
    // Showing the web panel pushes every other panel down by its height and grows the frame by the
    // same amount.
    const int WebHeight = F->pnlConvWeb()->height();
    EXPECT_EQ(F->pnlConvWeb()->y(), 0);
    EXPECT_EQ(F->pnlConvFavorites()->y(), WebHeight);
    EXPECT_EQ(F->pnlConvFormats()->y(), WebHeight + 112);
    EXPECT_EQ(F->height(), Plain + WebHeight);
    // For looking at it: TV_SHOT_DIR=<folder> keeps the picture.
    if (const QString Dir = qEnvironmentVariable("TV_SHOT_DIR"); !Dir.isEmpty())
        F->grab().save(Dir + "/formats-web.png");

    QSignalSpy Changes(F, &TFormatsFrame::FormatChange);
    const QList<TFormatButton *> Web = F->Buttons(F->pnlConvWeb());
    // The web panel holds a single button, and it sets vctWebVideo.
    ASSERT_EQ(Web.size(), 1);
    Web[0]->click();
    EXPECT_EQ(ConvertProperties->ConvertType(), vctWebVideo);
    EXPECT_EQ(F->SelectedButton(), Web[0]);
    EXPECT_EQ(Changes.count(), 1);
    ButtonOf(F->pnlConvFormats(), QStringLiteral("AVI"))->click();
    EXPECT_FALSE(Web[0]->Selected());

    // The address converted (or removed): nothing left to download.
    ASSERT_TRUE(S->Locate(2));
    // Record 2 is the web address added second. Marking it converted through the data set's Edit
    // and Post leaves no web address to convert, so the panel hides and the frame returns to the
    // Plain height.
    S->Data()->Edit();
    S->fieldIsConverted()->SetAsBoolean(true);
    S->Data()->Post();
    F->UpdateWebTargets();
    EXPECT_FALSE(F->WebTargetsShown());
    EXPECT_EQ(F->height(), Plain);
    EXPECT_EQ(F->pnlConvFavorites()->y(), 0);

    // A frame built while the target is web video starts with its button down.
    ConvertProperties->SetConvertTypeStr(QStringLiteral("WebVideo"));
    TFormatsFrame *Again = MakeFrame();
    EXPECT_EQ(Again->SelectedButton(), Again->Buttons(Again->pnlConvWeb()).value(0));
}

// Today's devices: a panel of their own between the formats and the older devices, built from
// the description's "today" group; a description without that group, or with an empty one,
// builds the other panels as before.
TEST_F(FormatsTest, TodaysDevicesHaveAPanelAboveTheOlderDevices)
{
    // Shipped is read from the built description. The lazy .*? with DotMatchesEverythingOption
    // matches the shipped today group across lines, up to its first closing tag.
    const QByteArray Shipped = TestSupport::ReadFile(TestSupport::BinDir() + QStringLiteral("/XML/Video.xml"));
    const QRegularExpression Group(QStringLiteral("<group name=\"today\">.*?</group>"),
                                   QRegularExpression::DotMatchesEverythingOption);
    ASSERT_TRUE(Group.match(QString::fromUtf8(Shipped)).hasMatch());
    struct
    {
        const char *Name;
        const char *Replacement; // of the shipped group; null: kept
        QStringList Names;
    } const Cases[] = {
        {"shipped",
         nullptr,
         {"Phone (H.264 1080p)", "iPhone and iPad (HEVC 4K)", "Android phone (H.264/H.265)", "Smart TV 4K (HEVC)",
          "Video site upload (H.264 high quality)", "Small for sharing"}},
        {"without the group", "", {}},
        {"empty group", "<group name=\"Today\"/>", {}},
    };
    for (const auto &C : Cases) {
        SCOPED_TRACE(C.Name);
        // The frame is dropped before Stop. The project then restarts over a temporary folder that
        // holds the altered Video.xml.
        Frame.reset();
        Stop();
        QTemporaryDir Folder;
        QString Text = QString::fromUtf8(Shipped);
        // A Replacement of "" deletes the group. Both the deleted group and the empty one must
        // leave the today panel hidden and the devices panel unchanged.
        if (C.Replacement)
            Text.replace(Group, QString::fromLatin1(C.Replacement));
        TestSupport::WriteFile(Folder.path() + QStringLiteral("/Video.xml"), Text.toUtf8());
        TTestProject::SchemeFolder = Folder.path() + QStringLiteral("/");
        Start();
        TFormatsFrame *F = MakeFrame();
        QWidget *Formats = F->pnlConvFormats(), *Today = F->pnlConvToday(), *Devices = F->pnlConvDevices();
        QStringList Names;
        // Each of today's buttons must be reachable by Tab, carry its name for accessibility and
        // show a picture.
        for (TFormatButton *B : F->Buttons(Today)) {
            Names << B->Node()->Values("name");
            EXPECT_EQ(B->accessibleName(), Names.last());
            EXPECT_EQ(B->focusPolicy(), Qt::TabFocus);
            EXPECT_FALSE(B->CurrentImageName().isEmpty());
        }
        EXPECT_EQ(Names, C.Names);
        EXPECT_EQ(F->Buttons(Devices).size(), 18);
        EXPECT_EQ(F->TodayShown(), !C.Names.isEmpty());
        EXPECT_EQ(Today->isHidden(), C.Names.isEmpty());
        if (F->TodayShown()) {
            EXPECT_EQ(Today->y(), Formats->y() + Formats->height());
            EXPECT_EQ(Today->height(), FormatLayout::PanelHeight(int(C.Names.size()), 4));
            EXPECT_EQ(Devices->y(), Today->y() + Today->height());
            // Today's devices and the older devices share one grid, so the sixth button of each
            // lands at the same place within its panel.
            EXPECT_EQ(F->Buttons(Today)[5]->geometry(), F->Buttons(Devices)[5]->geometry()) << "one grid";
        } else {
            EXPECT_EQ(Devices->y(), Formats->y() + Formats->height());
        }
        // Whether the today panel is shown or hidden, the frame ends at the bottom of the devices
        // panel.
        EXPECT_EQ(F->height(), Devices->y() + Devices->height());
        if (const QString Dir = qEnvironmentVariable("TV_SHOT_DIR"); !Dir.isEmpty() && !C.Replacement)
            F->grab().save(Dir + "/formats-today.png");
    }
}

TEST_F(FormatsTest, TodaysDeviceButtonsSetTheTarget)
{
    TFormatsFrame *F = MakeFrame();
    QSignalSpy Changes(F, &TFormatsFrame::FormatChange);
    TFormatButton *Tv = ButtonOf(F->pnlConvToday(), QStringLiteral("Smart TV 4K (HEVC)"));
    ASSERT_NE(Tv, nullptr);
    Tv->click();
    // In the shipped description the Smart TV button carries "dev:21", and its pressed picture is
    // "smarttv_press".
    EXPECT_EQ(ConvertProperties->GetConvertTypeCmd(), QStringLiteral("dev:21"));
    EXPECT_EQ(F->SelectedButton(), Tv);
    EXPECT_EQ(Tv->CurrentImageName(), QStringLiteral("smarttv_press"));
    EXPECT_EQ(Changes.count(), 1);
    // One button down in the whole frame.
    TFormatButton *Old = ButtonOf(F->pnlConvDevices(), QStringLiteral("iPad"));
    Old->click();
    EXPECT_FALSE(Tv->Selected());
    EXPECT_EQ(F->SelectedButton(), Old);

    // A frame built while the target is one of today's devices starts with its button down.
    ConvertProperties->SetConvertTypeStr(QStringLiteral("dev:23"));
    // "dev:23" is the value of the "Small for sharing" element, so a frame built afterwards starts
    // with that button down.
    F = MakeFrame();
    EXPECT_EQ(F->SelectedButton(), ButtonOf(F->pnlConvToday(), QStringLiteral("Small for sharing")));
}

// Tab reaches the buttons in the order they are shown, also the favorites made after the others.
TEST_F(FormatsTest, TabWalksTheButtonsAsShown)
{
    TFormatsFrame *F = MakeFrame();
    // Both favorites are added after Build, so a button appended out of place in the focus chain
    // would show up.
    ASSERT_TRUE(F->AddFavorite(*ConvertProperties, QStringLiteral("Mine")));
    ASSERT_TRUE(F->AddFavorite(*ConvertProperties, QStringLiteral("Yours")));
    QList<TFormatButton *> Expected;
    // Expected is the shown order: web, favorites, formats, today, devices, each panel's buttons
    // in Buttons order.
    for (QWidget *Panel :
         {F->pnlConvWeb(), F->pnlConvFavorites(), F->pnlConvFormats(), F->pnlConvToday(), F->pnlConvDevices()})
        Expected << F->Buttons(Panel);
    QList<TFormatButton *> Chain;
    // The walk starts at the first expected button and follows nextInFocusChain once round the
    // ring. It keeps only buttons that belong to a frame panel, so other widgets in the chain are
    // skipped.
    QWidget *W = Expected.first();
    do {
        if (auto *B = qobject_cast<TFormatButton *>(W); B && F->Buttons(B->parentWidget()).contains(B))
            Chain << B;
        W = W->nextInFocusChain();
    } while (W != Expected.first());
    EXPECT_EQ(Chain, Expected);
}

TEST(Converters, TheWholeSectionIsCheckedOnce)
{
    // Group names match regardless of letter case, since "Formats" and "formats" both pass. A
    // missing today group is allowed, and errors name the group capitalised. A device must be a
    // number inside the device table: dev:24 and dev:one are refused, while dev:17 and dev:18
    // pass.
    struct
    {
        const char *Name;
        QByteArray Xml;
        QString Message; // empty: accepted
    } const Cases[] = {
        {"sound",
         "<converters><group name=\"Formats\"><convert value=\"avi\"/></group><group name=\"devices\">"
         "<convert value=\"dev:17\"/></group></converters>",
         ""},
        {"sound with today's devices",
         "<converters><group name=\"formats\"/><group name=\"today\"><convert value=\"dev:18\"/></group>"
         "<group name=\"devices\"/></converters>",
         ""},
        {"today's devices checked",
         "<converters><group name=\"formats\"/><group name=\"today\"><convert value=\"dev:1\"/>"
         "<convert value=\"Bogus\"/></group><group name=\"devices\"/></converters>",
         "Converter group Today: Invalid convert method: Bogus"},
        {"no section", "<options/>", "Can not find converters description"},
        {"no devices", "<converters><group name=\"formats\"/></converters>", "Can not find converter group Devices"},
        {"no formats", "<converters><group name=\"devices\"/></converters>", "Can not find converter group Formats"},
        {"unknown type",
         "<converters><group name=\"formats\"><convert value=\"AVI\"/><convert value=\"Bogus\"/></group>"
         "<group name=\"devices\"/></converters>",
         "Converter group Formats: Invalid convert method: Bogus"},
        {"device word",
         "<converters><group name=\"formats\"/><group name=\"devices\"><convert value=\"dev:one\"/>"
         "</group></converters>",
         "Converter group Devices: Invalid convert method: dev:one"},
        {"device out of table",
         "<converters><group name=\"formats\"/><group name=\"devices\"><convert value=\"dev:24\"/>"
         "</group></converters>",
         "Converter group Devices: Invalid convert method: dev:24"},
    };
    for (const auto &C : Cases) {
        SCOPED_TRACE(C.Name);
        // Each case is wrapped in a "video" element, because ValidateConverters is given that
        // scheme node.
        std::unique_ptr<TxmlNode> Doc = xmlLoadFromString("<video>" + C.Xml + "</video>");
        const TxmlNode *Scheme = Doc->FindNode("video");
        // An empty Message marks a case that must validate without an exception.
        if (C.Message.isEmpty()) {
            EXPECT_NO_THROW(ValidateConverters(Scheme));
            continue;
        }
        try {
            ValidateConverters(Scheme);
            // Reached only if a bad section was accepted. Otherwise the EInvalidXML message is
            // compared in full.
            ADD_FAILURE() << "accepted";
        } catch (const EInvalidXML &E) {
            EXPECT_EQ(E.Message(), C.Message);
        }
    }
}

TEST_F(FormatsTest, ABadDescriptionLeavesNoHalfBuiltFrame)
{
    Stop();
    QTemporaryDir Folder;
    QByteArray Text = TestSupport::ReadFile(TestSupport::BinDir() + QStringLiteral("/XML/Video.xml"));
    // One device value is made non-numeric. Build must throw EInvalidXML before placing any
    // button, so the three panels checked stay empty.
    Text.replace("value=\"dev:12\"", "value=\"dev:zune\"");
    TestSupport::WriteFile(Folder.path() + QStringLiteral("/Video.xml"), Text);
    TTestProject::SchemeFolder = Folder.path() + QStringLiteral("/");
    Start();
    TFormatsFrame *F = MakeFrame(340, false);
    EXPECT_THROW(F->Build(), EInvalidXML);
    for (QWidget *Panel : {F->pnlConvFavorites(), F->pnlConvFormats(), F->pnlConvDevices()})
        EXPECT_TRUE(F->Buttons(Panel).isEmpty());
}

TEST(Artwork, EveryPictureTheCodeAsksForExists)
{
    QStringList Wanted;
    // The source description is read, not the built copy. Each convert element's image is wanted
    // in its three states: plain, "_sel" and "_press".
    std::unique_ptr<TxmlNode> Doc =
        xmlLoadFromString(TestSupport::ReadFile(TestSupport::SourceDir() + QStringLiteral("/data/XML/Video.xml")));
    const TxmlNode *Scheme = Doc->FindNode("video");
    ASSERT_NE(Scheme, nullptr);
    int Buttons = 0;
    for (const char *Group : {"formats", "today", "devices"}) {
        for (const TxmlNode *Convert :
             ConverterGroup(ConvertersNode(Scheme), QString::fromLatin1(Group))->List("convert")) {
            const QString Image = Convert->Values("image");
            Wanted << Image << Image + QStringLiteral("_sel") << Image + QStringLiteral("_press");
            ++Buttons;
        }
    }
    // 12 + 6 + 18 = 36 buttons in the three groups.
    EXPECT_EQ(Buttons, 36); // 12 formats, 6 of today's devices and 18 older ones
    Wanted << QStringLiteral("webvideo") << QStringLiteral("webvideo_sel") << QStringLiteral("webvideo_press");
    Wanted << QStringLiteral("Favorite") << QStringLiteral("Favorite_hot") << QStringLiteral("Favorite_press")
           << QStringLiteral("icons_fav") << QStringLiteral("icons_fav_sel") << QStringLiteral("icons_fav_press");
    for (const QString &Name : Wanted) {
        SCOPED_TRACE(Name.toStdString());
        ASSERT_TRUE(FormatPictures().Contains(Name));
        for (qreal Ratio : {1.0, 2.0}) {
            const QPixmap P = FormatPictures().Pixmap(Name, Ratio);
            ASSERT_FALSE(P.isNull());
            // Rendered at the screen\"s pixel ratio, not scaled up.
            EXPECT_EQ(P.width(), qRound(P.deviceIndependentSize().width() * Ratio));
            // Something is drawn: the middle of every picture is not transparent.
            const QImage I = P.toImage();
            // The sample is taken at the middle column, a quarter of the way down from the top.
            EXPECT_GT(qAlpha(I.pixel(I.width() / 2, I.height() / 4)), 0);
        }
    }
    // The options frame's pictures are checked only at ratio 2.
    for (const char *Name : {"collapse", "collapse_sel", "collapse_press", "expand", "expand_sel", "expand_press",
                             "page_path", "page_video", "page_edit", "page_audio"})
        EXPECT_FALSE(TOptionsFrame::Pictures().Pixmap(QString::fromLatin1(Name), 2.0).isNull()) << Name;
    // A name that is not there is no picture and no error.
    EXPECT_TRUE(FormatPictures().Pixmap(QStringLiteral("nothing")).isNull());
}
