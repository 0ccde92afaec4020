/*
 * Tests an in-memory table with rows addressed by 1-based RecNo, edit buffers that are posted or
 * cancelled, field lookup by name regardless of case, and an index on one string column. It also
 * tests copying rows from another table by column name. The fixture declares three columns,
 * indexes Path and opens the table; AddRow appends and posts one row through the current-record
 * fields.
 */
#include "files/MemData.h"

#include <gtest/gtest.h>

namespace {

class MemDataTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Path = T.AddField(QStringLiteral("Path"), TFieldType::ftWideString, 1024);
        Size = T.AddField(QStringLiteral("Size"), TFieldType::ftLargeint);
        Pic = T.AddField(QStringLiteral("Pic"), TFieldType::ftBlob);
        // The lower-case "path" still selects the "Path" column, since names are matched
        // regardless of case.
        T.SetIndexField(QStringLiteral("path"));
        // Fields must be declared before Open; AddField after it throws, as Misuse checks.
        T.Open();
    }

    void AddRow(const QString &P, qint64 S)
    {
        // Append makes a new current row in edit mode, which is the only state in which the field
        // setters work; Post stores it.
        T.Append();
        Path->SetAsString(P);
        Size->SetAsLargeInt(S);
        T.Post();
    }

    TMemData T;
    TField *Path = nullptr;
    TField *Size = nullptr;
    TField *Pic = nullptr;
};

TEST_F(MemDataTest, RowsByRecNoWithEditAndCancel)
{
    AddRow(QStringLiteral("/a"), 1);
    AddRow(QStringLiteral("/b"), 2);
    EXPECT_EQ(T.RecordCount(), 2);
    // After two appends the cursor is on the last row, which has RecNo 2.
    EXPECT_EQ(T.RecNo(), 2);

    ASSERT_TRUE(T.SetRecNo(1));
    EXPECT_EQ(Path->AsString(), QStringLiteral("/a"));
    T.Edit();
    Size->SetAsLargeInt(10);
    EXPECT_EQ(Size->AsLargeInt(), 10); // the edit buffer is what a reader sees while editing
    T.Cancel();
    EXPECT_EQ(Size->AsLargeInt(), 1);

    T.Edit();
    Size->SetAsLargeInt(11);
    T.SetRecNo(2); // moving posts the pending edit
    // CellValue takes the 1-based row, so row 1 shows the value posted by the move.
    EXPECT_EQ(T.CellValue(1, Size->Index()).toLongLong(), 11);

    // With two rows, both 0 and 3 are out of range; they are refused and the cursor stays where it
    // was.
    EXPECT_FALSE(T.SetRecNo(0));
    EXPECT_FALSE(T.SetRecNo(3));
    EXPECT_EQ(T.RecNo(), 2);

    int Seen = 0;
    for (T.First(); !T.Eof(); T.Next())
        ++Seen;
    EXPECT_EQ(Seen, 2);
}

TEST_F(MemDataTest, Misuse)
{
    AddRow(QStringLiteral("/a"), 1);
    EXPECT_THROW(Size->SetAsLargeInt(3), EDatabaseError); // not editing
    EXPECT_THROW(T.FieldByName(QStringLiteral("nope")), EDatabaseError);
    EXPECT_THROW(T.AddField(QStringLiteral("Late"), TFieldType::ftInteger), EDatabaseError);
    EXPECT_EQ(T.FieldByName(QStringLiteral("SIZE")), Size);
}

TEST_F(MemDataTest, IndexComparesExactlyAndFollowsEdits)
{
    AddRow(QStringLiteral("/Video/A.avi"), 1);
    AddRow(QStringLiteral("/video/b.avi"), 2);
    EXPECT_EQ(T.FindIndexed(QStringLiteral("/Video/A.avi")), 1);
    EXPECT_EQ(T.FindIndexed(QStringLiteral("/VIDEO/a.AVI")), 0); // file paths: letter case counts
    EXPECT_EQ(T.FindIndexed(QStringLiteral("/video/c.avi")), 0);

    T.SetRecNo(1);
    T.Edit();
    Path->SetAsString(QStringLiteral("/video/c.avi"));
    T.Post();
    // Posting the edit removes the old key from the index and adds the new one.
    EXPECT_EQ(T.FindIndexed(QStringLiteral("/video/a.avi")), 0);
    EXPECT_EQ(T.FindIndexed(QStringLiteral("/video/c.avi")), 1);

    // two rows with one key: the lower RecNo answers, the other takes over when it changes
    AddRow(QStringLiteral("/video/b.avi"), 3);
    // Rows 2 and 3 share the key, and the lower RecNo answers.
    EXPECT_EQ(T.FindIndexed(QStringLiteral("/video/b.avi")), 2);
    T.SetRecNo(2);
    T.Edit();
    Path->SetAsString(QStringLiteral("/x"));
    T.Post();
    EXPECT_EQ(T.FindIndexed(QStringLiteral("/video/b.avi")), 3);
}

TEST_F(MemDataTest, CopySharesBlobBytesAndMapsColumnsByName)
{
    // A 1 MiB blob, so a real copy of the bytes would be costly.
    const QByteArray Big(1 << 20, 'p');
    T.Append();
    Path->SetAsString(QStringLiteral("/a"));
    Pic->SetAsBytes(Big);
    T.Post();

    TMemData Copy;
    Copy.AddField(QStringLiteral("Pic"), TFieldType::ftBlob);
    Copy.AddField(QStringLiteral("Path"), TFieldType::ftWideString);
    // Columns are matched by name, not by position; "Extra" has no source column and stays null.
    Copy.AddField(QStringLiteral("Extra"), TFieldType::ftInteger);
    Copy.SetIndexField(QStringLiteral("Path"));
    Copy.Open();
    Copy.CopyFromDataSet(T);

    ASSERT_EQ(Copy.RecordCount(), 1);
    EXPECT_EQ(Copy.RecNo(), 1);
    EXPECT_EQ(Copy.FieldByName(QStringLiteral("Path"))->AsString(), QStringLiteral("/a"));
    EXPECT_TRUE(Copy.FieldByName(QStringLiteral("Extra"))->IsNull());
    // The copy's own index is filled, and its cursor stands on row 1.
    EXPECT_EQ(Copy.FindIndexed(QStringLiteral("/a")), 1);
    // the same bytes, not a copy of them
    EXPECT_EQ(Copy.FieldByName(QStringLiteral("Pic"))->AsBytes().constData(), Pic->AsBytes().constData());

    // the copy is independent: editing it leaves the source alone
    Copy.Edit();
    Copy.FieldByName(QStringLiteral("Path"))->SetAsString(QStringLiteral("/changed"));
    Copy.Post();
    EXPECT_EQ(Path->AsString(), QStringLiteral("/a"));
}

} // namespace
