// tarsier-convert: converts video files from the command line with the window's properties,
// converter and encoder tasks.

#include "core/FileUtils.h"
#include "engine/VideoTask.h"
#include "tools/convert/ConvertCli.h"
#include "tools/convert/ConvertHosts.h"
#include "tools/convert/ConvertPredict.h"
#include "tools/convert/ConvertProject.h"
#include "tools/convert/ConvertRun.h"
#include "tools/convert/ConvertSlurm.h"
#include "webvideo/YtDlpUpdate.h"

#include <QCoreApplication>
#include <QFile>

#include <cstdio>
#include <unistd.h>

int main(int argc, char **argv)
{
    // Constructed before anything else, because QCoreApplication::arguments() below reads the
    // arguments through it.
    QCoreApplication App(argc, argv);
    try {
        // mid(1) drops the program name, so ParseCommandLine sees only the options and files.
        const TCliOptions Options = ParseCommandLine(QCoreApplication::arguments().mid(1));
        switch (Options.Mode) {
        case TCliOptions::TMode::Help:
            WriteText(stdout, UsageText());
            return 0;
        case TCliOptions::TMode::ListTargets:
            RegisterVideoTasks();
            WriteText(stdout, ListTargetsText(DescriptionFileName()));
            return 0;
        case TCliOptions::TMode::Thumbnail: {
            // The output is checked here because tarsier-thumbnail is passed only the two paths
            // and no existing-file policy; replacing an existing output is allowed only under
            // cfmOverwrite.
            if (const QString Refusal =
                    ThumbnailOutputRefusal(Options.Files[0], Options.Files[1], Options.Exists == cfmOverwrite);
                !Refusal.isEmpty()) {
                WriteText(stderr, QStringLiteral("tarsier-convert: %1\n").arg(Refusal));
                return 1;
            }
            // The picture work is done by tarsier-thumbnail beside this program; it takes over
            // this process, its messages and its exit status.
            const QByteArray Program = QFile::encodeName(GetAppFolder() + QStringLiteral("tarsier-thumbnail"));
            const QByteArray File = QFile::encodeName(Options.Files[0]);
            const QByteArray Out = QFile::encodeName(Options.Files[1]);
            // The QByteArrays above live until execv, so these pointers stay valid; const_cast
            // only matches execv's char* parameter type.
            char *const Argv[] = {const_cast<char *>(Program.constData()), const_cast<char *>(File.constData()),
                                  const_cast<char *>(Out.constData()), nullptr};
            ::execv(Program.constData(), Argv);
            // execv returns only when it fails, so reaching this line means the thumbnail program
            // was not started.
            WriteText(stderr, QStringLiteral("tarsier-convert: can not start %1\n").arg(QFile::decodeName(Program)));
            return 1;
        }
        case TCliOptions::TMode::UpdateYtDlp: {
            const TYtDlpUpdate Update = UpdateYtDlp(YtDlpReleaseFolder(YtDlpReleasesSetting()));
            if (Update.Outcome == TYtDlpUpdate::TOutcome::Failed) {
                WriteText(stderr, QStringLiteral("tarsier-convert: %1\n").arg(Update.Message));
                return 1;
            }
            WriteText(stdout, Update.Message + u'\n');
            return 0;
        }
        case TCliOptions::TMode::Version:
            WriteText(stdout, VersionText() + u'\n');
            return 0;
        case TCliOptions::TMode::Info:
            return RunInfo(Options);
        case TCliOptions::TMode::Predict:
            return RunPrediction(Options);
        case TCliOptions::TMode::Convert:
            // Precedence: --emit-jobs wins over --slurm, --slurm wins over hosts, and with none of
            // them the files are converted on this machine.
            if (!Options.EmitJobs.isEmpty())
                return EmitJobs(Options);
            if (Options.Slurm)
                return RunOnSlurm(Options);
            return Options.Hosts.isEmpty() ? RunConversion(Options) : RunOnHosts(Options);
        case TCliOptions::TMode::RunJob:
            // toInt gives 0 for text that is not a number.
            return RunJob(Options.Files[0], Options.Files[1].toInt());
        }
    } catch (const EUsageError &E) {
        WriteText(stderr, QStringLiteral("tarsier-convert: %1\nTry \"tarsier-convert --help\".\n").arg(E.Message()));
        return 2;
    } catch (const Exception &E) {
        WriteText(stderr, QStringLiteral("tarsier-convert: %1\n").arg(E.Message()));
        return 1;
    }
    // Reached only for a mode the switch does not handle.
    return 0;
}
