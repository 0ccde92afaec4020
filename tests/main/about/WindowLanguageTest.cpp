#include "Options/OptionsPanel.h"
#include "Options/frOptions.h"
#include "engine/VideoProp.h"
#include "formats/FavDialog.h"
#include "formats/frFormats.h"
#include "main/AboutDlg.h"
#include "main/AddFileHelp.h"
#include "main/DoneDialog.h"
#include "main/DropFiles.h"
#include "main/Languages.h"
#include "main/MainForm.h"
#include "main/StepButton.h"
#include "skin/SettingsDlg.h"
#include "skin/SkinHub.h"
#include "skin/Texts.h"
#include "tests/main/window/WindowFixture.h"
#include "tests/main/window/WindowParts.h"
#include "tests/project/ProjectFixture.h"
#include "tests/support/TestSupport.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMap>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QScrollBar>
#include <QSet>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

class WindowLanguage : public ProjectTest
{
protected:
    void SetUp() override
    {
        ProjectTest::SetUp();
        Start();
        Window = std::make_unique<TMainForm>(Module);
        InstallLanguages(*Window, TestSupport::BinDir() + QStringLiteral("/locale"));
        Languages()->Apply(QStringLiteral("en"));
        Settle();
        Window->show();
    }
    void TearDown() override
    {
        Window.reset();
        ProjectTest::TearDown();
    }
    static void Settle()
    {
        for (int I = 0; I < 3; ++I)
            QCoreApplication::sendPostedEvents();
    }
    void CheckHints(const QString &Lang, const std::function<void(QWidget *, const QString &)> &Check);
    QMenu *LanguageMenu() const { return MenuBarOf(*Window)->findChild<QMenu *>(QStringLiteral("miLanguage")); }
    QAction *LanguageAction(const QString &Code) const
    {
        for (QAction *A : LanguageMenu()->actions())
            if (A->data().toString() == Code)
                return A;
        return nullptr;
    }
    // Every text the window shows in labels, buttons (their text and the tool tip that names a
    // picture button), the lines of the option pages' lists, menus and menu entries, by place.
    using TPlace = QPair<const void *, int>;
    QMap<TPlace, QString> Texts() const
    {
        QMap<TPlace, QString> Result;
        auto Add = [&Result](const void *Where, int Kind, const QString &Text) {
            if (!Text.isEmpty())
                Result.insert(TPlace(Where, Kind), Text);
        };
        for (QLabel *L : Window->findChildren<QLabel *>())
            Add(L, 0, L->text());
        for (QAbstractButton *B : Window->findChildren<QAbstractButton *>()) {
            Add(B, 0, B->text());
            Add(B, 1, B->toolTip());
        }
        for (QListWidget *List : Window->findChildren<QListWidget *>())
            for (int I = 0; I < List->count(); ++I)
                Add(List->item(I), 0, List->item(I)->text());
        for (QMenu *M : Window->findChildren<QMenu *>()) {
            if (M == LanguageMenu())
                continue; // its entries name the languages, each in its own way
            Add(M, 0, M->title());
            for (QAction *A : M->actions())
                Add(A, 0, A->text());
        }
        for (QAction *A : MenuBarOf(*Window)->actions())
            if (!A->menu())
                Add(A, 0, A->text());
        return Result;
    }

    // The texts of the program's catalogue template: every text extracted from the sources and
    // from the description document.
    static QSet<QString> CatalogueTexts()
    {
        QFile Pot(TestSupport::SourceDir() + QStringLiteral("/data/po/default.pot"));
        EXPECT_TRUE(Pot.open(QIODevice::ReadOnly | QIODevice::Text)) << Pot.fileName().toStdString();
        QSet<QString> Texts;
        QString Id;
        bool InId = false;
        auto Unquote = [](QString Line) {
            Line = Line.trimmed();
            Line = Line.mid(1, Line.size() - 2);
            return Line.replace(QStringLiteral("\\\""), QStringLiteral("\""))
                .replace(QStringLiteral("\\r"), QStringLiteral("\r"))
                .replace(QStringLiteral("\\n"), QStringLiteral("\n"));
        };
        for (const QString &Line : QString::fromUtf8(Pot.readAll()).split(QLatin1Char('\n'))) {
            if (Line.startsWith(QLatin1String("msgid ")) || Line.startsWith(QLatin1String("msgid_plural "))) {
                if (InId)
                    Texts.insert(Id);
                InId = true;
                Id = Unquote(Line.section(QLatin1Char(' '), 1));
            } else if (InId && Line.startsWith(QLatin1Char('"'))) {
                Id += Unquote(Line);
            } else {
                if (InId)
                    Texts.insert(Id);
                InId = false;
            }
        }
        return Texts;
    }

    std::unique_ptr<TMainForm> Window;
};

TEST_F(WindowLanguage, MenuSwitchRetranslatesTheWholeWindowAndIsStored)
{
    ASSERT_NE(LanguageMenu(), nullptr);
    const QList<QAction *> Entries = LanguageMenu()->actions();
    ASSERT_GE(Entries.size(), 6);
    EXPECT_EQ(Entries[0]->data().toString(), QStringLiteral("en"));
    EXPECT_TRUE(Entries[0]->isChecked());

    const QMap<TPlace, QString> English = Texts();
    ASSERT_FALSE(English.isEmpty());
    // Every text shown is one of the catalogues' texts (a text the extraction cannot see would
    // stay English in every language), except data: numbers, paths.
    const QSet<QString> Known = CatalogueTexts();
    ASSERT_GT(Known.size(), 100);
    // A tool tip may name its keys after the text: "Edit (Ctrl+2)"; the text is what is translated,
    // the keys are named by Qt in the language's words ("Strg+2").
    static const QRegularExpression WithKeys(QStringLiteral("^(.*) \\(((Ctrl|Shift|Alt|Meta)\\+[^)]*)\\)$"));
    auto TextOf = [](const QString &Shown) {
        const QRegularExpressionMatch Match = WithKeys.match(Shown);
        return Match.hasMatch() ? Match.captured(1) : Shown;
    };
    for (const QString &Shown : English) {
        const QString Text = TextOf(Shown);
        const bool Data =
            !Text.contains(QRegularExpression(QStringLiteral("[A-Za-z]"))) || Text.startsWith(QLatin1Char('/'));
        if (!Data && !Text.contains(QLatin1Char('\n'))) {
            EXPECT_TRUE(Known.contains(Text)) << "not in the catalogues: " << Text.toStdString();
        }
    }
    ASSERT_NE(LanguageAction(QStringLiteral("de")), nullptr);
    LanguageAction(QStringLiteral("de"))->trigger();
    Settle();
    EXPECT_EQ(Languages()->Current(), QStringLiteral("de"));
    EXPECT_EQ(Window->Desktop().Language, QStringLiteral("de"));
    ASSERT_NE(LanguageAction(QStringLiteral("de")), nullptr); // the menu was built again
    EXPECT_TRUE(LanguageAction(QStringLiteral("de"))->isChecked());
    EXPECT_FALSE(LanguageAction(QStringLiteral("en"))->isChecked());

    const QMap<TPlace, QString> German = Texts();
    int Changed = 0;
    for (auto It = English.cbegin(); It != English.cend(); ++It) {
        const QString Now = German.value(It.key());
        Changed += Now != It.value();
        if (It.value().contains(QLatin1Char('\n'))) // put together from several translated texts
            EXPECT_NE(Now, It.value()) << "not retranslated: " << It.value().toStdString();
        else if (TextOf(It.value()) != It.value()) // a text with its keys
            EXPECT_TRUE(Now.startsWith(Languages()->Translate(TextOf(It.value())) + QStringLiteral(" (")))
                << "not retranslated: " << It.value().toStdString() << " became " << Now.toStdString();
        else // a single text, or data such as a count, which passes unchanged
            EXPECT_EQ(Now, Languages()->Translate(It.value())) << "not retranslated: " << It.value().toStdString();
    }
    EXPECT_GE(Changed, 10);

    // The open dialog's file types, named by the description document, are read in German too.
    const QString Filter = DialogFilterText(Module->SchemeXML());
    EXPECT_TRUE(Filter.startsWith(QStringLiteral("Alle unterstützten Videos|"))) << Filter.toStdString();
    EXPECT_TRUE(Filter.contains(QStringLiteral("|MPEG-Transportstrom (ts,mts,m2ts,m2t,tp,trp)|")))
        << Filter.toStdString();

    // The same language again changes nothing.
    EXPECT_FALSE(Languages()->Apply(QStringLiteral("de")));
    Settle();
    EXPECT_EQ(Texts(), German);
}

// No caption is cut off in any shipped language: the step buttons fit theirs by size or on two
// lines, and every single-line label and push button is wide enough for its text.
TEST_F(WindowLanguage, TextsFitTheirPlaceInEveryLanguage)
{
    for (const char *Code : {"en", "de", "fr", "es", "ru", "pt_BR"}) {
        Languages()->Apply(QString::fromLatin1(Code));
        Settle();
        for (int I = 0; I < 3; ++I) {
            const TStepButton::TCaptionLayout Caption = StepButtonOf(*Window, I)->Caption();
            EXPECT_FALSE(Caption.Elided) << Code << ": " << StepButtonOf(*Window, I)->text().toStdString();
        }
        for (int Step : {0, 1}) { // the file list, then the formats and option pages
            Window->ClickStep(Step);
            Settle();
            for (QPushButton *B : Window->findChildren<QPushButton *>()) {
                if (B->text().isEmpty() || !B->isVisibleTo(Window.get()))
                    continue;
                // Inside its panel, and wide enough for its text.
                EXPECT_TRUE(B->parentWidget()->rect().contains(B->geometry()))
                    << Code << ": " << B->text().toStdString();
                const int Needed = B->fontMetrics().horizontalAdvance(QString(B->text()).remove(QLatin1Char('&')));
                EXPECT_LE(Needed, B->width() - 8) << Code << ": " << B->text().toStdString();
            }
            for (QAbstractButton *B : Window->findChildren<QAbstractButton *>()) {
                if ((qobject_cast<QCheckBox *>(B) || qobject_cast<QRadioButton *>(B)) && B->isVisibleTo(Window.get())) {
                    EXPECT_LE(B->sizeHint().width(), B->width()) << Code << ": " << B->text().toStdString();
                }
            }
            for (QLabel *L : Window->findChildren<QLabel *>()) {
                if (L->text().isEmpty() || L->wordWrap() || L->text().contains(QLatin1Char('\n')) ||
                    !L->isVisibleTo(Window.get()) || L->text().contains(QLatin1Char('/')))
                    continue; // several lines, or a path the label elides
                EXPECT_LE(L->fontMetrics().horizontalAdvance(L->text()), L->contentsRect().width())
                    << Code << ": " << L->text().toStdString();
            }
        }
    }
}

// Every text of a place that does not fit it, in Root and its children as they are shown: one
// line per fault, "what: text (needed > room)".
QStringList TextsThatDoNotFit(QWidget *Root)
{
    QStringList Faults;
    auto Shown = [Root](QWidget *W) { return W == Root || W->isVisibleTo(Root); };
    auto Fault = [&Faults](const char *What, const QString &Text, int Needed, int Room) {
        if (Needed > Room)
            Faults << QStringLiteral("%1: \"%2\" (%3 > %4)").arg(QLatin1String(What), Text).arg(Needed).arg(Room);
    };
    // Inside its parent: a part that sticks out is cut off by it.
    auto Inside = [&Faults](QWidget *W, const QString &Text) {
        const QRect G = W->geometry();
        if (W->parentWidget() && !W->isWindow() && (G.left() < 0 || G.right() >= W->parentWidget()->width()))
            Faults << QStringLiteral("cut off by its panel: \"%1\" (%2..%3 of %4)")
                          .arg(Text)
                          .arg(G.left())
                          .arg(G.right())
                          .arg(W->parentWidget()->width());
    };
    for (QLabel *L : Root->findChildren<QLabel *>()) {
        if (L->text().isEmpty() || !Shown(L) || L->textFormat() == Qt::RichText || !L->pixmap().isNull())
            continue;
        const QFontMetrics M = L->fontMetrics();
        const QRect Room = L->contentsRect().adjusted(L->indent() > 0 ? L->indent() : 0, 0, 0, 0);
        Inside(L, L->text());
        if (L->wordWrap()) {
            Fault("label, wrapped", L->text(), L->heightForWidth(L->width()), L->height());
            if (L->parentWidget() && L->geometry().bottom() >= L->parentWidget()->height())
                Faults << QStringLiteral("wrapped label below its panel: \"%1\"").arg(L->text());
            continue;
        }
        const QStringList Lines = L->text().split(QLatin1Char('\n'));
        for (const QString &Line : Lines)
            Fault("label", Line, M.horizontalAdvance(Line), Room.width());
        Fault("label, lines", L->text(), int(Lines.size()) * M.height(), Room.height());
    }
    for (QAbstractButton *B : Root->findChildren<QAbstractButton *>()) {
        if (!Shown(B))
            continue;
        if (auto *Step = qobject_cast<TStepButton *>(B)) {
            if (Step->Caption().Elided)
                Faults << QStringLiteral("step caption cut: \"%1\"").arg(Step->text());
            continue;
        }
        const QString Text = QString(B->text()).remove(QLatin1Char('&'));
        if (Text.isEmpty())
            continue;
        Inside(B, Text);
        if (qobject_cast<QCheckBox *>(B) || qobject_cast<QRadioButton *>(B)) {
            Fault("check box", Text, B->sizeHint().width(), B->width());
            continue;
        }
        const int Icon = B->icon().isNull() ? 0 : B->iconSize().width() + 4;
        Fault("button", Text, B->fontMetrics().horizontalAdvance(Text) + Icon, B->width() - 8);
    }
    // Painted captions.
    for (TCaptionLabel *C : Root->findChildren<TCaptionLabel *>())
        if (Shown(C)) {
            const QString Text = TranslateText(C->Text().toUtf8().constData());
            Fault("panel caption", Text, QFontMetrics(SkinFont(13, true)).horizontalAdvance(Text) + 2 * 12, C->width());
        }
    for (TAddFileHelpFrame *Help : Root->findChildren<TAddFileHelpFrame *>())
        if (Shown(Help))
            Inside(Help, Help->DropLabel()->text());
    // The folder card of the "Convert to" page: its caption in 13 px bold, 16 px in from each side.
    for (QAbstractButton *Card : Root->findChildren<QAbstractButton *>(QStringLiteral("bnSetDefault")))
        if (Shown(Card)) {
            const QString Text = TranslateText("Save converted files to...");
            Fault("folder card", Text, QFontMetrics(SkinFont(13, true)).horizontalAdvance(Text), Card->width() - 32);
        }
    return Faults;
}

// The hints under the option fields, each shown as a refused value shows it: a frame rate
// (the longest hint), a bit rate, a picture size and a relative output folder.
void WindowLanguage::CheckHints(const QString &Lang, const std::function<void(QWidget *, const QString &)> &Check)
{
    // The field of the pages shown (pages built before wait for their deletion); its hint is
    // beside it.
    auto Field = [this](const char *Name) -> QLineEdit * {
        for (QLineEdit *Edit : Window->findChildren<QLineEdit *>(QLatin1String(Name)))
            if (Edit->parentWidget()->isVisibleTo(Window.get()))
                return Edit;
        return nullptr;
    };
    const struct
    {
        const char *Field, *Bad, *Hint;
    } Cases[] = {{"edFrameRate", "x", "lbStreamHint"},
                 {"edBitrate", "999999", "lbStreamHint"},
                 {"edWidth", "7", "lbResizeHint"}};
    for (const auto &C : Cases) {
        QLineEdit *Edit = Field(C.Field);
        ASSERT_NE(Edit, nullptr) << C.Field;
        auto *Hint = Edit->parentWidget()->findChild<QLabel *>(QLatin1String(C.Hint));
        ASSERT_NE(Hint, nullptr) << C.Hint;
        Edit->setText(QString::fromLatin1(C.Bad));
        emit Edit->textEdited(Edit->text());
        EXPECT_TRUE(Hint->isVisibleTo(Window.get())) << C.Field;
        Check(Window.get(), Lang + QStringLiteral(", hint of ") + QLatin1String(C.Field));
        Edit->clear();
        emit Edit->textEdited(QString());
    }
    QLineEdit *Path = nullptr;
    for (QLineEdit *Edit : Window->findChildren<QLineEdit *>(QStringLiteral("edPath")))
        if (Edit->parentWidget()->isVisibleTo(Window.get()))
            Path = Edit;
    ASSERT_NE(Path, nullptr);
    auto *PathHint = Path->parentWidget()->findChild<QLabel *>(QStringLiteral("lbPathHint"));
    ASSERT_NE(PathHint, nullptr);
    Path->setText(QStringLiteral("relative"));
    emit Path->editingFinished();
    EXPECT_TRUE(PathHint->isVisibleTo(Window.get()));
    Check(Window.get(), Lang + QStringLiteral(", hint of the output folder"));
    PathHint->hide();
}

// Every text fits its place in every language: the window on each step (the empty list with its
// help, a list long enough for its scroll bar, the formats and every option page opened for a
// format, a sound-only format, devices and today's formats, the convert step) and each dialog.
TEST_F(WindowLanguage, EveryTextFitsItsPlaceOnEveryStepAndDialog)
{
    Window->resize(800, 674);
    QStringList Faults;
    const std::function<void(QWidget *, const QString &)> Check = [&Faults](QWidget *Root, const QString &Where) {
        for (const QString &F : TextsThatDoNotFit(Root))
            Faults << Where + QStringLiteral(": ") + F;
    };
    auto OpenEveryPage = [this] {
        for (TOptionsFrame *Page : Window->findChild<TOptionsPanel *>()->Pages())
            if (Page->ExpandState() == TOptionsFrame::esCollapsed)
                Page->Toggle();
        Settle();
    };
    QStringList Files;
    for (int I = 1; I <= 12; ++I)
        Files << QStringLiteral("/videos/clip %1.avi").arg(I);
    const char *const Codes[] = {"en", "de", "fr", "es", "ru", "pt_BR"};
    for (const char *Code : Codes) {
        const QString Lang = QString::fromLatin1(Code);
        Languages()->Apply(Lang);
        Settle();
        // All three step captions at one size.
        QSet<int> Sizes;
        for (int I = 0; I < 3; ++I)
            Sizes << StepButtonOf(*Window, I)->Caption().PixelSize;
        if (Sizes.size() != 1)
            Faults << Lang + QStringLiteral(": step captions at %1 sizes").arg(Sizes.size());
        Check(Window.get(), Lang + QStringLiteral(", empty list"));
    }
    AddRows(*Module->Store(), Files);
    ViewOf(*Window)->LoadData();
    Settle();
    for (const char *Code : Codes) {
        const QString Lang = QString::fromLatin1(Code);
        Languages()->Apply(Lang);
        Window->ClickStep(0);
        Settle();
        Check(Window.get(), Lang + QStringLiteral(", list"));
        for (const char *Target : {"AVI", "MP3", "dev:1", "MKV", "WebM", "MP4HEVC", "AV1", "dev:18", "dev:23"}) {
            ConvertProperties->SetConvertTypeStr(QString::fromLatin1(Target));
            Window->findChild<TOptionsPanel *>()->BuildOptions();
            Window->ClickStep(1);
            OpenEveryPage();
            Check(Window.get(), Lang + QStringLiteral(", edit ") + QLatin1String(Target));
            if (qstrcmp(Target, "AVI") == 0)
                CheckHints(Lang, Check);
        }
        Window->ClickStep(2);
        Settle();
        Check(Window.get(), Lang + QStringLiteral(", convert"));

        TFavDialog Favorite(Window.get());
        Favorite.show();
        Check(&Favorite, Lang + QStringLiteral(", favorite dialog"));
        TCompleteDialog Done(Window.get(), QStringLiteral("/videos"));
        TRunSummary Summary;
        Summary.Files = 3;
        Summary.Converted = 2;
        Summary.StoppedOnError = true;
        Summary.Failures << TFileReport{1, QStringLiteral("/videos/clip 1.avi"), QStringLiteral("Damaged file")};
        Done.SetResult(Summary);
        Done.show();
        Check(&Done, Lang + QStringLiteral(", completion dialog"));
        TAboutDialog About(Window.get(), [](const QString &) {});
        About.show();
        Check(&About, Lang + QStringLiteral(", about dialog"));
        TSettingsDialog Settings(Window.get());
        Settings.show();
        Check(&Settings, Lang + QStringLiteral(", settings dialog"));
    }
    EXPECT_TRUE(Faults.isEmpty()) << Faults.join(QLatin1Char('\n')).toStdString();
}

} // namespace
