/*
 * Exposes a TxmlNode tree as a settings store. TXMLIni holds a root node, which it owns, borrows
 * or shares with another store, plus a current key node FNode that OpenKey, FindKey and bookmarks
 * move and that reads and writes act on. Keys are backslash paths: a leading backslash starts at
 * the current key, otherwise at the root. TXMLNodeWrap, TAttributeList and TNodeListWrap hand out
 * single nodes, attribute lists and child lists through shared interface pointers. Most store
 * operations run inside SafeCall, so callers see EXMLIniError. Flush writes the document back to
 * the stream or file it came from.
 */
#include "foundation/xml/xXMLIni.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QIODevice>

namespace {

// Raised when a read or write finds no key open, or finds only the root pseudo-node open.
const QString OpenKeyFirst = QStringLiteral("Open key before writing");

// Element and attribute names of TxmlNode are UTF-8 bytes, so every name crosses this conversion.
QByteArray A(const QString &S)
{
    return S.toUtf8();
}

// Runs one store operation: whatever is raised inside reaches the caller as EXMLIniError.
template <class F> auto SafeCall(F &&Fn) -> decltype(Fn())
{
    // The catch-all drops the original type and message, including those of IniException such as
    // "Invalid bookmark", so the caller sees only the generic EXMLIniError.
    try {
        return Fn();
    } catch (...) {
        throw EXMLIniError();
    }
}

// Empty parts are skipped, so "\A\\B\" gives ["A","B"]; the leading backslash that makes a key
// relative is read separately by StartNode.
QList<QByteArray> KeyComponents(const QString &Key)
{
    QList<QByteArray> Result;
    for (const QString &Part : Key.split(QLatin1Char('\\'), Qt::SkipEmptyParts))
        Result.append(A(Part));
    return Result;
}

// Lines of a text; a line break at the very end does not start another line.
QList<QByteArray> TextLines(const QString &Text)
{
    QList<QByteArray> Lines;
    if (Text.isEmpty())
        return Lines;
    // For "a\r\nb\n" the split gives ["a\r","b",""]; the trailing empty part is dropped and the CR
    // chopped, which gives ["a","b"]. For "a\n\n" the result is ["a",""].
    QStringList Parts = Text.split(QLatin1Char('\n'));
    if (Parts.last().isEmpty())
        Parts.removeLast();
    for (QString &Line : Parts) {
        if (Line.endsWith(QLatin1Char('\r')))
            Line.chop(1);
        Lines.append(A(Line));
    }
    return Lines;
}

// The n-th (0-based) non-empty word of Text between any of the Delimiters.
QString ExtractWord(int Index, const QString &Text, const QString &Delimiters)
{
    int N = 0;
    qsizetype Start = -1;
    // The loop runs to I == size so that a word ending at the end of Text is closed too.
    // ExtractWord(0, "[3,4]", ",[") gives "3", and ExtractWord(1, "[3,4]", ",]") gives "4".
    for (qsizetype I = 0; I <= Text.size(); ++I) {
        const bool Delim = I == Text.size() || Delimiters.contains(Text[I]);
        if (!Delim && Start < 0)
            Start = I;
        if (Delim && Start >= 0) {
            if (N == Index)
                return Text.mid(Start, I - Start);
            ++N;
            Start = -1;
        }
    }
    return QString();
}

int ToIntDef(const QString &S, int Default)
{
    bool Ok = false;
    // Base 10 after trimming; text that is not a number, or lies outside int range, yields
    // Default.
    const int V = S.trimmed().toInt(&Ok, 10);
    return Ok ? V : Default;
}

} // namespace

EXMLIniError::EXMLIniError() : Exception(QStringLiteral("The settings operation failed")) {}

TxmlNode *xmlNodeOf(const IXMLNodePtr &Node)
{
    // Null when the pointer is empty or its object does not implement IXMLNodeAccess.
    auto *Access = dynamic_cast<IXMLNodeAccess *>(Node.get());
    return Access ? Access->Get_TXMLNode() : nullptr;
}

// ---------------------------------------------------------------------------------------------
// TAttributeList

void TAttributeList::SetText(const QString &)
{
    // Always raises; the attribute list cannot be replaced as a whole.
    throw IniException(QStringLiteral("Not implemented"));
}

QString TAttributeList::GetText() const
{
    return FNode ? QString::fromUtf8(FNode->AttrText()) : QString();
}

QString TAttributeList::GetValue(const QString &Name) const
{
    return FNode ? FNode->Values(A(Name)) : QString();
}

void TAttributeList::SetValue(const QString &Name, const QString &Value)
{
    if (FNode)
        FNode->SetValues(A(Name), Value);
}

QString TAttributeList::GetItem(int Index) const
{
    if (!FNode || Index < 0 || Index >= FNode->AttrCount())
        return QString();
    // Gives "name=value", or empty text for an index out of range.
    return QString::fromUtf8(FNode->AttrName(Index)) + QLatin1Char('=') + FNode->AttrValue(Index);
}

QString TAttributeList::GetName(int Index) const
{
    return FNode ? QString::fromUtf8(FNode->AttrName(Index)) : QString();
}

int TAttributeList::Count() const
{
    return FNode ? FNode->AttrCount() : 0;
}

// ---------------------------------------------------------------------------------------------
// TXMLNodeWrap

IXMLNodePtr TXMLNodeWrap::Wrap(TxmlNode *Node)
{
    // A null node gives an empty pointer, so callers can test the result. Each call makes a new
    // wrapper, so two wrappers of one node are distinct objects.
    return Node ? std::make_shared<TXMLNodeWrap>(Node) : IXMLNodePtr();
}

TxmlNode *TXMLNodeWrap::Node() const
{
    // FNode is null after Remove, or after Set_TXMLNode got something that is not a node.
    if (!FNode)
        throw IniException(QStringLiteral("The XML node does not exist"));
    return FNode;
}

void TXMLNodeWrap::Set_TXMLNode(const IXMLNodePtr &Node)
{
    FNode = xmlNodeOf(Node);
    // The cached attribute list was built on the previous node and would otherwise keep reading
    // it.
    FAttr.reset();
}

QString TXMLNodeWrap::GetPath()
{
    return QString::fromUtf8(Node()->Path());
}

IXMLNodePtr TXMLNodeWrap::GetNode(int Index)
{
    return Wrap(Node()->Nodes(Index));
}

QString TXMLNodeWrap::GetName()
{
    return QString::fromUtf8(Node()->Name());
}

void TXMLNodeWrap::SetName(const QString &Name)
{
    Node()->SetName(A(Name));
}

QString TXMLNodeWrap::GetValues(const QString &Name)
{
    return Node()->Values(A(Name));
}

void TXMLNodeWrap::SetValues(const QString &Name, const QString &Value)
{
    Node()->SetValues(A(Name), Value);
}

bool TXMLNodeWrap::GetValueBool(const QString &Name)
{
    const QString V = GetValues(Name);
    // Only "1" and "True" in any letter case count as true; empty or other text gives false.
    return V == QLatin1String("1") || V.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0;
}

void TXMLNodeWrap::SetValueBool(const QString &Name, bool Value)
{
    SetValues(Name, Value ? QStringLiteral("True") : QStringLiteral("False"));
}

int TXMLNodeWrap::GetValueInt(const QString &Name)
{
    // A missing or non-numeric value reads as 0.
    return ToIntDef(GetValues(Name), 0);
}

void TXMLNodeWrap::SetValueInt(const QString &Name, int Value)
{
    SetValues(Name, QString::number(Value));
}

QString TXMLNodeWrap::GetValue()
{
    return QString::fromUtf8(Node()->Value());
}

void TXMLNodeWrap::SetValue(const QString &Value)
{
    Node()->SetValue(A(Value));
}

IAttributeListPtr TXMLNodeWrap::GetAttr()
{
    // Made on first request and kept until the wrapped node changes.
    if (!FAttr)
        FAttr = std::make_shared<TAttributeList>(Node());
    return FAttr;
}

IXMLNodePtr TXMLNodeWrap::GetParent()
{
    return Wrap(Node()->Parent());
}

void TXMLNodeWrap::SetParent(const IXMLNodePtr &Parent)
{
    TxmlNode *P = xmlNodeOf(Parent);
    if (!P)
        throw IniException(QStringLiteral("The XML node does not exist"));
    // The node becomes the last child of P.
    Node()->SetParent(P);
}

QDateTime TXMLNodeWrap::GetValueDate(const QString &Name)
{
    return Node()->GetValueDate(A(Name));
}

void TXMLNodeWrap::SetValueDate(const QString &Name, const QDateTime &Value)
{
    Node()->SetValueDate(A(Name), Value);
}

int TXMLNodeWrap::Count()
{
    return Node()->Count();
}

void TXMLNodeWrap::Clear()
{
    Node()->Clear();
}

IXMLNodePtr TXMLNodeWrap::Insert(int Index)
{
    return Wrap(Node()->Insert(Index));
}

void TXMLNodeWrap::Delete(int Index)
{
    Node()->Delete(Index);
}

void TXMLNodeWrap::Delete(const QString &Name)
{
    Node()->Delete(A(Name));
}

void TXMLNodeWrap::Remove()
{
    Node()->Remove();
    // The pointer is dropped so that later calls raise through Node() instead of touching the
    // removed node.
    FNode = nullptr;
    FAttr.reset();
}

void TXMLNodeWrap::Swap(const IXMLNodePtr &Other)
{
    TxmlNode *N = Node();
    TxmlNode *O = xmlNodeOf(Other);
    if (!O || !N->Parent() || O->Parent() != N->Parent())
        throw IniException(QStringLiteral("Only sibling XML nodes can be swapped"));
    // Swapping a node with itself changes nothing.
    if (O == N)
        return;
    TxmlNode *Parent = N->Parent();
    const int I = N->Index(), J = O->Index();
    // The later node is moved to the earlier position, then the earlier node, now shifted one
    // place on, is moved to the later position. With I=1 and J=4: Move(4,1), then Move(2,4).
    Parent->Move(qMax(I, J), qMin(I, J));
    Parent->Move(qMin(I, J) + 1, qMax(I, J));
}

IXMLNodePtr TXMLNodeWrap::FindNode(const QString &NodeName, bool bCreate)
{
    // Path lookup through GetNode; with bCreate each missing step is made.
    return Wrap(Node()->GetNode(A(NodeName), bCreate));
}

IXMLNodePtr TXMLNodeWrap::FindNodeByAttr(const QString &NodeName, const QString &Attr, const QString &Value,
                                         bool bCreate)
{
    TxmlNode *N = Node()->FindNodeByAttr(A(NodeName), A(Attr), A(Value));
    if (!N && bCreate) {
        // The new node is appended last and gets only the one attribute searched for.
        N = Node()->Add(A(NodeName));
        N->SetValues(A(Attr), Value);
    }
    return Wrap(N);
}

IXMLNodePtr TXMLNodeWrap::FindNodeByAttrRecursive(const QString &NodeName, const QString &Attr, const QString &Value)
{
    return Wrap(Node()->FindNodeByAttrRecursive(A(NodeName), A(Attr), A(Value)));
}

quint64 TXMLNodeWrap::GetEnumValue(const QString &Name, const QString &EnumNames)
{
    return Node()->GetEnumValue(A(Name), A(EnumNames), 0);
}

void TXMLNodeWrap::SetEnumValue(const QString &Name, const QString &EnumNames, quint64 Value)
{
    Node()->SetEnumValue(A(Name), A(EnumNames), Value);
}

int TXMLNodeWrap::GetOrdValue(const QString &Name, const QString &EnumNames)
{
    return Node()->GetOrdValue(A(Name), A(EnumNames), -1);
}

void TXMLNodeWrap::SetOrdValue(const QString &Name, const QString &EnumNames, int Value)
{
    Node()->SetOrdValue(A(Name), A(EnumNames), Value);
}

IXMLNodePtr TXMLNodeWrap::Add()
{
    return Wrap(Node()->Add());
}

IXMLNodePtr TXMLNodeWrap::Add(const QString &Name)
{
    return Wrap(Node()->Add(A(Name)));
}

void TXMLNodeWrap::CopyNode(const IXMLNodePtr &Source, bool AddNode)
{
    Node()->CopyNode(xmlNodeOf(Source), AddNode);
}

void TXMLNodeWrap::AddFile(const QString &FileName, const QString &AttrName)
{
    Node()->AddFile(FileName, A(AttrName));
}

void TXMLNodeWrap::SaveToFile(const QString &FileName)
{
    Node()->SaveToFile(FileName);
}

void TXMLNodeWrap::LoadFromFile(const QString &FileName)
{
    Node()->LoadFromFile(FileName);
}

bool TXMLNodeWrap::IsName(const QString &Name)
{
    return Node()->IsName(A(Name));
}

INodeListPtr TXMLNodeWrap::List(const QString &Name)
{
    // The wrapper keeps the parent and the name and re-reads the children on each call.
    return std::make_shared<TNodeListWrap>(Node(), A(Name));
}

// ---------------------------------------------------------------------------------------------
// TNodeListWrap

INodeListEnumeratorPtr TNodeListWrap::GetEnumerator()
{
    return std::make_shared<TEnumerator>(FRoot, FName);
}

IXMLNodePtr TNodeListWrap::GetNode(int Index)
{
    // Rebuilt on each call so that children added or removed since are seen.
    FList = TxmlNodeList(FRoot, FName);
    return TXMLNodeWrap::Wrap(FList.GetNode(Index));
}

int TNodeListWrap::Count()
{
    FList = TxmlNodeList(FRoot, FName);
    return FList.Count();
}

bool TNodeListWrap::TEnumerator::MoveNext()
{
    if (!FRoot)
        return false;
    // The scan starts after the current position and skips children of other names.
    for (int I = FCurrentIndex + 1; I < FRoot->Count(); ++I)
        if (FRoot->Nodes(I)->IsName(FName)) {
            FCurrentIndex = I;
            return true;
        }
    // The index is parked past the end, so later calls return false at once.
    FCurrentIndex = FRoot->Count();
    return false;
}

IXMLNodePtr TNodeListWrap::TEnumerator::GetCurrent() const
{
    return FRoot ? TXMLNodeWrap::Wrap(FRoot->Nodes(FCurrentIndex)) : IXMLNodePtr();
}

QVariant TNodeListWrap::TEnumerator::GetCurrentUntyped() const
{
    // Always raises; only the typed GetCurrent is supported.
    throw IniException(QStringLiteral("Wrong method call"));
}

// ---------------------------------------------------------------------------------------------
// TXMLIni

TXMLIni::TXMLIni(const QString &FileName)
{
    LoadFile(FileName);
}

TXMLIni::TXMLIni(const QString &FileName, bool ReadFile)
{
    if (ReadFile) {
        LoadFile(FileName);
        return;
    }
    // No file is read; the empty "Root" document keeps the name, and Flush writes it there.
    FFileName = FileName;
    FOwned = std::make_unique<TxmlNode>();
    FOwned->SetName("Root");
    FRoot = FOwned.get();
    FRootDestroy = true;
    FNode = FRoot;
}

TXMLIni::TXMLIni(QIODevice *Stream) : FStream(Stream)
{
    FOwned = std::make_unique<TxmlNode>();
    FOwned->SetName("Root");
    FRoot = FOwned.get();
    FRootDestroy = true;
    if (Stream) {
        // The start position is kept so that Flush overwrites the text from the place it was read
        // from; a sequential stream cannot seek, so 0 is stored.
        FStreamPos = Stream->isSequential() ? 0 : Stream->pos();
        FRoot->LoadFromString(Stream->readAll());
    }
    FNode = FRoot;
}

TXMLIni::TXMLIni(const IXMLIniPtr &XMLIni) : FSource(XMLIni)
{
    if (XMLIni) {
        // The other store's root and current key are borrowed; FSource keeps that store alive
        // while this one uses its nodes.
        FRoot = xmlNodeOf(XMLIni->GetRoot());
        FNode = xmlNodeOf(XMLIni->GetCurrent());
        FFileName = XMLIni->GetFileName();
    }
}

// A borrowed node: nothing is owned, no key is open and there is no file name, so Flush returns
// false.
TXMLIni::TXMLIni(TxmlNode *Node) : FRoot(Node) {}

TXMLIni::~TXMLIni() = default;

void TXMLIni::LoadFile(const QString &FileName)
{
    FFileName = FileName;
    // A missing file gives an empty root.
    FOwned = xmlLoadFromFile(FileName);
    FRoot = FOwned.get();
    FRootDestroy = true;
    FNode = FRoot;
    // Bookmarks point into the old tree and are dropped with it.
    FBookmarks.clear();
}

void TXMLIni::CheckKey() const
{
    // The root is a pseudo-node, so attributes are never read from or written to it through the
    // store.
    if (!FNode || FNode == FRoot)
        throw IniException(OpenKeyFirst);
}

bool TXMLIni::IsInDocument(const TxmlNode *Node) const
{
    // An iterative walk over the whole tree: its cost grows with the document size.
    if (!FRoot || !Node)
        return false;
    // Searched from the root down, so that a node freed meanwhile is never touched.
    QList<const TxmlNode *> Stack{FRoot};
    while (!Stack.isEmpty()) {
        const TxmlNode *N = Stack.takeLast();
        if (N == Node)
            return true;
        for (int I = 0; I < N->Count(); ++I)
            Stack.append(N->Nodes(I));
    }
    return false;
}

void TXMLIni::SetFileName(const QString &FileName)
{
    SafeCall([&] {
        // The old document is written out first; the result of Flush is ignored.
        if (!FFileName.isEmpty() || FStream)
            Flush();
        if (FileName == FFileName)
            return;
        // Stream, shared source and owned tree are dropped before the new file is read.
        FStream = nullptr;
        FSource.reset();
        FOwned.reset();
        LoadFile(FileName);
    });
}

QString TXMLIni::GetFileName()
{
    return FFileName;
}

bool TXMLIni::GetReadOnly()
{
    return FReadOnly;
}

void TXMLIni::SetReadOnly(bool Value)
{
    FReadOnly = Value;
}

void TXMLIni::SetKeyNode(const IXMLNodePtr &Node)
{
    // Any node, or none, is accepted as the current key; it is not checked against the document.
    FNode = xmlNodeOf(Node);
}

IXMLNodePtr TXMLIni::GetKeyNode()
{
    return TXMLNodeWrap::Wrap(FNode);
}

IXMLNodePtr TXMLIni::GetCurrent()
{
    return TXMLNodeWrap::Wrap(FNode);
}

IXMLNodePtr TXMLIni::GetRoot()
{
    return TXMLNodeWrap::Wrap(FRoot);
}

void TXMLIni::SetRoot(const IXMLNodePtr &Node)
{
    SafeCall([&] {
        TxmlNode *NewRoot = xmlNodeOf(Node);
        if (NewRoot == FRoot)
            return;
        // The owned document is kept while the new root lies inside it.
        bool Inside = false;
        // The new root's ancestors are walked to see whether the owned document contains it.
        for (const TxmlNode *P = NewRoot; P && FOwned; P = P->Parent())
            if (P == FOwned.get())
                Inside = true;
        if (!Inside)
            FOwned.reset();
        FRoot = NewRoot;
        // True only when the new root is the owned document itself; for a node deeper in it,
        // FOwned stays the owner.
        FRootDestroy = FOwned && FOwned.get() == FRoot;
        FNode = nullptr;
        FBookmarks.clear();
    });
}

quint32 TXMLIni::GetBookmark()
{
    // 0 stands for "no key"; SetBookmark(0) restores that state.
    if (!FNode)
        return 0;
    // A node that already has a handle gets the same one back, so repeated calls do not add
    // entries.
    for (auto It = FBookmarks.cbegin(); It != FBookmarks.cend(); ++It)
        if (It.value() == FNode)
            return It.key();
    const quint32 Handle = FNextBookmark++;
    FBookmarks.insert(Handle, FNode);
    return Handle;
}

void TXMLIni::SetBookmark(quint32 Bookmark)
{
    SafeCall([&] {
        if (Bookmark == 0) {
            FNode = nullptr;
            return;
        }
        // value() gives null for an unknown handle, which IsInDocument refuses.
        TxmlNode *Node = FBookmarks.value(Bookmark);
        // A bookmark of a key deleted meanwhile is refused rather than followed.
        if (!IsInDocument(Node)) {
            FBookmarks.remove(Bookmark);
            throw IniException(QStringLiteral("Invalid bookmark"));
        }
        FNode = Node;
    });
}

void TXMLIni::SectionClear()
{
    SafeCall([&] {
        CheckKey();
        FNode->ClearAttr();
        // Attributes and children go, but the key itself stays in place.
        FNode->Clear();
    });
}

void TXMLIni::SectionDelete()
{
    SafeCall([&] {
        CheckKey();
        // Deleting a node detaches it from its parent. Bookmarks to it stay stored, and
        // SetBookmark refuses them later.
        delete FNode;
        FNode = nullptr;
    });
}

int TXMLIni::SectionCount()
{
    // Counts the current key's attributes, the root's included, with no open-key check.
    return FNode ? FNode->AttrCount() : 0;
}

bool TXMLIni::Flush()
{
    try {
        if (FReadOnly || !FRoot)
            return false;
        if (FStream) {
            // The whole document is serialized before anything is written, so a failure here
            // leaves the stream untouched.
            const QByteArray Text = FRoot->SaveToString();
            // The document replaces what was read from the stream instead of following it.
            if (!FStream->isSequential() && !FStream->seek(FStreamPos))
                return false;
            if (FStream->write(Text) != Text.size())
                return false;
            if (!FStream->isSequential()) {
                // Bytes left over from a longer earlier text are cut off. If 100 bytes were read
                // from position 0 and 80 are written, the file or buffer is resized to 80.
                const qint64 End = FStream->pos();
                if (auto *File = qobject_cast<QFile *>(FStream))
                    File->resize(End);
                else if (auto *Buffer = qobject_cast<QBuffer *>(FStream))
                    Buffer->buffer().truncate(End);
            }
            return true;
        }
        if (!FFileName.isEmpty()) {
            const QString Folder = QFileInfo(FFileName).absolutePath();
            // The folder is made first, as SaveToFile raises when the file cannot be created.
            if (!QDir().mkpath(Folder))
                return false;
            FRoot->SaveToFile(FFileName);
            return true;
        }
        return false;
    } catch (...) {
        // Saving is best effort: the caller learns of a failure from the result only.
        return false;
    }
}

void TXMLIni::Reload()
{
    SetFileName(FFileName);
}

bool TXMLIni::Check()
{
    // A store without a root counts as consistent.
    return SafeCall([&] { return !FRoot || FRoot->Check(); });
}

void TXMLIni::AddItem(const QString &)
{
    SafeCall([] { throw IniException(QStringLiteral("not implemented")); });
}

void TXMLIni::MergeFileName(const QString &)
{
    // Reads the store's own file and discards it; the document stays as it is.
    SafeCall([&] {
        if (!FFileName.isEmpty())
            xmlLoadFromFile(FFileName);
    });
}

bool TXMLIni::ValidNames(const QList<QByteArray> &Steps)
{
    // A key that could not be written is refused instead of failing later.
    for (const QByteArray &Step : Steps)
        if (!xmlIsName(Step))
            return false;
    return true;
}

// From a node at depth 510, a 3-step key reaches 513 > 512 and is refused.
bool TXMLIni::TooDeep(const TxmlNode *Start, qsizetype Steps)
{
    // Keys deeper than the package reads back are refused: they could not be stored anyway,
    // and this keeps every tree operation on them bounded.
    return Start && Start->Depth() + Steps > TxmlParser::MaxDepth;
}

TxmlNode *TXMLIni::StartNode(const QString &Key) const
{
    // A relative key with no open key yields null, which callers treat as "not found".
    return Key.startsWith(QLatin1Char('\\')) ? FNode : FRoot;
}

bool TXMLIni::FindKey(const QString &Key)
{
    return SafeCall([&] {
        TxmlNode *N = StartNode(Key);
        if (!N)
            return false;
        // On a miss FNode is left at the deepest existing step: for "A\B\C" with only A\B present,
        // FNode becomes B and false is returned.
        for (const QByteArray &Step : KeyComponents(Key)) {
            TxmlNode *C = N->FindNode(Step);
            if (!C) {
                FNode = N;
                return false;
            }
            N = C;
        }
        FNode = N;
        return true;
    });
}

bool TXMLIni::DoOpenKey(const QString &Key, bool CanCreate, int Index)
{
    TxmlNode *N = StartNode(Key);
    if (!N) {
        FNode = nullptr;
        return false;
    }
    const QList<QByteArray> Steps = KeyComponents(Key);
    // Checked before anything is made, so a refused key leaves the tree unchanged. Names are
    // checked only when creating, since lookups cannot make bad names.
    if (TooDeep(N, Steps.size()) || (CanCreate && !ValidNames(Steps))) {
        FNode = nullptr;
        return false;
    }
    for (int I = 0; I < Steps.size(); ++I) {
        TxmlNode *C = nullptr;
        // Index applies only to the last step and is a child position, not a match count. With
        // children [X,X,X], Index 0 finds the X at position 1; when none is found a new one is
        // appended.
        if (I == Steps.size() - 1 && Index >= 0) {
            int Pos = Index;
            C = N->FindNode(Steps[I], Pos);
        } else {
            C = N->FindNode(Steps[I]);
        }
        if (!C) {
            if (!CanCreate) {
                FNode = nullptr;
                return false;
            }
            C = N->Add(Steps[I]);
        }
        N = C;
    }
    FNode = N;
    return true;
}

bool TXMLIni::OpenKey(const QString &Key, bool CanCreate, int Index)
{
    return SafeCall([&] { return DoOpenKey(Key, CanCreate, Index); });
}

bool TXMLIni::OpenKey(const QString &Key, const QStringList &Attrs, bool CanCreate)
{
    return SafeCall([&] {
        const QList<QByteArray> Steps = KeyComponents(Key);
        QByteArray Lines;
        // Trailing CRs and empty lines are removed, and the rest are joined with "\n" into the
        // form FindNode matches against.
        for (const QString &Line : Attrs) {
            QString L = Line;
            if (L.endsWith(QLatin1Char('\r')))
                L.chop(1);
            if (L.isEmpty())
                continue;
            Lines.append(A(L)).append('\n');
        }
        TxmlNode *N = StartNode(Key);
        // A null start passes this test and goes on to the creation path.
        if (TooDeep(N, Steps.size()) || (CanCreate && !ValidNames(Steps))) {
            FNode = nullptr;
            return false;
        }
        // Parent steps are looked up without creating; a missing step leaves N null, so no match
        // is tried.
        for (int I = 0; N && I + 1 < Steps.size(); ++I)
            N = N->FindNode(Steps[I]);
        if (N && !Steps.isEmpty())
            if (TxmlNode *Match = N->FindNode(Steps.last(), Lines)) {
                FNode = Match;
                return true;
            }
        if (!CanCreate || Steps.isEmpty()) {
            FNode = nullptr;
            return false;
        }
        // The parent path is opened (and made) first; the new key gets every attribute asked
        // for, so that the same OpenKey finds it next time.
        QString ParentKey = Key;
        // Trailing backslashes are removed, then the last step is cut: "A\B\C\" becomes "A\B\",
        // "\C" becomes "\", and "C" becomes empty, which opens the start node itself.
        while (ParentKey.endsWith(QLatin1Char('\\')))
            ParentKey.chop(1);
        ParentKey.truncate(ParentKey.lastIndexOf(QLatin1Char('\\')) + 1);
        if (!DoOpenKey(ParentKey, true, -1))
            return false;
        TxmlNode *Created = FNode->Add(Steps.last());
        for (const QByteArray &Line : Lines.split('\n')) {
            const qsizetype Eq = Line.indexOf('=');
            // Lines without "=", or starting with "=", set nothing; the final empty piece after
            // the last "\n" is skipped this way too.
            if (Eq > 0)
                Created->SetValuesA(Line.left(Eq), Line.mid(Eq + 1));
        }
        FNode = Created;
        return true;
    });
}

IXMLNodePtr TXMLIni::MoveKey(const QString &FromKey, const QString &ToKey)
{
    return SafeCall([&] {
        // Both keys are opened with creation, so missing paths are made before the checks below.
        if (!DoOpenKey(FromKey, true, -1))
            throw IniException(QStringLiteral("Cannot open key"));
        TxmlNode *From = FNode;
        if (!DoOpenKey(ToKey, true, -1))
            throw IniException(QStringLiteral("Cannot open key"));
        TxmlNode *To = FNode;
        // Clearing the target would free the source when it lies inside the target.
        for (const TxmlNode *P = From; P; P = P->Parent())
            if (P == To)
                throw IniException(QStringLiteral("Cannot move a key into itself"));
        if (!From->Parent())
            throw IniException(QStringLiteral("Cannot move the root"));
        // The target is emptied and handed to From's parent, then the two nodes exchange names;
        // the emptied node becomes the current key and the result.
        To->ClearAttr();
        To->Clear();
        From->Parent()->Add(To);
        const QByteArray FromName = From->Name();
        From->SetName(To->Name());
        To->SetName(FromName);
        FNode = To;
        return TXMLNodeWrap::Wrap(To);
    });
}

void TXMLIni::WriteString(const QString &Name, const QString &Value)
{
    SafeCall([&] {
        CheckKey();
        FNode->SetValues(A(Name), Value);
    });
}

QString TXMLIni::ReadString(const QString &Name, const QString &Default)
{
    return SafeCall([&] {
        CheckKey();
        const QString V = FNode->Values(A(Name));
        // An empty stored value counts as missing and gives Default.
        return V.isEmpty() ? Default : V;
    });
}

void TXMLIni::WriteInteger(const QString &Name, int Value)
{
    WriteString(Name, QString::number(Value));
}

int TXMLIni::ReadInteger(const QString &Name, int Default)
{
    // The empty default makes a missing value fall through ToIntDef to Default.
    return ToIntDef(ReadString(Name, QString()), Default);
}

void TXMLIni::WriteBool(const QString &Name, bool Value)
{
    WriteString(Name, Value ? QStringLiteral("True") : QStringLiteral("False"));
}

bool TXMLIni::ReadBool(const QString &Name, bool Default)
{
    const QString V = ReadString(Name, QString());
    if (V.isEmpty())
        return Default;
    // Any other non-empty text, such as "yes", reads as false.
    return V == QLatin1String("1") || V.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0;
}

QRect TXMLIni::ReadRect(const QString &Name, const QRect &Default)
{
    // A missing value is read as this text, which parses back to Default.
    const QString DefText = QStringLiteral("[%1,%2,%3,%4]")
                                .arg(Default.left())
                                .arg(Default.top())
                                .arg(Default.right())
                                .arg(Default.bottom());
    QString S = ReadString(Name, DefText);
    int Fields[4] = {Default.left(), Default.top(), Default.right(), Default.bottom()};
    // One opening and one closing bracket of either kind are removed.
    if (!S.isEmpty() && QStringLiteral("([{").contains(S.front()))
        S.remove(0, 1);
    if (!S.isEmpty() && QStringLiteral(")]}").contains(S.back()))
        S.chop(1);
    for (int I = 0; I < 4; ++I) {
        const qsizetype Comma = S.indexOf(QLatin1Char(','));
        // Each field is trimmed and cut to 10 characters; unreadable fields keep their default.
        // "[5, x]" gives left 5, and top and the rest stay at the default.
        const QString Field = (Comma < 0 ? S : S.left(Comma)).trimmed().left(10);
        Fields[I] = ToIntDef(Field, Fields[I]);
        if (Comma < 0)
            break;
        S = S.mid(Comma + 1);
    }
    QRect R;
    // setCoords takes right and bottom as inclusive, matching the right() and bottom() that
    // WriteRect stores.
    R.setCoords(Fields[0], Fields[1], Fields[2], Fields[3]);
    return R;
}

void TXMLIni::WriteRect(const QString &Name, const QRect &Value)
{
    WriteString(
        Name,
        QStringLiteral("[%1,%2,%3,%4]").arg(Value.left()).arg(Value.top()).arg(Value.right()).arg(Value.bottom()));
}

QPoint TXMLIni::ReadPoint(const QString &Name, const QPoint &Default)
{
    const QString S = ReadString(Name, QString());
    // "[3,4]" gives x 3 and y 4; a missing value gives both defaults.
    return QPoint(ToIntDef(ExtractWord(0, S, QStringLiteral(",[")), Default.x()),
                  ToIntDef(ExtractWord(1, S, QStringLiteral(",]")), Default.y()));
}

void TXMLIni::WritePoint(const QString &Name, const QPoint &Value)
{
    WriteString(Name, QStringLiteral("[%1,%2]").arg(Value.x()).arg(Value.y()));
}

void TXMLIni::WriteList(const QString &Name, const QString &Text, int MaxIndex)
{
    SafeCall([&] {
        // Unlike CheckKey, this allows the root as the key holding the list.
        if (!FNode)
            throw IniException(OpenKeyFirst);
        // A trailing line break of Text adds no empty line; MaxIndex is passed on as the count.
        FNode->OpenNode(A(Name))->WriteList(TextLines(Text), MaxIndex);
    });
}

QString TXMLIni::ReadList(const QString &Name)
{
    return SafeCall([&] {
        if (!FNode)
            throw IniException(OpenKeyFirst);
        const TxmlNode *List = FNode->FindNode(A(Name));
        // An empty name gives empty text even when a matching node was found.
        if (!List || Name.isEmpty())
            return QString();
        QStringList Lines;
        for (const QByteArray &Line : List->ReadList())
            Lines.append(QString::fromUtf8(Line));
        // Lines are joined with "\n" and trimmed, so leading and trailing blank lines and spaces
        // are not returned.
        return Lines.join(QLatin1Char('\n')).trimmed();
    });
}

int TXMLIni::ReadOrdValue(const QString &Name, const QString &EnumNames, int Default)
{
    return SafeCall([&] {
        CheckKey();
        return FNode->GetOrdValue(A(Name), A(EnumNames), Default);
    });
}

void TXMLIni::WriteOrdValues(const QString &Name, const QString &EnumNames, int Value)
{
    SafeCall([&] {
        CheckKey();
        FNode->SetOrdValue(A(Name), A(EnumNames), Value);
    });
}

void TXMLIni::Sort(const QString &)
{
    // Always raises; sorting is not supported.
    SafeCall([] { throw IniException(QStringLiteral("not implemented")); });
}
