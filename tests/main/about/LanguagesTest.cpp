/*
 * Checks the interface-language code: the language menu's order, tick and captions, the pairing of
 * language and country codes with Qt locales, live switching through TLanguages, the choice of
 * help page and the choice of start language. The LanguageSwitch fixture builds a TLanguages on
 * the build's locale folder and routes the skin's translator through it, then clears that hook in
 * TearDown. Switching tests read the About dialog's texts before and after Apply, flushing posted
 * events in between so the retranslation has run.
 */
#include "main/Languages.h"
#include "main/AboutDlg.h"
#include "skin/Texts.h"
#include "skin/dmSkin.h"
#include "tests/support/TestSupport.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLibraryInfo>
#include <QMap>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Menu codes in menu order, so a case's expected order compares as one list.
QStringList Codes(const QList<TLanguageItem> &Items)
{
    QStringList Result;
    for (const TLanguageItem &Item : Items)
        Result << Item.Code;
    return Result;
}

// Codes of the checked items joined by spaces. Two ticks would read "a b" and none an empty
// string, so a test also catches a wrong number of ticks.
QString Ticked(const QList<TLanguageItem> &Items)
{
    QString Result;
    for (const TLanguageItem &Item : Items)
        if (Item.Checked)
            Result += Item.Code + QLatin1Char(' ');
    return Result.trimmed();
}

// Captions in menu order.
QStringList Captions(const QList<TLanguageItem> &Items)
{
    QStringList Result;
    for (const TLanguageItem &Item : Items)
        Result << Item.Caption;
    return Result;
}

// The shipped name catalogues, compiled into the program folder by the build.
const TLanguageNames &ShippedNames()
{
    // A function-local static, so the catalogues are read once on first use and shared by every
    // test.
    static const TLanguageNames Names(TestSupport::BinDir() + QStringLiteral("/locale"));
    return Names;
}

TEST(LanguageMenu, EnglishFirstThenByNameWithTheTickOnTheBestMatch)
{
    // Each case gives the installed codes, the current code, the expected menu order and the
    // expected tick.
    const QStringList DeRu{QStringLiteral("de"), QStringLiteral("ru")};
    const QStringList All{QStringLiteral("de"), QStringLiteral("es"), QStringLiteral("fr"), QStringLiteral("pt_BR"),
                          QStringLiteral("ru")};
    struct
    {
        QStringList Installed;
        const char *Current;
        QStringList Order;
        const char *Tick;
    } const Cases[] = {
        {DeRu, "de", {"en", "de", "ru"}, "de"},
        {DeRu, "de_DE", {"en", "de", "ru"}, "de"}, // the language part of the system's code
        {DeRu, "xx", {"en", "de", "ru"}, "en"},
        {DeRu, "en", {"en", "de", "ru"}, "en"},
        {DeRu, "DE", {"en", "de", "ru"}, "en"}, // codes are matched with their letter case
        {All, "en", {"en", "fr", "de", "pt_BR", "ru", "es"}, "en"},
        {All, "pt_BR", {"en", "de", "es", "fr", "pt_BR", "ru"}, "pt_BR"}, // by the names in Portuguese
        {All, "pt_PT", {"en", "fr", "de", "pt_BR", "ru", "es"}, "en"},
        {All, "de_DE", {"en", "de", "fr", "pt_BR", "ru", "es"}, "de"},
        {{"de", "de_AT", "en"}, "de_AT", {"en", "de", "de_AT"}, "de_AT"},
        {{}, "ru", {"en"}, "en"},
    };
    // English always comes first, even when not installed: an empty list yields just "en". The
    // rest sort by name in the current language, so "en" puts French before German and "de_DE"
    // puts Deutsch first. The tick goes to an exact code, else to the language part before "_"
    // (de_DE gives de, and de_AT wins over de when installed), else to en. pt_PT ticks en because
    // no "pt" is installed. "DE" matches nothing because letter case counts.
    for (const auto &C : Cases) {
        const QList<TLanguageItem> Items =
            LanguageMenuItems(C.Installed, QString::fromLatin1(C.Current), ShippedNames());
        EXPECT_EQ(Codes(Items), C.Order) << C.Current;
        EXPECT_EQ(Ticked(Items), QString::fromLatin1(C.Tick)) << C.Current;
    }
    // A code the system has no name for reads "<unknown>".
    EXPECT_EQ(LanguageName(QStringLiteral("xx")), QStringLiteral("<unknown>"));
}

TEST(LanguageMenu, CaptionsNameTheLanguageInTheInterfaceLanguageAndInItsOwn)
{
    const QStringList All{QStringLiteral("de"), QStringLiteral("es"), QStringLiteral("fr"), QStringLiteral("pt_BR"),
                          QStringLiteral("ru")};
    struct
    {
        const char *Current;
        QStringList Captions;
    } const Cases[] = {
        {"en",
         {"English", "French / Français", "German / Deutsch", "Portuguese (Brazil) / Português (Brasil)",
          "Russian / Русский", "Spanish / Español"}},
        {"xx",
         {"English", "French / Français", "German / Deutsch", "Portuguese (Brazil) / Português (Brasil)",
          "Russian / Русский", "Spanish / Español"}},
        {"de_DE",
         {"Englisch / English", "Deutsch", "Französisch / Français", "Portugiesisch (Brasilien) / Português (Brasil)",
          "Russisch / Русский", "Spanisch / Español"}},
        {"ru",
         {"Английский / English", "Испанский / Español", "Немецкий / Deutsch",
          "Португальский (Бразилия) / Português (Brasil)", "Русский", "Французский / Français"}},
        {"fr",
         {"Anglais / English", "Allemand / Deutsch", "Espagnol / Español", "Français",
          "Portugais (Brésil) / Português (Brasil)", "Russe / Русский"}},
    };
    // A caption is the name in the interface language, then "/", then the language's own name. The
    // entry for the interface language itself, and English under English, show a single name.
    // Sorting follows the translated names, so under Russian the Cyrillic names set the order. An
    // unknown code such as xx falls back to the English names.
    for (const auto &C : Cases)
        EXPECT_EQ(Captions(LanguageMenuItems(All, QString::fromLatin1(C.Current), ShippedNames())), C.Captions)
            << C.Current;

    // Without the name catalogues the names stay untranslated: the system's name and the code.
    const QTemporaryDir Empty;
    // An empty folder has no name catalogues, so names are the system's English ones followed by
    // the code.
    const TLanguageNames None(Empty.path());
    EXPECT_EQ(Captions(LanguageMenuItems({QStringLiteral("de"), QStringLiteral("pt_BR")}, QStringLiteral("de"), None)),
              (QStringList{"English / en", "German / de", "Portuguese (Brazil) / pt_BR"}));
    // A language the catalogues do not name keeps the system's name and its code.
    EXPECT_EQ(Captions(LanguageMenuItems({QStringLiteral("eo")}, QStringLiteral("de"), ShippedNames())),
              (QStringList{"Englisch / English", "Esperanto / eo"}));
}

TEST(LanguageMenu, ACountryIsPairedOnlyWithItsOwnLanguage)
{
    // Both bare language codes and language_country pairs are known.
    const TLanguagesEx Languages;
    for (const char *Code : {"de", "de_DE", "de_AT", "pt_BR", "ru", "en_US"})
        EXPECT_TRUE(Languages.Knows(QString::fromLatin1(Code))) << Code;
    // Every pair names a locale of that very language and country.
    for (const QLocale &L : QLocale::matchingLocales(QLocale::AnyLanguage, QLocale::AnyScript, QLocale::AnyTerritory)) {
        // Locales without a territory are skipped, as is the C locale.
        if (L.territory() == QLocale::AnyTerritory || L.language() == QLocale::C)
            continue;
        // With both flags Qt gives the two-letter code where one exists, else a three-letter one.
        const QString Language = QLocale::languageToCode(L.language(), QLocale::ISO639Part1 | QLocale::ISO639Part2);
        const QString Pair = Language + QLatin1Char('_') + QLocale::territoryToCode(L.territory());
        // Only pairs that TLanguagesEx knows are checked. LocaleOf must return that same language
        // and territory, so no country is joined to another language's locale.
        if (!Languages.Knows(Pair))
            continue;
        const QLocale Found = Languages.LocaleOf(Pair);
        EXPECT_EQ(Found.language(), L.language()) << Pair.toStdString();
        EXPECT_EQ(Found.territory(), L.territory()) << Pair.toStdString();
    }
    EXPECT_FALSE(Languages.Knows(QStringLiteral("xx_YY")));
}

// The shipped catalogues, compiled into the program folder by the build.
class LanguageSwitch : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The folder must exist, otherwise every later check would pass on empty catalogues or
        // fail for the wrong reason.
        LocaleDir = TestSupport::BinDir() + QStringLiteral("/locale");
        ASSERT_TRUE(QDir(LocaleDir).exists()) << LocaleDir.toStdString();
        // With no vendor site the dialog's version check cannot succeed. Its label then ends on
        // the fixed "could not check" text that the tests wait for.
        qunsetenv("TV_VENDOR_SITE");
        Langs = std::make_unique<TLanguages>(LocaleDir);
        // The lambda captures this. TearDown clears the hook before the fixture destroys Langs, so
        // no skin text calls into a freed object.
        SetSkinTranslator([this](const QString &S) { return Langs->Translate(S); });
    }
    void TearDown() override { SetSkinTranslator({}); }

    // Every text shown by the dialog's labels and buttons, by object.
    static QMap<QObject *, QString> Texts(QWidget *Root)
    {
        // Keyed by widget pointer, so maps taken before and after a switch compare each widget
        // with itself. Empty texts are left out.
        QMap<QObject *, QString> Result;
        for (QLabel *L : Root->findChildren<QLabel *>())
            if (!L->text().isEmpty())
                Result.insert(L, L->text());
        for (QAbstractButton *B : Root->findChildren<QAbstractButton *>())
            if (!B->text().isEmpty())
                Result.insert(B, B->text());
        return Result;
    }

    QString LocaleDir;
    std::unique_ptr<TLanguages> Langs;
};

TEST_F(LanguageSwitch, EveryShownTextChangesLiveAndTheSameCodeChangesNothing)
{
    // The locale folder must hold catalogues for all five codes the tests switch to.
    for (const char *Code : {"de", "fr", "es", "ru", "pt_BR"})
        EXPECT_TRUE(InstalledLanguages(LocaleDir).contains(QLatin1String(Code))) << Code;
    TAboutDialog Dialog(nullptr, {});
    Dialog.show();
    // Waiting for the final answer keeps the "Checking..." text from changing on its own between
    // the snapshots.
    QTRY_COMPARE_WITH_TIMEOUT(Dialog.NewVersionLabel()->text(), QStringLiteral("Could not check for a new version."),
                              5000);
    const QMap<QObject *, QString> English = Texts(&Dialog);
    // Not translated: the product name and the user's data (build number, date).
    ASSERT_TRUE(Langs->Apply(QStringLiteral("de_DE"))); // the system's code finds the "de" catalogue
    // Retranslation runs from posted events, and the second flush handles any event that the first
    // one posted.
    QCoreApplication::sendPostedEvents();
    QCoreApplication::sendPostedEvents();
    const QMap<QObject *, QString> German = Texts(&Dialog);
    // Every shown text is its translation now (a text set once and never again would still be
    // English); the build number and the date are data and pass unchanged.
    for (auto It = English.cbegin(); It != English.cend(); ++It)
        EXPECT_EQ(German.value(It.key()), Langs->Translate(It.value()))
            << "not retranslated: " << It.value().toStdString();
    // The check's answer is retranslated too, not just the texts set when the dialog was built.
    EXPECT_EQ(Dialog.NewVersionLabel()->text(), QStringLiteral("Suche nach neuer Version fehlgeschlagen."));
    EXPECT_EQ(Dialog.BuildLabel()->text(), English.value(Dialog.BuildLabel()));

    // Applying the same code again returns false, and so does DE_de, and no text changes.
    EXPECT_FALSE(Langs->Apply(QStringLiteral("de_DE")));
    EXPECT_FALSE(Langs->Apply(QStringLiteral("DE_de")));
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(Texts(&Dialog), German);

    // Going back to en must restore every text exactly, so the whole map equals the first
    // snapshot.
    ASSERT_TRUE(Langs->Apply(QStringLiteral("en")));
    QCoreApplication::sendPostedEvents();
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(Texts(&Dialog), English);
}

// Qt's own texts (the file dialog's labels, standard buttons) follow the chosen language where
// Qt's catalogues are installed, and go back to English with it.
TEST_F(LanguageSwitch, QtsOwnTextsFollowTheLanguage)
{
    const QString Folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    if (!QFile::exists(Folder + QStringLiteral("/qtbase_de.qm")))
        GTEST_SKIP() << "Qt's catalogues are not installed in " << Folder.toStdString();
    // A string from Qt's own file dialog context, not one of the program's texts.
    const auto FileDialogText = [] { return QCoreApplication::translate("QFileDialog", "Look in:"); };
    ASSERT_EQ(FileDialogText(), QStringLiteral("Look in:"));
    ASSERT_TRUE(Langs->Apply(QStringLiteral("de_DE")));
    EXPECT_EQ(FileDialogText(), QStringLiteral("Suchen in:"));
    ASSERT_TRUE(Langs->Apply(QStringLiteral("ru")));
    // After Russian the text is neither the German nor the English one, so the German catalogue no
    // longer answers.
    EXPECT_NE(FileDialogText(), QStringLiteral("Suchen in:"));
    EXPECT_NE(FileDialogText(), QStringLiteral("Look in:"));
    ASSERT_TRUE(Langs->Apply(QStringLiteral("en")));
    // en removes Qt's catalogue again rather than keeping the last one.
    EXPECT_EQ(FileDialogText(), QStringLiteral("Look in:"));
}

TEST_F(LanguageSwitch, UnknownCodeKeepsEnglishTexts)
{
    // An unknown code is still accepted and reported by Current. With no catalogue the texts stay
    // English.
    ASSERT_TRUE(Langs->Apply(QStringLiteral("xx")));
    EXPECT_EQ(Langs->Current(), QStringLiteral("xx"));
    EXPECT_EQ(Langs->Translate(QStringLiteral("Language")), QStringLiteral("Language"));
    ASSERT_TRUE(Langs->Apply(QStringLiteral("ru")));
    EXPECT_EQ(Langs->Translate(QStringLiteral("Language")), QStringLiteral("Язык"));
    // A text that the Russian catalogue lacks comes back unchanged.
    EXPECT_EQ(Langs->Translate(QStringLiteral("A text without translation")),
              QStringLiteral("A text without translation"));
}

// The About dialog's texts fit their places in every language, the version check's answers
// included (a text wider than its label would be cut off).
TEST_F(LanguageSwitch, AboutDialogTextsFitInEveryLanguage)
{
    TAboutDialog Dialog(nullptr, {});
    Dialog.show();
    // The dialog stays open across all six switches, so each language is measured on the same
    // widgets as retranslated live.
    for (const char *Code : {"en", "de", "fr", "es", "ru", "pt_BR"}) {
        Langs->Apply(QString::fromLatin1(Code));
        QCoreApplication::sendPostedEvents();
        QCoreApplication::sendPostedEvents();
        const QLabel *Answer = Dialog.NewVersionLabel();
        // All four answers are measured in the answer label's font against its width, since any of
        // them can appear there later, not only the one now shown.
        for (const char *Text : {"Checking for a new version...", "Could not check for a new version.",
                                 "You are using the latest version!", "New version is available!"})
            EXPECT_LE(Answer->fontMetrics().horizontalAdvance(Langs->Translate(QString::fromUtf8(Text))),
                      Answer->width())
                << Code << ": " << Langs->Translate(QString::fromUtf8(Text)).toStdString();
        for (QLabel *L : Dialog.findChildren<QLabel *>()) {
            // Word-wrapping labels grow in height instead of being cut, so only single-line labels
            // are measured.
            if (L->text().isEmpty() || L->wordWrap())
                continue;
            EXPECT_LE(L->fontMetrics().horizontalAdvance(L->text()), L->contentsRect().width())
                << Code << ": " << L->text().toStdString();
        }
    }
}

// A count reads correctly in every language: the catalogue's plural form is chosen by the
// language's rule (Russian has three forms; French and Portuguese use the singular for 0).
TEST_F(LanguageSwitch, CountsUseTheLanguagesPluralForms)
{
    struct
    {
        const char *Code;
        qint64 Count;
        const char *Text;
    } const Cases[] = {
        {"en", 0, "0 files are converted"},
        {"en", 1, "1 file is converted"},
        {"en", 2, "2 files are converted"},
        {"de", 1, "1 Datei wurde umgewandelt"},
        {"de", 0, "0 Dateien wurden umgewandelt"},
        {"de", 21, "21 Dateien wurden umgewandelt"},
        {"es", 1, "Se ha convertido 1 archivo"},
        {"es", 3, "Se han convertido 3 archivos"},
        {"fr", 0, "0 fichier a été converti"},
        {"fr", 1, "1 fichier a été converti"},
        {"fr", 2, "2 fichiers ont été convertis"},
        {"pt_BR", 0, "0 arquivo foi convertido"},
        {"pt_BR", 1, "1 arquivo foi convertido"},
        {"pt_BR", 7, "7 arquivos foram convertidos"},
        {"ru", 1, "1 файл преобразован"},
        {"ru", 2, "2 файла преобразованы"},
        {"ru", 4, "4 файла преобразованы"},
        {"ru", 5, "5 файлов преобразовано"},
        {"ru", 11, "11 файлов преобразовано"},
        {"ru", 12, "12 файлов преобразовано"},
        {"ru", 21, "21 файл преобразован"},
        {"ru", 22, "22 файла преобразованы"},
        {"ru", 0, "0 файлов преобразовано"},
        {"ru", 111, "111 файлов преобразовано"},
        {"ru", 5000000001, "5000000001 файл преобразован"}, // beyond int: the last digits decide
        {"xx", 1, "1 file is converted"},                   // no catalogue: English
        {"xx", 2, "2 files are converted"},
    };
    // Russian uses one form for 1, 21 and 5000000001, another for 2, 4 and 22, and a third for 0,
    // 5, 11, 12 and 111. The last two digits decide, so 111 does not take the form of 1. Under
    // "xx" the English pair given in the call is used.
    for (const auto &C : Cases) {
        Langs->Apply(QString::fromLatin1(C.Code));
        EXPECT_EQ(Langs->TranslateCount("%1 file is converted", "%1 files are converted", C.Count),
                  QString::fromUtf8(C.Text))
            << C.Code << " " << C.Count;
    }
}

} // namespace

namespace {

TEST(HelpPage, InTheInterfaceLanguageElseItsLanguageElseEnglish)
{
    QTemporaryDir Dir;
    // Empty files under help/ stand for the pages; only their presence matters.
    ASSERT_TRUE(QDir(Dir.path()).mkpath(QStringLiteral("help")));
    for (const char *Name : {"en", "de", "pt_BR"}) {
        QFile F(Dir.path() + QStringLiteral("/help/") + QLatin1String(Name) + QStringLiteral(".html"));
        ASSERT_TRUE(F.open(QIODevice::WriteOnly));
    }
    // A file beside help/ must never be returned, whatever the language string holds.
    QFile Outside(Dir.path() + QStringLiteral("/secret.html"));
    ASSERT_TRUE(Outside.open(QIODevice::WriteOnly));
    const struct
    {
        const char *Language, *Page;
    } Cases[] = {
        {"de", "de"}, {"de_AT", "de"}, {"pt_BR", "pt_BR"}, {"pt", "en"}, {"ru", "en"}, {"", "en"}, {"../secret", "en"},
    };
    // The exact code's page wins, else the language part's (de_AT gives de), else en. pt gets en
    // although pt_BR exists, since a code is only shortened, never widened. "../secret" and an
    // empty code also get en.
    for (const auto &C : Cases)
        EXPECT_EQ(HelpPage(Dir.path(), QString::fromLatin1(C.Language)),
                  Dir.path() + QStringLiteral("/help/") + QLatin1String(C.Page) + QStringLiteral(".html"))
            << C.Language;
    // With no help folder there is no page, not even English, and the result is empty.
    EXPECT_TRUE(HelpPage(Dir.path() + QStringLiteral("/none"), QStringLiteral("de")).isEmpty());
}

// The "C" locale (a service, a bare container) is no language: the window starts in English, so
// that the pages it opens exist ("/en/support/", not "/C/support/").
TEST(StartLanguage, StoredChoiceElseTheLocaleElseEnglish)
{
    const struct
    {
        const char *Stored, *System, *Expected;
    } Cases[] = {
        {"", "de_DE", "de_DE"}, {"fr", "de_DE", "fr"}, {"", "C", "en"},       {"", "POSIX", "en"},
        {"C", "C", "en"},       {"", "", "en"},        {"", "C.UTF-8", "en"}, {"C", "pt_BR", "pt_BR"},
    };
    // A stored choice wins unless it is empty or C. Then the system code is used unless it is
    // empty, C, POSIX or C.UTF-8, and English is the last resort. A stored "C" with a system
    // "pt_BR" therefore gives pt_BR.
    for (const auto &C : Cases)
        EXPECT_EQ(StartLanguage(QString::fromLatin1(C.Stored), QString::fromLatin1(C.System)),
                  QString::fromLatin1(C.Expected))
            << C.Stored << " / " << C.System;
}

} // namespace
