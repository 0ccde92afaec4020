#pragma once

#include "skin/SkinColors.h"

#include <QColor>
#include <QFont>
#include <QObject>
#include <QString>

// The one place a theme or language change goes out from, and the one way the parts ask for a
// theme colour, a font, a translated text and a readable text colour.
//
// Each frame, panel and dialog connects itself to colorsChanged and languageChanged and takes
// what it draws with from the helpers below; nobody pushes colours or texts into another part.
// Parts that listen on the bus still hear "color.changed" and "language.change", published right
// after the signals. UI thread only.
class TSkinHub : public QObject
{
    Q_OBJECT
public:
    TSkinHub(const TSkinHub &) = delete;
    TSkinHub &operator=(const TSkinHub &) = delete;

    // The process's hub; it lives as long as the process.
    static TSkinHub &Instance();

    // Tells everyone that the theme colours changed (the skin data module calls it after it
    // tinted the table): colorsChanged, then "color.changed" on the bus when a bus exists.
    void AnnounceColors();
    // Tells everyone that the interface language is now Code (the languages module calls it
    // after it installed the catalogue): languageChanged, then "language.change" with Code.
    void AnnounceLanguage(const QString &Code);

signals:
    void colorsChanged();
    void languageChanged();

private:
    TSkinHub() = default;
};

inline TSkinHub &SkinHub()
{
    return TSkinHub::Instance();
}

// The theme's colour of an entry of the table; the untinted colour while no skin data module
// exists.
QColor ThemeColor(TGlobalColorIndex Entry);
// The skin's window colour: the background of panels, lists and dialogs, following the theme.
QColor SkinWindowColor();

// The program's font at a size in pixels, Open Sans Regular or Semibold.
QFont SkinFont(int PixelSize, bool Semibold = false);
