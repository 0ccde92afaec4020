/*
 * Tests the language layer: the order of the language menu and which entry is ticked for a current
 * code, which language and country pairs are known and map to their own locale, that applying a
 * catalogue retranslates an open about dialog and back again, and how a help page is chosen. The
 * LanguageSwitch fixture loads the catalogues built into the program folder and routes the skin's
 * translator through them for each test. It clears the translator afterwards, so later tests see
 * untranslated texts. The help page test builds its own temporary folder.
 */
#include "main/Languages.h"
#include "main/AboutDlg.h"
#include "main/dmSkin.h"
#include "tests/support/TestSupport.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMap>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Keeps menu order, so one comparison checks the whole order at once.
QStringList Codes(const QList<TLanguageItem> &Items)
{
    QStringList Result;
    for (const TLanguageItem &Item : Items)
        Result << Item.Code;
    return Result;
}

// An empty result means no entry is ticked; two ticked entries would show up as two codes, so
// comparing with a single code also proves there is exactly one tick.
QString Ticked(const QList<TLanguageItem> &Items)
{
    QString Result;
    for (const TLanguageItem &Item : Items)
        if (Item.Checked)
            Result += Item.Code + QLatin1Char(' ');
    return Result.trimmed();
}

TEST(LanguageMenu, EnglishFirstThenByNameWithTheTickOnTheBestMatch)
{
    const QStringList DeRu{QStringLiteral("de"), QStringLiteral("ru")};
    const QStringList All{QStringLiteral("de"), QStringLiteral("es"), QStringLiteral("fr"), QStringLiteral("pt_BR"),
                          QStringLiteral("ru")};
    // Each case gives the installed catalogues, the current code, the expected menu order and the
    // one expected tick. English always comes first, even with no catalogues installed. An exact
    // code or its language part ticks that item; anything else ticks English. The rest are ordered
    // by English name, so French comes before German.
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
        {All, "pt_BR", {"en", "fr", "de", "pt_BR", "ru", "es"}, "pt_BR"},
        {All, "pt_PT", {"en", "fr", "de", "pt_BR", "ru", "es"}, "en"},
        {{"de", "de_AT", "en"}, "de_AT", {"en", "de", "de_AT"}, "de_AT"},
        {{}, "ru", {"en"}, "en"},
    };
    for (const auto &C : Cases) {
        const QList<TLanguageItem> Items = LanguageMenuItems(C.Installed, QString::fromLatin1(C.Current));
        EXPECT_EQ(Codes(Items), C.Order) << C.Current;
        EXPECT_EQ(Ticked(Items), QString::fromLatin1(C.Tick)) << C.Current;
    }
    // A caption is the English name, a slash, then the native name; index 2 is German because
    // French sorts before it.
    const QList<TLanguageItem> Items = LanguageMenuItems(All, QStringLiteral("de"));
    EXPECT_EQ(Items[0].Caption, QStringLiteral("English / English"));
    EXPECT_EQ(Items[2].Caption, QStringLiteral("German / Deutsch"));
    EXPECT_EQ(Items[3].Caption, QStringLiteral("Portuguese (Brazil) / Português"));
    EXPECT_EQ(LanguageName(QStringLiteral("xx")), QStringLiteral("<unknown>"));
}

TEST(LanguageMenu, ACountryIsPairedOnlyWithItsOwnLanguage)
{
    // Knows accepts both bare languages and language_country pairs.
    const TLanguagesEx Languages;
    for (const char *Code : {"de", "de_DE", "de_AT", "pt_BR", "ru", "en_US"})
        EXPECT_TRUE(Languages.Knows(QString::fromLatin1(Code))) << Code;
    // Every pair names a locale of that very language and country.
    for (const QLocale &L : QLocale::matchingLocales(QLocale::AnyLanguage, QLocale::AnyScript, QLocale::AnyTerritory)) {
        // Locales with no territory, and the C locale, have no pair to form, so they are skipped.
        if (L.territory() == QLocale::AnyTerritory || L.language() == QLocale::C)
            continue;
        // With both parts allowed, languageToCode gives the two-letter code where one exists, else
        // the three-letter one.
        const QString Language = QLocale::languageToCode(L.language(), QLocale::ISO639Part1 | QLocale::ISO639Part2);
        const QString Pair = Language + QLatin1Char('_') + QLocale::territoryToCode(L.territory());
        // Only pairs that Knows accepts are checked, so the loop proves that LocaleOf never maps a
        // known pair to another language or territory.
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
        LocaleDir = TestSupport::BinDir() + QStringLiteral("/locale");
        // An assertion in SetUp ends the test before the body runs, so a missing catalogue folder
        // fails fast.
        ASSERT_TRUE(QDir(LocaleDir).exists()) << LocaleDir.toStdString();
        qunsetenv("TV_VENDOR_SITE");
        Langs = std::make_unique<TLanguages>(LocaleDir);
        // The lambda captures this; TearDown resets the translator before the fixture and Langs
        // are destroyed, so no call can reach a freed TLanguages.
        SetSkinTranslator([this](const QString &S) { return Langs->Translate(S); });
    }
    void TearDown() override { SetSkinTranslator({}); }

    // Every text shown by the dialog's labels and buttons, by object.
    static QMap<QObject *, QString> Texts(QWidget *Root)
    {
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
    for (const char *Code : {"de", "fr", "es", "ru", "pt_BR"})
        EXPECT_TRUE(InstalledLanguages(LocaleDir).contains(QLatin1String(Code))) << Code;
    TAboutDialog Dialog(nullptr, {});
    Dialog.show();
    // Waits up to 5 s for the version check to fail, so its label holds its final English text
    // before the snapshot; a later change would spoil the comparison.
    QTRY_COMPARE_WITH_TIMEOUT(Dialog.NewVersionLabel()->text(), QStringLiteral("Could not check for a new version."),
                              5000);
    const QMap<QObject *, QString> English = Texts(&Dialog);
    // Not translated: the product name and the user's data (build number, date).
    ASSERT_TRUE(Langs->Apply(QStringLiteral("de_DE"))); // the system's code finds the "de" catalogue
    // Retranslation arrives through posted events, so they are flushed before the texts are read.
    QCoreApplication::sendPostedEvents();
    QCoreApplication::sendPostedEvents();
    const QMap<QObject *, QString> German = Texts(&Dialog);
    // Every shown text is its translation now (a text set once and never again would still be
    // English); the build number and the date are data and pass unchanged.
    for (auto It = English.cbegin(); It != English.cend(); ++It)
        EXPECT_EQ(German.value(It.key()), Langs->Translate(It.value()))
            << "not retranslated: " << It.value().toStdString();
    EXPECT_EQ(Dialog.NewVersionLabel()->text(),
              QStringLiteral("Die Suche nach einer neuen Version ist fehlgeschlagen."));
    EXPECT_EQ(Dialog.BuildLabel()->text(), English.value(Dialog.BuildLabel()));

    // A false result means nothing was applied; after flushing, the texts must still equal the
    // German snapshot.
    EXPECT_FALSE(Langs->Apply(QStringLiteral("de_DE")));
    EXPECT_FALSE(Langs->Apply(QStringLiteral("DE_de")));
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(Texts(&Dialog), German);

    // Returning to English must restore exactly the first snapshot, so each text is translated
    // again from its English source, not from the German one.
    ASSERT_TRUE(Langs->Apply(QStringLiteral("en")));
    QCoreApplication::sendPostedEvents();
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(Texts(&Dialog), English);
}

TEST_F(LanguageSwitch, UnknownCodeKeepsEnglishTexts)
{
    // An unknown code is still applied and becomes Current, yet every text stays English.
    ASSERT_TRUE(Langs->Apply(QStringLiteral("xx")));
    EXPECT_EQ(Langs->Current(), QStringLiteral("xx"));
    EXPECT_EQ(Langs->Translate(QStringLiteral("Language")), QStringLiteral("Language"));
    ASSERT_TRUE(Langs->Apply(QStringLiteral("ru")));
    // After a real catalogue is applied, a text with no entry in it falls back to itself.
    EXPECT_EQ(Langs->Translate(QStringLiteral("Language")), QStringLiteral("Язык"));
    EXPECT_EQ(Langs->Translate(QStringLiteral("A text without translation")),
              QStringLiteral("A text without translation"));
}

} // namespace

namespace {

TEST(HelpPage, InTheInterfaceLanguageElseItsLanguageElseEnglish)
{
    QTemporaryDir Dir;
    ASSERT_TRUE(QDir(Dir.path()).mkpath(QStringLiteral("help")));
    for (const char *Name : {"en", "de", "pt_BR"}) {
        QFile F(Dir.path() + QStringLiteral("/help/") + QLatin1String(Name) + QStringLiteral(".html"));
        ASSERT_TRUE(F.open(QIODevice::WriteOnly));
    }
    // A file outside the help folder; the "../secret" case must not reach it.
    QFile Outside(Dir.path() + QStringLiteral("/secret.html"));
    ASSERT_TRUE(Outside.open(QIODevice::WriteOnly));
    // Lookup order: the full code, then its language part, then English. So "pt" gets English even
    // though pt_BR exists, and an empty or path-like code also gets English.
    const struct
    {
        const char *Language, *Page;
    } Cases[] = {
        {"de", "de"}, {"de_AT", "de"}, {"pt_BR", "pt_BR"}, {"pt", "en"}, {"ru", "en"}, {"", "en"}, {"../secret", "en"},
    };
    for (const auto &C : Cases)
        EXPECT_EQ(HelpPage(Dir.path(), QString::fromLatin1(C.Language)),
                  Dir.path() + QStringLiteral("/help/") + QLatin1String(C.Page) + QStringLiteral(".html"))
            << C.Language;
    // With no help folder at all, not even English is found, and the result is empty.
    EXPECT_TRUE(HelpPage(Dir.path() + QStringLiteral("/none"), QStringLiteral("de")).isEmpty());
}

} // namespace
