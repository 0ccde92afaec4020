/*
 * Implements a horizontal real-valued slider widget whose geometry and drawing come entirely from
 * a pluggable painter, plus the free functions that convert between pixels and values. Setters
 * store the state, keep the position inside [Min, Max] and run it through the optional value
 * check, then repaint and emit OnChange unless an update bracket is open. Mouse, keyboard and
 * wheel input is turned into values through the painter's line rectangle and always goes through
 * SetPosition, SetSelStart or SetSelEnd. On the first construction an accessibility factory is
 * installed, which lets assistive tools read and set the slider's value.
 */
#include "views/xSlider.h"

#include <QAccessible>
#include <QAccessibleValueInterface>
#include <QAccessibleWidget>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>

#include <climits>
#include <cmath>

// Worked examples: 2.5 gives 2, 3.5 gives 4, 2.6 gives 3.
double TDiscreteCheck::Check(double Value)
{
    return std::nearbyint(Value); // the default rounding mode rounds halves to even
}

// Linear interpolation in which R itself maps to Max. Example: L 6, R 306, range 0..100, X 156
// gives 100 * 150 / 300 = 50. Pixels beyond the line give values beyond the range, and SetPosition
// clamps them.
double SliderPosToValue(int L, int R, double Min, double Max, int X)
{
    if (R == L)
        return 0;
    return (Max - Min) * double(X - L) / double(R - L) + Min;
}

// Example: L 6, R 306, range 0..100, so Span is 299. V 50 gives (100 - 50) * 299 / 100 = 149.5,
// which rounds to 150, so Pos is 6 + 299 - 150 = 155. V 100 gives 305 (R - 1) and V 0 gives 6.
int SliderValueToPos(int L, int R, double Min, double Max, double V)
{
    if (Max == Min || R - L <= 1)
        return L;
    const double Span = R - L - 1;
    const double Pos = double(L) + Span - std::nearbyint((Max - V) * Span / (Max - Min));
    // The clamp comes before the int conversion because converting an out-of-range double to int
    // is undefined. The negated comparisons also send NaN to INT_MIN.
    if (!(Pos > INT_MIN))
        return INT_MIN;
    if (!(Pos < INT_MAX))
        return INT_MAX;
    return int(Pos);
}

namespace {

// The slider as an accessible slider with a value.
class TxSliderAccessible : public QAccessibleWidget, public QAccessibleValueInterface
{
public:
    explicit TxSliderAccessible(QWidget *W) : QAccessibleWidget(W, QAccessible::Slider) {}

    // Handing out the value interface for ValueInterface is what lets assistive tools see the
    // current value, the range and the step.
    void *interface_cast(QAccessible::InterfaceType Type) override
    {
        if (Type == QAccessible::ValueInterface)
            return static_cast<QAccessibleValueInterface *>(this);
        return QAccessibleWidget::interface_cast(Type);
    }
    QVariant currentValue() const override { return Slider()->Position(); }
    // An assistive edit goes through SetPosition, so it is clamped, checked and announced through
    // OnChange like any user change.
    void setCurrentValue(const QVariant &Value) override { Slider()->SetPosition(Value.toDouble()); }
    QVariant maximumValue() const override { return Slider()->Max(); }
    QVariant minimumValue() const override { return Slider()->Min(); }
    QVariant minimumStepSize() const override { return Slider()->SingleStep(); }

private:
    // The static cast holds because the factory creates this object only for objects that report
    // the class name TxSlider.
    TxSlider *Slider() const { return static_cast<TxSlider *>(widget()); }
};

// Qt asks installed factories by class name; returning null leaves other objects to the other
// factories or Qt's default.
QAccessibleInterface *SliderAccessibleFactory(const QString &ClassName, QObject *Object)
{
    if (ClassName == QLatin1String("TxSlider") && Object && Object->isWidgetType())
        return new TxSliderAccessible(static_cast<QWidget *>(Object));
    return nullptr;
}

} // namespace

TxSlider::TxSlider(QWidget *Parent) : QWidget(Parent)
{
    // The static local installs the factory once per process, on the first slider built; C++ makes
    // this initialization thread-safe.
    static const bool FactoryInstalled = [] {
        QAccessible::installFactory(&SliderAccessibleFactory);
        return true;
    }();
    Q_UNUSED(FactoryInstalled);
    setFocusPolicy(Qt::StrongFocus);
    // This colour is used only by an opaque slider that has no background event.
    FColor = palette().color(QPalette::Window);
}

TxSlider::~TxSlider()
{
    // Only a painter that still names this slider as its owner is detached, because the same
    // shared painter may since have been given to another slider.
    if (FPainter && FPainter->GetOwner() == this)
        FPainter->SetOwner(nullptr);
}

void TxSlider::BeginUpdate()
{
    ++FUpdateCount;
}

void TxSlider::EndUpdate()
{
    // An EndUpdate without a matching BeginUpdate does nothing. Closing the outermost bracket
    // repaints but does not emit OnChange for positions stored inside it.
    if (FUpdateCount > 0 && --FUpdateCount == 0)
        Changed();
}

QRect TxSlider::PartRect(TRectType Part) const
{
    QRect R;
    // Without a painter R stays a null rectangle, so every hit test fails and the conversions see
    // an empty line.
    if (FPainter)
        FPainter->CalculateRect(Part, rect(), R);
    return R;
}

double TxSlider::PosToValue(int X) const
{
    // The right end is left + width, not QRect::right() (which is one less), so that it matches
    // the exclusive R the conversion functions expect.
    const QRect Line = PartRect(rtLine);
    return SliderPosToValue(Line.left(), Line.left() + Line.width(), FMin, FMax, X);
}

int TxSlider::ValueToPos(double V) const
{
    const QRect Line = PartRect(rtLine);
    return SliderValueToPos(Line.left(), Line.left() + Line.width(), FMin, FMax, V);
}

int TxSlider::iPosition() const
{
    return int(std::nearbyint(FPosition));
}

double TxSlider::Clamped(double Value) const
{
    if (Value > FMax)
        Value = FMax;
    if (Value < FMin)
        Value = FMin;
    return Value;
}

void TxSlider::SetPosition(double Value)
{
    // NaN is dropped here because it would pass through both comparisons in Clamped unchanged.
    if (std::isnan(Value))
        return;
    Value = Clamped(Value);
    // A check may round outside the range (a fractional bound), so the range has the last word.
    if (FCheck)
        Value = Clamped(FCheck->Check(Value));
    // Setting the same value again neither repaints nor emits anything, so a listener that writes
    // the position back does not cause a signal loop.
    if (Value == FPosition)
        return;
    FPosition = Value;
    if (Updating())
        return;
    update();
    NotifyAccessibleValue();
    emit OnChange();
}

void TxSlider::SetMin(double Value)
{
    FMin = Value;
    // The selection is reset to the new bound without emitting OnSelectionChange.
    FSelStart = Value;
    if (FPosition < FMin)
        SetPosition(FMin);
    // The repaint is needed even when the position stays, because the thumb's pixel depends on the
    // range.
    Changed();
}

void TxSlider::SetMax(double Value)
{
    FMax = Value;
    FSelEnd = Value;
    if (FPosition > FMax)
        SetPosition(FMax);
    Changed();
}

void TxSlider::SetSelStart(double Value)
{
    // The negated test also rejects NaN. The start must stay strictly below the end, but it is not
    // clamped to Min..Max.
    if (!(Value < FSelEnd) || Value == FSelStart)
        return;
    FSelStart = Value;
    SelectionChanged();
}

void TxSlider::SetSelEnd(double Value)
{
    if (!(Value > FSelStart) || Value == FSelEnd)
        return;
    FSelEnd = Value;
    SelectionChanged();
}

void TxSlider::SelectionChanged()
{
    Changed();
    if (!Updating())
        emit OnSelectionChange();
}

void TxSlider::SetOptions(TSliderOptions Value)
{
    FOptions = Value;
    Changed();
}

void TxSlider::SetTransparent(bool Value)
{
    FTransparent = Value;
    Changed();
}

void TxSlider::SetColor(const QColor &Value)
{
    FColor = Value;
    Changed();
}

void TxSlider::SetPainter(const ISliderPainterPtr &Value)
{
    FPainter = Value;
    if (FPainter)
        FPainter->SetOwner(this);
    Changed();
}

void TxSlider::SetCheck(const IValueCheckPtr &Value)
{
    FCheck = Value;
    // Re-applying the current position lets a new check correct it at once; for example,
    // TDiscreteCheck turns 2.5 into 2.
    if (FCheck)
        SetPosition(FPosition);
}

void TxSlider::SetOnPaintBackground(TPaintBackgroundEvent Value)
{
    FOnPaintBackground = std::move(Value);
    Changed();
}

void TxSlider::Changed()
{
    if (!Updating())
        update();
}

void TxSlider::NotifyAccessibleValue()
{
    // The event is built only while accessibility is active.
    if (QAccessible::isActive()) {
        QAccessibleValueChangeEvent Event(this, FPosition);
        QAccessible::updateAccessibility(&Event);
    }
}

void TxSlider::paintEvent(QPaintEvent *)
{
    // Painting only draws: the state it shows was made consistent by the setters.
    QPainter Canvas(this);
    const QRect Bounds = rect();
    if (FOnPaintBackground)
        FOnPaintBackground(this, Canvas, Bounds);
    else if (!FTransparent)
        Canvas.fillRect(Bounds, FColor);
    if (FPainter)
        FPainter->Paint(Canvas, Bounds);
}

void TxSlider::mousePressEvent(QMouseEvent *Event)
{
    // Every press first ends any drag and accepts the event, so a press with another button
    // cancels a drag and the parent never gets the press.
    FDragState = dsNone;
    FLeftPressed = false;
    Event->accept();
    if (Event->button() != Qt::LeftButton || !FPainter)
        return;
    FLeftPressed = true;
    const QPoint P = Event->position().toPoint();
    // The thumb is tested before the selection handles, and the start handle before the end
    // handle, so where parts overlap the thumb wins.
    if (FOptions.testFlag(soShowThumb) && PartRect(rtThumb).contains(P))
        FDragState = dsThumb;
    else if (FOptions.testFlag(soShowSelection)) {
        if (PartRect(rtSelStart).contains(P))
            FDragState = dsSelStart;
        else if (PartRect(rtSelEnd).contains(P))
            FDragState = dsSelEnd;
    }
}

void TxSlider::mouseMoveEvent(QMouseEvent *Event)
{
    const int X = int(Event->position().x());
    switch (FDragState) {
    case dsThumb:
        // Dragging past the line's ends gives values outside the range, which SetPosition clamps
        // to Min or Max.
        SetPosition(PosToValue(X));
        break;
    case dsSelStart:
        SetSelStart(PosToValue(X));
        break;
    case dsSelEnd:
        SetSelEnd(PosToValue(X));
        break;
    case dsNone:
        break;
    }
}

void TxSlider::mouseReleaseEvent(QMouseEvent *Event)
{
    // A click (left press and release on the slider) outside a drag jumps to the clicked value.
    if (Event->button() == Qt::LeftButton && FLeftPressed && FDragState == dsNone &&
        rect().contains(Event->position().toPoint()))
        SetPosition(PosToValue(int(Event->position().x())));
    // Only a left release ends the press and the drag; releasing another button leaves a left drag
    // running.
    if (Event->button() == Qt::LeftButton) {
        FLeftPressed = false;
        FDragState = dsNone;
    }
}

double TxSlider::StepOf(double Step, double Fraction) const
{
    // Example: range 0..100 with step 0 gives a single step of 1 and a page step of 10.
    return Step > 0 ? Step : (FMax - FMin) * Fraction;
}

void TxSlider::keyPressEvent(QKeyEvent *Event)
{
    const double Single = StepOf(FSingleStep, 0.01);
    const double Page = StepOf(FPageStep, 0.1);
    switch (Event->key()) {
    case Qt::Key_Left:
    case Qt::Key_Down:
        SetPosition(FPosition - Single);
        break;
    case Qt::Key_Right:
    case Qt::Key_Up:
        SetPosition(FPosition + Single);
        break;
    case Qt::Key_PageDown:
        SetPosition(FPosition - Page);
        break;
    case Qt::Key_PageUp:
        SetPosition(FPosition + Page);
        break;
    case Qt::Key_Home:
        SetPosition(FMin);
        break;
    case Qt::Key_End:
        SetPosition(FMax);
        break;
    default:
        QWidget::keyPressEvent(Event);
        return;
    }
    Event->accept();
}

void TxSlider::wheelEvent(QWheelEvent *Event)
{
    // Only a focused slider takes the wheel, so scrolling a page over it never seeks.
    const int Notches = Event->angleDelta().y() / 120;
    // A wheel notch is 120 units, so a partial-notch delta truncates to 0 and is ignored. Ignoring
    // the event lets the parent scroll.
    if (!hasFocus() || Notches == 0) {
        Event->ignore();
        return;
    }
    SetPosition(FPosition + Notches * StepOf(FSingleStep, 0.01));
    Event->accept();
}

void TxSlider::changeEvent(QEvent *Event)
{
    // Repainting on an enabled change lets the painter draw the enabled and disabled looks
    // differently.
    if (Event->type() == QEvent::EnabledChange || Event->type() == QEvent::PaletteChange)
        Changed();
    QWidget::changeEvent(Event);
}
