/*
 * Implements an in-memory table with a cursor. TField objects own no data: they read and write
 * their column by index through the dataset, which keeps rows as vectors of QVariant, a 1-based
 * current record number with Bof/Eof flags, and an edit buffer used in the edit and insert states.
 * Columns and the optional index column must be defined while the dataset is closed. After Open,
 * Edit or Append fills FBuffer, and Post writes it back and keeps the index in step. The index
 * maps the string form of one column's cells to the lowest RecNo that holds it.
 */
#include "files/MemData.h"

#include <QDateTime>

// ---- TField ----

TField::TField(TMemData *ADataSet, const QString &AName, TFieldType AType, int ASize, bool AVisible, int AIndex)
    : FDataSet(ADataSet), FFieldName(AName), FDataType(AType), FSize(ASize), FVisible(AVisible), FIndex(AIndex)
{
}

// Reads through the dataset, so during edit or insert a field sees the pending buffer, not the
// stored row.
QVariant TField::Value() const
{
    return FDataSet->GetFieldValue(FIndex);
}

void TField::SetValue(const QVariant &V)
{
    FDataSet->SetFieldValue(FIndex, V);
}

bool TField::IsNull() const
{
    return Value().isNull();
}

// Byte-array cells (ftString and ftBlob columns) are decoded as UTF-8, so every column can be read
// as text.
QString TField::AsString() const
{
    const QVariant V = Value();
    if (V.typeId() == QMetaType::QByteArray)
        return QString::fromUtf8(V.toByteArray());
    return V.toString();
}

// Byte columns receive UTF-8 bytes, so text written here reads back unchanged through AsString.
void TField::SetAsString(const QString &V)
{
    if (FDataType == TFieldType::ftString || FDataType == TFieldType::ftBlob)
        SetValue(V.toUtf8());
    else
        SetValue(V);
}

QByteArray TField::AsBytes() const
{
    const QVariant V = Value();
    if (V.typeId() == QMetaType::QString)
        return V.toString().toUtf8();
    return V.toByteArray();
}

// A wide-string column decodes the bytes as UTF-8; other columns take them as they are, and
// SetFieldValue converts them to the column's type.
void TField::SetAsBytes(const QByteArray &V)
{
    if (FDataType == TFieldType::ftWideString)
        SetValue(QString::fromUtf8(V));
    else
        SetValue(V);
}

int TField::AsInteger() const
{
    return Value().toInt();
}

void TField::SetAsInteger(int V)
{
    SetValue(V);
}

qint64 TField::AsLargeInt() const
{
    return Value().toLongLong();
}

void TField::SetAsLargeInt(qint64 V)
{
    SetValue(V);
}

bool TField::AsBoolean() const
{
    return Value().toBool();
}

void TField::SetAsBoolean(bool V)
{
    SetValue(V);
}

double TField::AsFloat() const
{
    return Value().toDouble();
}

void TField::SetAsFloat(double V)
{
    SetValue(V);
}

// ---- TMemData ----

TMemData::~TMemData() = default;

// Allowed only while the dataset is closed, because open rows have no cell for a new column. The
// new field's index equals its position in FFields, and row cells are addressed by that index.
// Duplicate names are detected case-insensitively through FindField.
TField *TMemData::AddField(const QString &Name, TFieldType Type, int Size, bool Visible)
{
    if (Active())
        throw EDatabaseError(QStringLiteral("Cannot perform this operation on an open dataset"));
    if (FindField(Name))
        throw EDatabaseError(QStringLiteral("Duplicate field name '%1'").arg(Name));
    const int Index = FieldCount();
    std::unique_ptr<TField> F;
    switch (Type) {
    case TFieldType::ftWideString:
        F.reset(new TWideStringField(this, Name, Type, Size, Visible, Index));
        break;
    case TFieldType::ftString:
        F.reset(new TStringField(this, Name, Type, Size, Visible, Index));
        break;
    case TFieldType::ftInteger:
        F.reset(new TIntegerField(this, Name, Type, Size, Visible, Index));
        break;
    case TFieldType::ftLargeint:
        F.reset(new TLargeintField(this, Name, Type, Size, Visible, Index));
        break;
    case TFieldType::ftBoolean:
        F.reset(new TBooleanField(this, Name, Type, Size, Visible, Index));
        break;
    case TFieldType::ftFloat:
        F.reset(new TFloatField(this, Name, Type, Size, Visible, Index));
        break;
    case TFieldType::ftDateTime:
        F.reset(new TDateTimeField(this, Name, Type, Size, Visible, Index));
        break;
    case TFieldType::ftBlob:
        F.reset(new TBlobField(this, Name, Type, Size, Visible, Index));
        break;
    }
    FFields.push_back(std::move(F));
    return FFields.back().get();
}

// Linear, case-insensitive search: "name" finds a column added as "Name".
TField *TMemData::FindField(const QString &Name) const
{
    for (const auto &F : FFields)
        if (F->FieldName().compare(Name, Qt::CaseInsensitive) == 0)
            return F.get();
    return nullptr;
}

TField *TMemData::FieldByName(const QString &Name) const
{
    TField *F = FindField(Name);
    if (!F)
        throw EDatabaseError(QStringLiteral("Field '%1' not found").arg(Name));
    return F;
}

void TMemData::SetIndexField(const QString &Name)
{
    if (Active())
        throw EDatabaseError(QStringLiteral("Cannot perform this operation on an open dataset"));
    FIndexField = FieldByName(Name)->Index();
}

// Keys are the string form of the cell, so an integer 5 and a string "5" share one key.
QString TMemData::IndexKey(const QVariant &V)
{
    return V.toString();
}

// Returns 0 when the key is absent; real record numbers start at 1.
int TMemData::FindIndexed(const QString &Value) const
{
    if (FIndexField < 0)
        throw EDatabaseError(QStringLiteral("No index defined"));
    return FIndex.value(Value, 0);
}

// Null cells are not indexed. When a key repeats, the lowest RecNo is kept: rows 3 and 7 both
// holding "a" map "a" to 3, whichever is added first.
void TMemData::AddToIndex(int RecNo, const QVariant &V)
{
    if (FIndexField < 0 || V.isNull())
        return;
    const QString Key = IndexKey(V);
    auto It = FIndex.find(Key);
    if (It == FIndex.end())
        FIndex.insert(Key, RecNo);
    else if (RecNo < It.value())
        It.value() = RecNo;
}

// Acts only when RecNo is the row the index holds for this key. Rows below it cannot carry the
// key, because the index already keeps the lowest, so only later rows are scanned.
void TMemData::RemoveFromIndex(int RecNo, const QVariant &V)
{
    if (FIndexField < 0 || V.isNull())
        return;
    const QString Key = IndexKey(V);
    auto It = FIndex.find(Key);
    if (It == FIndex.end() || It.value() != RecNo)
        return;
    FIndex.erase(It);
    // Another row may carry the same key; the lowest RecNo of those takes over. Rare (only
    // when the indexed column is edited), so a scan is acceptable.
    for (int R = RecNo + 1; R <= RecordCount(); ++R)
        if (IndexKey(FRows[static_cast<size_t>(R - 1)][FIndexField]) == Key) {
            FIndex.insert(Key, R);
            break;
        }
}

// Rows are added in ascending order so the first occurrence of each key wins.
void TMemData::RebuildIndex()
{
    FIndex.clear();
    if (FIndexField < 0)
        return;
    FIndex.reserve(RecordCount());
    for (int R = 1; R <= RecordCount(); ++R)
        AddToIndex(R, FRows[static_cast<size_t>(R - 1)][FIndexField]);
}

// Opening does not touch FRows; the cursor starts before the first row with both Bof and Eof set.
void TMemData::Open()
{
    if (Active())
        return;
    FState = TDataSetState::dsBrowse;
    FRecNo = 0;
    FBof = FEof = true;
}

// Drops the rows, index and buffer but keeps the column definitions and the index column.
void TMemData::Close()
{
    FRows.clear();
    FIndex.clear();
    FBuffer.clear();
    FState = TDataSetState::dsInactive;
    FRecNo = 0;
    FBof = FEof = true;
}

void TMemData::CheckActive() const
{
    if (!Active())
        throw EDatabaseError(QStringLiteral("Cannot perform this operation on a closed dataset"));
}

// An out-of-range value returns false and leaves the cursor where it was. Any pending edit or
// insert is posted first, so moving the cursor commits changes.
bool TMemData::SetRecNo(int Value)
{
    CheckActive();
    if (Value < 1 || Value > RecordCount())
        return false;
    if (FState == TDataSetState::dsEdit || FState == TDataSetState::dsInsert)
        Post();
    FRecNo = Value;
    FBof = FEof = false;
    return true;
}

// Bof stays true after landing on row 1 so a backward loop ends there.
void TMemData::First()
{
    CheckActive();
    if (IsEmpty()) {
        FBof = FEof = true;
        return;
    }
    SetRecNo(1);
    FBof = true;
}

// Eof is set on the last row, mirroring First.
void TMemData::Last()
{
    CheckActive();
    if (IsEmpty()) {
        FBof = FEof = true;
        return;
    }
    SetRecNo(RecordCount());
    FEof = true;
}

// At the last row the cursor stays and only Eof is set: with 3 rows and FRecNo 3, Next sets Eof
// and FRecNo remains 3.
void TMemData::Next()
{
    CheckActive();
    if (FRecNo >= RecordCount()) {
        FEof = true;
        return;
    }
    SetRecNo(FRecNo + 1);
}

void TMemData::Prior()
{
    CheckActive();
    if (FRecNo <= 1) {
        FBof = true;
        return;
    }
    SetRecNo(FRecNo - 1);
}

// Copies the current row into FBuffer. A second call while editing or inserting keeps the existing
// buffer. With no current row (FRecNo 0) it raises.
void TMemData::Edit()
{
    CheckActive();
    if (FState == TDataSetState::dsEdit || FState == TDataSetState::dsInsert)
        return;
    if (FRecNo < 1)
        throw EDatabaseError(QStringLiteral("Cannot edit an empty dataset"));
    FBuffer = FRows[static_cast<size_t>(FRecNo - 1)];
    FState = TDataSetState::dsEdit;
}

// A pending change is posted first, then the buffer becomes FieldCount() null cells.
void TMemData::Append()
{
    CheckActive();
    if (FState == TDataSetState::dsEdit || FState == TDataSetState::dsInsert)
        Post();
    FBuffer = TRow(FieldCount());
    FState = TDataSetState::dsInsert;
}

// Insert appends the buffer and makes it the current row. Edit overwrites the current row. Outside
// these states nothing happens.
void TMemData::Post()
{
    if (FState == TDataSetState::dsInsert) {
        FRows.push_back(std::move(FBuffer));
        FBuffer = TRow();
        FRecNo = RecordCount();
        FBof = FEof = false;
        FState = TDataSetState::dsBrowse;
        if (FIndexField >= 0)
            AddToIndex(FRecNo, FRows.back()[FIndexField]);
    } else if (FState == TDataSetState::dsEdit) {
        TRow &Row = FRows[static_cast<size_t>(FRecNo - 1)];
        // The keys must be compared before the row is overwritten by the buffer. The index is
        // touched only when the key's string form changed.
        const bool KeyChanged = FIndexField >= 0 && IndexKey(Row[FIndexField]) != IndexKey(FBuffer[FIndexField]);
        const QVariant OldKey = KeyChanged ? Row[FIndexField] : QVariant();
        Row = std::move(FBuffer);
        FBuffer = TRow();
        FState = TDataSetState::dsBrowse;
        if (KeyChanged) {
            RemoveFromIndex(FRecNo, OldKey);
            AddToIndex(FRecNo, Row[FIndexField]);
        }
    }
}

// Discards the buffer; the cursor and stored rows are unchanged.
void TMemData::Cancel()
{
    if (FState == TDataSetState::dsEdit || FState == TDataSetState::dsInsert) {
        FBuffer = TRow();
        FState = TDataSetState::dsBrowse;
    }
}

// Columns are matched by name. With our columns [Name, Size] and source columns [Size, Name, X],
// Map is [1, 0] and Identity is false, both because the counts differ and because the positions
// differ.
void TMemData::CopyFromDataSet(const TMemData &Source)
{
    CheckActive();
    Cancel();
    // Map our columns onto the source's by name; unmatched columns stay empty.
    std::vector<int> Map(static_cast<size_t>(FieldCount()), -1);
    bool Identity = Source.FieldCount() == FieldCount();
    for (int i = 0; i < FieldCount(); ++i) {
        if (TField *S = Source.FindField(FFields[static_cast<size_t>(i)]->FieldName()))
            Map[static_cast<size_t>(i)] = S->Index();
        Identity = Identity && Map[static_cast<size_t>(i)] == i;
    }
    FRows.clear();
    FRows.reserve(Source.FRows.size());
    if (Identity) {
        FRows = Source.FRows; // rows are implicitly shared vectors: no cell is copied yet
    } else {
        for (const TRow &S : Source.FRows) {
            TRow Row(FieldCount());
            for (int i = 0; i < FieldCount(); ++i)
                if (Map[static_cast<size_t>(i)] >= 0)
                    Row[i] = S[Map[static_cast<size_t>(i)]];
            FRows.push_back(std::move(Row));
        }
    }
    // The index is shared only when the column layout and the index column both match; otherwise
    // it is rebuilt from the copied rows.
    if (Identity && FIndexField == Source.FIndexField)
        FIndex = Source.FIndex; // same layout, same keys: share the index too
    else
        RebuildIndex();
    // The cursor lands on the first row with Bof set, or before it when empty.
    if (IsEmpty()) {
        FRecNo = 0;
        FBof = FEof = true;
    } else {
        FRecNo = 1;
        FBof = true;
        FEof = false;
    }
}

// Out-of-range arguments give a null QVariant instead of raising, and the cursor is not consulted.
QVariant TMemData::CellValue(int RecNo, int FieldIndex) const
{
    if (RecNo < 1 || RecNo > RecordCount() || FieldIndex < 0 || FieldIndex >= FieldCount())
        return QVariant();
    return FRows[static_cast<size_t>(RecNo - 1)][FieldIndex];
}

// During edit or insert the buffer is read. With no current row the result is null. Index itself
// is not range-checked.
QVariant TMemData::GetFieldValue(int Index) const
{
    if (FState == TDataSetState::dsEdit || FState == TDataSetState::dsInsert)
        return FBuffer[Index];
    if (FRecNo < 1)
        return QVariant();
    return FRows[static_cast<size_t>(FRecNo - 1)][Index];
}

// Raises outside edit or insert. Null stays null; other values are converted to the column's type:
// "12" written to an ftInteger column is stored as int 12, and a QString written to an ftString
// column is stored as UTF-8 bytes.
void TMemData::SetFieldValue(int Index, const QVariant &V)
{
    if (FState != TDataSetState::dsEdit && FState != TDataSetState::dsInsert)
        throw EDatabaseError(QStringLiteral("Dataset not in edit or insert mode"));
    QVariant Cell = V;
    if (!Cell.isNull()) {
        // Store every value in its column's type so readers see one representation.
        switch (FFields[static_cast<size_t>(Index)]->DataType()) {
        case TFieldType::ftWideString:
            Cell = V.toString();
            break;
        case TFieldType::ftString:
        case TFieldType::ftBlob:
            Cell = V.typeId() == QMetaType::QString ? V.toString().toUtf8() : V.toByteArray();
            break;
        case TFieldType::ftInteger:
            Cell = V.toInt();
            break;
        case TFieldType::ftLargeint:
            Cell = V.toLongLong();
            break;
        case TFieldType::ftBoolean:
            Cell = V.toBool();
            break;
        case TFieldType::ftFloat:
            Cell = V.toDouble();
            break;
        case TFieldType::ftDateTime:
            Cell = V.toDateTime();
            break;
        }
    }
    FBuffer[Index] = std::move(Cell);
}
