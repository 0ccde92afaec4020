#pragma once

// The program's own small XML package: a lenient byte-oriented parser, an in-memory tree of
// TxmlNode objects with path and attribute lookup, and a writer for the indented text form of
// every XML file the program writes. It reads the subset the program's files use and never
// reports a parse error. Names and texts are UTF-8 bytes; attribute values are handed out as
// QString. Element and attribute names compare without regard to letter case.

#include "foundation/Exceptions.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>

#include <memory>

class QIODevice;

enum TxmlNodeType { xnText, xnComment };

// Raised when a document cannot be written (file cannot be created, disk full, ...).
class EXMLWriteError : public Exception
{
public:
    using Exception::Exception;
};

// The text of the comment the writer puts at the top of every document.
extern const QByteArray xmlCreatedBy;

// Compares two UTF-8 names without regard to letter case (ASCII fast path, Unicode otherwise).
bool xmlSameText(const QByteArray &A, const QByteArray &B);
// The same comparison after every "&" has been removed from both sides.
bool xmlSameTextNoAmp(const QByteArray &A, const QByteArray &B);
// Whether Name can be written as an element or attribute name that XML readers accept (XML 1.0
// name characters, no ":"). Setting any other name raises Exception.
bool xmlIsName(const QByteArray &Name);
// Replaces the entity references of raw document text (see TxmlNode::Value).
QByteArray xmlDecode(const QByteArray &S);
// Escapes '"', '&', '<' and '>' for writing; control characters become character references
// ("&#27;"), which this package reads back exactly.
QByteArray xmlEncode(const QByteArray &S);
// xmlEncode for attribute values; also keeps surrounding blanks and line breaks readable.
QByteArray xmlEncodeAttr(const QByteArray &S);

// Ordered attribute list: names compare without regard to case, entries keep the order in which
// they were first added.
class TStrAttrHash
{
public:
    struct TItem
    {
        QByteArray Name;
        QByteArray Value;
    };

    TStrAttrHash() = default;

    void Add(const QByteArray &Name, const QByteArray &Value); // always appends
    void Put(const QByteArray &Name, const QByteArray &Value); // replaces or appends
    QByteArray Get(const QByteArray &Name) const;              // empty when absent
    int IndexOf(const QByteArray &Name) const;
    void Clear();
    void Assign(const TStrAttrHash &Source);
    int Count() const { return int(FList.size()); }
    bool Remove(const QByteArray &Name);

    const QByteArray &Name(int Index) const { return FList[Index].Name; }
    const QByteArray &Value(int Index) const { return FList[Index].Value; }
    QByteArray &ValueRef(int Index) { return FList[Index].Value; }

private:
    void Grow();

    QList<TItem> FList;
    int FCapacity = 0;
};

// A growable byte buffer used by the writer.
class TBufferedString
{
public:
    explicit TBufferedString(int ABufferSize = 16384);

    void Clear() { FPosition = 0; }
    void WriteChar(char C);
    void WriteString(const char *S, qsizetype Len);
    void WriteString(const QByteArray &S) { WriteString(S.constData(), S.size()); }
    void CopyBuf(const TBufferedString &Other) { WriteString(Other.FString.constData(), Other.FPosition); }
    bool IsChar(char C) const { return FPosition == 1 && FString[0] == C; }
    bool IsString(const QByteArray &S) const;
    QByteArray Data() const { return FString.left(FPosition); }
    QByteArray Take(); // the content; the buffer is left empty
    bool IsEmpty() const { return FPosition == 0; }
    qsizetype Size() const { return FPosition; }

private:
    QByteArray FString;
    qsizetype FPosition = 0;
    int FBuffer = 16384;
};

class TxmlNode;

// The children of a node with a given name, taken when the list is made.
class TxmlNodeList
{
public:
    TxmlNodeList() = default;
    TxmlNodeList(const TxmlNode *Parent, const QByteArray &Name);

    int Count() const { return int(FList.size()); }
    TxmlNode *GetNode(int Index) const { return Index >= 0 && Index < FList.size() ? FList[Index] : nullptr; }
    QList<TxmlNode *>::const_iterator begin() const { return FList.cbegin(); }
    QList<TxmlNode *>::const_iterator end() const { return FList.cend(); }

private:
    QList<TxmlNode *> FList;
};

// One element or comment of a document. A node owns its children; deleting a node detaches it
// from its parent first. A parsed node keeps its value and attribute values as read and decodes
// them on first use ("prepared"); nodes made by code hold plain text from the start.
class TxmlNode
{
public:
    explicit TxmlNode(TxmlNode *AParent = nullptr);
    ~TxmlNode();
    TxmlNode(const TxmlNode &) = delete;
    TxmlNode &operator=(const TxmlNode &) = delete;

    bool Valid() const { return FValid; }
    int LineNumber() const { return FLineNumber; }
    const QByteArray &Name() const { return FName; }
    void SetName(const QByteArray &AName); // empty, or a name xmlIsName accepts
    QByteArray Value() const;
    void SetValue(const QByteArray &AValue);
    TxmlNodeType NodeType() const { return FNodeType; }
    void SetNodeType(TxmlNodeType AType) { FNodeType = AType; }
    TxmlNode *Parent() const { return FParent; }
    void SetParent(TxmlNode *AParent); // moves this node to the end of AParent's children
    QByteArray Path() const;           // names from the top node down, joined by "\"
    int Depth() const;                 // 0 for a node without parent

    TxmlNode *Nodes(int Index) const;
    QString Values(const QByteArray &AName) const;
    void SetValues(const QByteArray &AName, const QString &AValue);
    // Attribute value as UTF-8 bytes (decoded).
    QByteArray ValuesA(const QByteArray &AName) const;
    void SetValuesA(const QByteArray &AName, const QByteArray &AValue);

    int AttrCount() const;
    QByteArray AttrName(int Index) const;
    QString AttrValue(int Index) const;
    bool RemoveAttr(const QByteArray &AName);
    void ClearAttr();

    int Count() const { return int(FNodes.size()); }
    void Clear();
    TxmlNode *Add();
    TxmlNode *Add(const QByteArray &AName);
    TxmlNode *AddNode(const QByteArray &NodeName) { return Add(NodeName); }
    TxmlNode *Add(TxmlNode *N);
    TxmlNode *Insert(int Index);
    void Delete(int Index);
    void Delete(const QByteArray &AName);
    void Delete(TxmlNode *N);
    void Remove();
    void Move(int IFrom, int ITo);

    TxmlNode *FindNode(const QByteArray &NodeName) const;
    TxmlNode *Find(const QByteArray &NodeName) const { return FindNode(NodeName); }
    // Next child named NodeName after position Index (start with -1); Index becomes its position.
    TxmlNode *FindNode(const QByteArray &NodeName, int &Index) const;
    // First child named NodeName whose attributes match every line "name=value" of Attr
    // (case-insensitive, "&" ignored).
    TxmlNode *FindNode(const QByteArray &NodeName, const QByteArray &Attr) const;
    // First child with Node's name whose attributes equal Node's (see Merge).
    TxmlNode *FindNode(const TxmlNode *N, const QByteArray &AttrName) const;
    // NodeName is a "\"-separated path; each step takes the first child of that name. Making an
    // element deeper than TxmlParser::MaxDepth raises Exception.
    TxmlNode *GetNode(const QByteArray &NodeName, bool bCreate = false);
    TxmlNode *OpenNode(const QByteArray &NodeName);
    TxmlNode *GetNodeAttr(const QByteArray &NodePath, const QByteArray &Attr, const QByteArray &AValue);
    TxmlNode *FindNodeByAttr(const QByteArray &NodeName, const QByteArray &Attr, const QByteArray &AValue) const;
    TxmlNode *FindNodeByAttr2(const QByteArray &NodeName, const QByteArray &Attr, const QByteArray &AValue) const;
    TxmlNode *FindNodeByAttrRecursive(const QByteArray &NodeName, const QByteArray &Attr,
                                      const QByteArray &AValue) const;
    TxmlNodeList List(const QByteArray &AName) const { return TxmlNodeList(this, AName); }

    bool IsName(const QByteArray &AName) const { return xmlSameText(FName, AName); }
    bool ValueExists(const QByteArray &AName) const;
    QByteArray AttrText() const;
    TxmlNode *GetNextSibling() const;
    TxmlNode *GetPrevSibling() const;
    int Index(bool bSameName = false) const;

    // Merges the children of N into this node; N loses the children that are moved here.
    void Merge(TxmlNode *N, const QByteArray &AttrName = QByteArray());
    void AddFile(const QString &FileName, const QByteArray &AttrName = QByteArray());
    void CopyNode(const TxmlNode *N, bool AddNode);
    void Assign(const TxmlNode *N);

    QList<QByteArray> ReadList() const;
    void ReadList(QList<QByteArray> &Strings) const { Strings = ReadList(); }
    void WriteList(const QList<QByteArray> &Strings, int ACount = 0);

    quint64 GetEnumValue(const QByteArray &AName, const QByteArray &EnumNames, quint64 Default = 0) const;
    void SetEnumValue(const QByteArray &AName, const QByteArray &EnumNames, quint64 AValue);
    int GetOrdValue(const QByteArray &AName, const QByteArray &EnumNames, int Default = -1) const;
    void SetOrdValue(const QByteArray &AName, const QByteArray &EnumNames, int AValue);
    QDateTime GetValueDate(const QByteArray &AName) const;
    void SetValueDate(const QByteArray &AName, const QDateTime &AValue);

    QByteArray OutDentValue() const;

    // Writes this node's children as a document. SaveToFile replaces the file atomically and
    // raises EXMLWriteError when it cannot be written.
    void SaveToStream(QIODevice *Stream, const QByteArray &Encoding = QByteArray());
    void SaveToFile(const QString &FileName, const QByteArray &Encoding = QByteArray());
    QByteArray SaveToString(const QByteArray &Encoding = QByteArray());
    // Parses a document into this node: its top elements become children of this node.
    void LoadFromFile(const QString &FileName, const QByteArray &Encoding = QByteArray());
    void LoadFromString(const QByteArray &Text);

    // Walks the tree; true when every node is reachable and linked to its parent.
    bool Check() const;

    // Decodes the value and attribute values once (see Value).
    void Prepare() const;
    // Decodes this node and its whole subtree. Reading a value decodes lazily (a write to the
    // node); a fully prepared tree can then be read from several threads at once.
    void PrepareAll() const;
    bool Prepared() const { return FPrepared; }

private:
    friend class TxmlParser;
    friend class TxmlWriter;

    void DetachFromParent();
    static void CheckName(const QByteArray &AName);
    static void CopyContent(const TxmlNode *Source, TxmlNode *Target);
    static TxmlNode *CloneTree(const TxmlNode *Source, TxmlNode *Parent);
    bool AttrEquals(const TxmlNode *N, const QByteArray &AttrName) const;
    bool MatchAttrLines(const QList<QByteArray> &Lines) const;

    mutable bool FPrepared = true;
    mutable QByteArray FValue;
    QByteArray FName;
    TxmlNodeType FNodeType = xnText;
    TxmlNode *FParent = nullptr;
    bool FValid = false;
    int FLineNumber = -1;
    QList<TxmlNode *> FNodes;
    mutable TStrAttrHash FAttr;
};

// Parses documents into a root node. Without a root the parser makes one named "Root" and owns
// it until TakeRoot is called. The root is a pseudo-node: the document's top elements become
// its children.
class TxmlParser
{
public:
    explicit TxmlParser(TxmlNode *ARoot = nullptr);
    ~TxmlParser();

    TxmlNode *Root() const { return FRoot; }
    std::unique_ptr<TxmlNode> TakeRoot();
    QByteArray Encoding() const { return FEncoding; }

    // A missing file gives an empty tree.
    void LoadFromFile(const QString &FileName);
    void LoadFromStream(QIODevice *Stream);
    void LoadFromString(const QByteArray &Text);
    void LoadFromBuffer(const char *Data, qsizetype Size);
    void SaveToFile(const QString &FileName);

    // Deepest nesting the package builds, reads and writes. Elements nested deeper are left out
    // with everything inside them and TooDeep() tells so, so that hostile input cannot exhaust
    // the stack of the recursive tree operations; the settings store refuses deeper keys.
    static constexpr int MaxDepth = 512;
    // Whether the last document parsed held elements deeper than MaxDepth.
    bool TooDeep() const { return FTooDeep; }

private:
    TxmlNode *FRoot = nullptr;
    bool FOwnsRoot = false;
    bool FTooDeep = false;
    QByteArray FEncoding;
};

// Convenience: the root of a parsed document (a missing file gives an empty root).
std::unique_ptr<TxmlNode> xmlLoadFromFile(const QString &FileName);
std::unique_ptr<TxmlNode> xmlLoadFromStream(QIODevice *Stream);
std::unique_ptr<TxmlNode> xmlLoadFromString(const QByteArray &Text);
