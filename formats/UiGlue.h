#pragma once

#include <QImage>
#include <QString>

#include <functional>

class QWidget;

// The message boxes, the handler guard and the picture tinting that the "Edit" step's frames and
// pages use. Colours, fonts and texts come from skin/SkinHub.h and skin/Texts.h like everywhere.
namespace EditUi {

// Replaces the hue of a picture with the theme's (nothing while no theme is chosen).
void Recolor(QImage &Image);

// The skinned message boxes.
void ShowError(QWidget *Parent, const QString &Text, const QString &Detail = QString());
bool Confirm(QWidget *Parent, const QString &Text);

// Runs a handler of a click, menu item or bus message: an exception never leaves it; its text
// is shown in the error box instead.
void Guard(QWidget *Parent, const std::function<void()> &Handler);

} // namespace EditUi
