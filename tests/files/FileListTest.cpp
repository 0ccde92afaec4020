#include "files/FileList.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

namespace {

struct TFilterCase
{
    const char *Ext;
    const char *File;
    bool Valid;
};

TEST(FileFilter, AcceptsByExtension)
{
    const TFilterCase Cases[] = {
        {"", "x.avi", true}, // empty set accepts everything
        {"", "x", true},
        {"avi;mpg", "x.AVI", true}, // letter case ignored
        {"avi;mpg", "/v/clip.mpg", true},
        {"avi;mpg", "x.avi.txt", false},
        {"avi;mpg", "x", false},        // no extension
        {"avi;mpg", "/a.avi/x", false}, // a dot in the folder is no extension
        {"avi;mpg", "", false},
        {"avi; mpg", "x.mpg", false}, // strict split: the blank belongs to the item
        {"avi; mpg", "x. mpg", true},
        {"avi;mpg;", "x.", true}, // trailing ";" gives an empty item: extension "."
        {"avi;mpg", "x.", false},
        {"avi;mpg;", "x", false}, // ...which is not "no extension"
        {"MKV", "Film.mkv", true},
    };
    for (const TFilterCase &C : Cases) {
        TFileFilter Filter(QString::fromUtf8(C.Ext));
        EXPECT_EQ(Filter.IsValidFile(QString::fromUtf8(C.File)), C.Valid) << C.Ext << " / " << C.File;
    }
}

TEST(FileFilter, ReplacingTheListReloadsTheSet)
{
    TFileFilter Filter(QStringLiteral("avi"));
    EXPECT_TRUE(Filter.IsValidExt(QStringLiteral(".AVI")));
    Filter.SetExt(QStringLiteral("mp4"));
    EXPECT_EQ(Filter.Ext(), QStringLiteral("mp4"));
    EXPECT_FALSE(Filter.IsValidExt(QStringLiteral(".avi")));
    EXPECT_TRUE(Filter.IsValidExt(QStringLiteral(".mp4")));
    Filter.SetExt(QString());
    EXPECT_TRUE(Filter.IsValidExt(QStringLiteral(".anything")));
}

struct TBaseCase
{
    std::vector<const char *> Paths;
    const char *Base;
    std::vector<const char *> Entries;
};

TEST(FileList, FindBasePath)
{
    const TBaseCase Cases[] = {
        {{"/v/a/1.avi", "/v/b/2.avi"}, "/v/", {"a/1.avi", "b/2.avi"}},
        // a partly matching folder name is dropped
        {{"/video/x.avi", "/vid.avi"}, "/", {"video/x.avi", "vid.avi"}},
        // a backslash is part of a name, never a folder separator
        {{"C:\\v\\a.avi", "C:\\v\\b.avi"}, "", {"C:\\v\\a.avi", "C:\\v\\b.avi"}},
        {{"/m/a\\b\\1.avi", "/m/a\\b\\2.avi"}, "/m/", {"a\\b\\1.avi", "a\\b\\2.avi"}},
        // letter case counts: two folders that differ only by it are two folders
        {{"/Home/V/a.avi", "/home/v/b.avi"}, "/", {"Home/V/a.avi", "home/v/b.avi"}},
        {{"/x/Clips/a.mp4", "/x/clips/b.mp4"}, "/x/", {"Clips/a.mp4", "clips/b.mp4"}},
        {{"/data/clips/one.mkv"}, "/data/clips/", {"one.mkv"}},
        // an entry that is a prefix of the first one's folder cuts the base to its own folder
        {{"/m/video/x.avi", "/m/video"}, "/m/", {"video/x.avi", "video"}},
        {{"a.avi", "b.avi"}, "", {"a.avi", "b.avi"}}, // no folder at all
    };
    for (const TBaseCase &C : Cases) {
        TFileList List;
        for (const char *P : C.Paths)
            List.Add(QString::fromUtf8(P));
        List.FindBasePath();
        EXPECT_EQ(List.BasePath(), QString::fromUtf8(C.Base)) << C.Paths[0];
        ASSERT_EQ(List.Count(), static_cast<int>(C.Entries.size()));
        for (int i = 0; i < List.Count(); ++i) {
            EXPECT_EQ(List.Items(i), QString::fromUtf8(C.Entries[static_cast<size_t>(i)]));
            // the full path comes back exactly
            EXPECT_EQ(List.FullPath(i), QString::fromUtf8(C.Paths[static_cast<size_t>(i)]));
        }
    }
}

TEST(FileList, FindBasePathKeepsAPresetBase)
{
    TFileList List;
    List.Add(QStringLiteral("/x/a.avi"));
    List.SetBasePath(QStringLiteral("/pre/"));
    List.FindBasePath();
    EXPECT_EQ(List.BasePath(), QStringLiteral("/pre/"));
    EXPECT_EQ(List.Items(0), QStringLiteral("/x/a.avi"));
}

TEST(FileList, IndexOf)
{
    TFileList List;
    List.Add(QStringLiteral("/v/a/1.avi"));
    List.Add(QStringLiteral("/v/b/2.avi"));
    List.FindBasePath();
    ASSERT_EQ(List.BasePath(), QStringLiteral("/v/"));

    EXPECT_EQ(List.IndexOF(QStringLiteral("/v/b/2.avi")), 1);
    EXPECT_EQ(List.IndexOF(QStringLiteral("/v/B/2.AVI")), -1); // another file: letter case counts
    EXPECT_EQ(List.IndexOF(QStringLiteral("/V/b/2.avi")), -1); // base compared exactly
    EXPECT_EQ(List.IndexOF(QStringLiteral("/w/b/2.avi")), -1);
    EXPECT_EQ(List.IndexOF(QStringLiteral("/v/c.avi")), -1);

    TFileList Plain; // no base: whole paths compared
    Plain.Add(QStringLiteral("/a.avi"));
    EXPECT_EQ(Plain.IndexOF(QStringLiteral("/a.avi")), 0);
    EXPECT_EQ(Plain.IndexOF(QStringLiteral("/A.avi")), -1);
}

TEST(FileList, MoveCarriesTheRecordNumber)
{
    TFileList List;
    for (int i = 0; i < 3; ++i)
        List.Add(QString::number(i), 10 * (i + 1));
    List.SetRecNo(1, 21);

    List.Move(0, 2);
    EXPECT_EQ(List.Items(0), QStringLiteral("1"));
    EXPECT_EQ(List.Items(2), QStringLiteral("0"));
    EXPECT_EQ(List.RecNo(0), 21);
    EXPECT_EQ(List.RecNo(2), 10);

    // invalid or equal indexes change nothing
    for (auto [From, To] : {std::pair{0, 0}, {0, 3}, {3, 0}, {-1, 1}}) {
        List.Move(From, To);
        EXPECT_EQ(List.Items(0), QStringLiteral("1"));
        EXPECT_EQ(List.Items(1), QStringLiteral("2"));
        EXPECT_EQ(List.Items(2), QStringLiteral("0"));
    }
    EXPECT_EQ(List.RecNo(1), 30);
    EXPECT_THROW(List.RecNo(3), std::out_of_range);
}

TEST(FileList, ClearEmptiesTheListAndItsBase)
{
    TFileList List;
    for (int i = 1; i <= 3; ++i)
        List.Add(QStringLiteral("/v/%1.avi").arg(i), i);
    List.FindBasePath();
    List.Clear();
    EXPECT_EQ(List.Count(), 0);
    EXPECT_TRUE(List.BasePath().isEmpty());

    EXPECT_EQ(List.Add(QStringLiteral("x")), 0);
    EXPECT_EQ(List.RecNo(0), 0); // no store row
    List.FindBasePath();
    EXPECT_EQ(List.FullPath(0), QStringLiteral("x"));
}

// Counts live information objects, to see who frees them.
struct TCountedInfo : TInfoObject
{
    explicit TCountedInfo(int &ALive) : Live(ALive) { ++Live; }
    ~TCountedInfo() override { --Live; }
    int &Live;
};

TEST(FileInfoList, OwnsItsObjects)
{
    int Live = 0;
    {
        TFileInfoList List;
        List.Add(1, std::make_unique<TCountedInfo>(Live));
        List.Add(5, std::make_unique<TCountedInfo>(Live));
        EXPECT_EQ(Live, 2);
        EXPECT_EQ(List.Items(1).RecNo, 5);
    }
    EXPECT_EQ(Live, 0);
}

TEST(FileIDList, AssignAppends)
{
    TFileIDList A, B;
    A.Add(1, QStringLiteral("/a"));
    B.Add(7, QStringLiteral("/b"));
    B.Assign(A);
    B.Assign(A);
    ASSERT_EQ(B.Count(), 3);
    EXPECT_EQ(B.Items(0).RecNo, 7);
    EXPECT_EQ(B.Items(2).Path, QStringLiteral("/a"));
}

} // namespace
