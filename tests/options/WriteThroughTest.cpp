/*
 * Drives the options pages the way a user does, by typing into edits and clicking boxes, list rows
 * and radio buttons, and checks that each action is written straight into the convert properties
 * or project data, or refused with a visible hint. On the edit page a table of cases each starts
 * from reset properties and a freshly built panel, then compares the stored values and the
 * widgets' states with an expected TState. Further tests check the frame-rate validator and the
 * bitrate range directly, the video and audio codec lists with their direct-copy boxes, and an
 * output folder that takes only a full path.
 */
#include "OptionsFixture.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QRadioButton>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// What the user does: typing replaces the edit's whole text; an empty text clears it.
void Type(QLineEdit *Edit, const QString &Text)
{
    // Clearing goes through selectAll and a Backspace key rather than setText, so the change
    // arrives as a user edit with the edit's editing signals, the same way the new text does.
    Edit->setFocus();
    Edit->selectAll();
    QTest::keyClick(Edit, Qt::Key_Backspace);
    // After the Backspace the edit is already empty, so an empty Text needs no further keys.
    if (!Text.isEmpty())
        QTest::keyClicks(Edit, Text);
}

// Clicks the centre of the row's rectangle inside the viewport, which is the widget that receives
// the list's mouse events, so the row is selected as a user would select it.
void ClickRow(QListWidget *List, int Row)
{
    const QRect R = List->visualItemRect(List->item(Row));
    QTest::mouseClick(List->viewport(), Qt::LeftButton, Qt::NoModifier, R.center());
}

// The state one case must leave behind: what the properties store and what the page's widgets
// show.
struct TState
{
    // The frame-rate text stored in the properties.
    QString FrameRate;
    bool FrameRateBox;
    // The stored bitrate; 0 when none is set.
    int Bitrate;
    bool BitrateBox;
    // Stored resize size in pixels; 0 means no size.
    int Width, Height;
    TVideoResizeType ResizeType;
    bool ResizeBox; // "Resize video to specified size"
    // True when either the stream hint or the resize hint is visible on the page.
    bool Hint;      // a hint under the controls
};

} // namespace

// Rows that give a refused value expect every default kept and a hint shown; the other rows expect
// the typed value stored and the matching box checked.
TEST_F(OptionsTest, EditPageWritesEveryUserActionThrough)
{
    struct
    {
        const char *Name;
        std::function<void(TOptionsEditFrame *)> Act;
        TState Expect;
    } const Cases[] = {
        {"frame rate typed",
         [](auto *P) { Type(P->edFrameRate(), "25"); },
         {"25", true, 0, false, 0, 0, vrtNone, false, false}},
        {"frame rate decimal",
         [](auto *P) { Type(P->edFrameRate(), "29.97"); },
         {"29.97", true, 0, false, 0, 0, vrtNone, false, false}},
        {"frame rate ratio",
         [](auto *P) { Type(P->edFrameRate(), "30000/1001"); },
         {"30000/1001", true, 0, false, 0, 0, vrtNone, false, false}},
        {"frame rate cleared",
         [](auto *P) {
             // Typing a value and then clearing it unchecks the box and stores an empty frame
             // rate.
             Type(P->edFrameRate(), "25");
             Type(P->edFrameRate(), "");
         },
         {"", false, 0, false, 0, 0, vrtNone, false, false}},
        {"frame rate box unchecked keeps the text",
         [](auto *P) {
             // Unchecking the box empties the stored frame rate but leaves "25" in the edit, so
             // checking it again restores that text, as the next case shows.
             Type(P->edFrameRate(), "25");
             P->cbFrameRate()->click();
             EXPECT_EQ(P->edFrameRate()->text(), QStringLiteral("25"));
         },
         {"", false, 0, false, 0, 0, vrtNone, false, false}},
        {"frame rate box checked again",
         [](auto *P) {
             Type(P->edFrameRate(), "25");
             P->cbFrameRate()->click();
             P->cbFrameRate()->click();
         },
         {"25", true, 0, false, 0, 0, vrtNone, false, false}},
        {"frame rate with encoder options",
         [](auto *P) { Type(P->edFrameRate(), "25 -o /tmp/x"); },
         {"", false, 0, false, 0, 0, vrtNone, false, true}},
        {"frame rate word",
         [](auto *P) { Type(P->edFrameRate(), "fast"); },
         {"", false, 0, false, 0, 0, vrtNone, false, true}},
        {"frame rate zero",
         [](auto *P) { Type(P->edFrameRate(), "0"); },
         {"", false, 0, false, 0, 0, vrtNone, false, true}},
        {"frame rate negative",
         [](auto *P) { Type(P->edFrameRate(), "-25"); },
         {"", false, 0, false, 0, 0, vrtNone, false, true}},
        {"frame rate comma",
         [](auto *P) { Type(P->edFrameRate(), "29,97"); },
         {"", false, 0, false, 0, 0, vrtNone, false, true}},
        {"frame rate ratio over zero",
         [](auto *P) { Type(P->edFrameRate(), "25/0"); },
         {"", false, 0, false, 0, 0, vrtNone, false, true}},
        {"bit rate typed",
         [](auto *P) { Type(P->edBitrate(), "1500"); },
         {"", false, 1500, true, 0, 0, vrtNone, false, false}},
        {"bit rate word",
         [](auto *P) { Type(P->edBitrate(), "abc"); },
         {"", false, 0, false, 0, 0, vrtNone, false, true}},
        {"bit rate too high",
         [](auto *P) { Type(P->edBitrate(), "100001"); },
         {"", false, 0, false, 0, 0, vrtNone, false, true}},
        {"bit rate highest",
         [](auto *P) { Type(P->edBitrate(), "100000"); },
         {"", false, 100000, true, 0, 0, vrtNone, false, false}},
        {"bit rate box unchecked",
         [](auto *P) {
             // Unchecking the bitrate box stores 0 even though the edit still holds 1500.
             Type(P->edBitrate(), "1500");
             P->cbBitrate()->click();
         },
         {"", false, 0, false, 0, 0, vrtNone, false, false}},
        {"bit rate box checked again takes the edit's number",
         [](auto *P) {
             // Checking again reads 1500 back from the edit, because the stored value was already
             // 0.
             Type(P->edBitrate(), "1500");
             P->cbBitrate()->click();
             P->cbBitrate()->click();
         },
         {"", false, 1500, true, 0, 0, vrtNone, false, false}},
        {"bit rate box checked over a word",
         [](auto *P) {
             // The click over an edit holding no number leaves the box unchecked, the bitrate at 0
             // and the hint shown.
             Type(P->edBitrate(), "abc");
             P->cbBitrate()->click();
         },
         {"", false, 0, false, 0, 0, vrtNone, false, true}},
        {"width only",
         [](auto *P) { Type(P->edWidth(), "640"); },
         {"", false, 0, false, 640, 0, vrtResample, true, false}},
        {"both sizes back to zero",
         [](auto *P) {
             // Width alone already switches to vrtResample; setting both sizes back to 0 returns
             // to vrtNone and the no-resize button.
             Type(P->edWidth(), "640");
             Type(P->edHeight(), "480");
             Type(P->edWidth(), "0");
             Type(P->edHeight(), "0");
         },
         {"", false, 0, false, 0, 0, vrtNone, false, false}},
        {"odd width", [](auto *P) { Type(P->edWidth(), "641"); }, {"", false, 0, false, 0, 0, vrtNone, false, true}},
        {"width too small",
         [](auto *P) { Type(P->edWidth(), "8"); },
         {"", false, 0, false, 0, 0, vrtNone, false, true}},
        {"height too large",
         [](auto *P) { Type(P->edHeight(), "8194"); },
         {"", false, 0, false, 0, 0, vrtNone, false, true}},
        {"no resize clicked",
         [](auto *P) {
             // No resize keeps the typed 640 x 480 stored and only sets the type to vrtNone;
             // clicking resize again restores vrtResample.
             Type(P->edWidth(), "640");
             Type(P->edHeight(), "480");
             P->rbNoResize()->click();
         },
         {"", false, 0, false, 640, 480, vrtNone, false, false}},
        {"resize clicked again",
         [](auto *P) {
             Type(P->edWidth(), "640");
             Type(P->edHeight(), "480");
             P->rbNoResize()->click();
             P->rbResize()->click();
         },
         {"", false, 0, false, 640, 480, vrtResample, true, false}},
    };
    Target("AVI");
    // ASSERT_NE below returns from the whole test, not just from this row.
    for (const auto &C : Cases) {
        SCOPED_TRACE(C.Name);
        // Each row starts from defaults on a fresh page.
        ConvertProperties->SetFrameRate(QString());
        ConvertProperties->SetVideoBitrate(0);
        ConvertProperties->SetResizeWidth(0);
        ConvertProperties->SetResizeHeight(0);
        ConvertProperties->SetResizeType(vrtNone);
        // A new panel for every row, so no widget state carries over; BuildOptions fills its pages
        // from the properties just reset.
        Panel = std::make_unique<TOptionsPanel>(Module);
        Panel->BuildOptions();
        auto *P = PageOf<TOptionsEditFrame>("Edit");
        ASSERT_NE(P, nullptr);
        P->Toggle();
        C.Act(P);
        const TState &E = C.Expect;
        EXPECT_EQ(ConvertProperties->FrameRate(), E.FrameRate);
        EXPECT_EQ(P->cbFrameRate()->isChecked(), E.FrameRateBox);
        EXPECT_EQ(ConvertProperties->VideoBitrate(), E.Bitrate);
        EXPECT_EQ(P->cbBitrate()->isChecked(), E.BitrateBox);
        EXPECT_EQ(ConvertProperties->ResizeWidth(), E.Width);
        EXPECT_EQ(ConvertProperties->ResizeHeight(), E.Height);
        EXPECT_EQ(ConvertProperties->ResizeType(), E.ResizeType);
        EXPECT_EQ(P->rbResize()->isChecked(), E.ResizeBox);
        // The two radio buttons are exclusive, so no resize must always be the opposite of resize.
        EXPECT_EQ(P->rbNoResize()->isChecked(), !E.ResizeBox);
        // isVisibleTo checks visibility relative to the page, which does not depend on any window
        // being shown.
        EXPECT_EQ(P->lbStreamHint()->isVisibleTo(P) || P->lbResizeHint()->isVisibleTo(P), E.Hint);
    }

    // The deinterlace box writes its state.
    auto *P = PageOf<TOptionsEditFrame>("Edit");
    // P is now the edit page of the last panel built in the loop; each click flips the stored
    // deinterlace flag.
    P->cbDeinterlace()->click();
    EXPECT_TRUE(ConvertProperties->Deinterlace());
    P->cbDeinterlace()->click();
    EXPECT_FALSE(ConvertProperties->Deinterlace());
}

// Works on the properties alone, with no page: each good text must pass IsValidFrameRate and
// SetPropText, and each bad one must fail both, SetPropText by throwing EPropertyError.
TEST(FrameRateProperty, OnlyNumbersAndRatiosReachTheEncoder)
{
    TVideoConvertProperties Props;
    // The empty text counts as valid, so a frame rate can always be cleared.
    for (const char *Good : {"", "25", "29.97", "23.976", "30000/1001", "0.5"}) {
        EXPECT_TRUE(TVideoConvertProperties::IsValidFrameRate(QString::fromLatin1(Good))) << Good;
        EXPECT_NO_THROW(Props.SetPropText(QStringLiteral("FrameRate"), QString::fromLatin1(Good))) << Good;
    }
    // A known value set first, so each refused text can be shown to leave "25" in place.
    Props.SetFrameRate(QStringLiteral("25"));
    // Refused: spaces, signs, zero values, commas, exponents, a zero on either side of a ratio, a
    // second slash, a missing digit beside the point, suffixes and quotes.
    for (const char *Bad : {"25 -o /tmp/x", " 25", "25 ", "-25", "+25", "0", "0.0", "25,5", "1e3", "25/0", "0/1",
                            "1/2/3", ".5", "25.", "abc", "25fps", "\"25\"", "25;rm"}) {
        EXPECT_FALSE(TVideoConvertProperties::IsValidFrameRate(QString::fromLatin1(Bad))) << Bad;
        // Neither a favorite nor a value set by name brings it in; the old value stays.
        EXPECT_THROW(Props.SetPropText(QStringLiteral("FrameRate"), QString::fromLatin1(Bad)), EPropertyError) << Bad;
        EXPECT_EQ(Props.FrameRate(), QStringLiteral("25"));
    }
    // The accepted bitrate range is 0 to 100000 inclusive; -1 and 100001 lie just outside it.
    for (int Bad : {-1, 100001})
        EXPECT_THROW(Props.SetVideoBitrate(Bad), EPropertyError) << Bad;
    for (int Good : {0, 1, 100000})
        EXPECT_NO_THROW(Props.SetVideoBitrate(Good)) << Good;
}

TEST_F(OptionsTest, VideoPageCodecDirectCopyAndQuality)
{
    Target("AVI");
    auto *P = PageOf<TOptionsVideoFrame>("Video");
    ASSERT_NE(P, nullptr);
    P->Toggle();
    // Loading showed the defaults and wrote nothing.
    EXPECT_EQ(P->lstCodec()->currentRow(), int(vc264));
    // The slider runs opposite to the quality enum: the position is 3 minus the quality value, so
    // MoveTo(3) below gives veqVeryHigh.
    EXPECT_EQ(P->QualitySlider()->Position(), 3 - int(veqHigh));

    // Row 4 is XviD.
    ClickRow(P->lstCodec(), 4);
    EXPECT_EQ(ConvertProperties->VideoCodec(), vcXVID);
    // Direct copy stores vcCopy and clears the list's selection, since no listed codec applies.
    P->cbDirectCopy()->click();
    EXPECT_EQ(ConvertProperties->VideoCodec(), vcCopy);
    EXPECT_TRUE(P->lstCodec()->selectedItems().isEmpty());
    P->cbDirectCopy()->click(); // clicking it again keeps it
    EXPECT_TRUE(P->cbDirectCopy()->isChecked());
    // Picking a codec row turns direct copy off again.
    ClickRow(P->lstCodec(), 1);
    EXPECT_EQ(ConvertProperties->VideoCodec(), vc264);
    EXPECT_FALSE(P->cbDirectCopy()->isChecked());

    P->QualitySlider()->MoveTo(3);
    EXPECT_EQ(ConvertProperties->VideoEncodeQuality(), veqVeryHigh);
    // One Left step lowers the quality by one level, from veqVeryHigh to veqHigh.
    QTest::keyClick(P->QualitySlider(), Qt::Key_Left);
    EXPECT_EQ(ConvertProperties->VideoEncodeQuality(), veqHigh);

    // Marks: "Low" at the slider's left, "Very High" ending at its right, the middle two centred.
    const QRect S = P->QualitySlider()->geometry();
    EXPECT_EQ(P->QualityMark(0)->x(), S.left());
    EXPECT_EQ(P->QualityMark(3)->geometry().right(), S.right());
    // Both sides are halved in integers, so a pixel of rounding between the mark's centre and the
    // midpoint from the slider's left edge to step 1 can still compare equal.
    EXPECT_EQ(P->QualityMark(1)->geometry().center().x() / 2, (S.left() + P->QualitySlider()->PixelPos(1)) / 2);

    // A codec without a line and the lowest quality are shown as they are.
    ConvertProperties->SetVideoCodec(vcWMV);
    ConvertProperties->SetVideoEncodeQuality(veqFast);
    // Rebuilding reuses the same page object, as the next assert checks, and shows the loaded
    // values without writing them back: the codec stays vcWMV.
    Panel->BuildOptions();
    ASSERT_EQ(PageOf<TOptionsVideoFrame>("Video"), P);
    EXPECT_TRUE(P->lstCodec()->selectedItems().isEmpty());
    EXPECT_FALSE(P->cbDirectCopy()->isChecked());
    // veqFast, the lowest quality, sits at the slider's left end.
    EXPECT_EQ(P->QualitySlider()->Position(), 0);
    EXPECT_EQ(ConvertProperties->VideoCodec(), vcWMV);
}

TEST_F(OptionsTest, AudioPageCodecAndDirectCopy)
{
    Target("AVI");
    auto *P = PageOf<TOptionsAudioFrame>("Audio");
    ASSERT_NE(P, nullptr);
    P->Toggle();
    // Audio rows are one below the codec's enum value, unlike the video list.
    EXPECT_EQ(P->lstCodec()->currentRow(), int(acMP3) - 1);
    // Row 2 is AAC and row 4 is PCM.
    ClickRow(P->lstCodec(), 2);
    EXPECT_EQ(ConvertProperties->AudioCodec(), acAAC);
    P->cbDirectCopy()->click();
    EXPECT_EQ(ConvertProperties->AudioCodec(), acCopy);
    EXPECT_TRUE(P->lstCodec()->selectedItems().isEmpty());
    ClickRow(P->lstCodec(), 4);
    EXPECT_EQ(ConvertProperties->AudioCodec(), acPCM);
    EXPECT_FALSE(P->cbDirectCopy()->isChecked());
}

TEST_F(OptionsTest, OutputFolderTakesOnlyAFullPath)
{
    Target("AVI");
    auto *P = PageOf<TOptionsPathFrame>("Path");
    ASSERT_NE(P, nullptr);
    // The path page is expanded without any Toggle call.
    EXPECT_EQ(P->ExpandState(), TOptionsFrame::esExpanded);
    EXPECT_EQ(P->edPath()->text(), ProjectData->ConvertPath());
    const QString Before = ProjectData->ConvertPath();

    // A temporary folder gives an absolute path to a folder that exists.
    QTemporaryDir Chosen;
    EXPECT_TRUE(P->ChooseFolder(Chosen.path()));
    // The stored path gains a trailing slash, and DefaultConvertFolder follows the chosen folder
    // too.
    EXPECT_EQ(ProjectData->ConvertPath(), Chosen.path() + u'/');
    EXPECT_EQ(DefaultConvertFolder, Chosen.path() + u'/');
    EXPECT_FALSE(P->lbHint()->isVisibleTo(P));

    // Empty, relative and tilde paths are refused both by ChooseFolder and when typed and the edit
    // is left: the stored path stays, the hint shows and the edit goes back to the stored path.
    for (const char *Bad : {"", "videos", "./out", "~/Videos"}) {
        SCOPED_TRACE(Bad);
        EXPECT_FALSE(P->ChooseFolder(QString::fromLatin1(Bad)));
        P->edPath()->setText(QString::fromLatin1(Bad));
        P->edPathExit();
        EXPECT_EQ(ProjectData->ConvertPath(), Chosen.path() + u'/');
        EXPECT_TRUE(P->lbHint()->isVisibleTo(P));
        EXPECT_EQ(P->edPath()->text(), ProjectData->ConvertPath());
    }
    // A typed absolute path is taken on leaving the edit and stored with a trailing slash.
    P->edPath()->setText(QStringLiteral("/srv/converted"));
    P->edPathExit();
    EXPECT_EQ(ProjectData->ConvertPath(), QStringLiteral("/srv/converted/"));
    Q_UNUSED(Before);
}
