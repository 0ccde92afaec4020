#include "main/MainForm.h"
#include "core/MessageBusIntf.h"
#include "main/AddFileHelp.h"
#include "main/ConvertRun.h"
#include "main/FileArea.h"
#include "main/FileTransfer.h"
#include "main/InfoPanel.h"
#include "main/Startup.h"
#include "main/StepButton.h"
#include "main/YtDlpLine.h"
#include "skin/SettingsDlg.h"
#include "skin/SkinColors.h"
#include "skin/SkinHub.h"
#include "skin/dmSkin.h"
#include "tests/main/window/WindowFixture.h"
#include "tests/main/window/WindowParts.h"
#include "views/FilmView.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTest>

#include <functional>
#include <memory>

namespace {

class MainFormTest : public ProjectTest
{
protected:
    void SetUp() override
    {
        ProjectTest::SetUp();
        Start();
        Window = std::make_unique<TMainForm>(Module);
        Window->Clock = [this] { return Now; };
    }
    void TearDown() override
    {
        Window.reset();
        ProjectTest::TearDown();
    }

    TVideoFileStore &Store() { return *Module->Store(); }
    // Rows as a finished drop leaves them (without starting the information workers).
    void AddRowsAndLoad(int Count)
    {
        QStringList Paths;
        for (int I = 0; I < Count; ++I)
            Paths << QStringLiteral("/no/such/clip%1-%2.avi").arg(Store().Data()->RecordCount()).arg(I);
        AddRows(Store(), Paths);
        ViewOf(*Window)->LoadData();
    }
    std::vector<bool> Enabled() const
    {
        return {Window->StepEnabled(0), Window->StepEnabled(1), Window->StepEnabled(2)};
    }

    std::unique_ptr<TMainForm> Window;
    qint64 Now = 0;
};

TEST_F(MainFormTest, StepLogic)
{
    enum TTrigger { Drop, LanguageChange, ReClick, ClickAdd, ClickEdit };
    const struct
    {
        const char *What;
        int Rows;
        int Step;
        bool Run;
        TTrigger Trigger;
        int ExpectedStep;
        std::vector<bool> ExpectedEnabled;
        bool AddButtonShown;
    } Cases[] = {
        {"empty list, drop", 0, 0, false, Drop, 0, {true, true, true}, true},
        {"empty list, language change", 0, 0, false, LanguageChange, 0, {true, false, false}, true},
        {"rows, add step, language change", 1, 0, false, LanguageChange, 0, {true, true, true}, true},
        {"rows, edit step, drop", 1, 1, false, Drop, 1, {true, true, true}, true},
        {"convert step, drop lays out for convert", 1, 2, false, Drop, 2, {true, true, true}, false},
        {"convert step, language change", 1, 2, false, LanguageChange, 2, {true, true, true}, false},
        {"run: drop keeps steps 0 and 1 off", 1, 2, true, Drop, 2, {false, false, true}, false},
        {"run: language change keeps steps 0 and 1 off", 1, 2, true, LanguageChange, 2, {false, false, true}, false},
        {"run: re-click on convert", 1, 2, true, ReClick, 2, {false, false, true}, false},
        {"run: click on add is refused", 1, 2, true, ClickAdd, 2, {false, false, true}, false},
        {"run: click on edit is refused", 1, 2, true, ClickEdit, 2, {false, false, true}, false},
        {"no run: click on add from convert", 1, 2, false, ClickAdd, 0, {true, true, true}, true},
    };
    for (const auto &C : Cases) {
        SCOPED_TRACE(C.What);
        TearDown();
        SetUp();
        if (C.Rows > 0)
            AddRowsAndLoad(C.Rows);
        Window->ClickStep(C.Step);
        ASSERT_EQ(Window->Step(), C.Step);
        Window->SetRunning(C.Run);

        int Loads = 0;
        const auto Previous = ViewOf(*Window)->OnLoadData;
        ViewOf(*Window)->OnLoadData = [&Loads, Previous](TFilmView *V) {
            ++Loads;
            Previous(V);
        };
        switch (C.Trigger) {
        case Drop:
            AddRowsAndLoad(1);
            break;
        case LanguageChange:
            SkinHub().AnnounceLanguage(QStringLiteral("en"));
            break;
        case ReClick:
            StepButtonOf(*Window, C.Step)->click();
            EXPECT_EQ(Loads, 0); // the list under a run is not reloaded
            break;
        case ClickAdd:
            StepButtonOf(*Window, 0)->click();
            break;
        case ClickEdit:
            StepButtonOf(*Window, 1)->click();
            break;
        }
        EXPECT_EQ(Window->Step(), C.ExpectedStep);
        EXPECT_EQ(StepPagesOf(*Window)->currentIndex(), C.ExpectedStep);
        EXPECT_TRUE(StepButtonOf(*Window, C.ExpectedStep)->isChecked());
        EXPECT_EQ(Enabled(), C.ExpectedEnabled);
        EXPECT_EQ(FileAreaOf(*Window)->AddButton()->isVisibleTo(FileAreaOf(*Window)->FilesPanel()), C.AddButtonShown);
        // The files panel is in the box of the step that shows the list.
        QScrollArea *Box = C.ExpectedStep == 2 ? FileAreaOf(*Window)->ConvertBox() : FileAreaOf(*Window)->AddBox();
        EXPECT_EQ(Box->widget(), FileAreaOf(*Window)->FilesPanel());
        EXPECT_GE(FileAreaOf(*Window)->FilesPanel()->height(), ViewOf(*Window)->ContentHeight());
        EXPECT_EQ(ViewOf(*Window)->ShowButton(), C.ExpectedStep != 2);
    }
}

// Converted files stay within reach: with every row converted the add step's list is empty,
// but the convert step (their drag-out and folder button) can still be reached; the edit step
// has nothing left to edit.
TEST_F(MainFormTest, ConvertStepStaysWithinReachOfConvertedRows)
{
    AddRowsAndLoad(2);
    EXPECT_EQ(Enabled(), (std::vector<bool>{true, true, true}));
    SetFlag(Store(), 1, Store().fieldIsConverted(), true);
    SetFlag(Store(), 2, Store().fieldIsConverted(), true);
    ViewOf(*Window)->LoadData();
    Window->UpdateFileArea();
    EXPECT_EQ(ViewOf(*Window)->RowCount(), 0);
    EXPECT_EQ(Enabled(), (std::vector<bool>{true, false, true}));
    StepButtonOf(*Window, 2)->click();
    EXPECT_EQ(Window->Step(), 2);
    EXPECT_EQ(ViewOf(*Window)->RowCount(), 2);
    // A removed row is gone for every step.
    SetFlag(Store(), 1, Store().fieldIsDeleted(), true);
    SetFlag(Store(), 2, Store().fieldIsDeleted(), true);
    StepButtonOf(*Window, 0)->click();
    EXPECT_EQ(Enabled(), (std::vector<bool>{true, false, false}));
}

TEST_F(MainFormTest, FileAreaLayoutFollowsTheRows)
{
    TFileArea *Area = FileAreaOf(*Window);
    // Empty: help shown and centred, add button centred at the bottom of the panel.
    EXPECT_TRUE(Area->HelpFrame()->isVisibleTo(Area->FilesPanel()));
    EXPECT_EQ(Area->FilesPanel()->height(), TFileArea::AddBoxHeight);
    const QRect Add = Area->AddButton()->geometry();
    EXPECT_EQ(Add.bottom() + 1, TFileArea::AddBoxHeight - 5 - 109 + 110);
    EXPECT_NEAR(Add.center().x(), Area->FilesPanel()->width() / 2, 2);
    const QRect Help = Area->HelpFrame()->geometry();
    EXPECT_NEAR(Help.center().x(), Area->FilesPanel()->width() / 2, 1);
    EXPECT_LT(Help.bottom(), Add.top());

    // Many rows: the panel grows below the rows by the add button and a scroll bar appears.
    AddRowsAndLoad(8);
    EXPECT_FALSE(Area->HelpFrame()->isVisibleTo(Area->FilesPanel()));
    EXPECT_EQ(Area->FilesPanel()->height(), 8 * 77 + 109 + 10);
    EXPECT_EQ(Area->AddBox()->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    EXPECT_GE(Area->AddButton()->y(), 8 * 77);
    EXPECT_EQ(ViewOf(*Window)->width(), Area->FilesPanel()->width());

    // Removing the last rows disables the steps again and shows the help.
    Store().Clear();
    ViewOf(*Window)->LoadData();
    EXPECT_EQ(Enabled(), (std::vector<bool>{true, false, false}));
    EXPECT_TRUE(Area->HelpFrame()->isVisibleTo(Area->FilesPanel()));
}

TEST_F(MainFormTest, InformationPanelFollowsTheFocusAndItsUpdates)
{
    AddRowsAndLoad(3);
    ASSERT_EQ(ViewOf(*Window)->FocusedRecNo(), 1);
    ViewOf(*Window)->SetFocusedIndex(1);
    EXPECT_EQ(InfoPanelOf(*Window)->Texts().FilePath, Store().Data()->CellValue(2, Store().fieldFilePath()->Index()));

    std::vector<QVariant> Focused;
    MessageBus->Subscribe(
        QStringLiteral("view.file.focused"),
        TMessageBusClientEvent(this, [&Focused](void *, const QString &, const QVariant &D) { Focused.push_back(D); }));
    // A result for the focused row refreshes the panel; one for another row does not.
    SetValues(Store(), 2, {0, "", 0, 0, 0, 0, "AAC", 44100, 2, 96});
    MessageBus->Publish(QStringLiteral("files.file.update"), 2);
    EXPECT_EQ(InfoPanelOf(*Window)->Texts().AudioChannels, QStringLiteral("2 (stereo)"));
    SetValues(Store(), 3, {0, "", 0, 0, 0, 0, "AAC", 44100, 1, 96});
    MessageBus->Publish(QStringLiteral("files.file.update"), 3);
    EXPECT_EQ(InfoPanelOf(*Window)->Texts().AudioChannels, QStringLiteral("2 (stereo)"));

    // Next and previous move the focus, not past either end.
    const struct
    {
        const char *Subject;
        int ExpectedRecNo;
    } Moves[] = {{"video.request.next", 3},
                 {"video.request.next", 3},
                 {"video.request.prev", 2},
                 {"video.request.prev", 1},
                 {"video.request.prev", 1}};
    for (const auto &M : Moves) {
        MessageBus->Publish(QString::fromLatin1(M.Subject));
        EXPECT_EQ(ViewOf(*Window)->FocusedRecNo(), M.ExpectedRecNo) << M.Subject;
    }
    EXPECT_EQ(Focused, (std::vector<QVariant>{3, 2, 1}));
    EXPECT_EQ(InfoPanelOf(*Window)->Texts().AudioChannels, QString());
    MessageBus->Unsubscribe(static_cast<void *>(this));

    // The convert step shows the open-folder button instead of the path.
    Window->ClickStep(2);
    EXPECT_TRUE(InfoPanelOf(*Window)->OpenConvertedButton()->isVisibleTo(InfoPanelOf(*Window)));
    EXPECT_FALSE(InfoPanelOf(*Window)->FileInfoLabel()->isVisibleTo(InfoPanelOf(*Window)));
}

TEST_F(MainFormTest, BurstsOfUpdatesRepaintOnceButAtLeastEverySecond)
{
    AddRowsAndLoad(2);
    // 50 results within 300 ms: no repaint until the timer ends the burst, then one.
    for (int I = 0; I < 50; ++I) {
        Now = I * 5;
        MessageBus->Publish(QStringLiteral("files.file.update"), 1 + I % 2);
    }
    EXPECT_TRUE(ViewOf(*Window)->InUpdate());
    EXPECT_EQ(Window->BurstRepaints(), 0);
    for (int I = 0; I < 50 && Window->BurstRepaints() == 0; ++I)
        QTest::qWait(20);
    EXPECT_EQ(Window->BurstRepaints(), 1);
    EXPECT_FALSE(ViewOf(*Window)->InUpdate());

    // Results every 200 ms for two seconds: the 300 ms timer never runs out, yet the list is
    // shown at least once a second.
    for (int I = 0; I <= 10; ++I) {
        Now = 10000 + I * 200;
        MessageBus->Publish(QStringLiteral("files.file.update"), 1);
    }
    EXPECT_GE(Window->BurstRepaints(), 1 + 2);
}

TEST_F(MainFormTest, WheelRouting)
{
    Window->show();
    AddRowsAndLoad(12);
    const QPoint OverList = StepPagesOf(*Window)->geometry().center();
    const QPoint OverInfo = InfoPanelOf(*Window)->mapTo(ClientOf(*Window), QPoint(20, 20));
    QScrollBar *AddBar = FileAreaOf(*Window)->AddBox()->verticalScrollBar();

    EXPECT_TRUE(Window->RouteWheel(OverList, -120));
    EXPECT_EQ(AddBar->value(), 77);
    // A touchpad's small steps add up to one notch.
    for (int I = 0; I < 3; ++I)
        Window->RouteWheel(OverList, -40);
    EXPECT_EQ(AddBar->value(), 2 * 77);
    EXPECT_TRUE(Window->RouteWheel(OverList, 120));
    EXPECT_EQ(AddBar->value(), 77);
    // Over the information panel the wheel is left alone.
    EXPECT_FALSE(Window->RouteWheel(OverInfo, -120));

    // On the convert step the wheel scrolls the convert list by one row.
    Window->ClickStep(2);
    QScrollBar *ConvertBar = FileAreaOf(*Window)->ConvertBox()->verticalScrollBar();
    const int Before = ConvertBar->value();
    EXPECT_TRUE(Window->RouteWheel(OverList, -120));
    EXPECT_EQ(ConvertBar->value(), Before + 77);

    // On the edit step the options box scrolls only when its bar is shown.
    Window->ClickStep(1);
    const QPoint OverOptions = DetailPagesOf(*Window)->geometry().center();
    EXPECT_FALSE(Window->RouteWheel(OverOptions, -120));
}

// The whole job by keyboard: Tab walks the controls in reading order, Space and Return press
// the focused button, the window's keys reach the steps and the add dialog, and the list takes
// Delete and Return for its focused row.
TEST_F(MainFormTest, KeyboardOnly)
{
    AddRowsAndLoad(3);
    Window->show();
    Window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(Window.get()));
    const auto Focused = [] { return QApplication::focusWidget(); };
    const auto Press = [&](int Key, Qt::KeyboardModifiers Mods = Qt::NoModifier) {
        QWidget *Target = Focused() ? Focused() : Window.get();
        QTest::keyClick(Target, Qt::Key(Key), Mods);
    };

    // Tab order on the first step.
    StepButtonOf(*Window, 0)->setFocus(Qt::TabFocusReason);
    QStringList Order{Focused()->objectName()};
    for (int I = 0; I < 5; ++I) {
        Press(Qt::Key_Tab);
        Order << (Focused() ? Focused()->objectName() : QString());
    }
    EXPECT_EQ(Order.mid(0, 5), (QStringList{"btnFirst", "btnSecond", "btnThird", "btnAddFile", "btnAddWebAddress"}));
    EXPECT_TRUE(qobject_cast<TFilmView *>(Focused())) << Order.join(QLatin1Char(' ')).toStdString();

    // Space and Return press a focused step button; the window's keys go to any step.
    const struct
    {
        const char *What;
        int FocusStep; // -1: keep the focus where it is
        int Key;
        Qt::KeyboardModifiers Mods;
        int ExpectedStep;
    } Keys[] = {
        {"Space on the edit step button", 1, Qt::Key_Space, Qt::NoModifier, 1},
        {"Return on the convert step button", 2, Qt::Key_Return, Qt::NoModifier, 2},
        {"Ctrl+1", -1, Qt::Key_1, Qt::ControlModifier, 0},
        {"Ctrl+2", -1, Qt::Key_2, Qt::ControlModifier, 1},
        {"Ctrl+3", -1, Qt::Key_3, Qt::ControlModifier, 2},
        {"Return on the add step button", 0, Qt::Key_Return, Qt::NoModifier, 0},
    };
    for (const auto &K : Keys) {
        SCOPED_TRACE(K.What);
        if (K.FocusStep >= 0)
            StepButtonOf(*Window, K.FocusStep)->setFocus(Qt::TabFocusReason);
        Press(K.Key, K.Mods);
        QTest::qWait(200); // animateClick releases the button after a moment
        EXPECT_EQ(Window->Step(), K.ExpectedStep);
    }
    // Every key is shown in a tool tip.
    for (int I = 0; I < 3; ++I)
        EXPECT_TRUE(StepButtonOf(*Window, I)->toolTip().contains(QStringLiteral("Ctrl+%1").arg(I + 1)));
    EXPECT_TRUE(FileAreaOf(*Window)->AddButton()->toolTip().contains(QStringLiteral("Ctrl+O")));

    // Ctrl+O and Return on the add button open the add dialog.
    int Dialogs = 0;
    PartOf<TFileTransfer>(*Window)->OnChooseFiles = [&Dialogs](const QString &, const QStringList &) {
        ++Dialogs;
        return QStringList();
    };
    Press(Qt::Key_O, Qt::ControlModifier);
    EXPECT_EQ(Dialogs, 1);
    FileAreaOf(*Window)->AddButton()->setFocus(Qt::TabFocusReason);
    Press(Qt::Key_Return);
    QTest::qWait(200);
    EXPECT_EQ(Dialogs, 2);

    // The list: Return plays the focused row, Delete removes it and the next one takes its place.
    std::vector<int> Played;
    MessageBus->Subscribe(QStringLiteral("view.file.play"),
                          TMessageBusClientEvent(this, [&Played](void *, const QString &, const QVariant &D) {
                              Played.push_back(D.toInt());
                          }));
    TFilmView *V = ViewOf(*Window);
    V->setFocus(Qt::TabFocusReason);
    V->SetFocusedIndex(1);
    const int Second = V->FocusedRecNo();
    Press(Qt::Key_Return);
    EXPECT_EQ(Played, std::vector<int>{Second});
    Press(Qt::Key_Delete);
    EXPECT_EQ(V->RowCount(), 2);
    EXPECT_EQ(V->FindNode(Second), -1);
    ASSERT_TRUE(Store().Locate(Second));
    EXPECT_TRUE(Store().fieldIsDeleted()->AsBoolean());
    EXPECT_EQ(V->FocusedIndex(), 1);
    MessageBus->Unsubscribe(static_cast<void *>(this));
}

// What a screen reader finds in the running window, on every step: every control that takes
// focus has a name, and the list tells each row's name, duration, size and state.
TEST_F(MainFormTest, AccessibleNamesOfTheRunningWindow)
{
    AddRowsAndLoad(2);
    SetValues(Store(), 1, {1.0 / 24, "H264", 640, 360, 900, 25, "AAC", 44100, 2, 96});
    ViewOf(*Window)->LoadData();
    Window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(Window.get()));
    QAccessible::setActive(true);

    for (int Step : {0, 1, 2}) {
        SCOPED_TRACE(Step);
        Window->ClickStep(Step);
        QStringList Nameless;
        int Focusable = 0;
        std::function<void(QAccessibleInterface *, int)> Walk = [&](QAccessibleInterface *I, int Depth) {
            if (!I || !I->isValid() || Depth > 40)
                return;
            const QAccessible::State State = I->state();
            if (State.invisible)
                return;
            if (State.focusable && I->object() && I->object()->isWidgetType() &&
                static_cast<QWidget *>(I->object())->isVisible()) {
                ++Focusable;
                if (I->text(QAccessible::Name).trimmed().isEmpty())
                    Nameless << QStringLiteral("%1 (%2, role %3)")
                                    .arg(I->object()->objectName(),
                                         QString::fromLatin1(I->object()->metaObject()->className()))
                                    .arg(int(I->role()));
            }
            for (int C = 0; C < I->childCount(); ++C)
                Walk(I->child(C), Depth + 1);
        };
        Walk(QAccessible::queryAccessibleInterface(Window.get()), 0);
        EXPECT_GT(Focusable, 3);
        EXPECT_TRUE(Nameless.isEmpty()) << Nameless.join(QStringLiteral("; ")).toStdString();
    }

    // The list: one item per row with the row's facts.
    Window->ClickStep(0);
    QAccessibleInterface *List = QAccessible::queryAccessibleInterface(ViewOf(*Window));
    ASSERT_TRUE(List);
    EXPECT_EQ(List->role(), QAccessible::List);
    ASSERT_EQ(List->childCount(), 2);
    QAccessibleInterface *Row = List->child(0);
    ASSERT_TRUE(Row);
    EXPECT_EQ(Row->role(), QAccessible::ListItem);
    const QString Text = Row->text(QAccessible::Name);
    EXPECT_TRUE(Text.contains(QStringLiteral("clip"))) << Text.toStdString();
    EXPECT_TRUE(Text.contains(QStringLiteral("01:00:00"))) << Text.toStdString();
    EXPECT_TRUE(Row->state().focused || Row->state().selected);
    EXPECT_EQ(List->indexOfChild(Row), 0);
    EXPECT_EQ(Row->parent(), List);
    QAccessible::setActive(false);
}

TEST_F(MainFormTest, DropAddsFilesThroughTheFilter)
{
    QTemporaryDir Files;
    for (const char *Name : {"a.avi", "b.txt", "c.mp4"}) {
        QFile F(Files.filePath(QString::fromLatin1(Name)));
        ASSERT_TRUE(F.open(QIODevice::WriteOnly));
    }
    Window->AddFiles({Files.path()});
    std::vector<QString> Names;
    for (int I = 0; I < ViewOf(*Window)->RowCount(); ++I)
        Names.push_back(
            Store().Data()->CellValue(ViewOf(*Window)->Node(I).RecNo, Store().fieldName()->Index()).toString());
    std::sort(Names.begin(), Names.end());
    EXPECT_EQ(Names, (std::vector<QString>{"a", "c"}));
    EXPECT_TRUE(Window->StepEnabled(1));
    Store().StopUpdate(5000);
}

TEST(CommandLine, ItemsAndMessages)
{
    QTemporaryDir Dir;
    const QString Clip = Dir.filePath(QStringLiteral("clip.avi"));
    const QString Text = Dir.filePath(QStringLiteral("notes.txt"));
    for (const QString &P : {Clip, Text}) {
        QFile F(P);
        ASSERT_TRUE(F.open(QIODevice::WriteOnly));
    }
    TFileFilter Filter(QStringLiteral("avi;mp4"));
    QStringList Messages;
    const QStringList Items = CommandLineItems(
        {Clip, Dir.filePath(QStringLiteral("gone.avi")), Text, Dir.path(), QString()}, &Filter, Messages);
    EXPECT_EQ(Items, (QStringList{Clip, QDir(Dir.path()).absolutePath()}));
    ASSERT_EQ(Messages.size(), 2);
    EXPECT_TRUE(Messages[0].contains(QStringLiteral("gone.avi")));
    EXPECT_TRUE(Messages[0].contains(QStringLiteral("no such file")));
    EXPECT_TRUE(Messages[1].contains(QStringLiteral("notes.txt")));

    // What the window tells at start, in one box: the damaged favorites and these problems.
    EXPECT_EQ(StartNotice(QString(), {}), QString());
    const QString Notice = StartNotice(QStringLiteral("/home/u/favorites.xml.damaged"), Messages);
    EXPECT_TRUE(Notice.contains(QStringLiteral("\"/home/u/favorites.xml.damaged\""))) << qPrintable(Notice);
    EXPECT_TRUE(Notice.contains(Messages[0]) && Notice.contains(Messages[1])) << qPrintable(Notice);
    EXPECT_FALSE(StartNotice(QString(), Messages).contains(QStringLiteral("favorites"))) << qPrintable(Notice);
}

// The window's parts take a theme change by themselves: the list's rows, the information panel's
// titles and the list captions all show the new table.
TEST_F(MainFormTest, EveryPartTakesAThemeChangeItself)
{
    TSkinData Skin;
    auto *View = Window->findChild<TFilmView *>(QStringLiteral("View"));
    auto *InfoTitle = Window->findChild<QLabel *>(QStringLiteral("InfoLabel"));
    const QList<TBevelLabel *> Captions = Window->findChildren<TBevelLabel *>();
    ASSERT_NE(View, nullptr);
    ASSERT_NE(InfoTitle, nullptr);
    ASSERT_EQ(Captions.size(), 2);
    for (int Hue : {120, 300}) {
        ASSERT_TRUE(Skin.ChangeColors(Hue, -1));
        const QColor Gold = GlobalColors->GetByIndex(ListCaption);
        EXPECT_EQ(View->Colors().Even, GlobalColors->GetByIndex(EvenRowColor)) << Hue;
        EXPECT_EQ(View->Colors().Focused, GlobalColors->GetByIndex(FocusedRowColor)) << Hue;
        EXPECT_EQ(View->Colors().Thumbnail, GlobalColors->GetByIndex(ThumbBoxColor)) << Hue;
        EXPECT_EQ(InfoTitle->palette().color(QPalette::WindowText), Gold) << Hue;
        for (const TBevelLabel *Caption : Captions)
            EXPECT_EQ(Caption->Color(), Gold) << Hue;
    }
}

// The Settings menu entry opens the dialog with the stored values and the yt-dlp line; what the
// user changes there is in "desktop.xml" at once and comes back in the next session's dialog.
TEST_F(MainFormTest, SettingsDialogStoresItsValues)
{
    auto *Entry = Window->findChild<QAction *>(QStringLiteral("miSettings"));
    ASSERT_NE(Entry, nullptr);
    EXPECT_EQ(Entry->text(), QStringLiteral("Settings"));
    Window->OnYtDlpLine = [](TYtDlpLine &Line) {
        Line.OnCheck = [] {
            return TYtDlpState{QStringLiteral("/usr/bin/yt-dlp"), QStringLiteral("2023.03.04"),
                               TYtDlpState::TRelease::Newer, QString()};
        };
    };
    const QString Folder = Home.filePath(QStringLiteral("converted"));
    int Opened = 0;
    Window->OnSettingsDialog = [&](TSettingsDialog &Dialog) {
        ++Opened;
        Dialog.show();
        auto *Line = Dialog.findChild<TYtDlpLine *>();
        ASSERT_NE(Line, nullptr);
        QSignalSpy Checked(Line, &TYtDlpLine::Checked);
        ASSERT_TRUE(Checked.wait(5000));
        EXPECT_EQ(Line->Label()->text(), QStringLiteral("yt-dlp 2023.03.04 -"));
        EXPECT_FALSE(Line->UpdateButton()->isHidden());
        // The defaults: a run goes on after a failed file, and announces its end.
        EXPECT_TRUE(Dialog.Values().ContinueAfterFailure);
        EXPECT_TRUE(Dialog.Values().Notifications);
        EXPECT_EQ(Dialog.Values().FilesAtOnce, 0);
        EXPECT_EQ(Dialog.FilesAtOnceBox()->currentText(), QStringLiteral("Automatic"));
        EXPECT_EQ(Dialog.FilesAtOnceBox()->count(), 9);
        EXPECT_FALSE(Dialog.FilesAtOnceBox()->accessibleName().isEmpty());
        Dialog.OutputFolderEdit()->setText(Folder);
        Dialog.FilesAtOnceBox()->setCurrentIndex(3);
        Dialog.ContinueBox()->setChecked(false);
        Dialog.NotificationsBox()->setChecked(false);
        Dialog.close();
    };
    Entry->trigger();
    ASSERT_EQ(Opened, 1);
    auto *Run = Window->findChild<TConvertRun *>();
    ASSERT_NE(Run, nullptr);
    EXPECT_TRUE(Run->StopAtFirstFailure());
    EXPECT_FALSE(Run->Notifications());
    EXPECT_EQ(Run->FilesAtOnce(), 3);
    EXPECT_EQ(Module->ConvertPath(), Folder + "/");
    QFile Stored(UserDataFolder + QStringLiteral("desktop.xml"));
    ASSERT_TRUE(Stored.open(QIODevice::ReadOnly)) << "written when the dialog closes, not at exit";
    EXPECT_TRUE(Stored.readAll().contains(Folder.toUtf8()));

    // The next session: a crash before exit loses nothing of it.
    Window.reset();
    Stop();
    Start();
    Window = std::make_unique<TMainForm>(Module);
    Window->OnYtDlpLine = [](TYtDlpLine &Line) { Line.OnCheck = {}; };
    Window->OnSettingsDialog = [&](TSettingsDialog &Dialog) {
        ++Opened;
        EXPECT_EQ(Dialog.Values().OutputFolder, Folder + "/");
        EXPECT_FALSE(Dialog.Values().ContinueAfterFailure);
        EXPECT_FALSE(Dialog.Values().Notifications);
        EXPECT_EQ(Dialog.Values().FilesAtOnce, 3);
    };
    Window->OpenSettings(false);
    EXPECT_EQ(Opened, 2);
}

} // namespace
