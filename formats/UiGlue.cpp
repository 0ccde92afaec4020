/*
 * Helpers for the formats frame and its dialogs: skinned error and confirmation boxes, tinting
 * images to the theme, and a guard that shows any exception from a handler in an error box.
 */
#include "formats/UiGlue.h"

#include "foundation/Exceptions.h"
#include "skin/Texts.h"
#include "skin/dmSkin.h"

#include <QWidget>

#include <exception>

namespace EditUi {

void Recolor(QImage &Image)
{
    if (SkinData)
        SkinData->ChangePngColor(Image);
}

void ShowError(QWidget *Parent, const QString &Text, const QString &Detail)
{
    // The detail goes on its own line after the text, only when there is one.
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
        ShowError(Parent, TranslateText("Unknown error"));
    }
}

} // namespace EditUi
