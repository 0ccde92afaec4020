/*
 * Supplies the main window's fonts and theme colours. They are read from GlobalColors when it
 * exists and otherwise taken from fixed colours.
 */
#include "skin/WindowStyle.h"

#include "skin/SkinColors.h"
#include "skin/SkinFonts.h"

QFont WindowFont(int PixelSize, bool Semibold)
{
    return SkinFont(Semibold ? QStringLiteral("Myriad Pro Semibold") : QStringLiteral("Myriad Pro"), PixelSize);
}

QColor ThemeColor(int Index)
{
    if (GlobalColors)
        return GlobalColors->GetByIndex(Index);
    // Used only while no GlobalColors exists.
    static const QColor Base[10] = {{192, 136, 1},  {247, 221, 113}, {255, 255, 0},   {255, 243, 212}, {255, 255, 255},
                                    {103, 100, 91}, {213, 213, 213}, {152, 152, 152}, {253, 247, 230}, {192, 136, 1}};
    // Any index outside 0..9 gives an invalid QColor.
    return Index >= 0 && Index < 10 ? Base[Index] : QColor();
}

QColor SkinWindowColor()
{
    if (GlobalColors)
        return GlobalColors->WindowColor();
    return QColor(255, 243, 212);
}
