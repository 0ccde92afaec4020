/*
 * Reads, holds and writes XML documents as a tree of TxmlNode elements. TxmlParser fills a root
 * node from a file, a stream or a buffer in one forgiving pass and keeps text and attribute values
 * raw, as read; each node decodes and trims them only when they are first used (Prepare). Edits go
 * through the node's methods, which look names up ignoring case and keep each child's parent and
 * its parent's list of children in step. TxmlWriter walks the tree back into text, writes raw
 * values unchanged when they are plain, encodes decoded ones, and leaves out whatever no reader
 * could take back.
 */
#include "foundation/xml/xXML.h"

#include "foundation/DayTime.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QIODevice>
#include <QSaveFile>

#include <cstring>

// The writer puts this text in a comment after the declaration, and it drops a comment that holds
// exactly this text, so the comment appears once however often a document is read and saved.
const QByteArray xmlCreatedBy = QByteArrayLiteral("created by Quarvel XML package");

namespace {

inline char AsciiLower(char C)
{
    // Only the 26 ASCII capitals are folded; bytes of UTF-8 sequences pass unchanged and are
    // compared as Unicode by xmlSameText.
    return (C >= 'A' && C <= 'Z') ? char(C + 32) : C;
}

inline bool IsBlankByte(char C)
{
    // Space and every control byte, NUL included, count as blank; no byte of a UTF-8 sequence
    // does.
    return uchar(C) <= ' ';
}

// Control characters XML does not allow in a document, even as character references; the
// writer still writes them as references, which this package reads back exactly.
inline bool IsControlByte(char C)
{
    return uchar(C) < ' ' && C != '\t' && C != '\n' && C != '\r';
}

// Whether raw text as read can be written back unchanged: UTF-8 without control characters or
// "<", whose every "&" starts a reference that this package and XML readers read alike ("&amp;",
// "&lt;", "&gt;", "&quot;", or a decimal one of a character XML allows). Anything else is decoded
// and encoded again, so that a damaged document is written back well-formed.
bool IsPlainRaw(const QByteArray &S)
{
    bool Ascii = true;
    const qsizetype N = S.size();
    for (qsizetype I = 0; I < N; ++I) {
        const char C = S[I];
        if (uchar(C) >= 0x80) {
            Ascii = false;
            continue;
        }
        if (uchar(C) < ' ' || C == '<')
            return false;
        if (C != '&')
            continue;
        const QByteArrayView Rest = QByteArrayView(S).sliced(I);
        if (Rest.startsWith("&amp;") || Rest.startsWith("&lt;") || Rest.startsWith("&gt;") || Rest.startsWith("&quot;"))
            continue;
        // Reads at most seven decimal digits after "&#": "&#65;" gives Code 65 and J on the ";".
        qsizetype J = I + 2;
        qint64 Code = 0;
        while (J < N && J < I + 9 && S[J] >= '0' && S[J] <= '9')
            Code = Code * 10 + (S[J++] - '0');
        // Only a decimal reference from 32 up that is no surrogate and no U+FFFE or U+FFFF passes;
        // "&#x41;", "&#9;" and a lone "&" make the text not plain.
        if (!(I + 1 < N && S[I + 1] == '#' && J > I + 2 && J < N && S[J] == ';' && Code >= 32 && Code <= 0x10FFFF &&
              !(Code >= 0xD800 && Code <= 0xDFFF) && Code != 0xFFFE && Code != 0xFFFF))
            return false;
    }
    // ASCII text that got this far is plain; other text only when decoding and encoding it as
    // UTF-8 gives the same bytes, which rules out invalid sequences.
    return Ascii || QString::fromUtf8(S).toUtf8() == S;
}

// Names the writer can put in a document that XML readers accept: the name characters of XML
// 1.0 without ":" (a prefix would need a namespace declaration).
bool IsNameChar(char32_t C, bool First)
{
    if ((C >= 'A' && C <= 'Z') || (C >= 'a' && C <= 'z') || C == '_')
        return true;
    if (!First && ((C >= '0' && C <= '9') || C == '-' || C == '.' || C == 0xB7 || (C >= 0x300 && C <= 0x36F) ||
                   C == 0x203F || C == 0x2040))
        return true;
    // Every other character is taken from the name start ranges of XML 1.0, which also hold for
    // later positions.
    return (C >= 0xC0 && C <= 0xD6) || (C >= 0xD8 && C <= 0xF6) || (C >= 0xF8 && C <= 0x2FF) ||
           (C >= 0x370 && C <= 0x37D) || (C >= 0x37F && C <= 0x1FFF) || C == 0x200C || C == 0x200D ||
           (C >= 0x2070 && C <= 0x218F) || (C >= 0x2C00 && C <= 0x2FEF) || (C >= 0x3001 && C <= 0xD7FF) ||
           (C >= 0xF900 && C <= 0xFDCF) || (C >= 0xFDF0 && C <= 0xFFFD) || (C >= 0x10000 && C <= 0xEFFFF);
}

// Removes bytes up to and including the blank (control characters and spaces) at both ends.
QByteArray TrimBlanks(const QByteArray &S)
{
    // Returns the argument itself when nothing is cut, so an untrimmed value is not copied.
    qsizetype B = 0, E = S.size();
    while (B < E && IsBlankByte(S[B]))
        ++B;
    while (E > B && IsBlankByte(S[E - 1]))
        --E;
    if (B == 0 && E == S.size())
        return S;
    return S.mid(B, E - B);
}

QByteArray RemoveAmp(const QByteArray &S)
{
    if (!S.contains('&'))
        return S;
    QByteArray R = S;
    // Every "&" is dropped, so "S&ave" and "Save" compare equal in the NoAmp comparisons.
    R.replace("&", "");
    return R;
}

// Splits lines "name=value" (LF or CR LF separated); empty lines are dropped.
QList<QByteArray> SplitLines(const QByteArray &S)
{
    QList<QByteArray> Result;
    for (QByteArray Line : S.split('\n')) {
        // A CR LF line loses its CR, and an empty line, such as the one after a final line break,
        // is dropped.
        if (Line.endsWith('\r'))
            Line.chop(1);
        if (!Line.isEmpty())
            Result.append(Line);
    }
    return Result;
}

// Splits a list of names at "," and ";", keeping positions (entries are trimmed).
QList<QByteArray> SplitEnumNames(const QByteArray &EnumNames)
{
    QList<QByteArray> Result;
    if (EnumNames.isEmpty())
        return Result;
    qsizetype Start = 0;
    for (qsizetype I = 0; I <= EnumNames.size(); ++I) {
        if (I == EnumNames.size() || EnumNames[I] == ',' || EnumNames[I] == ';') {
            Result.append(EnumNames.mid(Start, I - Start).trimmed());
            Start = I + 1;
        }
    }
    return Result;
}

int IndexOfName(const QList<QByteArray> &Names, const QByteArray &Name)
{
    // First match wins, ignoring case; -1 when no name matches.
    for (int I = 0; I < Names.size(); ++I)
        if (xmlSameText(Names[I], Name))
            return I;
    return -1;
}

// Escapes only the double quote of a raw attribute value so that it stays inside its quotes.
QByteArray QuoteRaw(const QByteArray &S)
{
    // Other characters are left as they are: the raw text was found plain before this is used.
    if (!S.contains('"'))
        return S;
    QByteArray R = S;
    R.replace("\"", "&quot;");
    return R;
}

} // namespace

bool xmlSameText(const QByteArray &A, const QByteArray &B)
{
    const qsizetype N = A.size();
    // Same length: compared byte by byte, folding ASCII case, until a differing pair holds a
    // non-ASCII byte.
    if (N == B.size()) {
        const char *P = A.constData(), *Q = B.constData();
        qsizetype I = 0;
        for (; I < N; ++I) {
            const char X = P[I], Y = Q[I];
            if (X == Y)
                continue;
            // One non-ASCII byte in a differing pair sends the whole texts to the Unicode
            // comparison below.
            if ((uchar(X) | uchar(Y)) & 0x80)
                break; // non-ASCII: compare as Unicode below
            if (AsciiLower(X) != AsciiLower(Y))
                return false;
        }
        if (I == N)
            return true;
    } else {
        // Different byte lengths can still be equal ignoring case only outside ASCII.
        bool Ascii = true;
        for (char C : A)
            if (uchar(C) & 0x80) {
                Ascii = false;
                break;
            }
        if (Ascii)
            for (char C : B)
                if (uchar(C) & 0x80) {
                    Ascii = false;
                    break;
                }
        // Two ASCII texts of different lengths can never match.
        if (Ascii)
            return false;
    }
    // Invalid UTF-8 turns into replacement characters on both sides before the comparison.
    return QString::fromUtf8(A).compare(QString::fromUtf8(B), Qt::CaseInsensitive) == 0;
}

bool xmlSameTextNoAmp(const QByteArray &A, const QByteArray &B)
{
    return xmlSameText(RemoveAmp(A), RemoveAmp(B));
}

bool xmlIsName(const QByteArray &Name)
{
    // An empty name is never valid, so empty names are rejected by CheckName.
    if (Name.isEmpty())
        return false;
    bool Ascii = true;
    for (char C : Name)
        if (uchar(C) >= 0x80)
            Ascii = false;
    if (Ascii) {
        for (qsizetype I = 0; I < Name.size(); ++I)
            if (!IsNameChar(char32_t(uchar(Name[I])), I == 0))
                return false;
        return true;
    }
    const QString Text = QString::fromUtf8(Name);
    // Text that does not survive a UTF-8 round trip is no name.
    if (Text.toUtf8() != Name)
        return false; // not valid UTF-8
    const QList<uint> Codes = Text.toUcs4();
    for (qsizetype I = 0; I < Codes.size(); ++I)
        if (!IsNameChar(char32_t(Codes[I]), I == 0))
            return false;
    return true;
}

QByteArray xmlDecode(const QByteArray &S)
{
    const qsizetype N = S.size();
    const char *P = S.constData();
    const char *First = static_cast<const char *>(memchr(P, '&', size_t(N)));
    // Text without "&" is returned as it is.
    if (!First)
        return S;
    QByteArray R;
    R.reserve(N);
    R.append(P, First - P);
    qsizetype I = First - P;
    auto Starts = [&](const char *Word, qsizetype Len) {
        return I + Len <= N && memcmp(P + I, Word, size_t(Len)) == 0;
    };
    while (I < N) {
        const char C = P[I];
        if (C != '&') {
            R.append(C);
            ++I;
            continue;
        }
        if (Starts("&amp;", 5)) {
            R.append('&');
            I += 5;
        } else if (Starts("&lt;", 4)) {
            R.append('<');
            I += 4;
        } else if (Starts("&gt;", 4)) {
            R.append('>');
            I += 4;
        } else if (Starts("&quot;", 6)) {
            R.append('"');
            I += 6;
        } else if (Starts("&nbsp;", 6)) {
            R.append(' ');
            I += 6;
        } else if (I + 1 < N && P[I + 1] == '#') {
            // "&#" digits ";" below 256 becomes that character; larger numbers stay as written.
            qsizetype J = I + 2;
            int Code = 0;
            bool Big = false;
            while (J < N && P[J] >= '0' && P[J] <= '9') {
                if (!Big) {
                    Code = Code * 10 + (P[J] - '0');
                    // Big stops the sum growing, so a long run of digits cannot overflow Code;
                    // "&#233;" becomes the two UTF-8 bytes of "é", while "&#8364;" is kept as
                    // written.
                    if (Code >= 256)
                        Big = true;
                }
                ++J;
            }
            if (J > I + 2 && J < N && P[J] == ';') {
                if (Big) {
                    R.append(P + I, J + 1 - I);
                } else {
                    R.append(QString(QChar(char16_t(Code))).toUtf8());
                }
                I = J + 1;
            } else {
                // "&#;" or "&#12" without ";" loses only its "&"; the "#" and the digits are
                // copied by the following steps.
                ++I; // any other "&" sequence is copied without its "&"
            }
        } else {
            // An unknown named reference such as "&copy;" becomes "copy;".
            ++I;
        }
    }
    return R;
}

QByteArray xmlEncode(const QByteArray &Text)
{
    // Bytes that are no UTF-8 become U+FFFD: no reader takes them in a document.
    QByteArray S = Text;
    // Any byte at or above 0x80 sends the whole text through a UTF-8 round trip once.
    for (char C : Text)
        if (uchar(C) >= 0x80) {
            S = QString::fromUtf8(Text).toUtf8();
            break;
        }
    const char *P = S.constData();
    const qsizetype N = S.size();
    qsizetype I = 0;
    // Scans for the first byte needing a change; without one the text is returned without copying.
    while (I < N && P[I] != '"' && P[I] != '&' && P[I] != '<' && P[I] != '>' && !IsControlByte(P[I]))
        ++I;
    if (I == N)
        return S;
    QByteArray R;
    R.reserve(N + 16);
    R.append(P, I);
    for (; I < N; ++I) {
        if (IsControlByte(P[I])) {
            // Control bytes become decimal references: byte 1 is written "&#1;".
            R.append("&#").append(QByteArray::number(uchar(P[I]))).append(';');
            continue;
        }
        switch (P[I]) {
        case '"':
            R.append("&quot;");
            break;
        case '&':
            R.append("&amp;");
            break;
        case '<':
            R.append("&lt;");
            break;
        case '>':
            R.append("&gt;");
            break;
        default:
            R.append(P[I]);
        }
    }
    return R;
}

QByteArray xmlEncodeAttr(const QByteArray &S)
{
    // Reading trims an attribute value before decoding it and turns line breaks inside quotes
    // into blanks: surrounding blanks and line breaks are written as character references so
    // that the value reads back unchanged.
    qsizetype B = 0, E = S.size();
    // The blanks at both ends are found on the unencoded text, since xmlEncode would turn control
    // bytes into references first.
    while (B < E && IsBlankByte(S[B]))
        ++B;
    while (E > B && IsBlankByte(S[E - 1]))
        --E;
    const QByteArray Core = xmlEncode(S.mid(B, E - B));
    // No blank at either end and no line break left: the encoded core is the whole value.
    if (B == 0 && E == S.size() && !Core.contains('\n') && !Core.contains('\r'))
        return Core;
    // Each surrounding blank and each CR or LF becomes its own reference: " a" is written "&#32;a"
    // and a line break "&#10;".
    auto Ref = [](char C) { return "&#" + QByteArray::number(uchar(C)) + ';'; };
    QByteArray R;
    for (qsizetype I = 0; I < B; ++I)
        R += Ref(S[I]);
    for (char C : Core)
        if (C == '\n' || C == '\r')
            R += Ref(C);
        else
            R += C;
    for (qsizetype I = E; I < S.size(); ++I)
        R += Ref(S[I]);
    return R;
}

// ---------------------------------------------------------------------------------------------
// TStrAttrHash

void TStrAttrHash::Grow()
{
    // Capacity runs 4, 8, 12, then in steps of 16 to 28, 44, 60, 76, then by a quarter: 95, 118
    // and so on.
    if (FCapacity < 9)
        FCapacity += 4;
    else if (FCapacity <= 64)
        FCapacity += 16;
    else
        FCapacity += FCapacity / 4;
    FList.reserve(FCapacity);
}

void TStrAttrHash::Add(const QByteArray &Name, const QByteArray &Value)
{
    // Add never looks for an existing name, so it can hold the same name twice; lookups find the
    // first.
    if (FList.size() >= FCapacity)
        Grow();
    FList.append(TItem{Name, Value});
}

void TStrAttrHash::Put(const QByteArray &Name, const QByteArray &Value)
{
    // An existing name, matched ignoring case, keeps its position and spelling and gets the new
    // value.
    const int I = IndexOf(Name);
    if (I >= 0)
        FList[I].Value = Value;
    else
        Add(Name, Value);
}

QByteArray TStrAttrHash::Get(const QByteArray &Name) const
{
    const int I = IndexOf(Name);
    return I >= 0 ? FList[I].Value : QByteArray();
}

int TStrAttrHash::IndexOf(const QByteArray &Name) const
{
    for (int I = 0; I < FList.size(); ++I)
        if (xmlSameText(FList[I].Name, Name))
            return I;
    return -1;
}

void TStrAttrHash::Clear()
{
    FList.clear();
    // Capacity starts over, so the growth schedule of Grow begins again at 4.
    FCapacity = 0;
}

void TStrAttrHash::Assign(const TStrAttrHash &Source)
{
    // Assigning to itself would clear the source before copying it.
    if (&Source == this)
        return;
    Clear();
    for (const TItem &Item : Source.FList)
        Add(Item.Name, Item.Value);
}

bool TStrAttrHash::Remove(const QByteArray &Name)
{
    const int I = IndexOf(Name);
    if (I < 0)
        return false;
    // Only the first entry with that name is removed.
    FList.removeAt(I);
    return true;
}

// ---------------------------------------------------------------------------------------------
// TBufferedString

TBufferedString::TBufferedString(int ABufferSize) : FBuffer(ABufferSize > 0 ? ABufferSize : 16384) {}

void TBufferedString::WriteChar(char C)
{
    WriteString(&C, 1);
}

void TBufferedString::WriteString(const char *S, qsizetype Len)
{
    // The buffer grows at least to double its size plus the reserve given to the constructor, so
    // many small writes cost few reallocations.
    if (FPosition + Len > FString.size())
        FString.resize(qMax(FPosition + Len, FString.size() * 2) + FBuffer);
    memcpy(FString.data() + FPosition, S, size_t(Len));
    FPosition += Len;
}

// Cuts the array to the written bytes and hands it over; the buffer is empty afterwards and can be
// reused.
QByteArray TBufferedString::Take()
{
    FString.resize(FPosition);
    QByteArray R;
    R.swap(FString);
    FPosition = 0;
    return R;
}

bool TBufferedString::IsString(const QByteArray &S) const
{
    // Compares only the bytes written so far with S.
    return S.size() == FPosition && memcmp(S.constData(), FString.constData(), size_t(FPosition)) == 0;
}

// ---------------------------------------------------------------------------------------------
// TxmlNodeList

TxmlNodeList::TxmlNodeList(const TxmlNode *Parent, const QByteArray &Name)
{
    if (!Parent)
        return;
    // Keeps the direct children for which IsName(Name) holds, in their order; a null parent gives
    // an empty list.
    for (int I = 0; I < Parent->Count(); ++I) {
        TxmlNode *N = Parent->Nodes(I);
        if (N->IsName(Name))
            FList.append(N);
    }
}

// ---------------------------------------------------------------------------------------------
// TxmlNode

TxmlNode::TxmlNode(TxmlNode *AParent) : FValid(AParent == nullptr)
{
    // A node made with a parent is appended at the end of the parent's children.
    if (AParent) {
        FParent = AParent;
        AParent->FNodes.append(this);
    }
}

TxmlNode::~TxmlNode()
{
    // Leaving the parent's list first means the parent never points to a freed node; Clear then
    // frees the children.
    DetachFromParent();
    Clear();
}

void TxmlNode::DetachFromParent()
{
    if (FParent) {
        FParent->FNodes.removeOne(this);
        FParent = nullptr;
    }
}

void TxmlNode::Prepare() const
{
    // Runs once per node; FValue and the attributes are changed in place although the method is
    // const.
    if (FPrepared)
        return;
    FPrepared = true;
    if (!FValue.isEmpty())
        FValue = TrimBlanks(xmlDecode(FValue));
    for (int I = 0; I < FAttr.Count(); ++I) {
        QByteArray &V = FAttr.ValueRef(I);
        if (!V.isEmpty())
            V = xmlDecode(TrimBlanks(V));
    }
}

void TxmlNode::PrepareAll() const
{
    // Prepares the whole tree without recursion, so a deep tree cannot exhaust the stack.
    QList<const TxmlNode *> Stack{this};
    while (!Stack.isEmpty()) {
        const TxmlNode *N = Stack.takeLast();
        N->Prepare();
        for (const TxmlNode *C : N->FNodes)
            Stack.append(C);
    }
}

QByteArray TxmlNode::Value() const
{
    Prepare();
    return FValue;
}

void TxmlNode::SetValue(const QByteArray &AValue)
{
    // Preparing first keeps a later Prepare from decoding the plain value set here.
    Prepare();
    FValue = AValue;
}

void TxmlNode::SetParent(TxmlNode *AParent)
{
    // A null parent detaches the node, which the caller then owns; a parent takes it through Add,
    // with its cycle check.
    if (AParent)
        AParent->Add(this);
    else
        DetachFromParent();
}

QByteArray TxmlNode::Path() const
{
    QList<const TxmlNode *> Chain;
    // Names of the top element down to this one joined by backslashes, as GetNode takes them.
    for (const TxmlNode *N = this; N; N = N->FParent)
        Chain.prepend(N);
    QByteArray R;
    for (const TxmlNode *N : Chain) {
        if (N != Chain.first())
            R.append('\\');
        R.append(N->FName);
    }
    return R;
}

TxmlNode *TxmlNode::Nodes(int Index) const
{
    // Out of range gives null rather than failing.
    return Index >= 0 && Index < FNodes.size() ? FNodes[Index] : nullptr;
}

QByteArray TxmlNode::ValuesA(const QByteArray &AName) const
{
    // A node without attributes is not prepared just to answer this.
    if (FAttr.Count() == 0)
        return QByteArray();
    Prepare();
    return FAttr.Get(AName);
}

void TxmlNode::SetValuesA(const QByteArray &AName, const QByteArray &AValue)
{
    // An invalid name raises Exception before anything changes.
    CheckName(AName);
    Prepare();
    FAttr.Put(AName, AValue);
}

QString TxmlNode::Values(const QByteArray &AName) const
{
    return QString::fromUtf8(ValuesA(AName));
}

void TxmlNode::SetValues(const QByteArray &AName, const QString &AValue)
{
    SetValuesA(AName, AValue.toUtf8());
}

int TxmlNode::AttrCount() const
{
    return FAttr.Count();
}

QByteArray TxmlNode::AttrName(int Index) const
{
    return Index >= 0 && Index < FAttr.Count() ? FAttr.Name(Index) : QByteArray();
}

QString TxmlNode::AttrValue(int Index) const
{
    if (Index < 0 || Index >= FAttr.Count())
        return QString();
    Prepare();
    return QString::fromUtf8(FAttr.Value(Index));
}

bool TxmlNode::RemoveAttr(const QByteArray &AName)
{
    // Names are stored as written, so removing needs no decoding.
    return FAttr.Remove(AName);
}

void TxmlNode::ClearAttr()
{
    FAttr.Clear();
}

bool TxmlNode::ValueExists(const QByteArray &AName) const
{
    return FAttr.IndexOf(AName) >= 0;
}

void TxmlNode::Clear()
{
    // Iterative, so that no depth of tree can exhaust the stack: each node hands its children
    // to the pending list and is freed with none left (and detached, so that its destructor
    // searches no list).
    QList<TxmlNode *> Pending;
    Pending.swap(FNodes);
    while (!Pending.isEmpty()) {
        TxmlNode *N = Pending.takeLast();
        Pending.append(N->FNodes);
        N->FNodes.clear();
        N->FParent = nullptr;
        delete N;
    }
}

void TxmlNode::SetName(const QByteArray &AName)
{
    // An empty name is allowed: the writer writes only the children of such an element.
    if (!AName.isEmpty())
        CheckName(AName);
    FName = AName;
}

void TxmlNode::CheckName(const QByteArray &AName)
{
    // At most 64 bytes of the rejected name go into the message.
    if (!xmlIsName(AName))
        throw Exception(QStringLiteral("Invalid XML name \"%1\"").arg(QString::fromUtf8(AName.left(64))));
}

int TxmlNode::Depth() const
{
    int D = 0;
    for (const TxmlNode *N = FParent; N; N = N->FParent)
        ++D;
    return D;
}

TxmlNode *TxmlNode::Add()
{
    TxmlNode *N = new TxmlNode(this);
    // The new child is appended last.
    N->FValid = true;
    return N;
}

TxmlNode *TxmlNode::Add(const QByteArray &AName)
{
    if (!AName.isEmpty())
        CheckName(AName);
    TxmlNode *N = Add();
    N->FName = AName;
    return N;
}

TxmlNode *TxmlNode::Add(TxmlNode *N)
{
    if (!N)
        return nullptr;
    // Walks up from this node: moving an ancestor, or the node itself, into this node would make a
    // cycle.
    for (const TxmlNode *P = this; P; P = P->FParent)
        if (P == N)
            throw Exception(QStringLiteral("An XML element cannot be moved into itself"));
    // A child of another parent is taken out of that parent's list first.
    N->DetachFromParent();
    N->FParent = this;
    FNodes.append(N);
    return N;
}

TxmlNode *TxmlNode::Insert(int Index)
{
    TxmlNode *N = new TxmlNode();
    N->FParent = this;
    N->FValid = true;
    // Index is clamped: -5 inserts first, 100 appends.
    FNodes.insert(qBound(0, Index, int(FNodes.size())), N);
    return N;
}

void TxmlNode::Delete(int Index)
{
    // Deleting a child takes it out of FNodes through its destructor.
    if (Index >= 0 && Index < FNodes.size())
        delete FNodes[Index];
}

void TxmlNode::Delete(const QByteArray &AName)
{
    delete FindNode(AName);
}

void TxmlNode::Delete(TxmlNode *N)
{
    // Only a direct child is deleted; any other node is left alone.
    if (N && N->FParent == this)
        delete N;
}

void TxmlNode::Remove()
{
    // The node and its children are freed and removed from the parent; the caller must not use the
    // pointer again.
    delete this;
}

void TxmlNode::Move(int IFrom, int ITo)
{
    const int N = int(FNodes.size());
    // Either index out of range leaves the order unchanged.
    if (IFrom < 0 || IFrom >= N || ITo < 0 || ITo >= N)
        return;
    FNodes.move(IFrom, ITo);
}

TxmlNode *TxmlNode::FindNode(const QByteArray &NodeName) const
{
    // An empty name stands for this node itself.
    if (NodeName.isEmpty())
        return const_cast<TxmlNode *>(this);
    for (TxmlNode *N : FNodes)
        if (xmlSameText(N->FName, NodeName))
            return N;
    return nullptr;
}

TxmlNode *TxmlNode::FindNode(const QByteArray &NodeName, int &Index) const
{
    // Resumes after Index and stores the match there: starting with Index -1 and calling again
    // walks all children of that name in order.
    for (int I = qMax(Index + 1, 0); I < FNodes.size(); ++I)
        if (xmlSameText(FNodes[I]->FName, NodeName)) {
            Index = I;
            return FNodes[I];
        }
    return nullptr;
}

bool TxmlNode::MatchAttrLines(const QList<QByteArray> &Lines) const
{
    for (const QByteArray &Line : Lines) {
        const qsizetype Eq = Line.indexOf('=');
        // A line without "=" asks for an empty attribute, which an absent attribute also matches.
        const QByteArray Name = Eq < 0 ? Line : Line.left(Eq);
        const QByteArray Value = Eq < 0 ? QByteArray() : Line.mid(Eq + 1);
        // Each line must match, ignoring case and "&"; an empty list matches every node.
        if (!xmlSameTextNoAmp(ValuesA(Name), Value))
            return false;
    }
    return true;
}

TxmlNode *TxmlNode::FindNode(const QByteArray &NodeName, const QByteArray &Attr) const
{
    const QList<QByteArray> Lines = SplitLines(Attr);
    for (TxmlNode *N : FNodes)
        if ((NodeName.isEmpty() || xmlSameText(N->FName, NodeName)) && N->MatchAttrLines(Lines))
            return N;
    return nullptr;
}

bool TxmlNode::AttrEquals(const TxmlNode *N, const QByteArray &AttrName) const
{
    // With a name, only that one attribute is compared, and absent on both sides counts as equal.
    if (!AttrName.isEmpty())
        return xmlSameTextNoAmp(ValuesA(AttrName), N->ValuesA(AttrName));
    if (AttrCount() != N->AttrCount())
        return false;
    Prepare();
    N->Prepare();
    auto Contained = [](const TxmlNode *A, const TxmlNode *B) {
        for (int I = 0; I < A->AttrCount(); ++I) {
            const int J = B->FAttr.IndexOf(A->FAttr.Name(I));
            if (J < 0 || !xmlSameTextNoAmp(A->FAttr.Value(I), B->FAttr.Value(J)))
                return false;
        }
        return true;
    };
    // Otherwise both nodes must have the same attributes by name, each value equal ignoring case
    // and "&".
    return AttrCount() == 0 || (Contained(this, N) && Contained(N, this));
}

TxmlNode *TxmlNode::FindNode(const TxmlNode *N, const QByteArray &AttrName) const
{
    if (!N)
        return nullptr;
    for (TxmlNode *C : FNodes)
        if (xmlSameTextNoAmp(C->FName, N->FName) && C->AttrEquals(N, AttrName))
            return C;
    return nullptr;
}

TxmlNode *TxmlNode::GetNode(const QByteArray &NodeName, bool bCreate)
{
    TxmlNode *N = this;
    // Depth is worked out only when an element has to be made, so plain lookups never walk up the
    // tree.
    int Depth = -1; // worked out when the first element has to be made
    for (const QByteArray &Step : NodeName.split('\\')) {
        // Empty steps are skipped: "A\\\\B" and "\\A\\B\\" both lead to A, then B.
        if (Step.isEmpty())
            continue;
        TxmlNode *C = N->FindNode(Step);
        if (!C) {
            if (!bCreate)
                return nullptr;
            if (Depth < 0)
                Depth = N->Depth();
            // Each new element counts one level below the one before; a path that would pass the
            // parser's depth limit raises Exception, and elements made by earlier steps stay.
            if (++Depth > TxmlParser::MaxDepth)
                throw Exception(
                    QStringLiteral("An XML element cannot lie deeper than %1 levels").arg(TxmlParser::MaxDepth));
            C = N->Add(Step);
        }
        N = C;
    }
    return N;
}

TxmlNode *TxmlNode::OpenNode(const QByteArray &NodeName)
{
    TxmlNode *N = FindNode(NodeName);
    // Returns the first child of that name, adding one when none exists.
    return N ? N : Add(NodeName);
}

TxmlNode *TxmlNode::GetNodeAttr(const QByteArray &NodePath, const QByteArray &Attr, const QByteArray &AValue)
{
    QList<QByteArray> Steps;
    for (const QByteArray &Step : NodePath.split('\\'))
        if (!Step.isEmpty())
            Steps.append(Step);
    if (Steps.isEmpty())
        return nullptr;
    TxmlNode *N = this;
    // Every step but the last follows the first child of its name; nothing is created, and a
    // missing step gives null.
    for (int I = 0; I + 1 < Steps.size() && N; ++I)
        N = N->FindNode(Steps[I]);
    if (!N)
        return nullptr;
    // Among children named by the last step, returns the first whose attribute equals AValue
    // ignoring case.
    for (TxmlNode *C : N->FNodes)
        if (xmlSameText(C->FName, Steps.last()) && xmlSameText(C->ValuesA(Attr), AValue))
            return C;
    return nullptr;
}

TxmlNode *TxmlNode::FindNodeByAttr(const QByteArray &NodeName, const QByteArray &Attr, const QByteArray &AValue) const
{
    for (TxmlNode *C : FNodes)
        if ((NodeName.isEmpty() || xmlSameText(C->FName, NodeName)) && xmlSameTextNoAmp(C->ValuesA(Attr), AValue))
            return C;
    return nullptr;
}

TxmlNode *TxmlNode::FindNodeByAttr2(const QByteArray &NodeName, const QByteArray &Attr, const QByteArray &AValue) const
{
    // The name and value become one "name=value" line for FindNode.
    return FindNode(NodeName, Attr + '=' + AValue);
}

TxmlNode *TxmlNode::FindNodeByAttrRecursive(const QByteArray &NodeName, const QByteArray &Attr,
                                            const QByteArray &AValue) const
{
    const QList<QByteArray> Lines{Attr + '=' + AValue};
    // Depth first, in document order, without recursion.
    QList<QPair<const TxmlNode *, int>> Stack{{this, 0}};
    while (!Stack.isEmpty()) {
        auto &Top = Stack.last();
        if (Top.second >= Top.first->FNodes.size()) {
            Stack.removeLast();
            continue;
        }
        // Top.second is the index of the next child to visit, so each child is tested before its
        // own children; this node itself is never tested.
        TxmlNode *C = Top.first->FNodes[Top.second++];
        if ((NodeName.isEmpty() || xmlSameText(C->FName, NodeName)) && C->MatchAttrLines(Lines))
            return C;
        if (!C->FNodes.isEmpty())
            Stack.append({C, 0});
    }
    return nullptr;
}

QByteArray TxmlNode::AttrText() const
{
    QByteArray R;
    if (FAttr.Count() == 0)
        return R;
    Prepare();
    for (int I = 0; I < FAttr.Count(); ++I) {
        if (I > 0)
            R.append(' ');
        // Values are prepared first, so they are encoded the same way whether or not they were
        // read raw.
        R.append(FAttr.Name(I)).append("=\"").append(xmlEncodeAttr(FAttr.Value(I))).append('"');
    }
    return R;
}

TxmlNode *TxmlNode::GetNextSibling() const
{
    if (!FParent)
        return nullptr;
    // The position is searched in the parent's list, so this costs time in proportion to the
    // number of siblings.
    const qsizetype I = FParent->FNodes.indexOf(const_cast<TxmlNode *>(this));
    return FParent->Nodes(int(I + 1));
}

TxmlNode *TxmlNode::GetPrevSibling() const
{
    if (!FParent)
        return nullptr;
    const qsizetype I = FParent->FNodes.indexOf(const_cast<TxmlNode *>(this));
    return I > 0 ? FParent->FNodes[I - 1] : nullptr;
}

int TxmlNode::Index(bool bSameName) const
{
    // A node without parent has no position among siblings (-1), yet counts as the first of its
    // name (0).
    if (!FParent)
        return bSameName ? 0 : -1;
    const int I = int(FParent->FNodes.indexOf(const_cast<TxmlNode *>(this)));
    if (!bSameName)
        return I;
    // Counts earlier siblings with the same name, ignoring case: the third "Item" gives 2.
    int R = 0;
    for (int J = 0; J < I; ++J)
        if (xmlSameText(FParent->FNodes[J]->FName, FName))
            ++R;
    return R;
}

void TxmlNode::Merge(TxmlNode *N, const QByteArray &AttrName)
{
    if (!N || N == this)
        return;
    // Merging an ancestor into this node would move this node's own ancestors under it.
    for (const TxmlNode *P = FParent; P; P = P->FParent)
        if (P == N)
            throw Exception(QStringLiteral("An XML element cannot be merged into its own child"));
    int I = 0;
    // Matching children are merged in place and the index moves on; an unmatched child is moved
    // here, taking it out of N.
    while (I < N->Count()) {
        TxmlNode *C = N->FNodes[I];
        if (TxmlNode *Target = FindNode(C, AttrName)) {
            Target->Merge(C, AttrName);
            ++I;
        } else {
            Add(C); // moves C here; the next child of N takes its position
        }
    }
}

void TxmlNode::AddFile(const QString &FileName, const QByteArray &AttrName)
{
    // The loaded tree is freed once merged; only children moved into this node remain.
    std::unique_ptr<TxmlNode> Other = xmlLoadFromFile(FileName);
    Merge(Other.get(), AttrName);
}

void TxmlNode::CopyContent(const TxmlNode *Source, TxmlNode *Target)
{
    // Plain (prepared) text on both sides, so that decoded and raw texts never mix. Names are
    // copied as they are, unchecked: a copy of a document read from a file keeps what it read
    // (the writer leaves out what it cannot write).
    Source->Prepare();
    Target->Prepare();
    // The target takes the source's name, type and text; its attributes are overwritten by name,
    // and attributes the source lacks stay.
    Target->FName = Source->FName;
    Target->FNodeType = Source->FNodeType;
    Target->FValue = Source->FValue;
    for (int I = 0; I < Source->FAttr.Count(); ++I)
        Target->FAttr.Put(Source->FAttr.Name(I), Source->FAttr.Value(I));
}

TxmlNode *TxmlNode::CloneTree(const TxmlNode *Source, TxmlNode *Parent)
{
    // A clone without parent is owned by the caller.
    TxmlNode *N = Parent ? Parent->Add() : new TxmlNode();
    CopyContent(Source, N);
    for (int I = 0; I < Source->Count(); ++I)
        CloneTree(Source->Nodes(I), N);
    return N;
}

void TxmlNode::CopyNode(const TxmlNode *N, bool AddNode)
{
    if (!N)
        return;
    // A source in the same tree is copied from a snapshot, so that the copy never walks the
    // children it is adding.
    auto Top = [](const TxmlNode *X) {
        while (X->FParent)
            X = X->FParent;
        return X;
    };
    std::unique_ptr<TxmlNode> Snapshot;
    // Both nodes share the top element when N lies in this tree.
    if (Top(N) == Top(this)) {
        Snapshot.reset(CloneTree(N, nullptr));
        N = Snapshot.get();
    }
    // A child with the source's name and "Name" attribute receives its content; each child of
    // this node receives at most one source in a pass, so repeated elements are all kept.
    QList<TxmlNode *> Used;
    // A child matching neither way is cloned and added, and is marked used so that a later source
    // does not fill it too.
    auto CopyChild = [&](const TxmlNode *C) {
        const QByteArray Name = C->ValuesA("Name");
        for (TxmlNode *T : std::as_const(FNodes))
            if (!Used.contains(T) && xmlSameText(T->FName, C->FName) && xmlSameText(T->ValuesA("Name"), Name)) {
                CopyContent(C, T);
                T->CopyNode(C, false);
                Used.append(T);
                return;
            }
        Used.append(CloneTree(C, this));
    };
    // AddNode copies N itself as a child of this node; otherwise N's children are copied into this
    // node's children.
    if (AddNode) {
        CopyChild(N);
    } else {
        for (int I = 0; I < N->Count(); ++I)
            CopyChild(N->Nodes(I));
    }
}

void TxmlNode::Assign(const TxmlNode *N)
{
    if (!N || N == this)
        return;
    // The snapshot is taken before clearing, so N may be a child or a deeper descendant of this
    // node.
    std::unique_ptr<TxmlNode> Snapshot(CloneTree(N, nullptr));
    Clear();
    ClearAttr();
    FName = Snapshot->FName;
    FNodeType = Snapshot->FNodeType;
    FValue = Snapshot->FValue;
    FPrepared = true;
    // The snapshot's values are prepared, so this node is marked prepared.
    FAttr = std::move(Snapshot->FAttr);
    // Each Add moves the snapshot's first child here, so the loop ends when the snapshot is empty.
    while (Snapshot->Count() > 0)
        Add(Snapshot->FNodes.first());
}

QList<QByteArray> TxmlNode::ReadList() const
{
    QList<QByteArray> R;
    for (const TxmlNode *N : FNodes)
        R.append(N->Value());
    return R;
}

void TxmlNode::WriteList(const QList<QByteArray> &Strings, int ACount)
{
    Clear();
    qsizetype N = Strings.size();
    if (ACount > 0)
        N = qMin<qsizetype>(N, qsizetype(ACount) + 1);
    for (qsizetype I = 0; I < N; ++I)
        Add("Item")->SetValue(Strings[I]);
}

quint64 TxmlNode::GetEnumValue(const QByteArray &AName, const QByteArray &EnumNames, quint64 Default) const
{
    QByteArray S = ValuesA(AName);
    if (S.isEmpty())
        return Default;
    // One opening and one closing bracket of any kind are dropped; names are then split at blanks,
    // commas and semicolons.
    if (!S.isEmpty() && (S[0] == '(' || S[0] == '[' || S[0] == '{'))
        S.remove(0, 1);
    if (!S.isEmpty() && (S.endsWith(')') || S.endsWith(']') || S.endsWith('}')))
        S.chop(1);
    const QList<QByteArray> Names = SplitEnumNames(EnumNames);
    quint64 R = 0;
    qsizetype Start = 0;
    for (qsizetype I = 0; I <= S.size(); ++I) {
        if (I == S.size() || S[I] == ' ' || S[I] == ',' || S[I] == ';') {
            if (I > Start) {
                const int Pos = IndexOfName(Names, S.mid(Start, I - Start));
                // A name's position in EnumNames gives its bit: with "A,B,C", "[A,C]" reads 5;
                // unknown names and positions from 64 up are ignored.
                if (Pos >= 0 && Pos < 64)
                    R |= quint64(1) << Pos;
            }
            Start = I + 1;
        }
    }
    return R;
}

void TxmlNode::SetEnumValue(const QByteArray &AName, const QByteArray &EnumNames, quint64 AValue)
{
    const QList<QByteArray> Names = SplitEnumNames(EnumNames);
    // Written as a bracketed, comma separated list: 5 with "A,B,C" gives "[A,C]", and 0 gives
    // "[]".
    QByteArray S = "[";
    bool First = true;
    for (int I = 0; I < Names.size() && I < 64; ++I)
        if (AValue & (quint64(1) << I)) {
            if (!First)
                S.append(',');
            S.append(Names[I]);
            First = false;
        }
    S.append(']');
    SetValuesA(AName, S);
}

int TxmlNode::GetOrdValue(const QByteArray &AName, const QByteArray &EnumNames, int Default) const
{
    const QByteArray S = ValuesA(AName);
    if (S.isEmpty())
        return Default;
    // The name is matched ignoring case; an unknown name gives Default.
    const int Pos = IndexOfName(SplitEnumNames(EnumNames), S);
    return Pos >= 0 ? Pos : Default;
}

void TxmlNode::SetOrdValue(const QByteArray &AName, const QByteArray &EnumNames, int AValue)
{
    const QList<QByteArray> Names = SplitEnumNames(EnumNames);
    // Throws when AValue is no position in EnumNames.
    if (AValue < 0 || AValue >= Names.size())
        throw Exception(QStringLiteral("List index out of bounds (%1)").arg(AValue));
    SetValuesA(AName, Names[AValue]);
}

QDateTime TxmlNode::GetValueDate(const QByteArray &AName) const
{
    const QByteArray S = ValuesA(AName).trimmed();
    auto ParseTime = [](const QByteArray &T) {
        const QList<QByteArray> Parts = T.split(':');
        bool Ok1 = false, Ok2 = true, Ok3 = true;
        const int H = Parts.value(0).trimmed().toInt(&Ok1);
        const int M = Parts.size() > 1 ? Parts[1].trimmed().toInt(&Ok2) : 0;
        const int Sec = Parts.size() > 2 ? Parts[2].trimmed().toInt(&Ok3) : 0;
        const QTime Time(H, M, Sec);
        return Ok1 && Ok2 && Ok3 && Parts.size() <= 3 && Time.isValid() ? Time : QTime(0, 0);
    };
    // Dates are "mmddyy" (years 1950..2049) or "mmddyyyy".
    auto ParseDate = [](const QByteArray &D) {
        bool Ok = false;
        // Only six or eight digits form a date; anything else gives an invalid date and so a null
        // result.
        if ((D.size() != 6 && D.size() != 8) || (D.toLongLong(&Ok), !Ok))
            return QDate();
        const int Month = D.mid(0, 2).toInt(), Day = D.mid(2, 2).toInt();
        int Year = D.mid(4).toInt();
        // Two-digit years 00 to 49 are 2000 to 2049, 50 to 99 are 1950 to 1999: "070415" is 4 July
        // 2015.
        if (D.size() == 6)
            Year += Year < 50 ? 2000 : 1900;
        return QDate(Year, Month, Day);
    };
    if (S.isEmpty())
        return QDateTime();
    // A blank divides date and time: "070415 13:05:00" is 4 July 2015 at 13:05; an unreadable time
    // gives midnight.
    const qsizetype Blank = S.indexOf(' ');
    if (Blank >= 0) {
        const QDate Date = ParseDate(S.left(Blank));
        return Date.isValid() ? QDateTime(Date, ParseTime(S.mid(Blank + 1).trimmed())) : QDateTime();
    }
    // A bare time such as "12:30" is that time of day on DayZero.
    if (S.contains(':'))
        return QDateTime(DayZero(), ParseTime(S));
    const QDate Date = ParseDate(S);
    return Date.isValid() ? QDateTime(Date, QTime(0, 0)) : QDateTime();
}

void TxmlNode::SetValueDate(const QByteArray &AName, const QDateTime &AValue)
{
    const QDate Date = AValue.date();
    const QTime Time = AValue.time().isValid() ? AValue.time() : QTime(0, 0);
    const QByteArray TimeText = Time.toString(QStringLiteral("hh:mm:ss")).toLatin1();
    // An invalid date or DayZero is written as the time alone, which reads back on DayZero.
    if (!Date.isValid() || Date == DayZero()) {
        SetValuesA(AName, TimeText);
        return;
    }
    // Two-digit years only where they read back unambiguously.
    const bool Short = Date.year() >= 1950 && Date.year() <= 2049;
    QByteArray S = QByteArray::number(Date.month()).rightJustified(2, '0') +
                   QByteArray::number(Date.day()).rightJustified(2, '0') +
                   (Short ? QByteArray::number(Date.year() % 100).rightJustified(2, '0')
                          : QByteArray::number(Date.year()).rightJustified(4, '0'));
    // Midnight, ignoring milliseconds, is left out: 4 July 2015 00:00 is written "070415".
    if (QTime(Time.hour(), Time.minute(), Time.second()) != QTime(0, 0))
        S += ' ' + TimeText;
    SetValuesA(AName, S);
}

QByteArray TxmlNode::OutDentValue() const
{
    // Works on the decoded text before trimming, so that the indentation of the first line
    // is still known.
    QByteArray S = FPrepared ? FValue : xmlDecode(FValue);
    qsizetype B = 0, E = S.size();
    // Leading and trailing line breaks are dropped before the lines are split.
    while (B < E && (S[B] == '\r' || S[B] == '\n'))
        ++B;
    while (E > B && (S[E - 1] == '\r' || S[E - 1] == '\n'))
        --E;
    S = S.mid(B, E - B);
    QList<QByteArray> Lines = S.split('\n');
    for (QByteArray &L : Lines)
        if (L.endsWith('\r'))
            L.chop(1);
    // The blanks that start the first line set how many leading blanks every line loses: "    a\n
    // b" gives "a\n  b".
    qsizetype Indent = 0;
    if (!Lines.isEmpty())
        while (Indent < Lines[0].size() && Lines[0][Indent] == ' ')
            ++Indent;
    QByteArray R;
    for (int I = 0; I < Lines.size(); ++I) {
        const QByteArray &L = Lines[I];
        qsizetype Cut = 0;
        // A line with fewer leading blanks loses only those it has.
        while (Cut < Indent && Cut < L.size() && L[Cut] == ' ')
            ++Cut;
        if (I > 0)
            R.append('\n');
        R.append(L.constData() + Cut, L.size() - Cut);
    }
    // Trailing blanks, control bytes and line breaks of the result are removed.
    while (!R.isEmpty() && IsBlankByte(R.back()))
        R.chop(1);
    return R;
}

bool TxmlNode::Check() const
{
    QList<const TxmlNode *> Stack{this};
    while (!Stack.isEmpty()) {
        const TxmlNode *N = Stack.takeLast();
        for (const TxmlNode *C : N->FNodes) {
            // False when a child's parent pointer does not point back at the node whose list holds
            // it.
            if (!C || C->FParent != N)
                return false;
            Stack.append(C);
        }
    }
    return true;
}

// ---------------------------------------------------------------------------------------------
// Writer

class TxmlWriter
{
public:
    explicit TxmlWriter(TBufferedString &AOut) : FOut(AOut) {}

    void WriteDocument(TxmlNode *Top, const QByteArray &Encoding)
    {
        // The encoding is named only when one is given.
        Out() << "<?xml version=\"1.0\"";
        if (!Encoding.isEmpty())
            Out() << " encoding=\"" << Encoding << '"';
        Out() << "?>\r\n<!-- " << xmlCreatedBy << " -->\r\n";
        FLine = 2;
        WriteChildren(Top, 1);
    }

private:
    // Indentation stops growing after a few levels, so that a deep document costs a bounded
    // number of blanks per line.
    static constexpr int MaxIndentLevel = 32;

    void Indent(int Level)
    {
        // 64 blanks serve every level; from level 32 down, lines are indented equally.
        static const QByteArray Blanks(2 * MaxIndentLevel, ' ');
        FOut.WriteString(Blanks.constData(), 2 * qMin(Level, MaxIndentLevel));
    }

    // Raw text as read is written unchanged only when it is plain; otherwise it is decoded and
    // encoded again (see IsPlainRaw).
    static QByteArray RawAttr(const QByteArray &V)
    {
        // A plain raw value only needs its quotes escaped; any other is trimmed, decoded and
        // encoded again.
        return IsPlainRaw(V) ? QuoteRaw(V) : xmlEncodeAttr(xmlDecode(TrimBlanks(V)));
    }

    // Comment text that ends no comment early and holds no control character.
    static QByteArray CommentText(QByteArray V)
    {
        // Control bytes become blanks, since a comment can hold no reference.
        for (char &C : V)
            if (IsControlByte(C))
                C = ' ';
        // Repeated because replacing can leave a new pair: "a---b" becomes "a- --b", then "a- -
        // -b".
        while (V.contains("--"))
            V.replace("--", "- -");
        // A final "-" would join the closing "-->" into "--->".
        if (V.endsWith('-'))
            V.append(' ');
        return V;
    }

    static bool IsCreatedBy(const TxmlNode *N)
    {
        const QByteArray &V = N->FValue;
        // Values far shorter or longer than the writer's comment are rejected without decoding
        // them.
        if (V.size() < xmlCreatedBy.size() || V.size() > 4 * xmlCreatedBy.size())
            return false;
        return (N->FPrepared ? V : TrimBlanks(xmlDecode(V))) == xmlCreatedBy;
    }

    // Text never decoded is written as read, without the surrounding blanks that reading
    // drops anyway (they would pile up as empty lines after each save).
    QByteArray ValueText(const TxmlNode *N) const
    {
        if (N->FPrepared)
            return xmlEncode(N->FValue);
        // The raw text is written as it is only when plain; else it is decoded, trimmed and
        // encoded again.
        const QByteArray Raw = TrimBlanks(N->FValue);
        return IsPlainRaw(Raw) ? Raw : xmlEncode(TrimBlanks(xmlDecode(N->FValue)));
    }

    // Whether any line is written for a child of N (the writer's own comment read back and
    // elements without name are left out), so that the element form does not change when the
    // document is read and written again.
    static bool HasWrittenChild(const TxmlNode *N, int ChildLevel)
    {
        // Children below the depth limit are not written, so they do not count.
        if (ChildLevel > TxmlParser::MaxDepth)
            return false;
        for (const TxmlNode *C : N->FNodes)
            if (!IsCreatedBy(C) && (C->FNodeType == xnComment || xmlIsName(C->FName) ||
                                    (C->FName.isEmpty() && HasWrittenChild(C, ChildLevel))))
                return true;
        return false;
    }

    void WriteChildren(TxmlNode *N, int Level)
    {
        for (TxmlNode *C : std::as_const(N->FNodes))
            WriteNode(C, Level);
    }

    void WriteNode(TxmlNode *N, int Level)
    {
        // Nothing deeper than the reader takes is written (this also bounds the recursion), and
        // an element whose name no reader accepts (read from a damaged document) is left out.
        if (IsCreatedBy(N) || Level > TxmlParser::MaxDepth)
            return;
        // Nodes that end up not written keep -1 as their line number.
        N->FLineNumber = -1;
        if (N->FNodeType == xnComment) {
            // A blank comment keeps one blank: "<!---->" would end the document when read.
            const QByteArray Value = CommentText(N->FPrepared ? N->FValue : TrimBlanks(N->FValue));
            N->FLineNumber = FLine++;
            Indent(Level);
            // The children of a comment are written after it, one level deeper.
            Out() << "<!--" << (Value.isEmpty() ? QByteArray(" ") : Value) << "-->\r\n";
            WriteChildren(N, Level + 1);
            return;
        }
        // An element without a name cannot be read back (the reader stops at a tag without
        // name), so only its children are written.
        if (N->FName.isEmpty()) {
            WriteChildren(N, Level);
            return;
        }
        // An element with an invalid name is left out together with all its children.
        if (!xmlIsName(N->FName))
            return;
        const QByteArray Value = ValueText(N);
        N->FLineNumber = FLine++;
        Indent(Level);
        Out() << '<' << N->FName;
        bool HasAttr = false;
        for (int I = 0; I < N->AttrCount(); ++I) {
            const QByteArray &V = N->FAttr.Value(I);
            // Attributes with invalid names are left out; the rest of the element is still
            // written.
            if (!xmlIsName(N->FAttr.Name(I)))
                continue;
            HasAttr = true;
            Out() << ' ' << N->FAttr.Name(I) << "=\"";
            // Prepared values are encoded; raw ones go through RawAttr.
            Out() << (N->FPrepared ? xmlEncodeAttr(V) : RawAttr(V)) << '"';
        }
        // With written children the element takes an end tag on its own line; its text follows the
        // start tag on the same line.
        if (HasWrittenChild(N, Level + 1)) {
            Out() << (HasAttr ? " >" : ">") << Value << "\r\n";
            WriteChildren(N, Level + 1);
            FLine++;
            Indent(Level);
            Out() << "</" << N->FName << ">\r\n";
        } else if (Value.isEmpty()) {
            Out() << " />\r\n";
        } else {
            Out() << '>' << Value << "</" << N->FName << ">\r\n";
        }
    }

    // Appends to the output buffer: Out() << "text" << ByteArray << 'c'.
    struct TOut
    {
        TBufferedString &B;
        TOut &operator<<(const char *S)
        {
            B.WriteString(S, qsizetype(strlen(S)));
            return *this;
        }
        TOut &operator<<(const QByteArray &S)
        {
            B.WriteString(S);
            return *this;
        }
        TOut &operator<<(char C)
        {
            B.WriteChar(C);
            return *this;
        }
    };
    TOut Out() { return TOut{FOut}; }

    TBufferedString &FOut;
    int FLine = 0;
};

QByteArray TxmlNode::SaveToString(const QByteArray &Encoding)
{
    // The buffer starts with 64 KiB of reserve and grows as WriteString requires.
    TBufferedString Out(65536);
    TxmlWriter(Out).WriteDocument(this, Encoding);
    return Out.Take();
}

void TxmlNode::SaveToStream(QIODevice *Stream, const QByteArray &Encoding)
{
    const QByteArray Text = SaveToString(Encoding);
    // A null stream or a short write raises EXMLWriteError after the whole text has been built.
    if (!Stream || Stream->write(Text) != Text.size())
        throw EXMLWriteError(QStringLiteral("Stream write error"));
}

void TxmlNode::SaveToFile(const QString &FileName, const QByteArray &Encoding)
{
    const QByteArray Text = SaveToString(Encoding);
    // The new text goes to a temporary file beside the old one, which is replaced only when the
    // whole text was written: a failure never leaves a truncated document behind.
    QSaveFile File(FileName);
    if (!File.open(QIODevice::WriteOnly) || File.write(Text) != Text.size() || !File.commit()) {
        File.cancelWriting();
        throw EXMLWriteError(
            QStringLiteral("Cannot create file \"%1\". %2")
                .arg(QDir::toNativeSeparators(QFileInfo(FileName).absoluteFilePath()), File.errorString()));
    }
}

void TxmlNode::LoadFromFile(const QString &FileName, const QByteArray &Encoding)
{
    // Encoding is not used when reading.
    Q_UNUSED(Encoding);
    TxmlParser(this).LoadFromFile(FileName);
}

void TxmlNode::LoadFromString(const QByteArray &Text)
{
    TxmlParser(this).LoadFromString(Text);
}

// ---------------------------------------------------------------------------------------------
// Parser

TxmlParser::TxmlParser(TxmlNode *ARoot) : FRoot(ARoot)
{
    // Without a root the parser makes its own, named "Root", and frees it unless TakeRoot hands it
    // over.
    if (!FRoot) {
        FRoot = new TxmlNode();
        FRoot->SetName("Root");
        FOwnsRoot = true;
    }
}

TxmlParser::~TxmlParser()
{
    if (FOwnsRoot)
        delete FRoot;
}

std::unique_ptr<TxmlNode> TxmlParser::TakeRoot()
{
    // Hands over the root only when the parser made it; for a root passed in, the result is null
    // and the caller keeps its node.
    std::unique_ptr<TxmlNode> R(FRoot);
    if (!FOwnsRoot)
        R.release();
    FOwnsRoot = false;
    return R;
}

void TxmlParser::LoadFromFile(const QString &FileName)
{
    QFile File(FileName);
    // A missing or unreadable file leaves the tree unchanged and raises no error.
    if (!File.exists() || !File.open(QIODevice::ReadOnly))
        return;
    const qint64 Size = File.size();
    if (Size > 0) {
        // The file is parsed from a memory map when it can be mapped; otherwise it is read whole.
        if (uchar *Map = File.map(0, Size)) {
            LoadFromBuffer(reinterpret_cast<const char *>(Map), Size);
            File.unmap(Map);
            return;
        }
    }
    LoadFromString(File.readAll());
}

void TxmlParser::LoadFromStream(QIODevice *Stream)
{
    if (Stream)
        LoadFromString(Stream->readAll());
}

void TxmlParser::LoadFromString(const QByteArray &Text)
{
    LoadFromBuffer(Text.constData(), Text.size());
}

void TxmlParser::SaveToFile(const QString &FileName)
{
    FRoot->SaveToFile(FileName, FEncoding);
}

namespace {

inline bool IsNameEnd(char C)
{
    // NUL ends a name like blanks, "/" and ">".
    return C == 0 || C == '\t' || C == '\n' || C == '\r' || C == ' ' || C == '/' || C == '>';
}

inline bool IsTagBlank(char C)
{
    // NUL counts as a blank inside a tag.
    return C == ' ' || C == '\t' || C == '\n' || C == '\r' || C == 0;
}

inline const char *FindChar(const char *P, const char *End, char C)
{
    const void *R = memchr(P, C, size_t(End - P));
    return R ? static_cast<const char *>(R) : End;
}

const char *FindText(const char *P, const char *End, const char *Word, size_t Len)
{
    while (End - P >= qsizetype(Len)) {
        // Searches only where a whole Word still fits, so memcmp never reads past End; not found
        // gives End.
        P = static_cast<const char *>(memchr(P, Word[0], size_t(End - P) - Len + 1));
        if (!P)
            return End;
        if (memcmp(P, Word, Len) == 0)
            return P;
        ++P;
    }
    return End;
}

// Names and short values repeat throughout a document: the parser hands out shared copies of
// recently seen texts instead of allocating each one anew.
template <int Slots, int MaxLen> class TTextCache
{
public:
    QByteArray Get(const char *P, qsizetype N)
    {
        // Texts longer than MaxLen are always copied anew.
        if (N > MaxLen)
            return QByteArray(P, N);
        uint H = uint(N);
        for (qsizetype I = 0; I < N; ++I)
            H = H * 31 + uchar(P[I]);
        // Slots must be a power of two for the mask; a slot holds the last text that hashed to it,
        // and a different text in the same slot replaces it.
        QByteArray &S = FSlots[(H ^ (H >> 11)) & (Slots - 1)];
        // A hit returns a shared copy of the stored array, not a new allocation.
        if (S.size() != N || memcmp(S.constData(), P, size_t(N)) != 0)
            S = QByteArray(P, N);
        return S;
    }

private:
    QByteArray FSlots[Slots];
};

} // namespace

void TxmlParser::LoadFromBuffer(const char *Data, qsizetype Size)
{
    const char *P = Data;
    const char *const End = Data + Size;
    // Open elements below the root, innermost last.
    QList<TxmlNode *> Open;
    Open.reserve(64);
    TxmlNode *Cur = FRoot;
    // Elements still open below the depth cap; they and their content are left out.
    qsizetype Skipped = 0;
    FTooDeep = false;
    // The caches live only for this call, so sharing ends with each load.
    auto Names = std::make_unique<TTextCache<512, 64>>();
    auto Values = std::make_unique<TTextCache<1024, 24>>();

    auto SetText = [&](const char *T, const char *E) {
        // Text made only of blanks, tabs and line breaks carries no value; it never replaces
        // text read earlier (the indentation after a child would otherwise wipe it).
        const char *Q = T;
        while (Q < E && (*Q == ' ' || *Q == '\t' || *Q == '\n' || *Q == '\r'))
            ++Q;
        // Text made only of blanks, tabs and line breaks is ignored; any other run replaces the
        // text before it, so an element keeps its last such run.
        if (Q == E)
            return;
        if (Cur->FPrepared) {
            // A node that was already decoded (e.g. loading into an existing node) keeps its
            // attributes decoded; the new text is decoded right away.
            Cur->FValue = TrimBlanks(xmlDecode(QByteArray(T, E - T)));
        } else {
            // Kept raw; Prepare decodes and trims it when it is first used.
            Cur->FValue = QByteArray(T, E - T);
        }
    };

    while (P < End) {
        const char *T = P;
        P = FindChar(P, End, '<');
        // Text inside skipped elements is dropped.
        if (P > T && Skipped == 0)
            SetText(T, P);
        if (P >= End)
            break;
        ++P; // past "<"
        if (P >= End)
            break;

        if (*P == '!' && End - P >= 3 && P[1] == '-' && P[2] == '-') {
            P += 3;
            const char *E = FindText(P, End, "-->", 3);
            if (E == P)
                break; // an empty comment ends the document
            if (Skipped > 0) {
                // A comment without "-->" runs to the end of the data.
                P = E < End ? E + 3 : End;
                continue;
            }
            // Attached directly, without a name check, and kept raw until it is used.
            TxmlNode *C = new TxmlNode();
            C->FParent = Cur;
            Cur->FNodes.append(C);
            C->FNodeType = xnComment;
            C->FValid = true;
            C->FPrepared = false;
            C->FValue = QByteArray(P, E - P);
            P = E < End ? E + 3 : End;
            continue;
        }

        if (*P == '!' && End - P >= 8 && memcmp(P, "![CDATA[", 8) == 0) {
            P += 8;
            const char *E = FindText(P, End, "]]>", 3);
            // Kept in the escaped form of ordinary text, so that it is written back safely.
            const QByteArray Text = xmlEncode(QByteArray(P, E - P));
            if (Skipped == 0)
                SetText(Text.constData(), Text.constData() + Text.size());
            // A CDATA section without "]]>" runs to the end of the data.
            P = E < End ? E + 3 : End;
            continue;
        }

        if (*P == '?' || *P == '!') {
            // Declaration or document type: skipped up to its ">" (a bracketed internal subset
            // may hold ">" characters of its own).
            int Depth = 0;
            // An unterminated declaration runs to the end of the data.
            while (P < End) {
                const char C = *P++;
                if (C == '[')
                    ++Depth;
                else if (C == ']' && Depth > 0)
                    --Depth;
                else if (C == '>' && Depth == 0)
                    break;
            }
            continue;
        }

        if (*P == '/') {
            ++P;
            const char *N = P;
            while (P < End && !IsNameEnd(*P))
                ++P;
            if (P == N)
                break; // an end tag without name ends the document
            // Points into the buffer without copying; it is used only within this step.
            const QByteArray Name = QByteArray::fromRawData(N, P - N);
            P = FindChar(P, End, '>');
            if (P < End)
                ++P;
            if (Skipped > 0) {
                --Skipped;
                continue;
            }
            // The nearest open element of that name is closed with everything inside it.
            qsizetype I = Open.size() - 1;
            // Opened A, B and C, then "</b>": C and B are closed and Cur becomes A.
            while (I >= 0 && !xmlSameText(Open[I]->FName, Name))
                --I;
            if (I >= 0) {
                Open[I]->FValid = true;
                Open.resize(I);
            } else {
                // An end tag that matches no open element closes them all; what follows goes to
                // the root.
                Open.clear();
            }
            Cur = Open.isEmpty() ? FRoot : Open.last();
            continue;
        }

        // Start tag.
        const char *N = P;
        while (P < End && !IsNameEnd(*P))
            ++P;
        if (P == N)
            break; // a tag without name ends the document
        // Open holds the elements below the root, so an element is skipped once it would lie
        // deeper than MaxDepth levels, the same limit the writer uses.
        const bool Skip = Skipped > 0 || Open.size() >= MaxDepth;
        // A skipped node is freed here together with its attributes.
        std::unique_ptr<TxmlNode> Node(new TxmlNode());
        Node->FName = Names->Get(N, P - N);
        Node->FPrepared = false;
        bool Closed = false, Opened = false;
        while (P < End) {
            while (P < End && IsTagBlank(*P))
                ++P;
            if (P >= End)
                break;
            if (*P == '>') {
                ++P;
                Opened = true;
                break;
            }
            if (*P == '/') {
                ++P;
                if (P < End && *P == '>') {
                    ++P;
                    Closed = true;
                    break;
                }
                continue;
            }
            const char *A = P;
            // An attribute name runs to a blank, "=", "/" or ">".
            while (P < End && !IsTagBlank(*P) && *P != '=' && *P != '/' && *P != '>')
                ++P;
            // Only "=" can stop the name at its first character here.
            if (P == A) {
                ++P; // a stray "=": skipped
                continue;
            }
            const QByteArray AttrName = Names->Get(A, P - A);
            QByteArray AttrValue;
            const char *Q = P;
            while (Q < End && IsTagBlank(*Q))
                ++Q;
            // An attribute without "=" is kept with an empty value.
            if (Q < End && *Q == '=') {
                P = Q + 1;
                while (P < End && IsTagBlank(*P))
                    ++P;
                if (P < End && *P == '"') {
                    ++P;
                    const char *E = FindChar(P, End, '"');
                    AttrValue = Values->Get(P, E - P);
                    // Line breaks inside quotes become blanks; a value without closing quote runs
                    // to the end of the data.
                    if (memchr(P, '\n', size_t(E - P)) || memchr(P, '\r', size_t(E - P))) {
                        AttrValue.replace('\n', ' ');
                        AttrValue.replace('\r', ' ');
                    }
                    P = E < End ? E + 1 : End;
                } else {
                    const char *V = P;
                    // An unquoted value runs to a blank, "/" or ">".
                    while (P < End && !IsTagBlank(*P) && *P != '/' && *P != '>')
                        ++P;
                    AttrValue = Values->Get(V, P - V);
                }
            }
            // Add keeps repeated attribute names; lookups find the first.
            Node->FAttr.Add(AttrName, AttrValue);
        }
        if (Skip) {
            FTooDeep = true;
            // Only a skipped element that stays open is counted, so that exactly its end tag
            // lowers Skipped.
            if (!Closed)
                ++Skipped;
            continue;
        }
        TxmlNode *Added = Node.release();
        Added->FParent = Cur;
        Cur->FNodes.append(Added);
        if (Closed) {
            Added->FValid = true;
        } else if (Opened || P >= End) {
            Open.append(Added);
            Cur = Added;
        }
    }
}

std::unique_ptr<TxmlNode> xmlLoadFromFile(const QString &FileName)
{
    // The parser makes and owns the root, so TakeRoot hands it over; a missing file gives an empty
    // root named "Root".
    TxmlParser Parser;
    Parser.LoadFromFile(FileName);
    return Parser.TakeRoot();
}

std::unique_ptr<TxmlNode> xmlLoadFromStream(QIODevice *Stream)
{
    TxmlParser Parser;
    Parser.LoadFromStream(Stream);
    return Parser.TakeRoot();
}

std::unique_ptr<TxmlNode> xmlLoadFromString(const QByteArray &Text)
{
    TxmlParser Parser;
    Parser.LoadFromString(Text);
    return Parser.TakeRoot();
}
