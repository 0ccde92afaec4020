#include "files/FileEnum.h"

#include "core/FileUtils.h"
#include "files/FileList.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>

namespace {

bool IsShortcut(const QString &Path)
{
    return GetFileExtNoDot(Path) == QLatin1String("lnk");
}

bool IsExistingFolder(const QString &Path)
{
    return !Path.isEmpty() && QFileInfo(Path).isDir();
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
        Path = ExcludeTrailingSlash(ResolveShortcut(Path));
    if (IsExistingFolder(Path)) {
        EnumFiles(IncludeTrailingSlash(Path));
        return;
    }
    // A shortcut that cannot be resolved gives no path: there is nothing to add.
    if (!Path.isEmpty() && IsAccepted(Path))
        FClient->AddFile(this, Path);
}

void TFileEnum::EnumFiles(const QString &Folder)
{
    const QString Dir = IncludeTrailingSlash(Folder);
    if (Dir.isEmpty() || FFolderHash.contains(Dir))
        return;
    FFolderHash.insert(Dir);

    if (FOnProgress) {
        bool bCancel = false;
        FOnProgress(Dir, bCancel);
        if (bCancel)
            return;
    }

    // Every entry, hidden ones included, in the order the file system lists them. The
    // iterator closes the directory when it goes out of scope, also when a callback throws.
    QDirIterator It(Dir, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    while (It.hasNext()) {
        It.next();
        const QString Name = It.fileName();
        QString Path = Dir + Name;
        bool IsFolder = It.fileInfo().isDir();
        if (!IsFolder && IsShortcut(Name)) {
            Path = ExcludeTrailingSlash(ResolveShortcut(Path));
            IsFolder = IsExistingFolder(Path);
        }
        if (IsFolder)
            FClient->AddFolder(this, IncludeTrailingSlash(Path));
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
        const QString Path = Url.toLocalFile();
        if (Path.isEmpty())
            continue;
        if (Items.isEmpty())
            Items.append(ExtractFolderEx(ExcludeTrailingSlash(Path)));
        Items.append(Path);
    }
    return Items;
}
