#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QLibraryInfo>
#include <QRegularExpression>
#include <QSet>

namespace {

// The names of the installed QtWidgets headers (QWidget, qwidget.h, ...).
QSet<QString> WidgetsHeaderNames()
{
    QSet<QString> Names;
    QDirIterator It(QLibraryInfo::path(QLibraryInfo::HeadersPath) + QStringLiteral("/QtWidgets"), QDir::Files);
    while (It.hasNext()) {
        It.next();
        Names.insert(It.fileName());
    }
    return Names;
}

// The libraries below the window layer never include a QtWidgets header, so that they can run
// without a widget application (command-line converter, tests, background tasks).
TEST(Layering, CoreLibrariesIncludeNoWidgetsHeader)
{
    const QSet<QString> Widgets = WidgetsHeaderNames();
    ASSERT_TRUE(Widgets.contains(QStringLiteral("QWidget"))) << "QtWidgets headers not found";

    static const QRegularExpression Include(QStringLiteral(R"(^\s*#\s*include\s*[<"]([^>"]+)[>"])"),
                                            QRegularExpression::MultilineOption);
    QStringList Offenders;
    int Scanned = 0;
    for (const char *Folder : {"core", "foundation", "files", "media", "engine", "webvideo"}) {
        QDirIterator It(TestSupport::SourceDir() + QLatin1Char('/') + QLatin1String(Folder), {"*.h", "*.hpp", "*.cpp"},
                        QDir::Files, QDirIterator::Subdirectories);
        while (It.hasNext()) {
            const QString Path = It.next();
            QFile F(Path);
            if (!F.open(QIODevice::ReadOnly))
                continue;
            ++Scanned;
            const QString Text = QString::fromUtf8(F.readAll());
            auto Matches = Include.globalMatch(Text);
            while (Matches.hasNext()) {
                const QString Header = Matches.next().captured(1);
                const QString Leaf = Header.section(QLatin1Char('/'), -1);
                if (Header.startsWith(QLatin1String("QtWidgets")) || (Header == Leaf && Widgets.contains(Leaf)))
                    Offenders << QDir(TestSupport::SourceDir()).relativeFilePath(Path) + QStringLiteral(": ") + Header;
            }
        }
    }
    EXPECT_GT(Scanned, 0);
    EXPECT_TRUE(Offenders.isEmpty()) << qPrintable(Offenders.join(QLatin1Char('\n')));
}

} // namespace
