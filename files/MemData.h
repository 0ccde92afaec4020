#pragma once

#include "foundation/Exceptions.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <QVariant>
#include <QVector>

#include <memory>
#include <vector>

// An in-memory row table: typed columns, rows addressed by record number (RecNo, from 1),
// a current row with edit/post, blob cells and an optional case-insensitive index on one
// string column. Rows are only ever appended; nothing removes a single row.
//
// Cells are QVariants; a blob cell holds a QByteArray, so copying rows (or a whole table)
// shares the bytes instead of copying them. Not locked: one thread uses a table at a time.

class TMemData;

enum class TFieldType {
    ftWideString, // QString
    ftString,     // 8-bit text, QByteArray
    ftInteger,    // 32-bit
    ftLargeint,   // 64-bit
    ftBoolean,
    ftFloat,
    ftDateTime, // QDateTime
    ftBlob      // QByteArray
};

enum class TDataSetState { dsInactive, dsBrowse, dsEdit, dsInsert };

// Raised for misuse of the table (writing outside edit, unknown column, closed table).
class EDatabaseError : public Exception
{
public:
    using Exception::Exception;
};

// A column and the accessor of its value in the current row (or the edit buffer while
// editing). The typed subclasses below let a store check the column class it binds to.
class TField
{
public:
    virtual ~TField() = default;

    const QString &FieldName() const noexcept { return FFieldName; }
    TFieldType DataType() const noexcept { return FDataType; }
    int Size() const noexcept { return FSize; }
    bool Visible() const noexcept { return FVisible; }
    int Index() const noexcept { return FIndex; }
    TMemData *DataSet() const noexcept { return FDataSet; }

    QVariant Value() const;
    void SetValue(const QVariant &V);
    bool IsNull() const;
    void Clear() { SetValue(QVariant()); }

    QString AsString() const;
    void SetAsString(const QString &V);
    QByteArray AsBytes() const; // 8-bit text or blob bytes
    void SetAsBytes(const QByteArray &V);
    int AsInteger() const;
    void SetAsInteger(int V);
    qint64 AsLargeInt() const;
    void SetAsLargeInt(qint64 V);
    bool AsBoolean() const;
    void SetAsBoolean(bool V);
    double AsFloat() const;
    void SetAsFloat(double V);

protected:
    friend class TMemData;
    TField(TMemData *ADataSet, const QString &AName, TFieldType AType, int ASize, bool AVisible, int AIndex);

private:
    TMemData *FDataSet;
    QString FFieldName;
    TFieldType FDataType;
    int FSize;
    bool FVisible;
    int FIndex;
};

class TWideStringField : public TField
{
    using TField::TField;
};
class TStringField : public TField
{
    using TField::TField;
};
class TIntegerField : public TField
{
    using TField::TField;
};
class TLargeintField : public TField
{
    using TField::TField;
};
class TBooleanField : public TField
{
    using TField::TField;
};
class TFloatField : public TField
{
    using TField::TField;
};
class TDateTimeField : public TField
{
    using TField::TField;
};
class TBlobField : public TField
{
    using TField::TField;
};

class TMemData
{
public:
    using TRow = QVector<QVariant>;

    TMemData() = default;
    TMemData(const TMemData &) = delete;
    TMemData &operator=(const TMemData &) = delete;
    ~TMemData();

    // Column definition; only while the table is closed. Size and Visible are descriptive
    // (display hints); values are never cut to Size.
    TField *AddField(const QString &Name, TFieldType Type, int Size = 0, bool Visible = true);
    int FieldCount() const noexcept { return static_cast<int>(FFields.size()); }
    TField *Fields(int Index) const { return FFields.at(static_cast<size_t>(Index)).get(); }
    TField *FindField(const QString &Name) const;   // letter case ignored; null when missing
    TField *FieldByName(const QString &Name) const; // raises when missing

    // Keeps a hash index on one string column (set while closed). Keys compare exactly: the
    // store indexes file paths, and "Clips/a.mp4" and "clips/a.mp4" are two files.
    void SetIndexField(const QString &Name);
    // RecNo of the first row whose indexed column equals Value exactly; 0 when none.
    int FindIndexed(const QString &Value) const;

    void Open();
    // Drops every row (and the index); the columns stay defined.
    void Close();
    bool Active() const noexcept { return FState != TDataSetState::dsInactive; }
    TDataSetState State() const noexcept { return FState; }

    int RecordCount() const noexcept { return static_cast<int>(FRows.size()); }
    // Current row, 0 when the table is empty.
    int RecNo() const noexcept { return FRecNo; }
    // Makes row Value current (posting a pending edit first); false when there is no such row.
    bool SetRecNo(int Value);
    void First();
    void Last();
    void Next();
    void Prior();
    bool Eof() const noexcept { return FEof; }
    bool Bof() const noexcept { return FBof; }
    bool IsEmpty() const noexcept { return FRows.empty(); }

    // Edit the current row / start a new row at the end; Post stores it, Cancel drops it.
    void Edit();
    void Append();
    void Post();
    void Cancel();

    // Replaces every row of this table by a copy of Source's rows; columns are matched by
    // name (columns Source lacks stay empty). Blob bytes are shared, not copied.
    void CopyFromDataSet(const TMemData &Source);

    // The cell of row RecNo, column Field, without moving the current row.
    QVariant CellValue(int RecNo, int FieldIndex) const;

private:
    friend class TField;
    QVariant GetFieldValue(int Index) const;
    void SetFieldValue(int Index, const QVariant &V);
    void CheckActive() const;
    void AddToIndex(int RecNo, const QVariant &V);
    void RemoveFromIndex(int RecNo, const QVariant &V);
    void RebuildIndex();
    static QString IndexKey(const QVariant &V);

    std::vector<std::unique_ptr<TField>> FFields;
    std::vector<TRow> FRows;
    TRow FBuffer; // edit / insert buffer
    TDataSetState FState = TDataSetState::dsInactive;
    int FRecNo = 0;
    bool FEof = true;
    bool FBof = true;
    int FIndexField = -1;
    QHash<QString, int> FIndex; // key -> first RecNo
};
