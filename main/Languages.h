#pragma once

#include <QHash>
#include <QList>
#include <QLocale>
#include <QString>
#include <QStringList>

#include <memory>

class TMainForm;

// The interface languages. The program's texts are English source texts looked up in GNU
// gettext catalogues (".mo") under the program folder's "locale/<code>/LC_MESSAGES/default.mo",
// read with Boost.Locale. Switching the language installs the new catalogue, sends Qt's
// LanguageChange event to every window (each retranslates its texts, including those set at run
// time) and publishes "language.change" on the bus. UI thread.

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

struct TLanguageItem
{
    QString Code;
    QString Caption; // "German / Deutsch"
    bool Checked = false;
};

// The entries of the Language menu: English first (added when it has no catalogue), the others
// by name without regard to case; the entry of Current is ticked, else the entry of Current's
// language part ("de" for "de_DE"), else the first.
QList<TLanguageItem> LanguageMenuItems(const QStringList &Installed, const QString &Current);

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
    // Switches to Code. False (and nothing done) when Code is the current code, letter case
    // ignored. Otherwise loads the catalogue (English texts when there is none), then tells every
    // window and the bus.
    bool Apply(const QString &Code);

private:
    struct TCatalogue;
    QString FLocaleDir;
    QString FCurrent;
    std::unique_ptr<TCatalogue> FCatalogue;
};

// The process's languages (null before InstallLanguages).
TLanguages *Languages();

// Starts the languages for the window: the stored choice of the desktop settings, else the
// user's locale; fills the Language menu and keeps it current; the choice is stored back in the
// desktop settings. Translation of the skin's and the window's texts goes through it.
void InstallLanguages(TMainForm &Window, const QString &LocaleDir);
