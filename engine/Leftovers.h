#pragma once

#include <QString>

// Files and folders a conversion makes for its own time only (the encoder's private output, the
// statistics of two passes) must not outlive the program, even when it is killed without a
// chance to clean up (SIGKILL, a crash). A small watcher process, started on first use and
// detached from the terminal, removes every path still guarded when the program ends.
//
// Guard a path right after creating it; Release it once it was removed or given its final name.
// Paths are absolute. Any thread. When the watcher cannot be started, guarding does nothing.
void GuardLeftover(const QString &Path);
void ReleaseLeftover(const QString &Path);

// Guards Path for the lifetime of the object.
class TLeftoverGuard
{
public:
    explicit TLeftoverGuard(QString Path);
    ~TLeftoverGuard();
    TLeftoverGuard(const TLeftoverGuard &) = delete;
    TLeftoverGuard &operator=(const TLeftoverGuard &) = delete;

private:
    QString FPath;
};
