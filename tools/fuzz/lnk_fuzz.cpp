// Fuzz harness for the shortcut (.lnk) reader: the bytes become a file that is resolved, with
// and without a target beside it.
#include "core/FileUtils.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstdint>
#include <cstdlib>
#include <memory>

namespace {

QTemporaryDir *Folder()
{
    static std::unique_ptr<QTemporaryDir> Dir = [] {
        auto D = std::make_unique<QTemporaryDir>();
        // Relative targets of the inputs may name this file or folder beside the link.
        QFile(D->filePath("a.avi")).open(QIODevice::WriteOnly);
        QDir(D->path()).mkdir("sub");
        return D;
    }();
    return Dir.get();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *Data, size_t Size)
{
    const QString Link = Folder()->filePath("in.lnk");
    {
        QFile F(Link);
        if (!F.open(QIODevice::WriteOnly | QIODevice::Truncate))
            std::abort();
        F.write(reinterpret_cast<const char *>(Data), qint64(Size));
    }
    const QString Target = ResolveShortcut(Link);
    // A path never carries a NUL: it would cut the name where the system reads it.
    if (Target.contains(QChar(0)))
        std::abort();
    return 0;
}
