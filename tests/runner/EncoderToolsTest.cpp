/*
 * Checks how the runner finds the tools drv.mv and drv2.mv: a folder set with SetToolFolder wins
 * over TV_TOOL_DIR, which wins over the application's own folder, and a tool not found there is
 * named bare for the PATH search. The fixture clears both settings after each test.
 */
#include "runner/EncoderTools.h"
#include "runner/ConsoleOutput.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

namespace {

// ASSERT inside a void helper returns only from the helper, not from the calling test.
void WriteScript(const QString &Path, const QByteArray &Body)
{
    QFile F(Path);
    ASSERT_TRUE(F.open(QIODevice::WriteOnly));
    F.write("#!/bin/sh\n" + Body);
    F.close();
    F.setPermissions(F.permissions() | QFileDevice::ExeOwner);
}

class EncoderTools : public ::testing::Test
{
protected:
    void TearDown() override
    {
        SetToolFolder(QString());
        qunsetenv("TV_TOOL_DIR");
    }
};

TEST_F(EncoderTools, ToolBesideTheProgramIsUsedByFullPathElseTheBareName)
{
    qunsetenv("TV_TOOL_DIR");
    // With nothing set, the folder is the application's directory with a trailing slash.
    EXPECT_EQ(GetToolFolder(), QCoreApplication::applicationDirPath() + u'/');

    QTemporaryDir Tmp;
    SetToolFolder(Tmp.path());
    EXPECT_EQ(FFmpegToolPath(), QStringLiteral("drv.mv")); // not there: left to the PATH search
    EXPECT_EQ(MEncoderToolPath(), QStringLiteral("drv2.mv"));
    WriteScript(Tmp.filePath(QStringLiteral("drv.mv")), "echo ff\n");
    EXPECT_EQ(FFmpegToolPath(), Tmp.path() + QStringLiteral("/drv.mv"));
    // Only the tool actually present switches to a full path.
    EXPECT_EQ(MEncoderToolPath(), QStringLiteral("drv2.mv"));
    EXPECT_EQ(GetToolFolder(), Tmp.path() + u'/');
}

TEST_F(EncoderTools, EnvironmentNamesTheFolderUnlessOverridden)
{
    QTemporaryDir Env, Set;
    WriteScript(Env.filePath(QStringLiteral("drv2.mv")), "echo env\n");
    WriteScript(Set.filePath(QStringLiteral("drv2.mv")), "echo set\n");
    // The environment value carries its own trailing slash, yet the path has just one.
    qputenv("TV_TOOL_DIR", QFile::encodeName(Env.path() + u'/'));
    EXPECT_EQ(MEncoderToolPath(), Env.path() + QStringLiteral("/drv2.mv"));
    SetToolFolder(Set.path());
    EXPECT_EQ(MEncoderToolPath(), Set.path() + QStringLiteral("/drv2.mv"));
}

TEST_F(EncoderTools, CommandLineStartingWithTheToolPathRunsTheTool)
{
    QTemporaryDir Tmp;
    SetToolFolder(Tmp.path());
    WriteScript(Tmp.filePath(QStringLiteral("drv.mv")), "for a; do printf '<%s>' \"$a\"; done\n");
    QString Out;
    // The full path has no blanks, so the line splits into the tool and its quoted arguments.
    GetConsoleOutput(Out, FFmpegToolPath() + QStringLiteral(" -i \"/v/a b.avi\" -f mp4 -y \"/o/a.mp4\""));
    EXPECT_EQ(Out, QStringLiteral("<-i></v/a b.avi><-f><mp4><-y></o/a.mp4>"));
}

} // namespace
