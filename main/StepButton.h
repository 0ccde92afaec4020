#pragma once

#include <QAbstractButton>
#include <QRectF>
#include <QStringList>

// A step button of the wizard: a symbol above the caption on the dark step bar; the chosen step
// in gold, the others in light grey, a disabled one dimmed.
class TStepButton : public QAbstractButton
{
    Q_OBJECT

public:
    enum class TSymbol { Add, Edit, Convert };
    TStepButton(QWidget *Parent, TSymbol Symbol);

    QSize sizeHint() const override { return QSize(49, 65); }

    // How the caption is drawn under the symbol: at 11 px when it fits the button's width, else
    // smaller, else on two lines, so that a longer word of another language is never cut off.
    // Elided only when none of these fits (Elided true).
    struct TCaptionLayout
    {
        int PixelSize = 11;
        QStringList Lines;
        bool Elided = false;
    };
    // Largest: the largest pixel size tried.
    static TCaptionLayout LayoutCaption(const QString &Text, int Width, int Height, int Largest = 11);
    // The caption as this button draws it now.
    TCaptionLayout Caption() const;
    // The largest size this button's caption may take, so that the buttons of one bar show their
    // captions at one size (see MatchCaptionSizes).
    void SetLargestCaptionSize(int Size);
    // Gives Buttons' captions one size: the size of the one that needs the smallest.
    static void MatchCaptionSizes(const QList<TStepButton *> &Buttons);

protected:
    void paintEvent(QPaintEvent *Event) override;
    void enterEvent(QEnterEvent *Event) override;
    void leaveEvent(QEvent *Event) override;

private:
    QRectF CaptionBox() const;
    void DrawSymbol(QPainter &P, const QRectF &Box, const QColor &Ink) const;

    TSymbol FSymbol;
    bool FHot = false;
    int FLargest = 11;
};
