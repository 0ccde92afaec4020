// A file whose name is not UTF-8 (an old archive's Latin-1 "café") is converted from the command
// line: the program takes the name's bytes from its argument vector and hands the same bytes to
// the encoder. QProcess cannot start a program with such an argument, so the run starts here.
#include "tests/e2e/E2ESupport.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <vector>

extern char **environ;

namespace {

// Runs Argv to its end with standard output and error into one text; returns the exit code.
int RunBytes(const std::vector<QByteArray> &Argv, const QString &LogFile, QString &Output)
{
    std::vector<char *> Args;
    for (const QByteArray &A : Argv)
        Args.push_back(const_cast<char *>(A.constData()));
    Args.push_back(nullptr);
    const QByteArray Log = QFile::encodeName(LogFile);
    posix_spawn_file_actions_t Actions;
    posix_spawn_file_actions_init(&Actions);
    posix_spawn_file_actions_addopen(&Actions, 1, Log.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&Actions, 1, 2);
    posix_spawn_file_actions_addopen(&Actions, 0, "/dev/null", O_RDONLY, 0);
    pid_t Pid = 0;
    const int Error = posix_spawn(&Pid, Args[0], &Actions, nullptr, Args.data(), environ);
    posix_spawn_file_actions_destroy(&Actions);
    if (Error != 0)
        return -1;
    int Status = 0;
    ::waitpid(Pid, &Status, 0);
    QFile File(LogFile);
    Output = File.open(QIODevice::ReadOnly) ? QString::fromUtf8(File.readAll()) : QString();
    return WIFEXITED(Status) ? WEXITSTATUS(Status) : -1;
}

TEST(ForeignNames, ALatin1NameIsReadAndConvertedFromTheCommandLine)
{
    QTemporaryDir Dir;
    ASSERT_TRUE(Dir.isValid());
    const QByteArray Folder = QFile::encodeName(Dir.path());
    ASSERT_TRUE(TestSupport::MakeAVClip(Dir.path() + "/clip.avi", 160, 120, 1.0));
    const QByteArray Raw = Folder + "/caf\xe9.avi";
    ASSERT_EQ(::rename((Folder + "/clip.avi").constData(), Raw.constData()), 0);
    const QByteArray Tool = QFile::encodeName(E2E::ConvertTool());
    const QString Log = Dir.filePath("log.txt");

    QString Output;
    ASSERT_EQ(RunBytes({Tool, "--info", Raw}, Log, Output), 0) << Output.toStdString();
    EXPECT_TRUE(Output.contains("Video.")) << Output.toStdString();
    // The name is shown with the replacement character where its byte is not UTF-8.
    EXPECT_TRUE(Output.contains(QString::fromUtf8("caf\xef\xbf\xbd.avi"))) << Output.toStdString();

    ASSERT_EQ(RunBytes({Tool, "--to", "MP4", "--output", Folder + "/out", Raw}, Log, Output), 0)
        << Output.toStdString();
    // The new file's name is one every program can show: the byte becomes U+FFFD.
    const QString Converted = Dir.filePath(QString::fromUtf8("out/caf\xef\xbf\xbd.mp4"));
    EXPECT_EQ(E2E::ConvertedFiles(Output), QStringList{Converted}) << Output.toStdString();
    const E2E::TProbe Probe = E2E::Probe(Converted);
    EXPECT_TRUE(Probe.Ok);
    EXPECT_EQ(Probe.Width, 160);
    EXPECT_FALSE(Probe.AudioCodec.isEmpty());
    EXPECT_EQ(::access(Raw.constData(), R_OK), 0) << "the source stays";
    ::unlink(Raw.constData()); // a name the temporary folder's clean-up cannot spell
}

} // namespace
