#pragma once

#include <QColor>
#include <QFlags>
#include <QRect>
#include <QWidget>

#include <functional>
#include <memory>

class QPainter;
class TxSlider;

// The parts of a slider a painter locates.
enum TRectType { rtLine, rtThumb, rtSelStart, rtSelEnd };
enum TDragState { dsNone, dsThumb, dsSelStart, dsSelEnd };
enum TSliderOptionsType { soShowThumb = 0x1, soShowSelection = 0x2 };
Q_DECLARE_FLAGS(TSliderOptions, TSliderOptionsType)
Q_DECLARE_OPERATORS_FOR_FLAGS(TSliderOptions)

// Supplies a slider's geometry and look. Bounds is the slider's client rectangle; right and
// bottom edges are exclusive (a rectangle from x 6 to 306 is 300 pixels wide).
class ISliderPainter
{
public:
    virtual ~ISliderPainter() = default;
    virtual TxSlider *GetOwner() const = 0;
    virtual void SetOwner(TxSlider *AOwner) = 0;
    // The rectangle of Part within Bounds; a part the painter does not know leaves ARect as it is.
    virtual void CalculateRect(TRectType Part, const QRect &Bounds, QRect &ARect) = 0;
    virtual void Paint(QPainter &Canvas, const QRect &Bounds) = 0;
};
using ISliderPainterPtr = std::shared_ptr<ISliderPainter>;

// Corrects every new position of a slider.
class IValueCheck
{
public:
    virtual ~IValueCheck() = default;
    virtual double Check(double Value) = 0;
};
using IValueCheckPtr = std::shared_ptr<IValueCheck>;

// Whole values only: rounded to the nearest whole number, halves to even.
class TDiscreteCheck : public IValueCheck
{
public:
    double Check(double Value) override;
};

// The slider arithmetic over a line from L to R (R exclusive) and a range Min..Max.
// The value at pixel X: Min at L, Max at R (not clamped); 0 for an empty line.
double SliderPosToValue(int L, int R, double Min, double Max, int X);
// The pixel of value V: Min at L, Max at R - 1, rounded half to even; L for an empty range or
// line. Values far outside the range are held to the int range.
int SliderValueToPos(int L, int R, double Min, double Max, double V);

// A horizontal slider over a real-valued range with an optional selection range. It does not
// draw itself: the painter gives the geometry of its parts and paints them; an optional value
// check corrects every new position. The position always lies inside [Min, Max]: the range
// setters move it in (raising OnChange), and painting never changes any state.
//
// Mouse: a press on the thumb drags it, a press on a selection handle drags that handle; a
// click anywhere else jumps to the clicked value. Keyboard when focused: arrows step by
// SingleStep, Page Up/Down by PageStep, Home/End go to the ends; the wheel steps by SingleStep.
class TxSlider : public QWidget
{
    Q_OBJECT

public:
    // Paints the slider's background into Canvas (the slider's own coordinates).
    using TPaintBackgroundEvent = std::function<void(TxSlider *Sender, QPainter &Canvas, const QRect &ARect)>;

    explicit TxSlider(QWidget *Parent = nullptr);
    ~TxSlider() override;

    // Brackets nest; inside, position changes are stored without repaint or OnChange, and the
    // outermost EndUpdate repaints once.
    void BeginUpdate();
    void EndUpdate();
    bool Updating() const noexcept { return FUpdateCount > 0; }

    double PosToValue(int X) const;
    int ValueToPos(double V) const;

    double Min() const noexcept { return FMin; }
    double Max() const noexcept { return FMax; }
    double Position() const noexcept { return FPosition; }
    int iPosition() const;
    double SelStart() const noexcept { return FSelStart; }
    double SelEnd() const noexcept { return FSelEnd; }
    void SetMin(double Value);
    void SetMax(double Value);
    void SetPosition(double Value);
    void SetiPosition(int Value) { SetPosition(Value); }
    // Accepted only while SelStart stays below SelEnd.
    void SetSelStart(double Value);
    void SetSelEnd(double Value);

    TSliderOptions Options() const noexcept { return FOptions; }
    void SetOptions(TSliderOptions Value);
    // A transparent slider shows what lies under it (without a background event); an opaque
    // one fills with Color.
    bool Transparent() const noexcept { return FTransparent; }
    void SetTransparent(bool Value);
    QColor Color() const { return FColor; }
    void SetColor(const QColor &Value);

    const ISliderPainterPtr &Painter() const noexcept { return FPainter; }
    void SetPainter(const ISliderPainterPtr &Value);
    const IValueCheckPtr &Check() const noexcept { return FCheck; }
    void SetCheck(const IValueCheckPtr &Value);
    void SetOnPaintBackground(TPaintBackgroundEvent Value);

    // Keyboard and wheel steps; 0 means a hundredth (a tenth) of the range.
    double SingleStep() const noexcept { return FSingleStep; }
    void SetSingleStep(double Value) { FSingleStep = Value; }
    double PageStep() const noexcept { return FPageStep; }
    void SetPageStep(double Value) { FPageStep = Value; }

    TDragState DragState() const noexcept { return FDragState; }
    // The painter's rectangle of Part in the client rectangle (empty without a painter).
    QRect PartRect(TRectType Part) const;

signals:
    void OnChange();
    void OnSelectionChange();

protected:
    void paintEvent(QPaintEvent *Event) override;
    void mousePressEvent(QMouseEvent *Event) override;
    void mouseMoveEvent(QMouseEvent *Event) override;
    void mouseReleaseEvent(QMouseEvent *Event) override;
    void keyPressEvent(QKeyEvent *Event) override;
    void wheelEvent(QWheelEvent *Event) override;
    void changeEvent(QEvent *Event) override;

private:
    void Changed();
    void SelectionChanged();
    double Clamped(double Value) const;
    double StepOf(double Step, double Fraction) const;
    void NotifyAccessibleValue();

    double FMin = 0;
    double FMax = 100;
    double FPosition = 0;
    double FSelStart = 0;
    double FSelEnd = 100;
    double FSingleStep = 0;
    double FPageStep = 0;
    bool FTransparent = true;
    QColor FColor;
    TDragState FDragState = dsNone;
    bool FLeftPressed = false;
    ISliderPainterPtr FPainter;
    IValueCheckPtr FCheck;
    TSliderOptions FOptions = soShowThumb | soShowSelection;
    int FUpdateCount = 0;
    TPaintBackgroundEvent FOnPaintBackground;
};
