#pragma once

#include <QColor>
#include <QFont>
#include <QImage>
#include <QString>

#include <functional>

class QWidget;

// The few services of the skin and the interface language that the "Edit" step's frames and
// pages use, in one place.
namespace EditUi {

// Entries of the theme colour table used here.
enum TThemeColor { tcListCaption = 0, tcOptionsBkgnd = 1, tcOptionParagraph = 9 };

// The skin's window colour: background of panels and lists (follows the colour theme).
QColor WindowColor();
// An entry of the theme colour table.
QColor ThemeColor(int Index);
// The program's interface font at a pixel size.
QFont Font(int PixelSize, bool Bold = false);
// Replaces the hue of a picture with the theme's (nothing while no theme is chosen).
void Recolor(QImage &Image);
// Colour that keeps a contrast of at least 4.5:1 against Background: Color itself when it
// does, else Color darkened (same hue) until it does.
QColor Readable(const QColor &Color, const QColor &Background);
// The translated text of an English source text.
QString Tr(const char *SourceText);
// Marks an English source text that is kept now and shown later through Tr, so that the
// extraction of the program's texts finds it.
constexpr const char *SourceText(const char *Text)
{
    return Text;
}

// The skinned message boxes.
void ShowError(QWidget *Parent, const QString &Text, const QString &Detail = QString());
bool Confirm(QWidget *Parent, const QString &Text);

// Runs a handler of a click, menu item or bus message: an exception never leaves it; its text
// is shown in the error box instead.
void Guard(QWidget *Parent, const std::function<void()> &Handler);

} // namespace EditUi
