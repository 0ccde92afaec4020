/*
 * Tests the favorites panel of a formats frame: adding, renaming and deleting favorites, the
 * placement of their buttons, and keeping memory, buttons and "favorites.xml" in step when a save
 * fails. TModalAnswer objects answer the modal dialogs opened while they exist, with the given
 * result, and expose Count and Seen for the checks. Further tests cover a stored favorite with a
 * refused value, the name the add dialog proposes, and the name dialog's background following
 * theme changes.
 */
#include "FormatsFixture.h"
#include "WidgetTestSupport.h"

#include "formats/FavDialog.h"
#include "skin/SkinColors.h"
#include "skin/dmSkin.h"

#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <iostream>

TEST_F(FormatsTest, FavoritesRoundTripThroughTheFile)
{
    TFormatsFrame *F = MakeFrame();
    ConvertProperties->SetVideoBitrate(800);
    ASSERT_TRUE(F->AddFavorite(*ConvertProperties, QStringLiteral("Phone")));
    EXPECT_EQ(FavoriteNames(), QStringList{QStringLiteral("Phone")});
    EXPECT_EQ(FavoriteNamesOnDisk(), QStringList{QStringLiteral("Phone")});

    // The same name in other letters replaces the stored settings, keeps the old spelling and
    // adds no button.
    ConvertProperties->SetVideoBitrate(900);
    // A name that differs only in letter case replaces the stored settings; the list still shows
    // "Phone".
    ASSERT_TRUE(F->AddFavorite(*ConvertProperties, QStringLiteral("PHONE")));
    EXPECT_EQ(FavoriteNames(), QStringList{QStringLiteral("Phone")});
    {
        TxmlNode Doc;
        Doc.LoadFromFile(Module->FavXMLFileName());
        const TxmlNode *Props = Doc.FindNode("favorites")->FindNode("favorite")->FindNode("properties");
        ASSERT_NE(Props, nullptr);
        EXPECT_EQ(Props->Values("VideoBitrate"), QStringLiteral("900"));
    }

    ASSERT_TRUE(F->AddFavorite(*ConvertProperties, QStringLiteral("Second")));
    // An empty name is accepted as a favorite of its own.
    ASSERT_TRUE(F->AddFavorite(*ConvertProperties, QString()));
    EXPECT_EQ(FavoriteNames(), (QStringList{QStringLiteral("Phone"), QStringLiteral("Second"), QString()}));
    // Buttons are 68 pixels square and placed 78 pixels apart, so the second one starts at 10 + 78
    // = 88.
    EXPECT_EQ(F->Buttons(F->pnlConvFavorites())[1]->geometry(), QRect(88, 28, 68, 68));

    // Renaming to a name another favorite has is accepted; both stay.
    ASSERT_TRUE(F->RenameFavorite(ButtonOf(F->pnlConvFavorites(), QStringLiteral("Second")), QStringLiteral("Phone")));
    EXPECT_EQ(FavoriteNamesOnDisk(), (QStringList{QStringLiteral("Phone"), QStringLiteral("Phone"), QString()}));

    // Deleting asks first; Cancel keeps it.
    F->SetMenuButton(F->Buttons(F->pnlConvFavorites())[0]);
    {
        TModalAnswer Answer(false);
        F->miFavDeleteClick();
        EXPECT_EQ(Answer.Count, 1);
        EXPECT_TRUE(Answer.Seen.contains(QStringLiteral("Delete favorite Phone?")));
    }
    EXPECT_EQ(FavoriteNamesOnDisk().size(), 3);
    {
        TModalAnswer Answer(true);
        F->SetMenuButton(F->Buttons(F->pnlConvFavorites())[0]);
        F->miFavDeleteClick();
    }
    Flush();
    EXPECT_EQ(FavoriteNames(), (QStringList{QStringLiteral("Phone"), QString()}));
    EXPECT_EQ(FavoriteNamesOnDisk(), (QStringList{QStringLiteral("Phone"), QString()}));
    // The rebuilt panel starts again at the first place.
    EXPECT_EQ(F->Buttons(F->pnlConvFavorites())[0]->geometry(), QRect(10, 28, 68, 68));

    ASSERT_TRUE(F->DeleteFavorite(F->Buttons(F->pnlConvFavorites())[0]));
    ASSERT_TRUE(F->DeleteFavorite(F->Buttons(F->pnlConvFavorites())[0]));
    Flush();
    EXPECT_TRUE(FavoriteNames().isEmpty());
    EXPECT_TRUE(FavoriteNamesOnDisk().isEmpty());
    // 112 is the height of the panel with no buttons.
    EXPECT_EQ(F->pnlConvFavorites()->height(), 112);
}

TEST_F(FormatsTest, FavoritesFillRowsAndANarrowPanelStillGetsAColumn)
{
    for (int i = 0; i < 5; ++i)
        Module->AddFavorite(*ConvertProperties, QStringLiteral("F%1").arg(i));
    TFormatsFrame *F = MakeFrame();
    const QList<TFormatButton *> Buttons = F->Buttons(F->pnlConvFavorites());
    ASSERT_EQ(Buttons.size(), 5);
    // A row holds four buttons here, so the fifth starts a second row 76 pixels lower: 28 + 76 =
    // 104.
    EXPECT_EQ(Buttons[4]->geometry().topLeft(), QPoint(10, 104));
    // Two rows: 112 + 76 = 188.
    EXPECT_EQ(F->pnlConvFavorites()->height(), 188);

    F = MakeFrame(60, false);
    F->BuildFavorites(false);
    EXPECT_EQ(F->Buttons(F->pnlConvFavorites()).size(), 5);
    // The narrow frame still gets one column, giving five rows and four row steps of 76 above the
    // empty height.
    EXPECT_EQ(F->pnlConvFavorites()->height(), 4 * 76 + 112);
}

namespace {

// Ways to make "favorites.xml" impossible to write.
struct TWriteBlock
{
    const char *Name;
    // Blocks writing; false when this machine cannot show it (root ignores folder rights).
    std::function<bool(const QString &Folder, const QString &File)> Block;
    std::function<void(const QString &Folder, const QString &File)> Unblock;
};

bool CanWriteIn(const QString &Folder)
{
    QFile Probe(Folder + QStringLiteral("/probe"));
    const bool Ok = Probe.open(QIODevice::WriteOnly);
    // Removes the probe, so a successful check leaves nothing behind.
    Probe.remove();
    return Ok;
}

const TWriteBlock WriteBlocks[] = {
    {"read-only folder",
     [](const QString &Folder, const QString &) {
         // The owner may list and enter the folder but not create files in it.
         QFile::setPermissions(Folder, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
         return !CanWriteIn(Folder);
     },
     [](const QString &Folder, const QString &) {
         QFile::setPermissions(Folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
     }},
    {"file name taken by a folder",
     [](const QString &, const QString &File) {
         // A folder created at the file's path makes opening it for writing fail.
         QFile::remove(File);
         return QDir().mkpath(File);
     },
     [](const QString &, const QString &File) { QDir(File).removeRecursively(); }},
};

} // namespace

TEST_F(FormatsTest, AFailedSaveKeepsMemoryButtonsAndFileInStep)
{
    for (const TWriteBlock &W : WriteBlocks) {
        SCOPED_TRACE(W.Name);
        TFormatsFrame *F = MakeFrame();
        // Starts from an empty panel so that "Kept" is the only favorite.
        while (!F->Buttons(F->pnlConvFavorites()).isEmpty()) {
            F->DeleteFavorite(F->Buttons(F->pnlConvFavorites())[0]);
            Flush();
        }
        ASSERT_TRUE(F->AddFavorite(*ConvertProperties, QStringLiteral("Kept")));
        const QString File = Module->FavXMLFileName();
        const QString Folder = QFileInfo(File).absolutePath();
        if (!W.Block(Folder, File)) {
            W.Unblock(Folder, File);
            // Reports a skip in gtest's style and moves on to the next kind of block.
            std::cout << "[ SKIPPED  ] " << W.Name << ": this user may write anyway\n";
            continue;
        }
        {
            TModalAnswer Answer(true);
            EXPECT_FALSE(F->AddFavorite(*ConvertProperties, QStringLiteral("New")));
            EXPECT_TRUE(Answer.Seen.contains(QStringLiteral("Could not save favorites.")));
            EXPECT_TRUE(Answer.Seen.contains(QStringLiteral("favorites.xml"))) << Answer.Seen.toStdString();
        }
        {
            TModalAnswer Answer(true);
            EXPECT_FALSE(F->RenameFavorite(F->Buttons(F->pnlConvFavorites())[0], QStringLiteral("Renamed")));
            // Each failed save shows exactly one message.
            EXPECT_EQ(Answer.Count, 1);
        }
        {
            TModalAnswer Answer(true);
            EXPECT_FALSE(F->DeleteFavorite(F->Buttons(F->pnlConvFavorites())[0]));
            EXPECT_EQ(Answer.Count, 1);
        }
        Flush();
        // Memory is what the file still holds, and every button points at a live element.
        EXPECT_EQ(FavoriteNames(), QStringList{QStringLiteral("Kept")});
        EXPECT_EQ(Module->FavXML()->FindNode("favorites")->Count(), 1);
        TFormatButton *B = F->Buttons(F->pnlConvFavorites())[0];
        // The button's node is the live element that the module finds by name.
        EXPECT_EQ(B->Node(), Module->FindFavorite(QStringLiteral("Kept")));
        B->click(); // applying it still works
        EXPECT_TRUE(B->Selected());
        W.Unblock(Folder, File);
        // Nothing of the failed changes comes back with the next save.
        ASSERT_TRUE(F->AddFavorite(*ConvertProperties, QStringLiteral("Kept")));
        // The failed "New", the rename and the deletion left nothing behind that this save could
        // write out.
        EXPECT_EQ(FavoriteNamesOnDisk(), QStringList{QStringLiteral("Kept")});
        B = F->Buttons(F->pnlConvFavorites())[0];
        ASSERT_TRUE(F->DeleteFavorite(B));
        Flush();
    }
}

TEST_F(FormatsTest, AFavoriteWithARefusedValueChangesNothing)
{
    TxmlNode *Favs = Module->FavXML()->FindNode("favorites");
    struct
    {
        const char *Name;
        const char *Attr;
        const char *Value;
    } const Bad[] = {
        {"unknown quality", "VideoEncodeQuality", "veqNothing"},
        {"options in the frame rate", "FrameRate", "25 -o /tmp/x"},
        {"bit rate out of range", "VideoBitrate", "-5"},
    };
    for (const auto &C : Bad) {
        // Each favorite stores a valid Deinterlace value before its refused one.
        TxmlNode *Fav = Favs->Add("favorite");
        Fav->SetValues("name", QString::fromLatin1(C.Name));
        TxmlNode *Props = Fav->Add("properties");
        // Listed before the bad one, so a direct load would already have changed it.
        Props->SetValues("Deinterlace", QStringLiteral("True"));
        Props->SetValues(C.Attr, QString::fromLatin1(C.Value));
    }
    Favs->Add("favorite")->SetValues("name", QStringLiteral("empty"));

    TFormatsFrame *F = MakeFrame();
    TFormatButton *Avi = ButtonOf(F->pnlConvFormats(), QStringLiteral("AVI"));
    Avi->click();
    QSignalSpy Changes(F, &TFormatsFrame::FormatChange);
    for (const auto &C : Bad) {
        SCOPED_TRACE(C.Name);
        TModalAnswer Answer(true);
        ButtonOf(F->pnlConvFavorites(), QString::fromLatin1(C.Name))->click();
        EXPECT_EQ(Answer.Count, 1);
        EXPECT_TRUE(Answer.Seen.contains(QStringLiteral("Can not apply favorite"))) << Answer.Seen.toStdString();
        // None of the values were applied, not even those before the refused one, and the AVI
        // button stays selected.
        EXPECT_FALSE(ConvertProperties->Deinterlace());
        EXPECT_TRUE(ConvertProperties->FrameRate().isEmpty());
        EXPECT_EQ(ConvertProperties->VideoEncodeQuality(), veqHigh);
        EXPECT_EQ(F->SelectedButton(), Avi);
    }
    // No FormatChange was emitted for any refused favorite.
    EXPECT_EQ(Changes.count(), 0);
    // Without stored settings the button is chosen and nothing else happens.
    TFormatButton *Empty = ButtonOf(F->pnlConvFavorites(), QStringLiteral("empty"));
    Empty->click();
    EXPECT_EQ(F->SelectedButton(), Empty);
    EXPECT_EQ(Changes.count(), 0);
    EXPECT_TRUE(ConvertProperties->FileNamePostfix().isEmpty());
}

TEST_F(FormatsTest, AddToFavoritesAsksForTheNameAndProposesOne)
{
    struct
    {
        const char *Target;
        const char *Proposed;
    } const Cases[] = {{"dev:1", "iPhone"}, {"AVI", "AVI"}, {"_iPod", "_iPod"}};
    for (const auto &C : Cases) {
        ConvertProperties->SetConvertTypeStr(QString::fromLatin1(C.Target));
        // A "dev:" target proposes a device name, and other targets are proposed as they are.
        EXPECT_EQ(TFavDialog::ProposedName(ConvertProperties), QString::fromLatin1(C.Proposed));
    }
    TFormatsFrame *F = MakeFrame();
    QString Proposed;
    {
        TModalAnswer Answer(true, [&](QDialog *D) {
            auto *Edit = D->findChild<QLineEdit *>(QStringLiteral("edName"));
            Proposed = Edit->text();
            Edit->setText(QStringLiteral("Small phone"));
        });
        // The dialog proposes the name of the last target set above, "_iPod"; the callback
        // replaces it with "Small phone".
        F->AddFavoriteClick();
    }
    EXPECT_EQ(Proposed, QStringLiteral("_iPod"));
    EXPECT_EQ(FavoriteNamesOnDisk(), QStringList{QStringLiteral("Small phone")});
    {
        TModalAnswer Answer(false);
        // A cancelled dialog adds no favorite.
        F->AddFavoriteClick();
    }
    EXPECT_EQ(FavoriteNames(), QStringList{QStringLiteral("Small phone")});
}

// The panel behind the name is drawn in the theme's window colour, like every panel of the
// window, also when the theme changes while the dialog exists.
TEST_F(FormatsTest, TheFavoritesDialogFollowsTheTheme)
{
    TSkinData Skin;
    TFavDialog Dialog(nullptr);
    auto *Panel = Dialog.findChild<QWidget *>(QStringLiteral("pnBkgnd"));
    ASSERT_NE(Panel, nullptr);
    // Below the name field, away from the rounded corners.
    auto PanelColor = [Panel] {
        QImage Image(Panel->size(), QImage::Format_ARGB32);
        // Black fill: any pixel the panel did not paint stays black, so a match shows that the
        // panel drew its colour itself.
        Image.fill(Qt::black);
        Panel->render(&Image);
        // Samples the middle of the width, 12 pixels above the bottom.
        return QColor(Image.pixel(Image.width() / 2, Image.height() - 12));
    };
    EXPECT_EQ(PanelColor(), QColor::fromRgba(TGlobalColors::BaseWindowColor));
    for (int Hue : {120, 200, 300}) {
        // After each hue change the panel must show the new window colour, which differs from the
        // base colour.
        ASSERT_TRUE(Skin.ChangeColors(Hue, -1));
        EXPECT_NE(GlobalColors->WindowColor(), QColor::fromRgba(TGlobalColors::BaseWindowColor)) << Hue;
        EXPECT_EQ(PanelColor(), GlobalColors->WindowColor()) << Hue;
    }
}
