#pragma once

#include "core/Events.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUrl>

class TFileFilter;
class IFileEnum;

// Receives what an enumerator found. The file store is the program's client.
class IFileEnumClient
{
public:
    virtual ~IFileEnumClient() = default;
    // A file that passed the enumerator's filter.
    virtual void AddFile(IFileEnum *Enum, const QString &FileName) = 0;
    // A folder met inside an enumerated folder (not descended into) or dropped itself;
    // Folder always ends with a path delimiter. What happens is the client's decision.
    virtual void AddFolder(IFileEnum *Enum, const QString &Folder) = 0;
};

// Called before a folder is searched; setting bCancel skips that folder.
using TLoadProgressEvent = TEvent<void(const QString &Folder, bool &bCancel)>;
// Called for every candidate file after the filter; may change Accept.
using TFilterItemEvent = TEvent<void(const QString &Path, bool &Accept)>;
// Called for what a drop holds but cannot be added: a folder that cannot be read, an entry
// whose name is not UTF-8 (such names cannot be opened by the program). Message is the
// user's text.
using TEnumProblemEvent = TEvent<void(const QString &Path, const QString &Message)>;

// One dropped item: its absolute file-system path (the identifier-list form of enumeration).
struct TItemIDList
{
    QString Path;
};

class IFileEnum
{
public:
    virtual ~IFileEnum() = default;

    virtual TLoadProgressEvent GetOnProgress() const = 0;
    virtual void SetOnProgress(const TLoadProgressEvent &Value) = 0;
    virtual TFileFilter *GetFilter() const = 0;
    virtual void SetFilter(TFileFilter *Value) = 0;
    virtual TFilterItemEvent GetOnFilterItem() const = 0;
    virtual void SetOnFilterItem(const TFilterItemEvent &Value) = 0;

    // Enumerates the entries of Folder (which ends with a path delimiter), one level deep.
    virtual void EnumFiles(const QString &Folder) = 0;
    // One dropped item: a shortcut is resolved, a folder is enumerated, a file is offered.
    virtual void EnumFiles(const TItemIDList &Item) = 0;
    // A drop: Items[0] is the parent folder of the drop, items 1 .. Count - 1 are the dropped
    // paths, handled in order (see DropItems).
    virtual void EnumFiles(const QStringList &Items) = 0;
};

// Turns a drop (files, folders, ".lnk" shortcuts) into calls on a client. One enumerator
// serves one drop: a folder reached twice within it is enumerated once. Only regular files are
// read as shortcuts (a pipe named "*.lnk" is never opened). What cannot be added is reported
// (OnProblem, Problems), never dropped silently. Main thread.
class TFileEnum : public IFileEnum
{
public:
    explicit TFileEnum(IFileEnumClient *Client);
    ~TFileEnum() override = default;

    TLoadProgressEvent GetOnProgress() const override { return FOnProgress; }
    void SetOnProgress(const TLoadProgressEvent &Value) override { FOnProgress = Value; }
    TFileFilter *GetFilter() const override { return FFilter; }
    void SetFilter(TFileFilter *Value) override { FFilter = Value; }
    TFilterItemEvent GetOnFilterItem() const override { return FOnFilterItem; }
    void SetOnFilterItem(const TFilterItemEvent &Value) override { FOnFilterItem = Value; }
    TEnumProblemEvent OnProblem() const { return FOnProblem; }
    void SetOnProblem(const TEnumProblemEvent &Value) { FOnProblem = Value; }
    // The messages of every problem met so far, in order.
    const QStringList &Problems() const { return FProblems; }

    void EnumFiles(const QString &Folder) override;
    void EnumFiles(const TItemIDList &Item) override;
    void EnumFiles(const QStringList &Items) override;

    // The item list of a "text/uri-list" drop in the form EnumFiles expects: item 0 is the
    // parent folder of the first local file, then every local file path in drop order.
    // Addresses that are not local files are left out. Empty when nothing is local.
    static QStringList DropItems(const QList<QUrl> &Urls);

private:
    bool IsAccepted(const QString &Path) const;
    void Problem(const QString &Path, const QString &Message);

    IFileEnumClient *FClient = nullptr; // not owned
    TFileFilter *FFilter = nullptr;     // not owned; null accepts every file
    TLoadProgressEvent FOnProgress;
    QSet<QString> FFolderHash; // folders already enumerated, compared exactly
    TFilterItemEvent FOnFilterItem;
    TEnumProblemEvent FOnProblem;
    QStringList FProblems;
};

// The order a file manager shows names in: runs of digits compare by their number ("clip2"
// before "clip10"), other text without regard to case; names equal that way keep a fixed order
// by their exact text.
bool NaturalLess(const QString &A, const QString &B);
