/*
 * Decides whether paths would be taken and then adds them. IntakeTakes judges a path without
 * enumerating it. IntakeAdd drives one TFileEnum through every path, so its record of enumerated
 * folders spans the whole call.
 */
#include "files/FileIntake.h"

#include "core/FileUtils.h"
#include "files/FileEnum.h"
#include "files/FileList.h"

bool IntakeTakes(const QString &Path, const TFileFilter *Filter)
{
    if (Path.isEmpty())
        return false;
    if (PathIsFolder(Path))
        return true;
    QString File = Path;
    if (GetFileExtNoDot(Path) == QLatin1String("lnk") && PathIsFile(Path)) {
        const QString Target = ResolveShortcut(Path);
        if (!Target.isEmpty()) {
            if (PathIsFolder(Target))
                return true;
            // A shortcut to a file is filtered by its target's name: "a.lnk" pointing to
            // "/v/clip.avi" is judged as ".avi".
            File = Target;
        }
    }
    return !Filter || Filter->IsValidFile(File);
}

bool IntakeTakesAny(const QStringList &Paths, const TFileFilter *Filter)
{
    for (const QString &Path : Paths)
        if (IntakeTakes(Path, Filter))
            return true;
    return false;
}

QStringList IntakeAdd(IFileEnumClient *Client, const QStringList &Paths, TFileFilter *Filter)
{
    TFileEnum Enum(Client);
    Enum.SetFilter(Filter);
    for (const QString &Path : Paths)
        Enum.EnumFiles(TItemIDList{Path});
    return Enum.Problems();
}
