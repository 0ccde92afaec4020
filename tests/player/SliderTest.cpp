// The slider: its arithmetic, its setters and its mouse and keyboard handling, offscreen.
#include "views/VideoPlayerFrame.h"
#include "views/xSlider.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QAccessibleValueInterface>
#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QSignalSpy>
#include <QWheelEvent>

#include <climits>
#include <cmath>
#include <memory>

namespace {

// Each row checks ValueToPos and PosToValue on their own arguments. Max maps to R - 1 while
// PosToValue(R) gives Max, so the two are not inverses. For example, on the line from 6 to 306, 50
// goes to pixel 155 while pixel 156 comes back as 50. Results outside Min..Max are not clamped,
// but a position too large for an int is held to INT_MIN..INT_MAX.
TEST(SliderArithmetic, PositionsAndValuesOfTheLine)
{
    // Value and Pos feed one direction and X and ValueAtX the other, so one row checks both
    // conversions on the same line and range.
    struct Case
    {
        const char *What;
        int L, R;
        double Min, Max;
        double Value;    // for ValueToPos
        int Pos;         // expected ValueToPos(Value)
        int X;           // for PosToValue
        double ValueAtX; // expected PosToValue(X)
    } const Cases[] = {
        {"line start", 6, 306, 0, 100, 0, 6, 6, 0},
        {"line end: Max maps to R - 1, R maps to Max", 6, 306, 0, 100, 100, 305, 306, 100},
        {"middle: not symmetric", 6, 306, 0, 100, 50, 155, 156, 50},
        {"one pixel before the end", 6, 306, 0, 100, 99.5, 304, 305, 100.0 * 299 / 300},
        {"half rounds to even (down)", 0, 3, 0, 4, 3, 2, 1, 4.0 / 3},
        {"half rounds to even (up)", 0, 3, 0, 4, 1, 0, 2, 8.0 / 3},
        {"outside the range: not clamped", 6, 306, 0, 100, 200, 604, 606, 200},
        {"below the range: not clamped", 6, 306, 0, 100, -10, -24, 0, -2},
        {"fractional bounds", 0, 5, 0.5, 2.5, 1.5, 2, 5, 2.5},
        {"fractional bounds, lower end", 0, 5, 0.5, 2.5, 0.5, 0, 0, 0.5},
        {"negative range", 10, 110, -10, 10, 0, 59, 60, 0},
        {"empty range", 6, 306, 5, 5, 5, 6, 200, 5},
        {"empty line", 6, 6, 0, 100, 50, 6, 6, 0},
        {"one-pixel line", 6, 7, 0, 100, 100, 6, 7, 100},
        {"far outside: held to the int range", 0, 100, 0, 1, 1e30, INT_MAX, 0, 0},
        {"far outside below", 0, 100, 0, 1, -1e30, INT_MIN, 0, 0},
    };
    // A failing row is named by its What text.
    for (const Case &C : Cases) {
        // An empty line (L == R) or an empty range (Min == Max) must still give L or Min rather
        // than a division by zero.
        EXPECT_EQ(SliderValueToPos(C.L, C.R, C.Min, C.Max, C.Value), C.Pos) << C.What;
        EXPECT_DOUBLE_EQ(SliderPosToValue(C.L, C.R, C.Min, C.Max, C.X), C.ValueAtX) << C.What;
    }
}

// TDiscreteCheck snaps a value to a whole number, with exact halves going to the even neighbour:
// 0.5 gives 0, 2.5 gives 2 and -1.5 gives -2.
TEST(SliderArithmetic, DiscreteCheckRoundsHalvesToEven)
{
    TDiscreteCheck Check;
    // Each pair is an input and its expected whole number; 2.49 and 2.51 show that only exact
    // halves use the even rule.
    const double Cases[][2] = {{0.5, 0}, {1.5, 2}, {2.5, 2}, {2.49, 2}, {2.51, 3}, {-0.5, 0}, {-1.5, -2}, {3, 3}};
    for (const auto &C : Cases)
        EXPECT_EQ(Check.Check(C[0]), C[1]) << C[0];
}

// A 312 x 16 slider with the player's painter: its line runs from 6 to 306.
class SliderFixture : public ::testing::Test
{
protected:
    // Gtest calls this before each test, and the mouse test calls it again for each row. A new
    // make_unique replaces and destroys the previous slider, so every row starts from a fresh
    // 0..100 slider.
    void SetUp() override
    {
        Slider = std::make_unique<TxSlider>();
        Slider->SetPainter(std::make_shared<TPlayPainter>());
        Slider->resize(312, 16);
        Slider->SetMax(100);
    }

    // Counts the OnChange signals sent while Action runs. The spy watches only this slider and
    // only for the length of the call.
    int Changes(const std::function<void()> &Action)
    {
        QSignalSpy Spy(Slider.get(), &TxSlider::OnChange);
        Action();
        return int(Spy.count());
    }

    // Sends one mouse event at height 8, the vertical middle of the 16-pixel slider. A move
    // reports no changing button, and a release reports no button still held.
    void Mouse(QEvent::Type Type, int X, Qt::MouseButton Button)
    {
        const QPointF P(X, 8);
        const Qt::MouseButtons Buttons = Type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(Button);
        QMouseEvent E(Type, P, Slider->mapToGlobal(P), Type == QEvent::MouseMove ? Qt::NoButton : Button, Buttons,
                      Qt::NoModifier);
        QApplication::sendEvent(Slider.get(), &E);
    }

    std::unique_ptr<TxSlider> Slider;
};

// With this painter and size the line rect is 300 pixels wide from x = 6. Value 100 therefore
// lands on pixel 305, and pixel 156 reads as 50.
TEST_F(SliderFixture, MethodsUseThePaintersLine)
{
    EXPECT_EQ(Slider->PartRect(rtLine), QRect(6, 7, 300, 2));
    EXPECT_EQ(Slider->ValueToPos(100), 305);
    EXPECT_EQ(Slider->ValueToPos(0), 6);
    EXPECT_DOUBLE_EQ(Slider->PosToValue(156), 50);
    Slider->SetPosition(50);
    // The 12-pixel thumb spans 149 to 160, which puts its centre on pixel 155, where value 50
    // maps.
    EXPECT_EQ(Slider->PartRect(rtThumb), QRect(149, 2, 12, 12));

    // A slider without a painter returns 0 from both conversions.
    TxSlider Bare; // without a painter there is no line: nothing divides by zero
    EXPECT_EQ(Bare.PosToValue(50), 0);
    EXPECT_EQ(Bare.ValueToPos(50), 0);
}

// SetPosition clamps to the range and signals only when the stored value changes. A NaN is
// ignored: nothing changes and nothing is sent.
TEST_F(SliderFixture, PositionIsClampedAndChecked)
{
    EXPECT_EQ(Changes([&] { Slider->SetPosition(150); }), 1);
    EXPECT_EQ(Slider->Position(), 100);
    EXPECT_EQ(Changes([&] { Slider->SetPosition(100); }), 0);
    EXPECT_EQ(Changes([&] { Slider->SetPosition(-5); }), 1);
    EXPECT_EQ(Slider->Position(), 0);
    EXPECT_EQ(Changes([&] { Slider->SetPosition(std::nan("")); }), 0);

    // iPosition rounds the stored 2.7 to 3 while no check is set.
    Slider->SetPosition(2.7);
    EXPECT_EQ(Slider->iPosition(), 3);
    // Setting a check applies it to the current position at once, so 2.7 becomes 3.
    Slider->SetCheck(std::make_shared<TDiscreteCheck>()); // re-applied at once
    EXPECT_EQ(Slider->Position(), 3);
    EXPECT_EQ(Changes([&] { Slider->SetPosition(3.4); }), 0);
    // 3.4 snapped to 3 gave no signal because the value did not change; 2.5 snaps to the even 2.
    Slider->SetPosition(2.5);
    EXPECT_EQ(Slider->Position(), 2);
    // A check that rounds past a fractional bound is held to the range.
    Slider->SetMax(2.6);
    // The check would turn 2.6 into 3, which is above the new maximum, so the result is held to
    // the range again.
    Slider->SetPosition(2.6);
    EXPECT_LE(Slider->Position(), 2.6);
}

// Narrowing the range pulls the position and the nearer selection end inside it and sends one
// OnChange.
TEST_F(SliderFixture, RangeSettersMoveSelectionAndPosition)
{
    Slider->SetPosition(80);
    // Narrowing the range moves the position in at once and says so; painting changes nothing.
    EXPECT_EQ(Changes([&] { Slider->SetMax(50); }), 1);
    EXPECT_EQ(Slider->Position(), 50);
    EXPECT_EQ(Slider->SelEnd(), 50);
    EXPECT_EQ(Changes([&] { Slider->SetMin(60); }), 1);
    EXPECT_EQ(Slider->Position(), 60);
    EXPECT_EQ(Slider->SelStart(), 60);
    // grab() paints the widget; painting must not emit OnChange.
    EXPECT_EQ(Changes([&] { Slider->grab(); }), 0);

    Slider->SetMin(0);
    Slider->SetMax(100);
    // Only the two accepted setters count. A start past the end, or an end before the start, is
    // dropped without a signal.
    QSignalSpy Selection(Slider.get(), &TxSlider::OnSelectionChange);
    Slider->SetSelStart(20);
    Slider->SetSelStart(100); // would cross the end: ignored
    Slider->SetSelEnd(10);    // would cross the start: ignored
    Slider->SetSelEnd(90);
    EXPECT_EQ(Slider->SelStart(), 20);
    EXPECT_EQ(Slider->SelEnd(), 90);
    EXPECT_EQ(Selection.count(), 2);
}

// BeginUpdate calls nest, and every SetPosition made inside them is silent. The outer EndUpdate
// stores the new position but still sends no OnChange.
TEST_F(SliderFixture, UpdateBracketsHoldBackChanges)
{
    EXPECT_EQ(Changes([&] {
                  Slider->BeginUpdate();
                  Slider->BeginUpdate();
                  Slider->SetPosition(10);
                  Slider->EndUpdate();
                  Slider->SetPosition(20);
                  Slider->EndUpdate();
              }),
              0);
    EXPECT_EQ(Slider->Position(), 20);
    EXPECT_FALSE(Slider->Updating());
    // An extra EndUpdate must not push the nesting count below zero; if it did, the next change
    // would stay silent.
    Slider->EndUpdate(); // unbalanced: ignored
    EXPECT_EQ(Changes([&] { Slider->SetPosition(30); }), 1);
}

// A press on the thumb starts a drag that follows the mouse. A left press elsewhere on the line
// jumps to where the button is released, for example x = 100 gives (100 - 6) / 300 * 100 = 94/3. A
// release outside the widget, or the right button, leaves the position at 50.
TEST_F(SliderFixture, MouseDragsTheThumbAndClicksJump)
{
    struct Case
    {
        const char *What;
        TSliderOptions Options;
        Qt::MouseButton Button;
        int PressX, MoveX, ReleaseX;
        TDragState DragWhileHeld;
        double Position; // after the release
        int Changes;
        double SelEnd;
    } const Cases[] = {
        {"drag the thumb", soShowThumb, Qt::LeftButton, 155, 206, 206, dsThumb, 200.0 / 3, 1, 100},
        {"drag the thumb past the end", soShowThumb, Qt::LeftButton, 150, 400, 400, dsThumb, 100, 1, 100},
        {"click on the line jumps where released", soShowThumb, Qt::LeftButton, 56, 100, 100, dsNone, 94.0 / 3, 1, 100},
        {"click at the left end", soShowThumb, Qt::LeftButton, 6, 6, 6, dsNone, 0, 1, 100},
        {"click at the right end", soShowThumb, Qt::LeftButton, 306, 306, 306, dsNone, 100, 1, 100},
        {"released outside: no click", soShowThumb, Qt::LeftButton, 56, 330, 330, dsNone, 50, 0, 100},
        {"right button does nothing", soShowThumb, Qt::RightButton, 155, 250, 250, dsNone, 50, 0, 100},
        {"with selection handles the end takes the press", soShowThumb | soShowSelection, Qt::LeftButton, 305, 250, 250,
         dsSelEnd, 50, 0, 81 + 1.0 / 3},
    };
    for (const Case &C : Cases) {
        // The fixture is rebuilt for every row, so options, position and selection from one row do
        // not carry into the next.
        SetUp();
        Slider->SetOptions(C.Options);
        Slider->SetPosition(50);
        QSignalSpy Spy(Slider.get(), &TxSlider::OnChange);
        Mouse(QEvent::MouseButtonPress, C.PressX, C.Button);
        Mouse(QEvent::MouseMove, C.MoveX, C.Button);
        // Checked between move and release: a thumb or selection-end drag shows here, while a
        // plain click stays dsNone.
        EXPECT_EQ(Slider->DragState(), C.DragWhileHeld) << C.What;
        Mouse(QEvent::MouseButtonRelease, C.ReleaseX, C.Button);
        EXPECT_EQ(Slider->DragState(), dsNone) << C.What;
        EXPECT_DOUBLE_EQ(Slider->Position(), C.Position) << C.What;
        EXPECT_EQ(Spy.count(), C.Changes) << C.What;
        EXPECT_DOUBLE_EQ(Slider->SelEnd(), C.SelEnd) << C.What;
    }
}

// Dragging across a 0..3 range with the discrete check sends one OnChange per whole value reached:
// no fractions and no repeats, though many moves land between values.
TEST_F(SliderFixture, DiscreteDragGivesWholeValuesOnly)
{
    Slider->SetMax(3);
    Slider->SetCheck(std::make_shared<TDiscreteCheck>());
    QList<double> Seen;
    QObject::connect(Slider.get(), &TxSlider::OnChange, [&] { Seen << Slider->Position(); });
    Mouse(QEvent::MouseButtonPress, 6, Qt::LeftButton);
    ASSERT_EQ(Slider->DragState(), dsThumb);
    // 7-pixel steps put several moves inside each whole value, so repeats would show up in Seen.
    for (int X = 6; X <= 306; X += 7)
        Mouse(QEvent::MouseMove, X, Qt::LeftButton);
    Mouse(QEvent::MouseButtonRelease, 306, Qt::LeftButton);
    EXPECT_EQ(Seen, (QList<double>{1, 2, 3}));
}

// Arrow keys move by the single step, 5 here. Page keys move by 10. Home and End jump to the range
// ends. A key that would leave the range stays at the bound.
TEST_F(SliderFixture, KeyboardAndWheelStep)
{
    Slider->SetSingleStep(5);
    struct Case
    {
        int Key;
        double Position;
    } const Cases[] = {{Qt::Key_Right, 55},  {Qt::Key_Up, 60},       {Qt::Key_Left, 55},
                       {Qt::Key_PageUp, 65}, {Qt::Key_PageDown, 55}, {Qt::Key_End, 100},
                       {Qt::Key_Right, 100}, {Qt::Key_Home, 0},      {Qt::Key_Down, 0}};
    Slider->SetPosition(50);
    for (const Case &C : Cases) {
        QKeyEvent E(QEvent::KeyPress, C.Key, Qt::NoModifier);
        QApplication::sendEvent(Slider.get(), &E);
        EXPECT_EQ(Slider->Position(), C.Position) << C.Key;
    }

    // The wheel moves only a focused slider; otherwise it scrolls what lies beneath.
    auto Wheel = [&] {
        // A 120-unit angle delta is one wheel notch, which moves one single step.
        QWheelEvent E(QPointF(100, 8), Slider->mapToGlobal(QPointF(100, 8)), QPoint(), QPoint(0, 120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(Slider.get(), &E);
        return E.isAccepted();
    };
    // The slider is unfocused here, so it must refuse the event and leave the position alone.
    EXPECT_FALSE(Wheel());
    EXPECT_EQ(Slider->Position(), 0);
    Slider->show();
    Slider->activateWindow();
    Slider->setFocus();
    // Focus is not always granted offscreen, so the focused case is checked only when focus was
    // actually obtained.
    if (Slider->hasFocus()) {
        EXPECT_TRUE(Wheel());
        EXPECT_EQ(Slider->Position(), 5);
    }
}

// Over a black background, the line left of the thumb is drawn near grey, the rest of the line
// white, and the area outside the line is left black. The thumb's colour depends on whether the
// slider is enabled.
TEST_F(SliderFixture, SeekBarShowsThePlayedPartAndTheThumbState)
{
    Slider->SetOnPaintBackground([](TxSlider *, QPainter &Canvas, const QRect &R) { Canvas.fillRect(R, Qt::black); });
    Slider->SetPosition(50);
    // Allows 24 per channel, because the thumb is blended at partial alpha and edges may be
    // smoothed.
    auto Near = [](QColor A, QColor B) {
        return std::abs(A.red() - B.red()) <= 24 && std::abs(A.green() - B.green()) <= 24 &&
               std::abs(A.blue() - B.blue()) <= 24;
    };
    const struct
    {
        bool Enabled;
        QColor Thumb; // the thumb's colour at alpha 192 over the black background
    } Cases[] = {{true, QColor(164, 124, 24)}, {false, QColor(144, 144, 144)}};
    for (const auto &C : Cases) {
        Slider->setEnabled(C.Enabled);
        const QImage Picture = Slider->grab().toImage();
        EXPECT_TRUE(Near(Picture.pixelColor(100, 7), QColor(128, 128, 128))) << "played part, enabled " << C.Enabled;
        EXPECT_EQ(Picture.pixelColor(250, 7), QColor(Qt::white)) << "rest of the line";
        EXPECT_EQ(Picture.pixelColor(3, 7), QColor(Qt::black)) << "left of the line";
        EXPECT_TRUE(Near(Picture.pixelColor(155, 4), C.Thumb)) << "thumb, enabled " << C.Enabled;
    }
}

// The accessibility value interface reads the position and maximum, and writing a current value
// moves the slider.
TEST_F(SliderFixture, AccessibleAsASliderWithItsValue)
{
    Slider->SetPosition(40);
    QAccessibleInterface *A = QAccessible::queryAccessibleInterface(Slider.get());
    ASSERT_NE(A, nullptr);
    EXPECT_EQ(A->role(), QAccessible::Slider);
    ASSERT_NE(A->valueInterface(), nullptr);
    EXPECT_EQ(A->valueInterface()->currentValue().toDouble(), 40);
    EXPECT_EQ(A->valueInterface()->maximumValue().toDouble(), 100);
    A->valueInterface()->setCurrentValue(70);
    EXPECT_EQ(Slider->Position(), 70);
}

} // namespace
