#pragma once

#include <QSize>
#include <QString>
#include <QStringList>

class TFileFilter;
class TGuardedApplication;

// The files and folders named on the command line that can be added: existing paths the file
// list's rule takes (IntakeTakes), as absolute paths in the given order. Every other argument gets a
// line in Messages (a missing path, or a file type the program does not convert).
QStringList CommandLineItems(const QStringList &Args, const TFileFilter *Filter, QStringList &Messages);

// What the window tells the user once it is up, in one box; empty when there is nothing: the
// favorites file found damaged and set aside as FavBackup (empty: it was sound), and the
// arguments of the command line that could not be added (Problems, as CommandLineItems gives
// them).
QString StartNotice(const QString &FavBackup, const QStringList &Problems);

// Keeps the arguments left after the application object took its own, read from their bytes:
// QCoreApplication::arguments writes U+FFFD for bytes of a name that are not UTF-8.
void KeepCommandLine(int argc, char **argv);

// The window program: start-up (tasks, project data, main window), the message loop and the
// teardown in reverse order. A start-up failure shows the error box and gives exit code 1.
int RunWindowProgram(TGuardedApplication &App);

// The scale that makes a window of size Window fit the screen area Available: 1 when it fits,
// else the largest factor (in hundredths, rounded down) that fits it.
double ScreenFitScale(const QSize &Available, const QSize &Window);

// Called before the application object exists: on a screen shorter or narrower than the main
// window, sets QT_SCALE_FACTOR so that the whole window (title bar included) fits the screen's
// available area; the skin is drawn from vector art, so it stays sharp. Nothing when the user
// chose a scale (QT_SCALE_FACTOR, QT_SCREEN_SCALE_FACTORS) or the platform has no real screen.
void FitScaleToScreen(int argc, char **argv);
