/*
 * Pins the skin's colour arithmetic: the TGlobalColors table and its tinting by SetColors, the
 * standalone ReplaceHue and ColorToHsv conversions, and Blend. Tinting always starts again from
 * the untouched base colours, so themes never build on each other, and rejected hues or indexes
 * leave the table as it was. Expected colours are exact integers, compared channel by channel so a
 * failure prints both triples.
 */
#include "skin/SkinColors.h"
#include "skin/SkinPaint.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>

namespace {

struct TRgb
{
    int R, G, B;
};

::testing::AssertionResult SameRgb(const QColor &Actual, const TRgb &Expected)
{
    // Alpha is not compared, only the three channels.
    if (Actual.red() == Expected.R && Actual.green() == Expected.G && Actual.blue() == Expected.B)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "got (" << Actual.red() << ", " << Actual.green() << ", " << Actual.blue()
                                         << "), want (" << Expected.R << ", " << Expected.G << ", " << Expected.B
                                         << ")";
}

// Both ends of the accepted range and two hues in between.
constexpr std::array<int, 4> Hues = {0, 120, 200, 359};

// The ten base colours tinted to each hue, worked out with exact fractions: S and V on 0..99
// rounded to nearest, the hexcone channels rounded to nearest on 0..99, then scaled to 0..255
// rounded to nearest.
const TRgb Tinted[TGlobalColors::Count][4] = {
    {{193, 3, 3}, {3, 193, 3}, {3, 129, 193}, {193, 3, 5}},
    {{247, 113, 113}, {113, 247, 113}, {113, 203, 247}, {247, 113, 116}},
    {{255, 0, 0}, {0, 255, 0}, {0, 170, 255}, {255, 0, 5}},
    {{255, 211, 211}, {211, 255, 211}, {211, 240, 255}, {255, 211, 211}},
    {{255, 255, 255}, {255, 255, 255}, {255, 255, 255}, {255, 255, 255}},
    {{103, 90, 90}, {90, 103, 90}, {90, 98, 103}, {103, 90, 90}},
    {{214, 214, 214}, {214, 214, 214}, {214, 214, 214}, {214, 214, 214}},
    {{152, 152, 152}, {152, 152, 152}, {152, 152, 152}, {152, 152, 152}},
    {{252, 229, 229}, {229, 252, 229}, {229, 245, 252}, {252, 229, 229}},
    {{193, 3, 3}, {3, 193, 3}, {3, 129, 193}, {193, 3, 5}},
};

TEST(GlobalColors, StartsWithTheBaseColoursAndTheCreamWindow)
{
    const TRgb Base[TGlobalColors::Count] = {{192, 136, 1},   {247, 221, 113}, {255, 255, 0},   {255, 243, 212},
                                             {255, 255, 255}, {103, 100, 91},  {213, 213, 213}, {152, 152, 152},
                                             {253, 247, 230}, {192, 136, 1}};
    TGlobalColors C;
    for (int I = 0; I < TGlobalColors::Count; ++I)
        EXPECT_TRUE(SameRgb(C.GetByIndex(I), Base[I])) << "entry " << I;
    EXPECT_TRUE(SameRgb(C.WindowColor(), {255, 243, 212}));
    // The two named entries hold the same colour.
    EXPECT_EQ(C.GetByIndex(ListCaption), C.GetByIndex(OptionParagraph));
}

TEST(GlobalColors, TintsEveryEntryAndTheWindowColourByTheIntegerArithmetic)
{
    TGlobalColors C;
    for (size_t H = 0; H < Hues.size(); ++H) {
        ASSERT_TRUE(C.SetColors(Hues[H], -1));
        for (int I = 0; I < TGlobalColors::Count; ++I)
            EXPECT_TRUE(SameRgb(C.GetByIndex(I), Tinted[I][H])) << "entry " << I << " hue " << Hues[H];
        // The window colour is the cream of entry 3.
        EXPECT_TRUE(SameRgb(C.WindowColor(), Tinted[3][H])) << "hue " << Hues[H];
        // The base colours are never touched.
        EXPECT_TRUE(SameRgb(C.GetSrcByIndex(0), {192, 136, 1}));
    }
}

TEST(GlobalColors, ThemesDoNotAccumulate)
{
    TGlobalColors Once, Twice, Via;
    // Twice applies one hue two times and Via passes through another hue first; both must equal a
    // single application.
    Once.SetColors(200, -1);
    Twice.SetColors(200, -1);
    Twice.SetColors(200, -1);
    Via.SetColors(120, -1);
    Via.SetColors(200, -1);
    for (int I = 0; I < TGlobalColors::Count; ++I) {
        EXPECT_EQ(Once.GetByIndex(I), Twice.GetByIndex(I)) << "entry " << I;
        EXPECT_EQ(Once.GetByIndex(I), Via.GetByIndex(I)) << "entry " << I;
    }
    EXPECT_EQ(Once.WindowColor(), Via.WindowColor());
}

TEST(GlobalColors, RefusesHuesOutsideTheCircleAndIndexesOutsideTheTable)
{
    TGlobalColors C;
    C.SetColors(120, -1);
    const QColor Before = C.GetByIndex(0);
    const QColor Window = C.WindowColor();
    // -360 is rejected too, so hues are not wrapped into the circle.
    for (int Hue : {-1, 360, 1000, -360}) {
        EXPECT_FALSE(C.SetColors(Hue, -1)) << Hue;
        EXPECT_EQ(C.GetByIndex(0), Before) << Hue;
        EXPECT_EQ(C.WindowColor(), Window) << Hue;
    }
    // Reads outside the table give an invalid QColor instead of a colour.
    EXPECT_FALSE(C.GetByIndex(-1).isValid());
    EXPECT_FALSE(C.GetByIndex(TGlobalColors::Count).isValid());
    C.SetByIndex(TGlobalColors::Count, Qt::red); // ignored, no write past the table
    C.SetByIndex(5, QColor(1, 2, 3));
    EXPECT_TRUE(SameRgb(C.GetByIndex(5), {1, 2, 3}));
}

TEST(ReplaceHue, GreysStayGreyWithinOneStepAtEveryHue)
{
    for (int Hue : Hues) {
        for (int G = 0; G <= 255; ++G) {
            // A grey has no hue, so tinting must keep all three channels equal; rounding through
            // the 0..99 scale may move the level by one.
            const QColor Out = ReplaceHue(QColor(G, G, G), Hue);
            ASSERT_EQ(Out.red(), Out.green()) << G << " hue " << Hue;
            ASSERT_EQ(Out.green(), Out.blue()) << G << " hue " << Hue;
            ASSERT_LE(std::abs(Out.red() - G), 1) << G << " hue " << Hue;
        }
    }
}

TEST(ReplaceHue, KeepsAlphaAndLeavesColoursAloneForAnInvalidHue)
{
    const QColor Gold(192, 136, 1, 77);
    // The result matches the first row of Tinted at hue 0, and alpha 77 is carried through.
    const QColor Red = ReplaceHue(Gold, 0);
    EXPECT_TRUE(SameRgb(Red, {193, 3, 3}));
    EXPECT_EQ(Red.alpha(), 77);
    EXPECT_EQ(ReplaceHue(Gold, 360), Gold);
    EXPECT_EQ(ReplaceHue(Gold, -1), Gold);
}

TEST(ReplaceHue, HueOfEachSectorLandsInItsSector)
{
    // Pure colours at the sector borders and in between: the hue read back is the hue written.
    for (int Hue : {0, 30, 60, 90, 120, 180, 200, 240, 300, 359}) {
        int H = -1, S = -1, V = -1;
        // ColorToHsv gives S and V on 0..99; full red keeps both at the top after any hue.
        ColorToHsv(ReplaceHue(QColor(255, 0, 0), Hue), H, S, V);
        EXPECT_NEAR(H, Hue, 1) << Hue;
        EXPECT_EQ(S, 99) << Hue;
        EXPECT_EQ(V, 99) << Hue;
    }
}

TEST(Blend, MixesByPercentTruncatingTowardZeroAndWrapping)
{
    struct TCase
    {
        TRgb C1, C2;
        int A;
        TRgb Want;
    } Cases[] = {
        {{255, 243, 212}, {213, 213, 213}, 128, {201, 204, 213}}, // hot even row of the list view
        {{255, 255, 255}, {213, 213, 213}, 128, {201, 201, 201}},
        {{255, 255, 255}, {0, 0, 0}, 128, {185, 185, 185}}, // -71.4 truncates to -71, low 8 bits
        {{0, 0, 0}, {255, 255, 255}, 128, {70, 70, 70}},    // 326.4: 326 & 255
        {{100, 50, 0}, {200, 150, 100}, 50, {150, 100, 50}},
        {{10, 20, 30}, {200, 200, 200}, 0, {10, 20, 30}},
    };
    // The expected values follow (C1 * (100 - A) + C2 * A) / 100, truncated toward zero, keeping
    // the low 8 bits: red of the first case is (255 * -28 + 213 * 128) / 100 = 201.24, kept as
    // 201. With A above 100 the weight on C1 turns negative, so a result can fall outside 0..255
    // and wrap.
    for (const TCase &C : Cases)
        EXPECT_TRUE(SameRgb(Blend(QColor(C.C1.R, C.C1.G, C.C1.B), QColor(C.C2.R, C.C2.G, C.C2.B), C.A), C.Want))
            << C.C1.R << "," << C.C1.G << "," << C.C1.B << " a=" << C.A;
}

} // namespace
