#pragma once

#include <QColor>

#include <array>

// The entries of the theme colour table. Every part asks for a theme colour by one of these names
// (through ThemeColor of skin/SkinHub.h), never by its number.
enum TGlobalColorIndex : int {
    ListCaption = 0,     // list captions, the "Info:" title, options frame captions, the add button
    OptionsBkgnd = 1,    // options frame headers, default buttons of option pages
    MarkYellow = 2,      // kept in the table for stored themes; nothing draws with it
    EvenRowColor = 3,    // list view even rows
    OddRowColor = 4,     // list view odd rows
    ThumbBoxColor = 5,   // list view thumbnail box
    HotRowColor = 6,     // list view hot row
    FocusedRowColor = 7, // list view focused row
    PaleCream = 8,       // kept in the table for stored themes; nothing draws with it
    OptionParagraph = 9, // option page paragraphs
};

// The hue replacement of the colour theme, in the integer HSV arithmetic of the imaging code:
// hue in whole degrees, saturation and value on 0..99, rounding to nearest at every scaling.
// Saturation and value of Color are kept, its hue becomes Hue; greys stay grey. Going through
// the 0..99 scale can move a channel by one step. Hue outside 0..359 leaves Color unchanged.
// The alpha of Color is kept.
QColor ReplaceHue(const QColor &Color, int Hue);
// The same on a packed 0xAARRGGBB value (what QImage::Format_ARGB32 scan lines hold).
unsigned ReplaceHueRgb(unsigned Argb, int Hue);
// The two halves of the arithmetic: hue 0..359, saturation and value 0..99.
void ColorToHsv(const QColor &Color, int &Hue, int &Sat, int &Val);
QColor HsvToColor(int Hue, int Sat, int Val);
// Whether Hue is a theme hue (whole degrees 0..359).
inline bool IsValidHue(int Hue)
{
    return Hue >= 0 && Hue <= 359;
}

// The ten theme colours of the program's own drawing, plus the skin's window colour (the
// background of panels and lists). Base colours are kept in FSrcColors; every SetColors starts
// again from them, so themes never accumulate.
class TGlobalColors
{
public:
    static constexpr int Count = 10;
    // The window colour of the untinted skin.
    static constexpr QRgb BaseWindowColor = 0xFFFFF3D4; // 255, 243, 212

    TGlobalColors();

    // The untinted colour of an entry (an invalid QColor outside 0..9): the one base table, also
    // what the parts draw with while no skin data module exists (tools, tests).
    static QColor BaseColor(int Index);

    // Tints the table: FColors := FSrcColors with their hue replaced by Hue, and the window
    // colour := the base window colour with its hue replaced. Returns false, changing nothing,
    // when Hue is not in 0..359. Saturation is accepted and ignored, as the stored themes carry it.
    bool SetColors(int Hue, int Saturation);
    // Back to the untinted base colours.
    void ResetColors();

    // Index outside 0..9: GetByIndex gives an invalid QColor and SetByIndex does nothing.
    QColor GetByIndex(int Index) const;
    void SetByIndex(int Index, const QColor &Color);
    QColor GetSrcByIndex(int Index) const;

    QColor WindowColor() const { return FWindowColor; }
    void SetWindowColor(const QColor &Color) { FWindowColor = Color; }

private:
    std::array<QColor, Count> FSrcColors;
    std::array<QColor, Count> FColors;
    QColor FWindowColor;
};

// The program's colour table; created by the skin data module, null before and after it.
extern TGlobalColors *GlobalColors;
