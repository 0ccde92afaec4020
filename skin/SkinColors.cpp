/*
 * Converts colours between RGB and a whole-number HSV form (hue in degrees, saturation and value
 * on 0..99) and uses it to tint the program's colour table. SatVal and HsvToRgb work on raw
 * channels and round to nearest at every scaling. ReplaceHueRgb combines them: it keeps a colour's
 * saturation and value and swaps in the new hue. TGlobalColors keeps two arrays, untinted sources
 * and current colours, and every tint or reset rebuilds the current array from the sources.
 */
#include "skin/SkinColors.h"

#include <algorithm>

TGlobalColors *GlobalColors = nullptr;

namespace {

// Nearest integer of A / B for A >= 0, B > 0 (halves round up).
constexpr int RoundDiv(int A, int B)
{
    // Adding B before dividing by 2B rounds halves up: RoundDiv(5, 2) = (10 + 2) / 4 = 3.
    return (2 * A + B) / (2 * B);
}

constexpr int Scale99 = 99;
constexpr int DegPerSector = 60;

// Saturation and value of an RGB triple on 0..99.
void SatVal(int R, int G, int B, int &Sat, int &Val)
{
    // For (255, 128, 0): Mx 255 and Mn 0 give Val 99 and Sat 99.
    const int Mx = std::max({R, G, B});
    const int Mn = std::min({R, G, B});
    Val = RoundDiv(Mx * Scale99, 255);
    // Black would divide by zero here, so it gets saturation 0.
    Sat = Mx == 0 ? 0 : RoundDiv((Mx - Mn) * Scale99, Mx);
}

void HsvToRgb(int Hue, int Sat, int Val, int &R, int &G, int &B)
{
    if (Sat == 0) {
        // Grey keeps one level for all three channels, which is why greys stay grey under any hue.
        R = G = B = RoundDiv(Val * 255, Scale99);
        return;
    }
    // Hue 0..359 gives Sector 0..5, so the default branch is sector 5.
    const int Sector = Hue / DegPerSector;
    const int F = Hue % DegPerSector;
    const int P = RoundDiv(Val * (Scale99 - Sat), Scale99);
    // Q falls and T rises across a sector. For hue 30 at Sat 99 and Val 99, T = RoundDiv(99 *
    // 2970, 5940) = 50, and 50 scales back to channel 129.
    const int Q = RoundDiv(Val * (Scale99 * DegPerSector - Sat * F), Scale99 * DegPerSector);
    const int T = RoundDiv(Val * (Scale99 * DegPerSector - Sat * (DegPerSector - F)), Scale99 * DegPerSector);
    int C[3];
    switch (Sector) {
    case 0:
        C[0] = Val, C[1] = T, C[2] = P;
        break;
    case 1:
        C[0] = Q, C[1] = Val, C[2] = P;
        break;
    case 2:
        C[0] = P, C[1] = Val, C[2] = T;
        break;
    case 3:
        C[0] = P, C[1] = Q, C[2] = Val;
        break;
    case 4:
        C[0] = T, C[1] = P, C[2] = Val;
        break;
    default:
        C[0] = Val, C[1] = P, C[2] = Q;
        break;
    }
    R = RoundDiv(C[0] * 255, Scale99);
    G = RoundDiv(C[1] * 255, Scale99);
    B = RoundDiv(C[2] * 255, Scale99);
}

} // namespace

void ColorToHsv(const QColor &Color, int &Hue, int &Sat, int &Val)
{
    const QRgb Rgb = Color.rgb();
    const int R = qRed(Rgb), G = qGreen(Rgb), B = qBlue(Rgb);
    SatVal(R, G, B, Sat, Val);
    const int Mx = std::max({R, G, B});
    const int Delta = Mx - std::min({R, G, B});
    // With all channels equal there is no hue; 0 is returned and Sat is already 0.
    if (Delta == 0) {
        Hue = 0;
        return;
    }
    // Hexcone hue in whole degrees, rounded to nearest; the offset keeps the dividend positive.
    int H;
    // For (255, 128, 0): RoundDiv(383 * 60, 255) = 90, minus 60 gives hue 30. The red branch can
    // go negative: magenta (255, 0, 255) gives -60.
    if (Mx == R)
        H = RoundDiv((G - B + Delta) * DegPerSector, Delta) - DegPerSector;
    else if (Mx == G)
        H = 120 + RoundDiv((B - R + Delta) * DegPerSector, Delta) - DegPerSector;
    else
        H = 240 + RoundDiv((R - G + Delta) * DegPerSector, Delta) - DegPerSector;
    // The double modulo maps negatives into 0..359, so -60 becomes 300.
    Hue = (H % 360 + 360) % 360;
}

QColor HsvToColor(int Hue, int Sat, int Val)
{
    // Out-of-range inputs are clamped here. ReplaceHueRgb does not clamp; it returns the colour
    // unchanged instead.
    Hue = std::clamp(Hue, 0, 359);
    Sat = std::clamp(Sat, 0, Scale99);
    Val = std::clamp(Val, 0, Scale99);
    int R, G, B;
    HsvToRgb(Hue, Sat, Val, R, G, B);
    return QColor(R, G, B);
}

unsigned ReplaceHueRgb(unsigned Argb, int Hue)
{
    if (!IsValidHue(Hue))
        return Argb;
    int Sat, Val, R, G, B;
    SatVal(qRed(Argb), qGreen(Argb), qBlue(Argb), Sat, Val);
    HsvToRgb(Hue, Sat, Val, R, G, B);
    // Alpha passes through untouched. Only the three colour channels go through the HSV round
    // trip.
    return qRgba(R, G, B, qAlpha(Argb));
}

QColor ReplaceHue(const QColor &Color, int Hue)
{
    // An invalid QColor is returned as it is rather than turned into a colour.
    if (!Color.isValid())
        return Color;
    return QColor::fromRgba(ReplaceHueRgb(Color.rgba(), Hue));
}

QColor TGlobalColors::BaseColor(int Index)
{
    static constexpr QRgb Base[Count] = {0xFFC08801, 0xFFF7DD71, 0xFFFFFF00, 0xFFFFF3D4, 0xFFFFFFFF,
                                         0xFF67645B, 0xFFD5D5D5, 0xFF989898, 0xFFFDF7E6, 0xFFC08801};
    // An index outside 0..Count-1 gives an invalid QColor, not a table entry.
    return Index >= 0 && Index < Count ? QColor::fromRgba(Base[Index]) : QColor();
}

TGlobalColors::TGlobalColors()
{
    // Sources must be filled before ResetColors, which copies them into FColors.
    for (int I = 0; I < Count; ++I)
        FSrcColors[I] = BaseColor(I);
    ResetColors();
}

bool TGlobalColors::SetColors(int Hue, int Saturation)
{
    // Saturation has no effect on the result.
    Q_UNUSED(Saturation);
    if (!IsValidHue(Hue))
        return false;
    for (int I = 0; I < Count; ++I)
        FColors[I] = ReplaceHue(FSrcColors[I], Hue);
    FWindowColor = ReplaceHue(QColor::fromRgba(BaseWindowColor), Hue);
    return true;
}

void TGlobalColors::ResetColors()
{
    FColors = FSrcColors;
    FWindowColor = QColor::fromRgba(BaseWindowColor);
}

QColor TGlobalColors::GetByIndex(int Index) const
{
    return Index >= 0 && Index < Count ? FColors[Index] : QColor();
}

void TGlobalColors::SetByIndex(int Index, const QColor &Color)
{
    // Only the current colours change, so the next SetColors or ResetColors overwrites what this
    // wrote.
    if (Index >= 0 && Index < Count)
        FColors[Index] = Color;
}

QColor TGlobalColors::GetSrcByIndex(int Index) const
{
    return Index >= 0 && Index < Count ? FSrcColors[Index] : QColor();
}
