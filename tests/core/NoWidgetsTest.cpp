#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QLibraryInfo>
#include <QRegularExpression>
#include <QSet>

#include <utility>
#include <vector>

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
    for (const char *Folder : {"foundation", "core", "runner", "media", "player", "files", "videostore", "webvideo",
                               "engine", "project", "tools/convert", "tools/thumbnail"}) {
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

// Which project headers each folder of the program may include: its own and those of the folders
// beneath it, and of the folders beneath those, down to the ground. Each folder holds one library
// (or program), so an include that reaches up (the XML package including a core header, the file
// store including the engine) fails here, as does a source in a folder the table does not know.
struct TFolder
{
    const char *Name;                  // folder of the sources, from the source root
    std::vector<const char *> Beneath; // the folders it rests on directly
};

const std::vector<TFolder> &Folders()
{
    static const std::vector<TFolder> Table = {
        {"foundation", {}},
        {"foundation/xml", {"foundation"}},
        {"core", {"foundation"}},
        {"runner", {"core"}},
        {"media", {"core"}},
        // The player opens files by their names' bytes (core's path helpers).
        {"player", {"core"}},
        {"files", {"core"}},
        {"videostore", {"files", "media", "runner"}},
        {"webvideo", {"foundation/xml", "runner"}},
        {"engine", {"files", "media", "webvideo"}},
        // The documents read without the project module, and the project module over them.
        {"project/docs", {"engine"}},
        {"project", {"project/docs", "videostore"}},
        // The command-line converter reads the documents and runs the engine: no project module,
        // no video store with its pictures and decoders (those are tarsier-thumbnail's).
        {"tools/convert", {"project/docs"}},
        {"tools/thumbnail", {"videostore"}},
        // The encoder front ends are programs of their own.
        {"tools/frontend", {}},
        {"tools/drv", {"tools/frontend"}},
        {"tools/drv2", {"tools/frontend"}},
        {"tools/fuzz", {"media", "webvideo", "tools/frontend"}},
        // The window: the skin, the views and pages over it, the window itself on top.
        {"skin", {"core"}},
        {"views", {"project", "player", "skin"}},
        {"formats", {"project", "skin"}},
        {"Options", {"formats"}},
        {"main", {"views", "Options"}},
    };
    return Table;
}

const TFolder *FolderNamed(const QString &Name)
{
    for (const TFolder &F : Folders())
        if (Name == QLatin1String(F.Name))
            return &F;
    return nullptr;
}

// The folder of a source or header path ("engine/ConvMan.cpp" -> "engine").
QString FolderOf(const QString &Path)
{
    return Path.section(u'/', 0, -2);
}

// Every folder that Folder rests on, directly or through others.
QSet<QString> Below(const TFolder &Folder)
{
    QSet<QString> Result;
    std::vector<const TFolder *> Open = {&Folder};
    while (!Open.empty()) {
        const TFolder *F = Open.back();
        Open.pop_back();
        for (const char *Name : F->Beneath)
            if (!Result.contains(QLatin1String(Name))) {
                Result.insert(QLatin1String(Name));
                if (const TFolder *Next = FolderNamed(QLatin1String(Name)))
                    Open.push_back(Next);
            }
    }
    return Result;
}

bool MayInclude(const QString &Source, const QString &Header)
{
    const TFolder *Folder = FolderNamed(FolderOf(Source));
    return Folder && (FolderOf(Header) == QLatin1String(Folder->Name) || Below(*Folder).contains(FolderOf(Header)));
}

// The project's own includes ("folder/Name.h") of every source below the given folders, as
// source path (relative to the source root) and header.
std::vector<std::pair<QString, QString>> ProjectIncludes(std::initializer_list<const char *> Folders)
{
    static const QRegularExpression Include(QStringLiteral(R"re(^\s*#\s*include\s*"([^"]+)")re"),
                                            QRegularExpression::MultilineOption);
    const QDir Root(TestSupport::SourceDir());
    std::vector<std::pair<QString, QString>> Result;
    for (const char *Folder : Folders) {
        QDirIterator It(Root.filePath(QLatin1String(Folder)), {"*.h", "*.hpp", "*.cpp"}, QDir::Files,
                        QDirIterator::Subdirectories);
        while (It.hasNext()) {
            const QString Path = It.next();
            QFile F(Path);
            if (!F.open(QIODevice::ReadOnly))
                continue;
            auto Matches = Include.globalMatch(QString::fromUtf8(F.readAll()));
            while (Matches.hasNext())
                Result.emplace_back(Root.relativeFilePath(Path), Matches.next().captured(1));
        }
    }
    return Result;
}

TEST(Layering, EachPartIncludesOnlyTheLayersBelowIt)
{
    QStringList Offenders;
    int Checked = 0;
    for (const auto &[Source, Header] :
         ProjectIncludes({"foundation", "core", "runner", "media", "player", "files", "videostore", "webvideo",
                          "engine", "project", "tools", "skin", "views", "formats", "Options", "main"})) {
        if (!Header.contains(u'/') && Header.endsWith(QLatin1String(".moc")))
            continue; // the meta-object code of the file itself
        if (!FolderNamed(FolderOf(Source)))
            Offenders << Source + QStringLiteral(": not in the table");
        else if (!MayInclude(Source, Header))
            Offenders << Source + QStringLiteral(": ") + Header;
        ++Checked;
    }
    EXPECT_GT(Checked, 100);
    Offenders.removeDuplicates();
    EXPECT_TRUE(Offenders.isEmpty()) << qPrintable(Offenders.join(u'\n'));
}

// The table itself is a ladder: every folder it names is in it, and no folder rests on itself
// through others (a circle would let two libraries include each other).
TEST(Layering, TheTableHasNoCircle)
{
    for (const TFolder &F : Folders()) {
        for (const char *Name : F.Beneath)
            EXPECT_NE(FolderNamed(QLatin1String(Name)), nullptr) << F.Name << " rests on " << Name;
        EXPECT_FALSE(Below(F).contains(QLatin1String(F.Name))) << F.Name;
    }
}

// The table itself refuses what it should: an upward include in each direction the review
// found, and a folder it does not know.
TEST(Layering, TheTableRefusesUpwardIncludes)
{
    const struct
    {
        const char *Source, *Header;
        bool Allowed;
    } Cases[] = {
        {"foundation/xml/xXML.h", "core/FileUtils.h", false},
        {"foundation/xml/xXML.h", "foundation/Exceptions.h", true},
        {"foundation/Exceptions.h", "foundation/xml/xXML.h", false},
        {"files/FileStore.cpp", "engine/ConvMan.h", false},
        {"videostore/VideoFileStore.cpp", "runner/EncoderTools.h", true},
        {"core/FileUtils.cpp", "project/dmVideo.h", false},
        {"project/dmVideo.cpp", "engine/VideoProp.h", true},
        {"project/docs/ProjectDocs.cpp", "project/dmVideo.h", false},
        {"project/docs/ProjectDocs.cpp", "videostore/VideoFileStore.h", false},
        {"engine/ConvMan.cpp", "main/ConvertRun.h", false},
        {"engine/cmProp.cpp", "project/docs/ProjectDocs.h", false},
        {"runner/ConsoleOutput.cpp", "engine/ConvMan.h", false},
        {"webvideo/YtDlp.cpp", "media/xMediaInfo.h", false},
        {"webvideo/YtDlp.cpp", "runner/ConsoleOutput.h", true},
        {"tools/convert/ConvertRun.cpp", "views/FilmView.h", false},
        {"tools/convert/ConvertProject.cpp", "project/dmVideo.h", false},
        {"tools/convert/ConvertProject.cpp", "project/docs/ProjectDocs.h", true},
        {"tools/convert/ConvertRun.cpp", "videostore/VideoFileStore.h", false},
        {"tools/convert/ConvertRun.cpp", "player/VideoPlayer.h", false},
        {"tools/thumbnail/ConvertThumbnail.cpp", "videostore/VideoFileStore.h", true},
        {"tools/drv/main.cpp", "core/FileUtils.h", false},
        {"skin/SkinForm.cpp", "main/MainForm.h", false},
        {"skin/SkinForm.cpp", "project/dmVideo.h", false},
        {"views/FilmView.cpp", "skin/SkinFonts.h", true},
        {"formats/frFormats.cpp", "Options/frOptions.h", false},
        {"main/MainForm.cpp", "Options/frOptions.h", true},
        {"elsewhere/Part.cpp", "core/FileUtils.h", false},
    };
    for (const auto &C : Cases)
        EXPECT_EQ(MayInclude(QLatin1String(C.Source), QLatin1String(C.Header)), C.Allowed)
            << C.Source << " -> " << C.Header;
}

} // namespace
