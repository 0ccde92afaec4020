/*
 * Tests the skin's vector art, the choice of readable text colours, the frameless main window and
 * its caption, dialog captions, and the settings dialog with its hue bar. TServices installs a
 * message bus and timers as the globals and counts "color.changed" publications. Tests that retint
 * or apply a hue through the dialog create it first. Pictures are judged by scanning their pixels
 * with InkOf and TopInkRow. The dialog is driven by mouse and key events sent directly to widgets,
 * and Wait spins a nested event loop so that its delay timer can fire.
 */
#include "skin/SkinForm.h"
#include "core/MessageBus.h"
#include "core/Timers.h"
#include "skin/SettingsDlg.h"
#include "skin/SkinColors.h"
#include "skin/SkinPaint.h"
#include "skin/SkinStyle.h"
#include "skin/dmSkin.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QEventLoop>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmapCache>
#include <QPushButton>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QWindow>

#include <functional>

namespace {

// The program's services as the running program has them: bus, timers, skin data.
struct TServices
{
    TMessageBus Bus;
    TTimers TimerList;
    // Skin is declared after the bus and timers, so it is destroyed before them while both globals
    // are still set.
    TSkinData Skin;
    int Published = 0;
    TServices()
    {
        MessageBus = &Bus;
        Timers = &TimerList;
        // The object itself is the subscription tag.
        Bus.Subscribe(QStringLiteral("color.changed"),
                      TMessageBusClientEvent(this, [this](void *, const QString &, const QVariant &) { ++Published; }));
    }
    ~TServices()
    {
        // The globals are cleared in reverse order of installation, so neither outlives its
        // member.
        Timers = nullptr;
        MessageBus = nullptr;
    }
};

void Wait(int Ms)
{
    QEventLoop Loop;
    // Loop is the context of the single shot, so the quit is dropped if the loop no longer exists.
    QTimer::singleShot(Ms, &Loop, &QEventLoop::quit);
    // Timers and events, such as the dialog's hue delay, run while this loop spins.
    Loop.exec();
}

// The average colour of a pixmap's opaque pixels.
QColor InkOf(const QPixmap &Pm)
{
    // Converting to ARGB32 makes pixel() report alpha whatever format the pixmap had.
    const QImage Img = Pm.toImage().convertToFormat(QImage::Format_ARGB32);
    long long R = 0, G = 0, B = 0, N = 0;
    for (int Y = 0; Y < Img.height(); ++Y)
        for (int X = 0; X < Img.width(); ++X) {
            const QRgb Px = Img.pixel(X, Y);
            if (qAlpha(Px) == 255) {
                R += qRed(Px), G += qGreen(Px), B += qBlue(Px), ++N;
            }
        }
    // The average is truncated to whole channel values; a picture with no opaque pixel gives an
    // invalid colour, which compares unequal to any real one.
    return N ? QColor(int(R / N), int(G / N), int(B / N)) : QColor();
}

// The first row (from the top) holding an opaque pixel.
int TopInkRow(const QPixmap &Pm)
{
    const QImage Img = Pm.toImage().convertToFormat(QImage::Format_ARGB32);
    for (int Y = 0; Y < Img.height(); ++Y)
        for (int X = 0; X < Img.width(); ++X)
            if (qAlpha(Img.pixel(X, Y)) > 128)
                return Y;
    // -1 means nothing in the picture is even half opaque.
    return -1;
}

TEST(SkinArt, EveryPictureRendersCrispAtOneAndTwoTimes)
{
    for (const QString &Name : SkinArtNames()) {
        for (qreal Dpr : {1.0, 2.0}) {
            const QPixmap Pm = SkinPixmap(Name, QSize(24, 24), TArtState::Normal, QColor(), Dpr, false);
            ASSERT_FALSE(Pm.isNull()) << Name.toStdString() << " at " << Dpr;
            // The pixmap holds device pixels, so a size of 24x24 at a ratio of 2.0 gives 48x48.
            EXPECT_EQ(Pm.size(), QSize(24, 24) * Dpr) << Name.toStdString();
            EXPECT_EQ(Pm.devicePixelRatio(), Dpr) << Name.toStdString();
            EXPECT_GE(TopInkRow(Pm), 0) << Name.toStdString() << " draws nothing";
        }
    }
    // An unknown name gives a null pixmap.
    EXPECT_TRUE(SkinPixmap(QStringLiteral("no_such_picture"), QSize(24, 24)).isNull());
}

TEST(SkinArt, StatesAndThemeHue)
{
    TSkinData Skin;
    const QColor Charcoal(103, 100, 91), Gold(192, 136, 1);
    const QString Name = QStringLiteral("remove");
    const QPixmap Normal = SkinPixmap(Name, QSize(24, 24), TArtState::Normal, Charcoal, 1, false);
    const QPixmap Hot = SkinPixmap(Name, QSize(24, 24), TArtState::Hot, Charcoal, 1, false);
    const QPixmap Pressed = SkinPixmap(Name, QSize(24, 24), TArtState::Pressed, Charcoal, 1, false);
    // The normal state draws exactly the ink colour given.
    EXPECT_EQ(InkOf(Normal), Charcoal);
    EXPECT_GT(InkOf(Hot).lightness(), Charcoal.lightness());
    EXPECT_LT(InkOf(Pressed).lightness(), Charcoal.lightness());
    // The pressed offset is one logical pixel, which is two device pixels at a ratio of 2.
    EXPECT_EQ(TopInkRow(Pressed), TopInkRow(Normal) + 1); // pressed art sits one pixel lower
    EXPECT_EQ(TopInkRow(SkinPixmap(Name, QSize(24, 24), TArtState::Pressed, Charcoal, 2, false)),
              TopInkRow(SkinPixmap(Name, QSize(24, 24), TArtState::Normal, Charcoal, 2, false)) + 2);

    ASSERT_TRUE(Skin.ChangeColors(120, -1));
    // Gold art follows the theme; the cache does not hand out the untinted picture.
    EXPECT_EQ(InkOf(SkinPixmap(Name, QSize(24, 24), TArtState::Normal, Gold, 1, true)), QColor(3, 193, 3));
    // With the last argument false the same gold stays gold, so the cache keys must tell the two
    // apart.
    EXPECT_EQ(InkOf(SkinPixmap(Name, QSize(24, 24), TArtState::Normal, Gold, 1, false)), Gold);
    // Neutral art stays neutral.
    const QColor Grey = InkOf(SkinPixmap(Name, QSize(24, 24), TArtState::Normal, QColor(120, 120, 120), 1, true));
    // Grey ink keeps equal channels when it follows the theme.
    EXPECT_EQ(Grey.red(), Grey.green());
    EXPECT_EQ(Grey.green(), Grey.blue());
}

TEST(SkinStyle, TextOnThemeColoursStaysReadableInEveryHue)
{
    // A standalone colour table, without any TSkinData, is enough for these checks.
    TGlobalColors C;
    for (int Hue = 0; Hue < 360; Hue += 5) {
        ASSERT_TRUE(C.SetColors(Hue, -1));
        for (const QColor &Bg : {C.GetByIndex(ListCaption), C.GetByIndex(OptionsBkgnd), C.WindowColor()}) {
            const QColor Text = TextColorOn(Bg, QColor(109, 108, 109));
            // A contrast ratio of 4.5 is the minimum for every theme background at every hue.
            EXPECT_GE(ContrastRatio(Text, Bg), 4.5) << "hue " << Hue << " on " << Bg.name().toStdString();
        }
    }
}

// A coloured text (a theme caption, a mark) keeps its hue when it is darkened to read; a grey
// text gives way to charcoal or white; a text that already reads is kept.
TEST(SkinStyle, ReadableTextKeepsTheHueOfColouredTexts)
{
    TGlobalColors C;
    for (int Hue = 0; Hue < 360; Hue += 15) {
        ASSERT_TRUE(C.SetColors(Hue, -1));
        const QColor Caption = C.GetByIndex(ListCaption);
        for (const QColor &Bg : {C.GetByIndex(OptionsBkgnd), C.WindowColor(), QColor(Qt::white)}) {
            // The theme's caption colour is tried as text on its own backgrounds and on white.
            const QColor Text = TextColorOn(Bg, Caption);
            EXPECT_GE(ContrastRatio(Text, Bg), 4.5) << "hue " << Hue << " on " << Bg.name().toStdString();
            if (Text != Caption) {
                // When the caption colour is replaced, its hue may move by no more than 6 degrees.
                EXPECT_NEAR(Text.hsvHue(), Caption.hsvHue(), 6) << "hue " << Hue;
            }
        }
    }
    struct
    {
        QColor Background, Preferred, Expected;
    } const Cases[] = {
        {QColor(255, 243, 212), QColor(69, 69, 69), QColor(69, 69, 69)},    // reads: kept
        {QColor(152, 152, 152), QColor(109, 108, 109), QColor(46, 46, 46)}, // grey on grey: charcoal
        {QColor(40, 40, 40), QColor(109, 108, 109), QColor(255, 255, 255)}, // grey on dark: white
        {QColor(255, 255, 255), QColor(), QColor(46, 46, 46)},              // none given
    };
    // A preferred colour that already reads is kept; a grey that does not read becomes charcoal or
    // white, whichever contrasts; with no colour given, the result is charcoal.
    for (const auto &Case : Cases)
        EXPECT_EQ(TextColorOn(Case.Background, Case.Preferred), Case.Expected) << Case.Background.name().toStdString();
}

TEST(SkinForm, FixedClientAreaUnderTheCaption)
{
    TSkinForm Form;
    EXPECT_EQ(Form.ClientArea()->size(), QSize(800, 640));
    // The caption sits above the client area, so the window is taller than the client area by
    // CaptionHeight.
    EXPECT_EQ(Form.size(), QSize(800, 640 + TSkinForm::CaptionHeight));
    EXPECT_TRUE(Form.windowFlags() & Qt::FramelessWindowHint);
    Form.show();
    EXPECT_EQ(Form.ClientArea()->geometry(), QRect(0, TSkinForm::CaptionHeight, 800, 640));
    // The tray button only where a tray can take the window.
    EXPECT_EQ(Form.Caption()->TrayButton()->isVisible(), QSystemTrayIcon::isSystemTrayAvailable());
    EXPECT_TRUE(Form.Caption()->MinimizeButton()->isVisible());
    if (!QSystemTrayIcon::isSystemTrayAvailable()) {
        // With no tray available, MinimizeToTray leaves the window shown.
        Form.MinimizeToTray(); // nothing to hide behind: the window stays
        EXPECT_TRUE(Form.isVisible());
        EXPECT_FALSE(Form.IsInTray());
    }
    // The close button hides the form.
    Form.Caption()->CloseButton()->click();
    EXPECT_FALSE(Form.isVisible());
}

TEST(SkinForm, DraggingTheCaptionMovesTheWindow)
{
    TSkinForm Form;
    Form.show();
    Form.move(100, 100);
    const QPoint Start = Form.pos();
    TSkinCaption *Cap = Form.Caption();
    const QPoint In(200, 10);
    const QPoint Global = Cap->mapToGlobal(In);
    QMouseEvent Press(QEvent::MouseButtonPress, QPointF(In), QPointF(Global), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(Cap, &Press);
    // When the window system accepts a system move, it moves the window itself and the caption's
    // own drag cannot be checked, so the test is skipped.
    if (Form.windowHandle() && Form.windowHandle()->startSystemMove())
        GTEST_SKIP() << "the window system moves this window itself";
    const QPoint Delta(37, 21);
    // The left button is reported as held during the move, as in a real drag.
    QMouseEvent Move(QEvent::MouseMove, QPointF(In + Delta), QPointF(Global + Delta), Qt::NoButton, Qt::LeftButton,
                     Qt::NoModifier);
    QApplication::sendEvent(Cap, &Move);
    QMouseEvent Release(QEvent::MouseButtonRelease, QPointF(In + Delta), QPointF(Global + Delta), Qt::LeftButton,
                        Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(Cap, &Release);
    // The window moves by exactly the mouse's travel.
    EXPECT_EQ(Form.pos(), Start + Delta);
}

TEST(SkinForm, MainStyleFollowsTheThemeAndDialogsStayUntinted)
{
    // TServices comes first, so the forms below are destroyed before the bus and timers.
    TServices S;
    TSkinForm Form;
    TSkinDialog Dialog;
    const QString Gold = QColor(192, 136, 1).name();
    EXPECT_TRUE(Form.styleSheet().contains(Gold));
    ASSERT_TRUE(S.Skin.ChangeColors(120, -1));
    EXPECT_FALSE(Form.styleSheet().contains(Gold));
    EXPECT_TRUE(Form.styleSheet().contains(QColor(3, 193, 3).name()));
    // A dialog's style keeps the untinted gold after the theme changes.
    EXPECT_TRUE(Dialog.styleSheet().contains(Gold));
    EXPECT_FALSE(Dialog.styleSheet().contains(QColor(3, 193, 3).name()));
    // A window made after the stored theme was applied at start opens tinted.
    TSkinForm Later;
    // A form created after the theme was applied is styled with it from the start.
    EXPECT_TRUE(Later.styleSheet().contains(QColor(3, 193, 3).name()));
    EXPECT_FALSE(Later.styleSheet().contains(Gold));
}

TEST(SkinDialog, CaptionPainterPutsIconAndTitleOnTheBottomOfTheRect)
{
    TSkinData Skin;
    QWidget Form;
    Form.setWindowTitle(QStringLiteral("Color theme"));
    QImage Img(300, 40, QImage::Format_RGB32);
    // The second pass adds an icon; the same image is cleared to black before each pass.
    for (bool WithIcon : {false, true}) {
        if (WithIcon) {
            QPixmap Red(16, 16);
            Red.fill(Qt::red);
            Form.setWindowIcon(QIcon(Red));
        }
        Img.fill(Qt::black);
        QPainter P(&Img);
        Skin.DialogPaintCaption(&Form, QRect(0, 0, 300, 30), P);
        // The painter is ended before the scan, so all drawing has reached the image.
        P.end();
        int FirstTextX = -1, LowestTextY = -1;
        for (int Y = 0; Y < Img.height(); ++Y)
            for (int X = 0; X < Img.width(); ++X)
                if (qGray(Img.pixel(X, Y)) > 128 && qRed(Img.pixel(X, Y)) == qGreen(Img.pixel(X, Y))) {
                    if (FirstTextX < 0 || X < FirstTextX)
                        FirstTextX = X;
                    LowestTextY = std::max(LowestTextY, Y);
                }
        ASSERT_GE(FirstTextX, 0);
        EXPECT_LT(LowestTextY, 30); // nothing below R
        EXPECT_GT(LowestTextY, 8);
        if (WithIcon) {
            // Icon at x 10, top = bottom - 8 - 12; the title 24 pixels further right.
            EXPECT_EQ(QColor(Img.pixel(11, 11)), QColor(Qt::red));
            EXPECT_EQ(QColor(Img.pixel(25, 25)), QColor(Qt::red));
            EXPECT_GE(FirstTextX, 34);
        } else {
            // Without an icon the title starts near x 10.
            EXPECT_GE(FirstTextX, 10);
            EXPECT_LT(FirstTextX, 16);
        }
    }
}

TEST(SkinDialog, CaptionIsPaintedWithoutTheSkinDataModule)
{
    // A start-up or shutdown error box shows while no skin data module exists.
    ASSERT_EQ(SkinData, nullptr);
    TSkinDialog Dlg(nullptr, QSize(300, 60));
    Dlg.setWindowTitle(QStringLiteral("Error"));
    Dlg.show();
    const QImage Img = Dlg.grab().toImage();
    int Bright = 0;
    // Counts bright pixels in the caption band, from row 1 and x 1 to 119, where the title is
    // drawn; more than 20 of them show the caption was painted.
    for (int Y = 1; Y < TSkinDialog::CaptionHeight; ++Y)
        for (int X = 1; X < 120; ++X)
            Bright += qGray(Img.pixel(X, Y)) > 160;
    EXPECT_GT(Bright, 20);
}

// ---------------------------------------------------------------------------------------------

void ClickBar(THueBar *Bar, int Hue)
{
    // The x whose hue is Hue: search, as the bar maps x to hue.
    int X = 0;
    // The bar is searched from the left for the first x whose hue reaches Hue; if none does, X
    // ends at the bar's width.
    while (X < Bar->width() && Bar->HueAt(X) < Hue)
        ++X;
    const QPointF P(X, Bar->height() / 2);
    QMouseEvent Press(QEvent::MouseButtonPress, P, Bar->mapToGlobal(P), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(Bar, &Press);
    QMouseEvent Release(QEvent::MouseButtonRelease, P, Bar->mapToGlobal(P), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QApplication::sendEvent(Bar, &Release);
}

// The values go in and come back; a folder typed or chosen is taken only when absolute, and the
// theme needs no OK: there is none, only Close.
TEST(SettingsDialog, ValuesAndTheOutputFolderRule)
{
    TServices S;
    TSettingsDialog Dlg;
    EXPECT_EQ(Dlg.windowTitle(), QStringLiteral("Settings"));
    EXPECT_EQ(Dlg.HuePicker()->accessibleName(), QStringLiteral("Hue"));
    QStringList Buttons;
    for (const QPushButton *B : Dlg.findChildren<QPushButton *>())
        Buttons << B->text();
    // The dialog has neither an OK nor a Cancel button.
    EXPECT_FALSE(Buttons.contains("OK") || Buttons.contains("Cancel")) << qPrintable(Buttons.join(", "));

    // The fields are, in order: output folder, continue after failure, notifications, normalise
    // loudness, never bigger.
    Dlg.SetValues({"/home/user/Videos/", false, true, false, true});
    EXPECT_EQ(Dlg.OutputFolderEdit()->text(), "/home/user/Videos/");
    EXPECT_FALSE(Dlg.ContinueBox()->isChecked());
    EXPECT_TRUE(Dlg.NotificationsBox()->isChecked());
    EXPECT_FALSE(Dlg.NormaliseBox()->isChecked());
    EXPECT_TRUE(Dlg.NeverBiggerBox()->isChecked());
    EXPECT_EQ(Dlg.NormaliseBox()->text(), QStringLiteral("Normalise loudness"));
    EXPECT_EQ(Dlg.NeverBiggerBox()->text(), QStringLiteral("Never bigger than the source"));
    Dlg.show();

    const struct
    {
        const char *Typed;
        const char *Want; // the folder kept
        bool Hint;
    } Cases[] = {
        {"/media/disk/out", "/media/disk/out/", false},
        {"  /media/disk/a/../b  ", "/media/disk/b/", false},
        {"relative/folder", "/media/disk/b/", true},
        {"", "/media/disk/b/", true},
        {"/", "/", false},
    };
    auto *Hint = Dlg.findChild<QLabel *>("lbFolderHint");
    ASSERT_NE(Hint, nullptr);
    for (const auto &C : Cases) {
        SCOPED_TRACE(C.Typed);
        Dlg.OutputFolderEdit()->setText(C.Typed);
        // editingFinished is emitted directly, just as when the field loses focus.
        emit Dlg.OutputFolderEdit()->editingFinished();
        EXPECT_EQ(Dlg.Values().OutputFolder, C.Want);
        EXPECT_EQ(Dlg.OutputFolderEdit()->text(), C.Want);
        EXPECT_EQ(Hint->isVisible(), C.Hint);
    }

    // The chooser's answer is taken; a cancelled chooser changes nothing.
    QString Chosen = "/srv/converted";
    // OnChooseFolder stands in for the folder chooser; an empty answer means the chooser was
    // cancelled.
    Dlg.OnChooseFolder = [&](const QString &) { return Chosen; };
    auto *Browse = Dlg.findChild<QPushButton *>("bnBrowseOutputFolder");
    ASSERT_NE(Browse, nullptr);
    Browse->click();
    EXPECT_EQ(Dlg.Values().OutputFolder, "/srv/converted/");
    Chosen.clear();
    Browse->click();
    EXPECT_EQ(Dlg.Values().OutputFolder, "/srv/converted/");

    // A folder typed and the dialog closed at once, without leaving the field, counts.
    Dlg.ContinueBox()->click();
    Dlg.NormaliseBox()->click();
    Dlg.NeverBiggerBox()->click();
    Dlg.OutputFolderEdit()->setText("/typed/last");
    // Closing takes the text still in the field even though editingFinished was never emitted.
    Dlg.close();
    EXPECT_EQ(Dlg.Values().OutputFolder, "/typed/last/");
    EXPECT_TRUE(Dlg.Values().ContinueAfterFailure);
    EXPECT_TRUE(Dlg.Values().NormaliseLoudness);
    EXPECT_FALSE(Dlg.Values().NeverBigger);
}

TEST(SettingsDialog, HueBarMapsTheWholeCircle)
{
    THueBar Bar;
    // At a width of 441, x runs from 0 to 440 and maps onto hues 0 to 359; positions outside the
    // bar are clamped.
    Bar.resize(441, 65);
    EXPECT_EQ(Bar.HueAt(-5), 0);
    EXPECT_EQ(Bar.HueAt(0), 0);
    EXPECT_EQ(Bar.HueAt(440), 359);
    EXPECT_EQ(Bar.HueAt(1000), 359);
    int Last = -1;
    std::vector<int> Seen;
    QObject::connect(&Bar, &THueBar::Changed, [&](int H) { Seen.push_back(H); });
    struct
    {
        int Key;
        int Want;
    } Keys[] = {{Qt::Key_End, 359}, {Qt::Key_Right, 359}, {Qt::Key_Home, 0},
                {Qt::Key_Left, 0},  {Qt::Key_PageUp, 15}, {Qt::Key_Right, 16}};
    for (const auto &K : Keys) {
        QKeyEvent E(QEvent::KeyPress, K.Key, Qt::NoModifier);
        QApplication::sendEvent(&Bar, &E);
        EXPECT_EQ(Bar.Hue(), K.Want) << K.Key;
        Last = K.Want;
    }
    // Presses that do not move the mark announce nothing.
    EXPECT_EQ(Seen, (std::vector<int>{359, 0, 15, 16}));
    EXPECT_EQ(Last, 16);
}

TEST(SettingsDialog, AppliesTheHueAfterTheDelayAndOnClose)
{
    struct TCase
    {
        const char *Name;
        int StartHue;                                // applied before the dialog opens (-1: none)
        int Pick;                                    // hue clicked on the bar (-1: none)
        std::function<void(TSettingsDialog &)> Then; // what the user does next
        int WantHue;
        int WantPublished;
    } Cases[] = {
        // Hue 0 with no theme yet, dialog closed at once: both used to lose the choice.
        {"hue 0 closed at once", -1, 0, [](TSettingsDialog &D) { D.close(); }, 0, 1},
        {"escape at once", 120, 200,
         [](TSettingsDialog &D) {
             QKeyEvent Esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
             QApplication::sendEvent(&D, &Esc);
         },
         200, 1},
        {"waits half a second", -1, 200,
         [](TSettingsDialog &D) {
             Wait(TSettingsDialog::ColorDelayMs + 300);
             EXPECT_TRUE(D.isVisible());
             EXPECT_EQ(SkinData->Hue(), 200); // applied while the dialog is open
             D.close();
         },
         200, 1},
        {"the applied hue again", 120, 120, [](TSettingsDialog &D) { D.close(); }, 120, 0},
        {"closed without a move", 120, -1, [](TSettingsDialog &D) { D.close(); }, 120, 0},
        {"no theme, closed without a move", -1, -1, [](TSettingsDialog &D) { D.close(); }, -1, 0},
    };
    // Each case gets fresh services, so hue, publication count and timers start clean.
    for (const TCase &C : Cases) {
        TServices S;
        if (C.StartHue >= 0) {
            ASSERT_TRUE(S.Skin.ChangeColors(C.StartHue, -1));
        }
        // The publication caused by the starting hue is not counted.
        S.Published = 0;
        {
            TSettingsDialog Dlg;
            Dlg.show();
            if (C.Pick >= 0) {
                ClickBar(Dlg.HuePicker(), C.Pick);
                ASSERT_EQ(Dlg.HuePicker()->Hue(), C.Pick) << C.Name;
                // A click starts the delay and does not apply the hue at once.
                EXPECT_EQ(S.Skin.Hue(), C.StartHue) << C.Name << ": applied before the delay";
            }
            C.Then(Dlg);
            EXPECT_FALSE(Dlg.isVisible()) << C.Name;
            // After closing, no hue change is left waiting.
            EXPECT_FALSE(Dlg.ChangePending()) << C.Name;
        }
        EXPECT_EQ(S.Skin.Hue(), C.WantHue) << C.Name;
        // A hue equal to the one already applied, or no move at all, publishes nothing.
        EXPECT_EQ(S.Published, C.WantPublished) << C.Name;
        EXPECT_EQ(S.TimerList.Count(), 0) << C.Name << ": the dialog leaves no timer behind";
    }
}

} // namespace
