/*
 * Works out where the encoder tools are looked up. A folder set through SetToolFolder, kept under
 * a mutex, comes first, then the TV_TOOL_DIR environment variable, then the application folder. A
 * tool that is not found there keeps its bare name.
 */
#include "runner/EncoderTools.h"

#include "core/FileUtils.h"

#include <QFileInfo>

#include <mutex>

namespace {

std::mutex OverrideLock;
QString OverrideFolder;

} // namespace

QString GetToolFolder()
{
    {
        // The lock covers only the read of the override; the environment and application folder
        // lookups run without it.
        std::lock_guard Guard(OverrideLock);
        if (!OverrideFolder.isEmpty())
            return IncludeTrailingSlash(OverrideFolder);
    }
    const QString Env = qEnvironmentVariable("TV_TOOL_DIR");
    if (!Env.isEmpty())
        return IncludeTrailingSlash(Env);
    return GetAppFolder();
}

QString GetToolPath(const QString &FileName)
{
    const QString Path = GetToolFolder() + FileName;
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
