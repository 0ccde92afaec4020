#pragma once

#include <QString>
#include <QStringList>

class TFileFilter;
class TGuardedApplication;

// The files and folders named on the command line that can be added: existing paths the file
// list's rule takes (IntakeTakes), as absolute paths in the given order. Every other argument gets a
// line in Messages (a missing path, or a file type the program does not convert).
QStringList CommandLineItems(const QStringList &Args, const TFileFilter *Filter, QStringList &Messages);

// The window program: start-up (tasks, project data, main window), the message loop and the
// teardown in reverse order. A start-up failure shows the error box and gives exit code 1.
int RunWindowProgram(TGuardedApplication &App);
