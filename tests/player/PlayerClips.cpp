/*
 * Makes the player tests' clips once, in one temporary folder, the first time any of these
 * functions runs, and hands out their paths. A function-local static TClips creates the folder and
 * calls ffmpeg through TestSupport in its constructor; Ready and Error report how that went. The
 * path functions return names inside the folder whether or not the clips were made, so callers
 * check Ready first.
 */
#include "tests/player/PlayerClips.h"

#include "tests/support/TestSupport.h"

#include <QTemporaryDir>

namespace PlayerClips {

namespace {

struct TClips
{
    QTemporaryDir Dir;
    bool Ok = false;
    QString Error;

    TClips()
    {
        if (!Dir.isValid()) {
            Error = QStringLiteral("no temporary folder");
            return;
        }
        // The && chain stops at the first clip that fails, so later clips are not tried;
        // MakeAVClip takes no error text, so a failure there gets the generic message below.
        Ok = TestSupport::MakeAVClip(Dir.filePath(QStringLiteral("clip.mp4")), 320, 240, 2.0) &&
             TestSupport::MakeClip(Dir.filePath(QStringLiteral("anamorphic.mp4")),
                                   {QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                                    QStringLiteral("testsrc=size=160x120:rate=25:duration=1"), QStringLiteral("-vf"),
                                    QStringLiteral("setsar=2"), QStringLiteral("-pix_fmt"), QStringLiteral("yuv420p")},
                                   &Error) &&
             TestSupport::MakeClip(Dir.filePath(QStringLiteral("long.mp4")),
                                   {QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                                    QStringLiteral("testsrc=size=160x120:rate=25:duration=12"),
                                    QStringLiteral("-pix_fmt"), QStringLiteral("yuv420p")},
                                   &Error);
        if (!Ok && Error.isEmpty())
            Error = QStringLiteral("ffmpeg could not make the clips");
    }
};

TClips &Clips()
{
    // Built on the first call and destroyed at process exit, taking the temporary folder with it.
    static TClips Instance;
    return Instance;
}

} // namespace

bool Ready()
{
    return Clips().Ok;
}

QString Error()
{
    return Clips().Error;
}

QString Clip()
{
    return Clips().Dir.filePath(QStringLiteral("clip.mp4"));
}

QString AnamorphicClip()
{
    return Clips().Dir.filePath(QStringLiteral("anamorphic.mp4"));
}

QString LongClip()
{
    return Clips().Dir.filePath(QStringLiteral("long.mp4"));
}

// Made anew at the caller's Path on each call; no error text comes back.
bool MakeTone(const QString &Path)
{
    return TestSupport::MakeClip(Path, {QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                                        QStringLiteral("sine=frequency=440:duration=1")});
}

} // namespace PlayerClips
