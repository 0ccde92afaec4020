/*
 * Chooses and loads the interface language and builds the Language menu. TLanguages holds the
 * current code and, for languages other than English, a gettext catalogue loaded with Boost.Locale
 * plus Qt's qtbase translation. It is reached through the global GLanguages, which the skin
 * translator and TranslateCount use. TLanguageNames reads two separate catalogues so that each
 * language's name can show both in the interface language and in its own. InstallLanguages runs at
 * start: it installs the translator, applies the stored or system language and builds the menu,
 * which is rebuilt after each change through the hub's languageChanged signal.
 */
#include "main/Languages.h"

#include "main/MainForm.h"
#include "skin/SkinHub.h"
#include "skin/Texts.h"
#include "skin/dmSkin.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCollator>
#include <QDir>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QLocale>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QTranslator>

#include <boost/locale/generator.hpp>
#include <boost/locale/gnu_gettext.hpp>
#include <boost/locale/message.hpp>

#include <algorithm>
#include <exception>
#include <locale>

namespace {

// Set by the TLanguages constructor and cleared by its destructor; while it is null, every
// translation returns the source text.
TLanguages *GLanguages = nullptr;

QString LanguagePart(const QString &Code)
{
    // "de_AT" gives "de"; a code without an underscore comes back unchanged.
    return Code.section(QLatin1Char('_'), 0, 0);
}

// The plural rules read only the last digits; a count beyond int keeps them.
int PluralCount(qint64 N)
{
    // Negative counts become 0. For N = 3000000005, N % 1000000 = 5 and the result is 1000005: the
    // same last digits, and still at least one million, so it stays a large count.
    return N < 0 ? 0 : N <= 1000000000 ? int(N) : int(N % 1000000 + 1000000);
}

const TLanguagesEx &SystemLanguages()
{
    // Built once, on first use, as a function-local static.
    static const TLanguagesEx Instance;
    return Instance;
}

} // namespace

TLanguagesEx::TLanguagesEx()
{
    const QList<QLocale> All =
        QLocale::matchingLocales(QLocale::AnyLanguage, QLocale::AnyScript, QLocale::AnyTerritory);
    // The first locale met for a language becomes that language's entry; a pair such as "de_AT" is
    // added only from a locale that carries that territory itself.
    for (const QLocale &L : All) {
        if (L.language() == QLocale::C || L.language() == QLocale::AnyLanguage)
            continue;
        // With both ISO 639 parts allowed, the two-letter code is used where one exists, else the
        // three-letter one.
        const QString Language = QLocale::languageToCode(L.language(), QLocale::ISO639Part1 | QLocale::ISO639Part2);
        if (Language.isEmpty())
            continue;
        if (!FGetText.contains(Language))
            FGetText.insert(Language, L);
        // Only a country read from this very locale makes a pair with its language.
        if (L.territory() == QLocale::AnyTerritory)
            continue;
        const QString Country = QLocale::territoryToCode(L.territory());
        // Territory codes longer than three characters are not used to form pairs.
        if (Country.isEmpty() || Country.size() > 3)
            continue;
        const QString Pair = Language + QLatin1Char('_') + Country;
        if (!FGetText.contains(Pair))
            FGetText.insert(Pair, L);
    }
}

QLocale TLanguagesEx::LocaleOf(const QString &Code) const
{
    // Codes not in the table map to the C locale.
    return FGetText.value(Code, QLocale::c());
}

QStringList InstalledLanguages(const QString &LocaleDir)
{
    QStringList Codes;
    const QDir Dir(LocaleDir);
    // A subfolder counts only if it holds LC_MESSAGES/default.mo: a folder "fr" with that file
    // gives "fr". The list is sorted by name.
    for (const QString &Code : Dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name))
        if (QFileInfo::exists(Dir.filePath(Code + QStringLiteral("/LC_MESSAGES/default.mo"))))
            Codes << Code;
    return Codes;
}

QString LanguageName(const QString &Code)
{
    // A code not in the system table gives the literal "<unknown>". A pair such as "de_AT" gets
    // its territory in brackets after the language name.
    if (!SystemLanguages().Knows(Code))
        return QStringLiteral("<unknown>");
    const QLocale L = SystemLanguages().LocaleOf(Code);
    QString Name = QLocale::languageToString(L.language());
    if (Code.contains(QLatin1Char('_')))
        Name += QStringLiteral(" (") + QLocale::territoryToString(L.territory()) + QLatin1Char(')');
    return Name;
}

// ---------------------------------------------------------------------------------------------

struct TLanguageNames::TCatalogues
{
    std::locale Locale;
    bool Loaded = false;
};

TLanguageNames::TLanguageNames(const QString &LocaleDir) : F(std::make_unique<TCatalogues>())
{
    namespace gettext = boost::locale::gnu_gettext;
    gettext::messages_info Info;
    // The reader asks for <path>/<language>/LC_MESSAGES/<domain>.mo; both domains are single
    // files whatever the language, so the callback serves them by domain.
    Info.language = "names";
    Info.encoding = "UTF-8";
    Info.paths = {"."};
    Info.domains = {gettext::messages_info::domain("languages"), gettext::messages_info::domain("langcode")};
    const QString Dir = LocaleDir;
    Info.callback = [Dir](const std::string &FileName, const std::string &) {
        std::vector<char> Data;
        // The base name of the requested file is the domain, e.g. "languages" for
        // ".../LC_MESSAGES/languages.mo".
        const QString Domain = QFileInfo(QString::fromStdString(FileName)).completeBaseName();
        const QString Single = Domain == QLatin1String("languages")  ? QStringLiteral("languages.mo")
                               : Domain == QLatin1String("langcode") ? QStringLiteral("languagecodes.mo")
                                                                     : QString();
        QFile File(QDir(Dir).filePath(Single));
        if (Single.isEmpty() || !File.open(QIODevice::ReadOnly))
            return Data; // no catalogue: names stay untranslated
        const QByteArray Bytes = File.readAll();
        Data.assign(Bytes.cbegin(), Bytes.cend());
        return Data;
    };
    try {
        // The message facet is added to the classic locale; a damaged file throws here, which is
        // caught below.
        F->Locale = std::locale(std::locale::classic(), gettext::create_messages_facet<char>(Info));
        F->Loaded = true;
    } catch (const std::exception &) {
        F->Loaded = false; // a damaged catalogue: untranslated names
    }
}

TLanguageNames::~TLanguageNames() = default;

QString TLanguageNames::InLanguage(const QString &EnglishName, const QString &Code) const
{
    if (!F->Loaded || Code.isEmpty())
        return EnglishName;
    const QByteArray Id = EnglishName.toUtf8();
    try {
        // The full code is tried first, then its language part: "pt_BR", then "pt". dpgettext
        // returns the id itself when there is no translation, which is how a miss is detected.
        for (const QString &Context : {Code, LanguagePart(Code)}) {
            const std::string Found =
                boost::locale::dpgettext("languages", Context.toUtf8().constData(), Id.constData(), F->Locale);
            if (Found != Id.constData())
                return QString::fromStdString(Found);
        }
    } catch (const std::exception &) {
    }
    return EnglishName;
}

QString TLanguageNames::Name(const QString &Code, const QString &Current) const
{
    return InLanguage(LanguageName(Code), Current);
}

QString TLanguageNames::OwnName(const QString &Code) const
{
    if (!F->Loaded)
        return Code;
    QString English;
    try {
        // The "langcode" catalogue maps a code to its English name; an unchanged result means no
        // entry, and the code is shown as is.
        English = QString::fromStdString(boost::locale::dgettext("langcode", Code.toUtf8().constData(), F->Locale));
    } catch (const std::exception &) {
        return Code;
    }
    // The English name is then translated in the language itself, so "de" can show its own name.
    return English == Code ? Code : InLanguage(English, Code);
}

QList<TLanguageItem> LanguageMenuItems(const QStringList &Installed, const QString &Current,
                                       const TLanguageNames &Names)
{
    QStringList Codes = Installed;
    // English is always offered, even without a catalogue folder.
    if (!Codes.contains(QStringLiteral("en")))
        Codes << QStringLiteral("en");
    QList<TLanguageItem> Items;
    QHash<QString, QString> Shown; // code -> name in the interface language, the sort key
    for (const QString &Code : Codes) {
        TLanguageItem Item;
        Item.Code = Code;
        const QString Name = Names.Name(Code, Current);
        const QString Own = Names.OwnName(Code);
        Shown.insert(Code, Name);
        // "German" and "Deutsch" give "German / Deutsch"; when both names are the same the caption
        // is one name.
        Item.Caption = Name == Own ? Name : Name + QStringLiteral(" / ") + Own;
        Items << Item;
    }
    QCollator Collator{QLocale()};
    Collator.setCaseSensitivity(Qt::CaseInsensitive);
    // English comes first. The rest is sorted, case-insensitively and with the default locale's
    // collation, by the name in the interface language; stable_sort keeps the list order for equal
    // names.
    std::stable_sort(Items.begin(), Items.end(), [&Collator, &Shown](const TLanguageItem &A, const TLanguageItem &B) {
        const bool AEn = A.Code == QLatin1String("en"), BEn = B.Code == QLatin1String("en");
        if (AEn != BEn)
            return AEn;
        return Collator.compare(Shown.value(A.Code), Shown.value(B.Code)) < 0;
    });
    auto Tick = [&Items](const QString &Code) {
        for (TLanguageItem &Item : Items)
            if (Item.Code == Code) {
                Item.Checked = true;
                return true;
            }
        return false;
    };
    // The tick goes to the exact current code, else to its language part ("de_AT" then "de"), else
    // to the first item, which is English after sorting.
    if (!Items.isEmpty() && !Tick(Current) && !Tick(LanguagePart(Current)))
        Items.first().Checked = true;
    return Items;
}

// ---------------------------------------------------------------------------------------------

struct TLanguages::TCatalogue
{
    std::locale Locale;
};

TLanguages::TLanguages(const QString &LocaleDir) : FLocaleDir(LocaleDir), FCurrent(QStringLiteral("en"))
{
    // The most recently built instance becomes the global one.
    GLanguages = this;
}

TLanguages::~TLanguages()
{
    // The translator is removed from the application before the unique_ptr deletes it.
    if (FQtTexts)
        QCoreApplication::removeTranslator(FQtTexts.get());
    if (GLanguages == this)
        GLanguages = nullptr;
}

QString TLanguages::Translate(const QString &Source) const
{
    // Without a catalogue (English, or a load that failed) the source is returned; an empty source
    // is also returned as is, since gettext answers an empty id with the catalogue header.
    if (!FCatalogue || Source.isEmpty())
        return Source;
    const QByteArray Utf8 = Source.toUtf8();
    try {
        return QString::fromStdString(boost::locale::translate(Utf8.constData()).str(FCatalogue->Locale));
    } catch (const std::exception &) {
        return Source; // a damaged catalogue shows the English text
    }
}

QString TLanguages::TranslateCount(const char *Singular, const char *Plural, qint64 N) const
{
    // The fallback takes the singular only for N == 1. %1 is replaced afterwards in either case: N
    // = 3 with "%1 files" gives "3 files".
    QString Text = QString::fromUtf8(N == 1 ? Singular : Plural);
    if (FCatalogue) {
        try {
            Text = QString::fromStdString(
                boost::locale::translate(Singular, Plural, PluralCount(N)).str(FCatalogue->Locale));
        } catch (const std::exception &) {
            // a damaged catalogue shows the English text
        }
    }
    return Text.replace(QStringLiteral("%1"), QString::number(N));
}

const TLanguageNames &TLanguages::Names() const
{
    // The name catalogues are loaded on the first call only.
    if (!FNames)
        FNames = std::make_unique<TLanguageNames>(FLocaleDir);
    return *FNames;
}

bool TLanguages::Apply(const QString &Code)
{
    // An empty code or the current code, compared case-insensitively, returns false without
    // reloading or announcing anything.
    if (Code.isEmpty() || Code.compare(FCurrent, Qt::CaseInsensitive) == 0)
        return false;
    std::unique_ptr<TCatalogue> Catalogue;
    // English of any region gets no catalogue, so Translate returns the source texts.
    if (LanguagePart(Code) != QLatin1String("en")) {
        try {
            boost::locale::generator Gen;
            Gen.add_messages_path(QFile::encodeName(FLocaleDir).toStdString());
            Gen.add_messages_domain("default");
            Catalogue = std::make_unique<TCatalogue>();
            // For example, "de_AT" asks the generator for "de_AT.UTF-8". Any exception leaves
            // Catalogue empty, so the language falls back to English, while FCurrent still takes
            // Code.
            Catalogue->Locale = Gen(Code.toStdString() + ".UTF-8");
        } catch (const std::exception &) {
            Catalogue.reset(); // no usable catalogue: English
        }
    }
    FCatalogue = std::move(Catalogue);
    FCurrent = Code;
    // Qt's own texts: "de_AT" takes qtbase_de where there is no qtbase_de_AT; none for English.
    if (FQtTexts) {
        QCoreApplication::removeTranslator(FQtTexts.get());
        FQtTexts.reset();
    }
    if (LanguagePart(Code) != QLatin1String("en") && qApp) {
        auto Texts = std::make_unique<QTranslator>();
        // The translator is kept only if it both loads and installs; otherwise it is destroyed at
        // the end of the block.
        if (Texts->load(QLocale(Code), QStringLiteral("qtbase"), QStringLiteral("_"),
                        QLibraryInfo::path(QLibraryInfo::TranslationsPath)) &&
            QCoreApplication::installTranslator(Texts.get()))
            FQtTexts = std::move(Texts);
    }
    // The announcement reaches every Retranslate slot connected to the hub and the queued menu
    // rebuild.
    SkinHub().AnnounceLanguage(FCurrent);
    return true;
}

TLanguages *Languages()
{
    return GLanguages;
}

QString TranslateCount(const char *Singular, const char *Plural, qint64 N)
{
    if (GLanguages)
        return GLanguages->TranslateCount(Singular, Plural, N);
    // Before InstallLanguages, or after TLanguages is gone, the English text with %1 replaced is
    // returned.
    return QString::fromUtf8(N == 1 ? Singular : Plural).replace(QStringLiteral("%1"), QString::number(N));
}

// ---------------------------------------------------------------------------------------------

namespace {

void BuildLanguageMenu(QMenu *Menu, TMainForm &Window)
{
    // The menu is cleared first, then one checkable action per item is added; the action group
    // makes the ticks exclusive.
    Menu->clear();
    const TLanguages *L = Languages();
    if (!L)
        return;
    auto *Group = new QActionGroup(Menu);
    QPointer<TMainForm> Guard(&Window);
    for (const TLanguageItem &Item : LanguageMenuItems(InstalledLanguages(L->LocaleDir()), L->Current(), L->Names())) {
        QAction *A = Menu->addAction(Item.Caption);
        A->setCheckable(true);
        A->setChecked(Item.Checked);
        A->setData(Item.Code);
        Group->addAction(A);
        // The lambda holds the window through a QPointer, so a trigger after the window is gone
        // does nothing; the language is stored in the window's settings only when Apply reports a
        // change.
        QObject::connect(A, &QAction::triggered, Menu, [Guard, Code = Item.Code] {
            TLanguages *Langs = Languages();
            if (!Guard || !Langs)
                return;
            if (Langs->Apply(Code))
                Guard->Desktop().Language = Code;
        });
    }
}

// Rebuilds the Language menu when the language changed (its tick follows). Queued: the change
// comes from one of the menu's own actions, which the rebuild deletes.
void WatchLanguageMenu(QMenu *Menu, TMainForm &Window)
{
    QPointer<TMainForm> Guard(&Window);
    QObject::connect(
        &SkinHub(), &TSkinHub::languageChanged, Menu,
        [Menu, Guard] {
            if (!Guard)
                return;
            try {
                BuildLanguageMenu(Menu, *Guard);
            } catch (const std::exception &E) {
                // A failing rebuild is shown as an error message instead of leaving the queued
                // slot as an exception.
                SkinMessage(Guard, QString::fromUtf8(E.what()), mkError);
            }
        },
        Qt::QueuedConnection);
}

} // namespace

QString StartLanguage(const QString &Stored, const QString &SystemName)
{
    const auto IsLanguage = [](const QString &Code) {
        const QString Part = LanguagePart(Code);
        // The language part must be 2 or 3 lowercase letters and not "C": "de_DE" passes, while
        // "C" and "POSIX" fail.
        return Part.size() >= 2 && Part.size() <= 3 && Part.compare(QLatin1String("C"), Qt::CaseInsensitive) != 0 &&
               std::all_of(Part.begin(), Part.end(), [](QChar C) { return C.isLetter() && C.isLower(); });
    };
    if (IsLanguage(Stored))
        return Stored;
    if (IsLanguage(SystemName))
        return SystemName;
    // With neither the stored nor the system name usable, English is the start language.
    return QStringLiteral("en");
}

void InstallLanguages(TMainForm &Window, const QString &LocaleDir)
{
    // A function-local static: a later call reuses the instance built with the first LocaleDir,
    // and the instance lives until the program ends.
    static TLanguages Instance(LocaleDir);
    // The translator reads the global at each call, so it follows a TLanguages that is created or
    // destroyed later.
    SetSkinTranslator([](const QString &Source) { return GLanguages ? GLanguages->Translate(Source) : Source; });
    // "de_DE": its catalogue "de" serves it.
    Instance.Apply(StartLanguage(Window.Desktop().Language, QLocale::system().name()));
    // The menu is found by object name; without it, the language is still applied but no menu is
    // built.
    if (QMenu *Menu = Window.findChild<QMenu *>(QStringLiteral("miLanguage"))) {
        BuildLanguageMenu(Menu, Window);
        WatchLanguageMenu(Menu, Window);
    }
}
