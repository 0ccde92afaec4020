#include "formats/UiGlue.h"

#include "foundation/Exceptions.h"
#include "skin/SkinColors.h"
#include "skin/SkinFonts.h"
#include "skin/dmSkin.h"

#include <QWidget>

#include <cmath>
#include <exception>

namespace EditUi {

namespace {

double Luminance(const QColor &C)
{
    auto Channel = [](double V) { return V <= 0.03928 ? V / 12.92 : std::pow((V + 0.055) / 1.055, 2.4); };
    return 0.2126 * Channel(C.redF()) + 0.7152 * Channel(C.greenF()) + 0.0722 * Channel(C.blueF());
}

double Contrast(const QColor &A, const QColor &B)
{
    const double La = Luminance(A), Lb = Luminance(B);
    return (qMax(La, Lb) + 0.05) / (qMin(La, Lb) + 0.05);
}

} // namespace

// Without the skin data module (tools, tests) the untinted base colours apply.
QColor WindowColor()
{
    return GlobalColors ? GlobalColors->WindowColor() : QColor::fromRgba(TGlobalColors::BaseWindowColor);
}

QColor ThemeColor(int Index)
{
    if (GlobalColors)
        return GlobalColors->GetByIndex(Index);
    switch (Index) {
    case tcOptionsBkgnd:
        return QColor(247, 221, 113);
    default:
        return QColor(192, 136, 1);
    }
}

QFont Font(int PixelSize, bool Bold)
{
    return SkinFont(Bold ? QStringLiteral("Myriad Pro Semibold") : QStringLiteral("Myriad Pro"), PixelSize);
}

void Recolor(QImage &Image)
{
    if (SkinData)
        SkinData->ChangePngColor(Image);
}

QColor Readable(const QColor &Color, const QColor &Background)
{
    QColor C = Color.toHsv();
    for (int Step = 0; Step < 40 && Contrast(C, Background) < 4.5; ++Step)
        C = QColor::fromHsv(C.hsvHue(), C.hsvSaturation(), qMax(0, C.value() - 8));
    return C.toRgb();
}

QString Tr(const char *SourceText)
{
    // The same translator as the skin's own texts, set by the languages module.
    return SkinText(QString::fromUtf8(SourceText));
}

void ShowError(QWidget *Parent, const QString &Text, const QString &Detail)
{
    SkinMessage(Parent, Detail.isEmpty() ? Text : Text + QLatin1Char('\r') + Detail, mkError);
}

bool Confirm(QWidget *Parent, const QString &Text)
{
    return SkinMessage(Parent, Text, mkWarning, mbOKCancel) == mrOk;
}

void Guard(QWidget *Parent, const std::function<void()> &Handler)
{
    try {
        Handler();
    } catch (const Exception &E) {
        ShowError(Parent, E.Message());
    } catch (const std::exception &E) {
        ShowError(Parent, QString::fromUtf8(E.what()));
    } catch (...) {
        ShowError(Parent, Tr("Unknown error"));
    }
}

} // namespace EditUi
