// tarsier-convert: converts video files from the command line with the window's properties,
// converter and encoder tasks.

#include "engine/VideoTask.h"
#include "tools/convert/ConvertCli.h"
#include "tools/convert/ConvertProject.h"
#include "tools/convert/ConvertRun.h"

#include <QCoreApplication>

#include <cstdio>

namespace {

void Print(FILE *Stream, const QString &Text)
{
    const QByteArray Bytes = Text.toUtf8();
    std::fwrite(Bytes.constData(), 1, size_t(Bytes.size()), Stream);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication App(argc, argv);
    try {
        const TCliOptions Options = ParseCommandLine(QCoreApplication::arguments().mid(1));
        switch (Options.Mode) {
        case TCliOptions::TMode::Help:
            Print(stdout, UsageText());
            return 0;
        case TCliOptions::TMode::ListTargets:
            RegisterVideoTasks();
            Print(stdout, ListTargetsText(DescriptionFileName()));
            return 0;
        case TCliOptions::TMode::Thumbnail: {
            QString Error;
            const int Code = WriteThumbnail(Options.Files[0], Options.Files[1], &Error);
            if (Code != 0)
                Print(stderr, QStringLiteral("tarsier-convert: %1\n").arg(Error));
            return Code;
        }
        case TCliOptions::TMode::Info:
            return RunInfo(Options);
        case TCliOptions::TMode::Convert:
            return RunConversion(Options);
        }
    } catch (const EUsageError &E) {
        Print(stderr, QStringLiteral("tarsier-convert: %1\nTry \"tarsier-convert --help\".\n").arg(E.Message()));
        return 2;
    } catch (const Exception &E) {
        Print(stderr, QStringLiteral("tarsier-convert: %1\n").arg(E.Message()));
        return 1;
    }
    return 0;
}
