/*
 * Keeps source paths and their filters in plain containers. TFileFilter turns its ";" list into a
 * case-folded set of dotted extensions, and IsValidFile cuts a name's extension with ExtractExt
 * and looks it up there. The two record lists only append. TFileList stores entries as given until
 * FindBasePath moves their common leading folder into BasePath. From then on Items are relative,
 * FullPath joins them back, and IndexOF strips BasePath before comparing.
 */
#include "files/FileList.h"

#include "core/FileUtils.h"

#include <algorithm>

// ---- TFileFilter ----

TFileFilter::TFileFilter(const QString &AExt)
{
    SetExt(AExt);
}

void TFileFilter::SetExt(const QString &Value)
{
    // Clearing first makes SetExt replace the set; an empty value leaves it empty, which accepts
    // every file.
    FHash.clear();
    FExt = Value;
    if (FExt.isEmpty())
        return;
    // Strict split: blanks stay part of an item, and a trailing ";" yields one empty item.
    const QStringList Items = FExt.split(QLatin1Char(';'), Qt::KeepEmptyParts);
    for (const QString &Item : Items)
        FHash.insert((QLatin1Char('.') + Item).toCaseFolded());
}

bool TFileFilter::IsValidExt(const QString &Ext) const
{
    return FHash.isEmpty() || FHash.contains(Ext.toCaseFolded());
}

QString TFileFilter::ExtractExt(const QString &FileName)
{
    const int Dot = FileName.lastIndexOf(QLatin1Char('.'));
    // A dot before the last "/" lies in a folder name, so "/a.b/clip" has no extension. That empty
    // result passes only an empty set, since every stored item begins with ".".
    if (Dot < 0 || Dot < FileName.lastIndexOf(QLatin1Char('/')))
        return QString();
    return FileName.mid(Dot);
}

bool TFileFilter::IsValidFile(const QString &FileName) const
{
    return IsValidExt(ExtractExt(FileName));
}

// ---- TFileIDList / TFileInfoList ----

void TFileIDList::Add(int RecNo, const QString &Path)
{
    FLst.push_back(TFileIDRec{RecNo, Path});
}

void TFileIDList::Assign(const TFileIDList &List)
{
    FLst.insert(FLst.end(), List.FLst.begin(), List.FLst.end());
}

void TFileInfoList::Add(int RecNo, std::unique_ptr<TInfoObject> Obj)
{
    FLst.push_back(TFileInfoRec{RecNo, std::move(Obj)});
}

// ---- TFileList ----

int TFileList::Add(const QString &FileName, int RecNo)
{
    FList.push_back(TEntry{FileName, RecNo});
    return Count() - 1;
}

QString TFileList::Items(int Index) const
{
    return FList.at(static_cast<size_t>(Index)).Text;
}

QString TFileList::FullPath(int Index) const
{
    return FBasePath + Items(Index);
}

int TFileList::RecNo(int Index) const
{
    return FList.at(static_cast<size_t>(Index)).RecNo;
}

void TFileList::SetRecNo(int Index, int Value)
{
    FList.at(static_cast<size_t>(Index)).RecNo = Value;
}

void TFileList::Clear()
{
    FBasePath.clear();
    FList.clear();
}

void TFileList::FindBasePath()
{
    if (!FBasePath.isEmpty() || FList.empty())
        return;
    QString Base = ExtractFolderEx(FList.front().Text);
    // Shrinks Base to the prefix it shares with each entry: given "/v/a/x.avi", the entry
    // "/v/b/y.avi" matches three characters, leaving "/v/".
    for (size_t i = 1; i < FList.size() && !Base.isEmpty(); ++i) {
        const QString &Entry = FList[i].Text;
        const int Len = std::min(Base.size(), Entry.size());
        int Match = 0;
        while (Match < Len && Base[Match] == Entry[Match]) // paths differ by letter case here
            ++Match;
        // An entry shorter than the base cuts it to the entry's length as well.
        if (Match < Base.size())
            Base.truncate(Match);
    }
    if (Base.isEmpty())
        return;
    // Drop a partly matching folder name ("C:\vid" of "C:\video\" and "C:\vid.avi").
    Base = ExtractFolderEx(Base);
    if (Base.isEmpty())
        return;
    FBasePath = Base;
    for (TEntry &E : FList)
        E.Text = E.Text.mid(Base.size());
}

int TFileList::IndexOF(const QString &FilePath) const
{
    if (!FBasePath.isEmpty() && !FilePath.startsWith(FBasePath, Qt::CaseSensitive))
        return -1;
    const QString Rest = FilePath.mid(FBasePath.size());
    for (size_t i = 0; i < FList.size(); ++i)
        if (FList[i].Text == Rest)
            return static_cast<int>(i);
    return -1;
}

void TFileList::Move(int IndexFrom, int IndexTo)
{
    if (IndexFrom == IndexTo || IndexFrom < 0 || IndexTo < 0 || IndexFrom >= Count() || IndexTo >= Count())
        return;
    TEntry E = std::move(FList[static_cast<size_t>(IndexFrom)]);
    FList.erase(FList.begin() + IndexFrom);
    FList.insert(FList.begin() + IndexTo, std::move(E));
}
