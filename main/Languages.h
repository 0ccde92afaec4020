#pragma once

#include <QHash>
#include <QList>
#include <QLocale>
#include <QString>
#include <QStringList>

#include <memory>

class TMainForm;

class QTranslator;

// The interface languages. The program's texts are English source texts looked up in GNU
// gettext catalogues (".mo") under the program folder's "locale/<code>/LC_MESSAGES/default.mo",
// read with Boost.Locale. Switching the language installs the new catalogue and Qt's own one
// (the file dialog's and standard buttons' texts, where Qt's catalogues are installed) and tells
// the skin hub (TSkinHub::languageChanged, then "language.change" on the bus); every window,
// frame and dialog retranslates its texts from there, including those set at run time. UI thread.

// The language and language_COUNTRY codes of the system's locales. A locale whose country
// cannot be read adds only its language code.
class TLanguagesEx
{
public:
    TLanguagesEx();
    // The locale of a code ("de", "pt_BR"); the C locale when no locale has that code.
    QLocale LocaleOf(const QString &Code) const;
    bool Knows(const QString &Code) const { return FGetText.contains(Code); }

private:
    QHash<QString, QLocale> FGetText; // the first locale enumerated wins for a code
};

// The codes with a "default" catalogue under LocaleDir, sorted.
QStringList InstalledLanguages(const QString &LocaleDir);
// The English display name of a code ("German", "Portuguese (Brazil)"), "<unknown>" when no
// locale has the code.
QString LanguageName(const QString &Code);

// The two name catalogues, single files beside the language folders, the same for every
// interface language: "langcode" (locale/languagecodes.mo) gives a language code's English name
// ("fr" -> "French"); "languages" (locale/languages.mo) gives an English language name in
// another language, that language's code being the context ("de": "French" -> "Französisch").
// A missing file or entry leaves names untranslated.
class TLanguageNames
{
public:
    explicit TLanguageNames(const QString &LocaleDir);
    ~TLanguageNames();
    TLanguageNames(const TLanguageNames &) = delete;
    TLanguageNames &operator=(const TLanguageNames &) = delete;

    // The system's name of Code's language read in the interface language Current (its exact
    // code, else its language part): "Französisch" for "fr" in "de_DE".
    QString Name(const QString &Code, const QString &Current) const;
    // Code's language in its own words ("Français"); Code itself when "langcode" lacks it.
    QString OwnName(const QString &Code) const;

private:
    QString InLanguage(const QString &EnglishName, const QString &Code) const;
    struct TCatalogues;
    std::unique_ptr<TCatalogues> F;
};

struct TLanguageItem
{
    QString Code;
    QString Caption; // "German / Deutsch"; once when both halves are the same ("Deutsch" in German)
    bool Checked = false;
};

// The entries of the Language menu: English first (added when it has no catalogue), the others
// by their name in the interface language without regard to case; the entry of Current is
// ticked, else the entry of Current's language part ("de" for "de_DE"), else the first.
QList<TLanguageItem> LanguageMenuItems(const QStringList &Installed, const QString &Current,
                                       const TLanguageNames &Names);

// The catalogue in use and the current language code.
class TLanguages
{
public:
    explicit TLanguages(const QString &LocaleDir);
    ~TLanguages();
    TLanguages(const TLanguages &) = delete;
    TLanguages &operator=(const TLanguages &) = delete;

    QString Current() const { return FCurrent; }
    QString LocaleDir() const { return FLocaleDir; }
    // The translation of Source (UTF-8) in the current language; Source when it has none.
    QString Translate(const QString &Source) const;
    // The text for a count N in the current language's plural form (English: Singular for 1,
    // else Plural), "%1" replaced by N.
    QString TranslateCount(const char *Singular, const char *Plural, qint64 N) const;
    // The name catalogues of LocaleDir, read on first use and then kept.
    const TLanguageNames &Names() const;
    // Switches to Code. False (and nothing done) when Code is the current code, letter case
    // ignored. Otherwise loads the catalogue (English texts when there is none), then tells every
    // window and the bus.
    bool Apply(const QString &Code);

private:
    struct TCatalogue;
    QString FLocaleDir;
    QString FCurrent;
    std::unique_ptr<TCatalogue> FCatalogue;
    std::unique_ptr<QTranslator> FQtTexts; // Qt's own texts (file dialog, standard buttons)
    mutable std::unique_ptr<TLanguageNames> FNames;
};

// The process's languages (null before InstallLanguages).
TLanguages *Languages();

// A text with a count in the interface language's plural form ("%1 files are converted"); the
// English text before the languages are installed.
QString TranslateCount(const char *Singular, const char *Plural, qint64 N);

// The language the window starts in: the stored choice, else the user's locale (SystemName as
// QLocale::name() gives it); English where neither names a language ("C", "POSIX", empty).
QString StartLanguage(const QString &Stored, const QString &SystemName);

// Starts the languages for the window: the stored choice of the desktop settings, else the
// user's locale; fills the Language menu and keeps it current; the choice is stored back in the
// desktop settings. Translation of the skin's and the window's texts goes through it.
void InstallLanguages(TMainForm &Window, const QString &LocaleDir);
