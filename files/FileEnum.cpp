#include "files/FileEnum.h"

#include "core/FileUtils.h"
#include "files/FileList.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <sys/stat.h>

namespace {

// A shortcut is read only from a regular file: opening a pipe or device named "*.lnk" would
// block (or read for ever) on the UI thread.
bool IsShortcut(const QString &Path)
{
    return GetFileExtNoDot(Path) == QLatin1String("lnk") && QFileInfo(Path).isFile();
}

// Lists every entry of the folder, hidden ones included, by its bytes: Qt's directory iterator
// leaves out names that are not UTF-8, and lists nothing (as if empty) for a folder it cannot
// read. Returns the reason the folder cannot be read, empty when it can.
QString ScanFolder(const QString &Dir, QStringList &Names)
{
    DIR *D = ::opendir(PathBytes(Dir).constData());
    if (!D)
        return QString::fromLocal8Bit(strerror(errno));
    while (const dirent *E = ::readdir(D)) {
        const QByteArray Raw(E->d_name);
        if (Raw != "." && Raw != "..")
            Names.append(PathFromBytes(Raw));
    }
    ::closedir(D);
    return QString();
}

// Folder paths end with "/"; a backslash is part of a name on this system.
QString WithSlash(const QString &Path)
{
    return Path.isEmpty() || Path.endsWith(QLatin1Char('/')) ? Path : Path + QLatin1Char('/');
}

QString WithoutSlash(QString Path)
{
    while (Path.size() > 1 && Path.endsWith(QLatin1Char('/')))
        Path.chop(1);
    return Path;
}

bool IsExistingFolder(const QString &Path)
{
    return PathIsFolder(Path);
}

} // namespace

TFileEnum::TFileEnum(IFileEnumClient *Client) : FClient(Client) {}

bool TFileEnum::IsAccepted(const QString &Path) const
{
    bool Accept = FFilter == nullptr || FFilter->IsValidFile(Path);
    if (FOnFilterItem)
        FOnFilterItem(Path, Accept);
    return Accept;
}

void TFileEnum::Problem(const QString &Path, const QString &Message)
{
    FProblems.append(Message);
    if (FOnProblem)
        FOnProblem(Path, Message);
}

void TFileEnum::EnumFiles(const QStringList &Items)
{
    // Item 0 is the parent folder of the drop; the dropped items follow in drop order.
    for (qsizetype i = 1; i < Items.size(); ++i)
        EnumFiles(TItemIDList{Items.at(i)});
}

void TFileEnum::EnumFiles(const TItemIDList &Item)
{
    QString Path = Item.Path;
    if (IsShortcut(Path))
        Path = WithoutSlash(ResolveShortcut(Path));
    if (IsExistingFolder(Path)) {
        EnumFiles(WithSlash(Path));
        return;
    }
    // A shortcut that cannot be resolved gives no path: there is nothing to add.
    if (!Path.isEmpty() && IsAccepted(Path))
        FClient->AddFile(this, Path);
}

void TFileEnum::EnumFiles(const QString &Folder)
{
    const QString Dir = WithSlash(Folder);
    if (Dir.isEmpty() || FFolderHash.contains(Dir))
        return;
    FFolderHash.insert(Dir);

    if (FOnProgress) {
        bool bCancel = false;
        FOnProgress(Dir, bCancel);
        if (bCancel)
            return;
    }

    // Every entry in the order a file manager shows them (the disk's order is arbitrary). The
    // names are read first, so the directory is closed before any callback runs.
    QStringList Names;
    const QString Error = ScanFolder(Dir, Names);
    if (!Error.isEmpty()) {
        Problem(Dir, QStringLiteral("The folder \"%1\" cannot be read: %2").arg(QDir::toNativeSeparators(Dir), Error));
        return;
    }
    std::sort(Names.begin(), Names.end(), NaturalLess);
    for (const QString &Name : std::as_const(Names)) {
        QString Path = Dir + Name;
        bool IsFolder = PathIsFolder(Path);
        if (!IsFolder && IsShortcut(Path)) {
            Path = WithoutSlash(ResolveShortcut(Path));
            IsFolder = IsExistingFolder(Path);
        }
        if (IsFolder)
            FClient->AddFolder(this, WithSlash(Path));
        else if (!Path.isEmpty() && IsAccepted(Path))
            FClient->AddFile(this, Path);
    }
}

QStringList TFileEnum::DropItems(const QList<QUrl> &Urls)
{
    QStringList Items;
    for (const QUrl &Url : Urls) {
        if (!Url.isLocalFile())
            continue;
        const QString Path = LocalPathOfUrl(Url);
        if (Path.isEmpty())
            continue;
        if (Items.isEmpty()) {
            const QString Bare = WithoutSlash(Path);
            Items.append(ExtractFolderEx(Bare));
        }
        Items.append(Path);
    }
    return Items;
}

bool NaturalLess(const QString &A, const QString &B)
{
    qsizetype I = 0, J = 0;
    while (I < A.size() && J < B.size()) {
        if (A[I].isDigit() && B[J].isDigit()) {
            // Compare the numbers: without leading zeros, the longer is larger, else digit by digit.
            qsizetype EndA = I, EndB = J;
            while (EndA < A.size() && A[EndA].isDigit())
                ++EndA;
            while (EndB < B.size() && B[EndB].isDigit())
                ++EndB;
            qsizetype StartA = I, StartB = J;
            while (StartA + 1 < EndA && A[StartA] == u'0')
                ++StartA;
            while (StartB + 1 < EndB && B[StartB] == u'0')
                ++StartB;
            if (EndA - StartA != EndB - StartB)
                return EndA - StartA < EndB - StartB;
            const int Digits =
                QStringView(A).sliced(StartA, EndA - StartA).compare(QStringView(B).sliced(StartB, EndB - StartB));
            if (Digits != 0)
                return Digits < 0;
            I = EndA;
            J = EndB;
            continue;
        }
        const QChar CA = A[I].toCaseFolded(), CB = B[J].toCaseFolded();
        if (CA != CB)
            return CA < CB;
        ++I;
        ++J;
    }
    if (A.size() - I != B.size() - J)
        return A.size() - I < B.size() - J;
    return A < B;
}
