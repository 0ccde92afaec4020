/*
 * Tests the skin data module, the built-in fonts and the skin's modal message boxes. A TSkinData
 * sets the global SkinData to itself and owns GlobalColors while it lives. ChangeColors retints
 * that table, stops the main form painting, publishes "color.changed" on the global MessageBus and
 * emits the skin hub's colorsChanged. SkinMessage blocks in a modal loop, so each message test
 * first queues its answer with AnswerNextBox; the answer then runs inside that loop. Tests that
 * need a bus install one with TBusScope.
 */
#include "core/MessageBus.h"
#include "skin/SkinColors.h"
#include "skin/SkinFonts.h"
#include "skin/SkinHub.h"
#include "skin/Texts.h"
#include "skin/dmSkin.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFontInfo>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <stdexcept>

namespace {

// A bus installed as the program's bus for the life of a test.
struct TBusScope
{
    TMessageBus Bus;
    // The global points at the member, so the bus must not be used after the scope ends.
    TBusScope() { MessageBus = &Bus; }
    // Clearing the global on exit leaves no pointer to the destroyed Bus for later tests.
    ~TBusScope() { MessageBus = nullptr; }
};

// Tag object for callback subscriptions of this file.
void *TestTag()
{
    // A function-local static has one address for the whole run, so every subscription made in
    // this file carries the same tag.
    static int Tag;
    return &Tag;
}

TEST(SkinData, CreatesAndFreesTheColourTable)
{
    // Only one TSkinData may exist at a time, so no earlier test may have left one alive.
    ASSERT_EQ(SkinData, nullptr);
    {
        TSkinData Skin;
        EXPECT_EQ(SkinData, &Skin);
        ASSERT_NE(GlobalColors, nullptr);
        // A hue and saturation of -1 mean no theme has been applied yet.
        EXPECT_EQ(Skin.Hue(), -1);
        EXPECT_EQ(Skin.Sat(), -1);
        // This is the untinted window colour of the table before any ChangeColors.
        EXPECT_EQ(GlobalColors->WindowColor(), QColor(255, 243, 212));
    }
    // Destroying the skin data clears both globals.
    EXPECT_EQ(SkinData, nullptr);
    EXPECT_EQ(GlobalColors, nullptr);
}

TEST(SkinData, ChangeColorsTintsPublishesAndThawsThePaintedWindow)
{
    // Bus is declared before Skin, so it is destroyed after it and stays installed for as long as
    // Skin exists.
    TBusScope Bus;
    TSkinData Skin;
    QWidget Main;
    Skin.SetMainForm(&Main);
    int Published = 0;
    bool FrozenWhilePublished = false;
    QColor SeenCaption;
    Bus.Bus.Subscribe(QStringLiteral("color.changed"),
                      TMessageBusClientEvent(TestTag(), [&](void *, const QString &, const QVariant &) {
                          ++Published;
                          // Records whether painting of the main form was switched off at the
                          // moment of publication.
                          FrozenWhilePublished = !Main.updatesEnabled();
                          // Reads the table from inside the callback, which proves the new colours
                          // are in place before subscribers hear of the change.
                          SeenCaption = GlobalColors->GetByIndex(ListCaption);
                      }));
    int Changed = 0;
    // Main is the connection's context, so the connection to the long-lived hub is dropped when
    // Main is destroyed at the end of the test.
    QObject::connect(&SkinHub(), &TSkinHub::colorsChanged, &Main, [&] { ++Changed; });

    ASSERT_TRUE(Skin.ChangeColors(200, 55));
    EXPECT_EQ(Skin.Hue(), 200);
    EXPECT_EQ(Skin.Sat(), 55);
    EXPECT_EQ(Published, 1);
    EXPECT_TRUE(FrozenWhilePublished);
    // This is the caption colour the table gives at hue 200 and saturation 55.
    EXPECT_EQ(SeenCaption, QColor(3, 129, 193)); // subscribers read the new table
    // Painting is switched back on once publication is over.
    EXPECT_TRUE(Main.updatesEnabled());
    EXPECT_EQ(Changed, 1);
}

TEST(SkinData, RefusedHueChangesNothingAndTellsNobody)
{
    TBusScope Bus;
    TSkinData Skin;
    // A known theme is set first, so a refused change can be told apart from there being no theme
    // at all.
    ASSERT_TRUE(Skin.ChangeColors(120, -1));
    int Published = 0;
    // The subscription is made only after the accepted change, so Published counts refused calls
    // alone.
    Bus.Bus.Subscribe(
        QStringLiteral("color.changed"),
        TMessageBusClientEvent(TestTag(), [&](void *, const QString &, const QVariant &) { ++Published; }));
    const QColor Before = GlobalColors->GetByIndex(0);
    // -1 and 360 lie just outside the hue circle and 400 lies further out; each one is refused.
    for (int Hue : {-1, 360, 400}) {
        EXPECT_FALSE(Skin.ChangeColors(Hue, -1)) << Hue;
        EXPECT_EQ(Skin.Hue(), 120) << Hue;
        EXPECT_EQ(GlobalColors->GetByIndex(0), Before) << Hue;
    }
    EXPECT_EQ(Published, 0);
}

TEST(SkinData, PaintingResumesWhenASubscriberFails)
{
    TBusScope Bus;
    TSkinData Skin;
    QWidget Main;
    Skin.SetMainForm(&Main);
    // This subscriber throws, to check what happens to painting when publication fails part way.
    Bus.Bus.Subscribe(QStringLiteral("color.changed"),
                      TMessageBusClientEvent(TestTag(), [](void *, const QString &, const QVariant &) {
                          throw std::runtime_error("repaint failed");
                      }));
    // The exception passes out of ChangeColors to the caller.
    EXPECT_THROW(Skin.ChangeColors(30, -1), std::runtime_error);
    // Painting is switched back on even though ChangeColors left by an exception.
    EXPECT_TRUE(Main.updatesEnabled());
}

TEST(SkinData, ChangePngColorLeavesPicturesAloneWithoutATheme)
{
    TSkinData Skin;
    QImage Img(3, 2, QImage::Format_RGB888);
    Img.fill(QColor(192, 136, 1));
    const QImage Before = Img;
    // With no theme (hue -1) the picture is neither tinted nor converted to another format.
    Skin.ChangePngColor(Img);
    EXPECT_EQ(Img.format(), QImage::Format_RGB888);
    EXPECT_EQ(Img, Before);
}

TEST(SkinData, ChangePngColorTintsEveryFormatAndKeepsAlpha)
{
    TSkinData Skin;
    // Hue 120 is the theme every case below is tinted to.
    ASSERT_TRUE(Skin.ChangeColors(120, -1));
    const QColor Gold(192, 136, 1);
    const QColor Green(3, 193, 3); // gold at hue 120

    struct TCase
    {
        const char *Name;
        std::function<QImage()> Make;
    } Cases[] = {
        // Three pixels of three bytes leave padding at each row's end: a walk of three-byte
        // pixels over a wider format would go past the row.
        {"RGB888 odd width",
         [&] {
             QImage I(3, 3, QImage::Format_RGB888);
             I.fill(Gold);
             return I;
         }},
        {"RGB32",
         [&] {
             QImage I(5, 2, QImage::Format_RGB32);
             I.fill(Gold);
             return I;
         }},
        {"ARGB32 half transparent",
         [&] {
             QImage I(4, 4, QImage::Format_ARGB32);
             I.fill(QColor(192, 136, 1, 128));
             return I;
         }},
        {"ARGB32 premultiplied",
         [&] {
             QImage I(4, 4, QImage::Format_ARGB32_Premultiplied);
             I.fill(QColor(192, 136, 1, 128));
             return I;
         }},
        {"Indexed8 with a transparent entry",
         [&] {
             QImage I(5, 3, QImage::Format_Indexed8);
             I.setColorTable({Gold.rgb(), qRgba(192, 136, 1, 0)});
             I.fill(0);
             I.setPixel(4, 2, 1);
             return I;
         }},
    };
    for (const TCase &C : Cases) {
        QImage Src = C.Make();
        // Img shares its data with Src until ChangePngColor writes to it; Qt then detaches the
        // copy, so Src still holds the input pixels.
        QImage Img = Src;
        Skin.ChangePngColor(Img);
        // Every input format comes back converted to ARGB32.
        ASSERT_EQ(Img.format(), QImage::Format_ARGB32) << C.Name;
        ASSERT_EQ(Img.size(), Src.size()) << C.Name;
        for (int Y = 0; Y < Img.height(); ++Y) {
            for (int X = 0; X < Img.width(); ++X) {
                const QColor In = Src.pixelColor(X, Y);
                const QColor Out = Img.pixelColor(X, Y);
                // Alpha is carried over pixel by pixel, including the fully transparent palette
                // entry.
                ASSERT_EQ(Out.alpha(), In.alpha()) << C.Name << " at " << X << "," << Y;
                // Opaque pixels must match the tinted colour exactly; for fully transparent pixels
                // only alpha is checked.
                if (In.alpha() == 255) {
                    ASSERT_EQ(Out.rgb(), Green.rgb()) << C.Name << " at " << X << "," << Y;
                } else if (In.alpha() > 0) {
                    // Premultiplied storage rounds the colour a little before tinting.
                    ASSERT_LE(std::abs(Out.red() - Green.red()), 3) << C.Name;
                    ASSERT_GT(Out.green(), 180) << C.Name;
                    ASSERT_LE(Out.blue(), 6) << C.Name;
                }
            }
        }
    }
}

TEST(SkinFonts, BuiltInOpenSansServesBothLayoutFamilies)
{
    // The second call must also report success.
    ASSERT_TRUE(RegisterSkinFonts());
    EXPECT_TRUE(RegisterSkinFonts()); // once is enough, the second call only reports
    // Both layout family names are served by the built-in Open Sans at the pixel size asked for.
    const QFont Regular = SkinFont(QStringLiteral("Myriad Pro"), 14);
    const QFont Semi = SkinFont(QStringLiteral("Myriad Pro Semibold"), 21);
    EXPECT_EQ(Regular.pixelSize(), 14);
    EXPECT_EQ(Semi.pixelSize(), 21);
    EXPECT_TRUE(QFontInfo(Regular).family().startsWith(QLatin1String("Open Sans")))
        << QFontInfo(Regular).family().toStdString();
    EXPECT_TRUE(QFontInfo(Semi).family().startsWith(QLatin1String("Open Sans")))
        << QFontInfo(Semi).family().toStdString();
    // The semibold family must resolve to a heavier weight than the regular one.
    EXPECT_GT(QFontInfo(Semi).weight(), QFontInfo(Regular).weight());
}

// Answers the next modal box with Act, run once the box is up; the text and caption it showed
// go to *Text and *Caption.
void AnswerNextBox(std::function<void(QWidget *Box)> Act, QString *Text = nullptr, QString *Caption = nullptr)
{
    // A zero-delay single shot runs at the first turn of an event loop, which is the modal loop of
    // the SkinMessage call made next. The pointers are captured by value, and their targets stay
    // alive because the caller is blocked in SkinMessage.
    QTimer::singleShot(0, [=] {
        QWidget *Box = QApplication::activeModalWidget();
        // A failing ASSERT here leaves only this lambda, not the test.
        ASSERT_NE(Box, nullptr);
        if (Caption)
            *Caption = Box->windowTitle();
        if (Text) {
            // The message label is found by its object name; text in any format other than plain
            // text is recorded as a marker, so that tests expecting plain text fail.
            const QLabel *L = Box->findChild<QLabel *>(QStringLiteral("MessageText"));
            *Text = L->textFormat() == Qt::PlainText ? L->text() : QStringLiteral("<not plain text>");
        }
        Act(Box);
    });
}

void Click(QWidget *Box, int Index)
{
    // Buttons are named msgButton0, msgButton1 and so on, in the order they are shown.
    Box->findChild<QPushButton *>(QStringLiteral("msgButton%1").arg(Index))->click();
}

void PressEscape(QWidget *Box)
{
    QKeyEvent Esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    // Escape is sent to the box itself rather than to a button.
    QApplication::sendEvent(Box, &Esc);
}

TEST(SkinMessage, AnswersByButtonAndEscape)
{
    struct TCase
    {
        TMsgKind Kind;
        TMsgButtons Buttons;
        std::function<void(QWidget *)> Act;
        int Want;
        const char *Caption;
    } Cases[] = {
        {mkWarning, mbOKCancel, [](QWidget *B) { Click(B, 0); }, mrOk, "Warning"},
        {mkWarning, mbOKCancel, [](QWidget *B) { Click(B, 1); }, mrCancel, "Warning"},
        {mkError, mbOKCancel, PressEscape, mrCancel, "Error"},
        {mkInformation, mbOK, PressEscape, mrOk, "Information"},
        {mkError, mbOK, [](QWidget *B) { Click(B, 0); }, mrOk, "Error"},
    };
    for (const TCase &C : Cases) {
        QString Caption;
        // The answer must be queued before SkinMessage blocks.
        AnswerNextBox(C.Act, nullptr, &Caption);
        EXPECT_EQ(SkinMessage(nullptr, QStringLiteral("Question"), C.Kind, C.Buttons), C.Want) << C.Caption;
        EXPECT_EQ(Caption, QLatin1String(C.Caption));
    }
}

TEST(SkinMessage, CustomButtonsGiveTheirIndex)
{
    const QStringList Buttons = {QStringLiteral("&Overwrite"), QStringLiteral("&Rename"), QStringLiteral("&Skip"),
                                 QStringLiteral("&Cancel")};
    // A custom button list answers with the index of the button clicked.
    AnswerNextBox([](QWidget *B) { Click(B, 2); });
    EXPECT_EQ(SkinMessage(nullptr, QStringLiteral("File exists"), mkWarning, Buttons, 0, 3), 2);
    AnswerNextBox(PressEscape);
    // Escape answers with the last argument, 3 here, and not with the first button.
    EXPECT_EQ(SkinMessage(nullptr, QStringLiteral("File exists"), mkWarning, Buttons, 0, 3), 3);
}

TEST(SkinMessage, ShowsTextAsPlainTextWithLineBreaksForCarriageReturns)
{
    QString Shown;
    AnswerNextBox([](QWidget *B) { Click(B, 0); }, &Shown);
    SkinMessage(nullptr, QStringLiteral("New version is available!\rDo you want <b>it</b>?"), mkInformation,
                mbOKCancel);
    // The carriage return becomes a line break and the markup is shown literally.
    EXPECT_EQ(Shown, QStringLiteral("New version is available!\nDo you want <b>it</b>?"));
}

} // namespace

namespace {

TEST(SkinMessage, CaptionsAndButtonsGoThroughTheTranslator)
{
    // The translator prefixes "de:", so text that went through it can be recognised.
    SetSkinTranslator([](const QString &S) { return QStringLiteral("de:") + S; });
    QString Caption, OkText;
    AnswerNextBox(
        [&](QWidget *B) {
            OkText = B->findChild<QPushButton *>(QStringLiteral("msgButton0"))->text();
            Click(B, 0);
        },
        nullptr, &Caption);
    SkinMessage(nullptr, QStringLiteral("Text"), mkError, mbOKCancel);
    // The translator is removed right after the box closes, so later tests see untranslated text.
    SetSkinTranslator(nullptr);
    EXPECT_EQ(Caption, QStringLiteral("de:Error"));
    EXPECT_EQ(OkText, QStringLiteral("de:&OK"));
    // With no translator set, the caption is returned untranslated.
    EXPECT_EQ(SkinMessageCaption(mkError), QStringLiteral("Error"));
}

} // namespace

namespace {

// An encoder's error: its cause, its command line and hundreds of lines of its words. The box
// shows the cause, keeps the rest in a collapsed, scrollable "Details" area, and never grows past
// the screen, with OK always inside it.
TEST(SkinMessage, ALongToolOutputNeverPushesTheBoxPastTheScreen)
{
    // The first line is the cause, the second is the command line, and 400 lines of tool output
    // follow.
    QString Text = QStringLiteral("The encoder failed (exit code 1)\ndrv.mv -i \"/videos/a.avi\" -y \"/out/a.mp4\"\n");
    for (int I = 0; I < 400; ++I)
        Text += QStringLiteral("[h264 @ 0x55] error while decoding MB %1 0, bytestream -7\n").arg(I);
    const QRect Screen = QGuiApplication::primaryScreen()->availableGeometry();
    // The test needs a screen small enough that 400 lines of output could not fit on it.
    ASSERT_LE(Screen.height(), 1024); // a small screen, as the offscreen platform has
    struct TSeen
    {
        QString Label;
        int Collapsed = 0, Expanded = 0;
        bool OkInside = false, OkInsideExpanded = false;
        QString Details;
        bool DetailsHidden = false;
    } Seen;
    // Seen is captured by reference; it outlives the box because SkinMessage returns only after
    // the box closes.
    AnswerNextBox([&](QWidget *Box) {
        Seen.Label = Box->findChild<QLabel *>(QStringLiteral("MessageText"))->text();
        auto *Details = Box->findChild<QPlainTextEdit *>(QStringLiteral("MessageDetails"));
        auto *Toggle = Box->findChild<QPushButton *>(QStringLiteral("msgDetails"));
        auto *Ok = Box->findChild<QPushButton *>(QStringLiteral("msgButton0"));
        ASSERT_TRUE(Details && Toggle && Ok);
        // The details area starts collapsed.
        Seen.DetailsHidden = Details->isHidden();
        Seen.Collapsed = Box->frameGeometry().height();
        // OK counts as inside only when it is visible and its whole rectangle lies within the box.
        Seen.OkInside = Ok->isVisible() && Box->rect().contains(QRect(Ok->mapTo(Box, QPoint(0, 0)), Ok->size()));
        Toggle->click();
        // adjustSize lets the box take its expanded height before it is measured.
        Box->adjustSize();
        Seen.Expanded = Box->frameGeometry().height();
        Seen.OkInsideExpanded =
            Ok->isVisible() && Box->rect().contains(QRect(Ok->mapTo(Box, QPoint(0, 0)), Ok->size()));
        Seen.Details = Details->toPlainText();
        Click(Box, 0);
    });
    EXPECT_EQ(SkinMessage(nullptr, Text, mkError), mrOk);
    // Only the first line, the cause, is shown in the label.
    EXPECT_EQ(Seen.Label, QStringLiteral("The encoder failed (exit code 1)"));
    EXPECT_TRUE(Seen.DetailsHidden);
    EXPECT_LE(Seen.Collapsed, 300);
    EXPECT_TRUE(Seen.OkInside);
    EXPECT_LE(Seen.Expanded, Screen.height());
    EXPECT_GT(Seen.Expanded, Seen.Collapsed);
    EXPECT_TRUE(Seen.OkInsideExpanded);
    EXPECT_EQ(Seen.Details, Text); // the whole text, nothing lost
}

} // namespace
