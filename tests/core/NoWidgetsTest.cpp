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

// Which project headers each part of the program may include. Each library sits on the ones
// below it; an include that reaches up (the XML package including a core header, the file
// store including the engine) fails here, as does a source in a place the table does not know.
// A prefix with "!" in front is refused even where a wider prefix allows it.
struct TLayer
{
    const char *Source;                // path prefix of the sources; the longest matching prefix applies
    std::vector<const char *> Allowed; // header prefixes
};

using TPrefixes = std::vector<const char *>;

TPrefixes operator+(TPrefixes A, const TPrefixes &B)
{
    A.insert(A.end(), B.begin(), B.end());
    return A;
}

const std::vector<TLayer> &Layers()
{
    const TPrefixes Base = {"foundation/", "core/", "!core/dmVideo"};
    const TPrefixes Runner = {"engine/ConsoleOutput", "engine/EncoderTools"};
    const TPrefixes Skin = {"main/Skin", "main/dmSkin", "main/SettingsDlg"};
    // Everything below the window: the core with the project module, and the engine.
    const TPrefixes CoreAll = TPrefixes{"foundation/", "core/", "media/", "files/", "webvideo/", "engine/"} + Runner;
    static const std::vector<TLayer> Table = {
        {"foundation/", {"foundation/"}},
        {"core/", Base},
        {"engine/ConsoleOutput", Base + Runner},
        {"engine/EncoderTools", Base + Runner},
        {"media/", Base + Runner + TPrefixes{"media/"}},
        {"files/", Base + Runner + TPrefixes{"media/", "files/"}},
        {"webvideo/", Base + Runner + TPrefixes{"webvideo/"}},
        {"engine/", Base + Runner + TPrefixes{"media/", "files/", "webvideo/", "engine/"}},
        // The project module with its documents, above the engine.
        {"core/dmVideo", CoreAll},
        // The documents alone, below the project module and its file store.
        {"core/ProjectDocs", Base + Runner + TPrefixes{"engine/"}},
        // The command-line converter reads the documents and runs the engine: no project module,
        // no video store with its pictures and decoders (those are tarsier-thumbnail's).
        {"tools/convert/", CoreAll + TPrefixes{"tools/convert/", "!core/dmVideo", "!files/VideoFileStore",
                                               "!media/Pictures", "!media/FrameGrab", "!media/VideoPlayer"}},
        {"tools/convert/ConvertThumbnail", CoreAll + TPrefixes{"tools/convert/"}},
        {"tools/convert/ThumbnailMain", CoreAll + TPrefixes{"tools/convert/"}},
        // The encoder front ends are programs of their own.
        {"tools/frontend/", {"tools/frontend/"}},
        {"tools/drv/", {"tools/frontend/"}},
        {"tools/drv2/", {"tools/frontend/"}},
        {"tools/fuzz/", Base + Runner + TPrefixes{"media/", "files/", "webvideo/", "tools/frontend/"}},
        // The window: the skin, the views and pages over it, the window itself on top.
        {"main/Skin", Base + Skin},
        {"main/dmSkin", Base + Skin},
        {"main/SettingsDlg", Base + Skin},
        {"views/", CoreAll + Skin + TPrefixes{"views/"}},
        {"formats/", CoreAll + Skin + TPrefixes{"formats/"}},
        {"Options/", CoreAll + Skin + TPrefixes{"formats/", "Options/"}},
        {"main/", CoreAll + TPrefixes{"views/", "formats/", "Options/", "main/"}},
    };
    return Table;
}

const TLayer *LayerOf(const QString &Source)
{
    const TLayer *Best = nullptr;
    for (const TLayer &L : Layers())
        if (Source.startsWith(QLatin1String(L.Source)) && (!Best || qstrlen(L.Source) > qstrlen(Best->Source)))
            Best = &L;
    return Best;
}

bool MayInclude(const TLayer &Layer, const QString &Header)
{
    bool Allowed = false;
    for (const char *P : Layer.Allowed) {
        if (P[0] == '!' && Header.startsWith(QLatin1String(P + 1)))
            return false;
        Allowed = Allowed || (P[0] != '!' && Header.startsWith(QLatin1String(P)));
    }
    return Allowed;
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
    for (const auto &[Source, Header] : ProjectIncludes({"foundation", "core", "media", "files", "webvideo", "engine",
                                                         "tools", "views", "formats", "Options", "main"})) {
        if (!Header.contains(u'/') && Header.endsWith(QLatin1String(".moc")))
            continue; // the meta-object code of the file itself
        const TLayer *Layer = LayerOf(Source);
        if (!Layer)
            Offenders << Source + QStringLiteral(": not in the table");
        else if (!MayInclude(*Layer, Header))
            Offenders << Source + QStringLiteral(": ") + Header;
        ++Checked;
    }
    EXPECT_GT(Checked, 100);
    Offenders.removeDuplicates();
    EXPECT_TRUE(Offenders.isEmpty()) << qPrintable(Offenders.join(u'\n'));
}

// The table itself refuses what it should: an upward include in each direction the review
// found, and a refused prefix inside an allowed one.
TEST(Layering, TheTableRefusesUpwardIncludes)
{
    const struct
    {
        const char *Source, *Header;
        bool Allowed;
    } Cases[] = {
        {"foundation/xml/xXML.h", "core/FileUtils.h", false},
        {"foundation/xml/xXML.h", "foundation/Exceptions.h", true},
        {"files/FileStore.cpp", "engine/ConvMan.h", false},
        {"files/VideoFileStore.cpp", "engine/EncoderTools.h", true},
        {"core/FileUtils.cpp", "core/dmVideo.h", false},
        {"core/dmVideo.cpp", "engine/VideoProp.h", true},
        {"engine/ConvMan.cpp", "main/ConvertRun.h", false},
        {"engine/ConsoleOutput.cpp", "engine/ConvMan.h", false},
        {"webvideo/YtDlp.cpp", "media/xMediaInfo.h", false},
        {"tools/convert/ConvertRun.cpp", "views/FilmView.h", false},
        {"tools/convert/ConvertProject.cpp", "core/dmVideo.h", false},
        {"tools/convert/ConvertRun.cpp", "files/VideoFileStore.h", false},
        {"tools/convert/ConvertThumbnail.cpp", "files/VideoFileStore.h", true},
        {"core/ProjectDocs.cpp", "files/VideoFileStore.h", false},
        {"tools/drv/main.cpp", "core/FileUtils.h", false},
        {"main/SkinForm.cpp", "main/MainForm.h", false},
        {"views/FilmView.cpp", "main/SkinFonts.h", true},
        {"formats/frFormats.cpp", "Options/frOptions.h", false},
        {"main/MainForm.cpp", "Options/frOptions.h", true},
    };
    for (const auto &C : Cases) {
        const TLayer *Layer = LayerOf(QLatin1String(C.Source));
        ASSERT_NE(Layer, nullptr) << C.Source;
        EXPECT_EQ(MayInclude(*Layer, QLatin1String(C.Header)), C.Allowed) << C.Source << " -> " << C.Header;
    }
}

} // namespace
