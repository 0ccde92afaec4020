#pragma once

#include <QSet>
#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

// Small containers through which source paths travel: the extension filter, the work and
// result lists of the store's background loaders, and the list of files of a conversion run.

// Accepted file extensions, compared without regard to letter case. An empty set accepts
// every file.
class TFileFilter
{
public:
    explicit TFileFilter(const QString &AExt = QString());

    // The extension list as given: items without dots separated by ";" ("avi;mpg;wmv").
    // The split is strict: blanks belong to the item and a trailing ";" adds an empty item,
    // which admits names ending in a bare "." (extension ".").
    const QString &Ext() const noexcept { return FExt; }
    void SetExt(const QString &Value);

    // Ext carries its leading dot (".avi"); true when the set is empty or holds Ext.
    bool IsValidExt(const QString &Ext) const;
    // IsValidExt of the name's extension: from the last "." of the file name on, dot included;
    // empty when the name has no dot.
    bool IsValidFile(const QString &FileName) const;

    // The extension of FileName's name part with its dot, empty when there is none.
    static QString ExtractExt(const QString &FileName);

private:
    QString FExt;
    QSet<QString> FHash; // "." + item, case-folded
};

// One work item of a background loader: a store row and the file it stands for.
struct TFileIDRec
{
    int RecNo = 0; // store record number, from 1
    QString Path;  // full source path
};

// Work list sent to a background loader. Not locked: it belongs to one thread at a time and
// changes owner with the message that carries it.
class TFileIDList
{
public:
    TFileIDList() = default;

    void Add(int RecNo, const QString &Path);
    // Appends a copy of every record of List (does not clear first).
    void Assign(const TFileIDList &List);
    int Count() const noexcept { return static_cast<int>(FLst.size()); }
    const TFileIDRec &Items(int Index) const { return FLst.at(static_cast<size_t>(Index)); }

private:
    std::vector<TFileIDRec> FLst;
};

// Base of the information objects a store computes for one file; the derived store decides
// what they hold.
class TInfoObject
{
public:
    virtual ~TInfoObject() = default;
};

struct TFileInfoRec
{
    int RecNo = 0;
    std::unique_ptr<TInfoObject> Obj; // owned
};

// Result list sent back from a background loader; owns every information object.
class TFileInfoList
{
public:
    TFileInfoList() = default;
    TFileInfoList(const TFileInfoList &) = delete;
    TFileInfoList &operator=(const TFileInfoList &) = delete;

    // Takes ownership of Obj.
    void Add(int RecNo, std::unique_ptr<TInfoObject> Obj);
    int Count() const noexcept { return static_cast<int>(FLst.size()); }
    const TFileInfoRec &Items(int Index) const { return FLst.at(static_cast<size_t>(Index)); }

private:
    std::vector<TFileInfoRec> FLst;
};

// The ordered source paths of a conversion run, each entry with the record number of its
// store row (0 when it has none). After FindBasePath the entries are stored relative to the
// common leading folder BasePath. A list belongs to one thread; a run works on its own copy.
class TFileList
{
public:
    TFileList() = default;
    TFileList(const TFileList &) = delete;
    TFileList &operator=(const TFileList &) = delete;

    // Appends FileName unchanged (duplicates allowed) with its record number and returns its
    // index.
    int Add(const QString &FileName, int RecNo = 0);
    int Count() const noexcept { return static_cast<int>(FList.size()); }
    // The stored entry (relative to BasePath once FindBasePath has set it).
    QString Items(int Index) const;
    // BasePath followed by the stored entry.
    QString FullPath(int Index) const;
    int RecNo(int Index) const;
    void SetRecNo(int Index, int Value);

    // Empties BasePath and removes all entries.
    void Clear();
    // Finds the common leading folder of all entries and stores the entries relative to it.
    // Paths compare exactly ("Clips/" and "clips/" are two folders) and only "/" separates
    // folders. Does nothing when BasePath is already set or the list is empty.
    void FindBasePath();
    // Index of the first entry equal to FilePath without BasePath (exactly, letter case
    // included); -1 when there is none or when FilePath does not begin with BasePath.
    int IndexOF(const QString &FilePath) const;
    // Moves an entry with its record number; nothing unless both indexes are valid and differ.
    void Move(int IndexFrom, int IndexTo);

    const QString &BasePath() const noexcept { return FBasePath; }
    void SetBasePath(const QString &Value) { FBasePath = Value; }

private:
    struct TEntry
    {
        QString Text;
        int RecNo = 0;
    };
    std::vector<TEntry> FList;
    QString FBasePath;
};
