/*
 * Works out where the external encoder programs are looked for. The folder is chosen in this
 * order: a folder set through SetToolFolder, then the TV_TOOL_DIR environment variable, then the
 * program's own folder. The lock guards the set folder, since any thread may set it or read it.
 */
#include "engine/EncoderTools.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include <mutex>

namespace {

std::mutex OverrideLock;
QString OverrideFolder;

QString WithSlash(const QString &Folder)
{
    // Appends one slash only when it is missing, so "/opt/tv" and "/opt/tv/" both give "/opt/tv/",
    // ready to have a file name appended.
    return Folder.endsWith(u'/') ? Folder : Folder + u'/';
}

QString ProgramFolder()
{
    if (QCoreApplication::instance())
        return QCoreApplication::applicationDirPath();
    // No application object yet (early start, plain tools): the executable's own folder.
    return QFileInfo(QStringLiteral("/proc/self/exe")).canonicalPath();
}

} // namespace

QString GetToolFolder()
{
    {
        std::lock_guard Guard(OverrideLock);
        if (!OverrideFolder.isEmpty())
            return WithSlash(OverrideFolder);
    }
    const QString Env = qEnvironmentVariable("TV_TOOL_DIR");
    if (!Env.isEmpty())
        return WithSlash(Env);
    return WithSlash(ProgramFolder());
}

QString GetToolPath(const QString &FileName)
{
    const QString Path = GetToolFolder() + FileName;
    // With the folder "/opt/tv/" and FileName "ffmpeg", this gives "/opt/tv/ffmpeg" when that file
    // exists, and otherwise the bare name "ffmpeg".
    return QFileInfo(Path).isFile() ? Path : FileName;
}

QString FFmpegToolPath()
{
    return GetToolPath(QString::fromLatin1(FFmpegToolName));
}

QString MEncoderToolPath()
{
    return GetToolPath(QString::fromLatin1(MEncoderToolName));
}

void SetToolFolder(const QString &Folder)
{
    std::lock_guard Guard(OverrideLock);
    OverrideFolder = Folder;
}
