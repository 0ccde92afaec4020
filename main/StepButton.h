#pragma once

#include <QAbstractButton>

// A step button of the wizard: a symbol above the caption on the dark step bar; the chosen step
// in gold, the others in light grey, a disabled one dimmed.
class TStepButton : public QAbstractButton
{
    Q_OBJECT

public:
    enum class TSymbol { Add, Edit, Convert };
    TStepButton(QWidget *Parent, TSymbol Symbol);

    QSize sizeHint() const override { return QSize(49, 65); }

protected:
    void paintEvent(QPaintEvent *Event) override;
    void enterEvent(QEnterEvent *Event) override;
    void leaveEvent(QEvent *Event) override;

private:
    void DrawSymbol(QPainter &P, const QRectF &Box, const QColor &Ink) const;

    TSymbol FSymbol;
    bool FHot = false;
};
