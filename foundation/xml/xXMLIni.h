#pragma once

// An ini-style key/value store over an XML document. A key is an element addressed by a
// backslash-separated path of element names; the values of a key are the element's attributes.
// Users hold the store through IXMLIniPtr; the store lives as long as any holder.
//
// Failures inside an IXMLIni operation never escape with their own text: every operation
// catches what is raised inside it and the caller receives a generic EXMLIniError instead.
// Callers avoid failures by checking the result of OpenKey before reading or writing values.
// Flush never raises.

#include "foundation/Exceptions.h"
#include "foundation/xml/xXML.h"

#include <QDateTime>
#include <QHash>
#include <QPoint>
#include <QRect>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <memory>

class QIODevice;

class IXMLNode;
class IAttributeList;
class INodeList;
class INodeListEnumerator;
class IXMLIni;
using IXMLNodePtr = std::shared_ptr<IXMLNode>;
using IAttributeListPtr = std::shared_ptr<IAttributeList>;
using INodeListPtr = std::shared_ptr<INodeList>;
using INodeListEnumeratorPtr = std::shared_ptr<INodeListEnumerator>;
using IXMLIniPtr = std::shared_ptr<IXMLIni>;

// The error a caller of IXMLIni receives when an operation failed.
class EXMLIniError : public Exception
{
public:
    EXMLIniError();
};

// Raised inside the store ("Open key before writing", "not implemented"); callers of IXMLIni
// never see it (see EXMLIniError).
class IniException : public Exception
{
public:
    using Exception::Exception;
};

// The attributes of one node.
class IAttributeList
{
public:
    virtual ~IAttributeList() = default;
    virtual void SetText(const QString &Text) = 0; // fails with "Not implemented"
    virtual QString GetText() const = 0;           // name="value" pairs separated by blanks
    virtual QString GetValue(const QString &Name) const = 0;
    virtual void SetValue(const QString &Name, const QString &Value) = 0;
    virtual QString GetItem(int Index) const = 0; // name=value
    virtual QString GetName(int Index) const = 0;
    virtual int Count() const = 0;
};

// Walks the children of a node that have a given name. Starts before the first one.
class INodeListEnumerator
{
public:
    virtual ~INodeListEnumerator() = default;
    virtual bool MoveNext() = 0;
    virtual void Reset() = 0;
    virtual IXMLNodePtr GetCurrent() const = 0;     // none before the first MoveNext
    virtual QVariant GetCurrentUntyped() const = 0; // fails with "Wrong method call"
};

class INodeList
{
public:
    virtual ~INodeList() = default;
    virtual INodeListEnumeratorPtr GetEnumerator() = 0;
    virtual INodeListEnumeratorPtr GetTypedEnumerator() = 0;
    virtual IXMLNodePtr GetNode(int Index) = 0;
    virtual int Count() = 0;
};

// A wrapper over one node of a document. The wrapper does not own the node. An operation that
// finds no node answers none (nullptr).
class IXMLNode
{
public:
    virtual ~IXMLNode() = default;
    virtual QString GetPath() = 0;
    virtual IXMLNodePtr GetNode(int Index) = 0;
    virtual QString GetName() = 0;
    virtual void SetName(const QString &Name) = 0;
    virtual QString GetValues(const QString &Name) = 0;
    virtual void SetValues(const QString &Name, const QString &Value) = 0;
    virtual bool GetValueBool(const QString &Name) = 0;
    virtual void SetValueBool(const QString &Name, bool Value) = 0;
    virtual int GetValueInt(const QString &Name) = 0;
    virtual void SetValueInt(const QString &Name, int Value) = 0;
    virtual QString GetValue() = 0;
    virtual void SetValue(const QString &Value) = 0;
    virtual IAttributeListPtr GetAttr() = 0;
    virtual IXMLNodePtr GetParent() = 0;
    virtual void SetParent(const IXMLNodePtr &Parent) = 0;
    virtual QDateTime GetValueDate(const QString &Name) = 0;
    virtual void SetValueDate(const QString &Name, const QDateTime &Value) = 0;
    virtual int Count() = 0;
    virtual void Clear() = 0;
    virtual IXMLNodePtr Insert(int Index) = 0;
    virtual void Delete(int Index) = 0;
    virtual void Delete(const QString &Name) = 0;
    virtual void Remove() = 0; // detaches the node from its parent and frees it
    virtual void Swap(const IXMLNodePtr &Node) = 0;
    virtual IXMLNodePtr FindNode(const QString &NodeName, bool bCreate = false) = 0;
    virtual IXMLNodePtr FindNodeByAttr(const QString &NodeName, const QString &Attr, const QString &Value,
                                       bool bCreate = false) = 0;
    virtual IXMLNodePtr FindNodeByAttrRecursive(const QString &NodeName, const QString &Attr, const QString &Value) = 0;
    virtual quint64 GetEnumValue(const QString &Name, const QString &EnumNames) = 0;
    virtual void SetEnumValue(const QString &Name, const QString &EnumNames, quint64 Value) = 0;
    virtual int GetOrdValue(const QString &Name, const QString &EnumNames) = 0;
    virtual void SetOrdValue(const QString &Name, const QString &EnumNames, int Value) = 0;
    virtual IXMLNodePtr Add() = 0;
    virtual IXMLNodePtr Add(const QString &Name) = 0;
    virtual void CopyNode(const IXMLNodePtr &Node, bool AddNode) = 0;
    virtual void AddFile(const QString &FileName, const QString &AttrName) = 0;
    virtual void SaveToFile(const QString &FileName) = 0;
    virtual void LoadFromFile(const QString &FileName) = 0;
    virtual bool IsName(const QString &Name) = 0;
    virtual INodeListPtr List(const QString &Name) = 0;
};

// Gives access to the node behind an IXMLNode made by this package.
class IXMLNodeAccess
{
public:
    virtual ~IXMLNodeAccess() = default;
    virtual TxmlNode *Get_TXMLNode() const = 0;
    virtual void Set_TXMLNode(const IXMLNodePtr &Node) = 0;
};

// The node behind Node, or nullptr when it is none or not one of ours.
TxmlNode *xmlNodeOf(const IXMLNodePtr &Node);

class TAttributeList : public IAttributeList
{
public:
    explicit TAttributeList(TxmlNode *ANode) : FNode(ANode) {}
    void SetText(const QString &Text) override;
    QString GetText() const override;
    QString GetValue(const QString &Name) const override;
    void SetValue(const QString &Name, const QString &Value) override;
    QString GetItem(int Index) const override;
    QString GetName(int Index) const override;
    int Count() const override;

private:
    TxmlNode *FNode = nullptr;
};

class TXMLNodeWrap : public IXMLNode, public IXMLNodeAccess
{
public:
    explicit TXMLNodeWrap(TxmlNode *ANode) : FNode(ANode) {}
    static IXMLNodePtr Wrap(TxmlNode *Node); // none for nullptr

    TxmlNode *Get_TXMLNode() const override { return FNode; }
    void Set_TXMLNode(const IXMLNodePtr &Node) override;

    QString GetPath() override;
    IXMLNodePtr GetNode(int Index) override;
    QString GetName() override;
    void SetName(const QString &Name) override;
    QString GetValues(const QString &Name) override;
    void SetValues(const QString &Name, const QString &Value) override;
    bool GetValueBool(const QString &Name) override;
    void SetValueBool(const QString &Name, bool Value) override;
    int GetValueInt(const QString &Name) override;
    void SetValueInt(const QString &Name, int Value) override;
    QString GetValue() override;
    void SetValue(const QString &Value) override;
    IAttributeListPtr GetAttr() override;
    IXMLNodePtr GetParent() override;
    void SetParent(const IXMLNodePtr &Parent) override;
    QDateTime GetValueDate(const QString &Name) override;
    void SetValueDate(const QString &Name, const QDateTime &Value) override;
    int Count() override;
    void Clear() override;
    IXMLNodePtr Insert(int Index) override;
    void Delete(int Index) override;
    void Delete(const QString &Name) override;
    void Remove() override;
    void Swap(const IXMLNodePtr &Node) override;
    IXMLNodePtr FindNode(const QString &NodeName, bool bCreate = false) override;
    IXMLNodePtr FindNodeByAttr(const QString &NodeName, const QString &Attr, const QString &Value,
                               bool bCreate = false) override;
    IXMLNodePtr FindNodeByAttrRecursive(const QString &NodeName, const QString &Attr, const QString &Value) override;
    quint64 GetEnumValue(const QString &Name, const QString &EnumNames) override;
    void SetEnumValue(const QString &Name, const QString &EnumNames, quint64 Value) override;
    int GetOrdValue(const QString &Name, const QString &EnumNames) override;
    void SetOrdValue(const QString &Name, const QString &EnumNames, int Value) override;
    IXMLNodePtr Add() override;
    IXMLNodePtr Add(const QString &Name) override;
    void CopyNode(const IXMLNodePtr &Node, bool AddNode) override;
    void AddFile(const QString &FileName, const QString &AttrName) override;
    void SaveToFile(const QString &FileName) override;
    void LoadFromFile(const QString &FileName) override;
    bool IsName(const QString &Name) override;
    INodeListPtr List(const QString &Name) override;

private:
    TxmlNode *Node() const; // raises when the wrapper holds no node

    TxmlNode *FNode = nullptr;
    IAttributeListPtr FAttr;
};

class TNodeListWrap : public INodeList
{
public:
    TNodeListWrap(TxmlNode *ARoot, const QByteArray &AName) : FRoot(ARoot), FName(AName) {}
    INodeListEnumeratorPtr GetEnumerator() override;
    INodeListEnumeratorPtr GetTypedEnumerator() override { return GetEnumerator(); }
    IXMLNodePtr GetNode(int Index) override;
    int Count() override;

    class TEnumerator : public INodeListEnumerator
    {
    public:
        TEnumerator(TxmlNode *ARoot, const QByteArray &AName) : FRoot(ARoot), FName(AName) {}
        bool MoveNext() override;
        void Reset() override { FCurrentIndex = -1; }
        IXMLNodePtr GetCurrent() const override;
        QVariant GetCurrentUntyped() const override;

    private:
        TxmlNode *FRoot = nullptr;
        int FCurrentIndex = -1;
        QByteArray FName;
    };

private:
    TxmlNode *FRoot = nullptr;
    QByteArray FName;
    TxmlNodeList FList;
};

// The settings store interface. Rectangles keep Left, Top, Right and Bottom as QRect's left(),
// top(), right() and bottom(). Lists are texts with one line per item.
class IXMLIni
{
public:
    virtual ~IXMLIni() = default;

    virtual void SetFileName(const QString &FileName) = 0;
    virtual QString GetFileName() = 0;
    virtual bool GetReadOnly() = 0;
    virtual void SetKeyNode(const IXMLNodePtr &Node) = 0;
    virtual IXMLNodePtr GetKeyNode() = 0;
    virtual IXMLNodePtr GetCurrent() = 0;
    virtual IXMLNodePtr GetRoot() = 0;
    virtual void SetRoot(const IXMLNodePtr &Node) = 0;
    virtual void SetReadOnly(bool Value) = 0;
    virtual quint32 GetBookmark() = 0;
    virtual void SetBookmark(quint32 Bookmark) = 0;
    virtual void SectionClear() = 0;
    virtual void SectionDelete() = 0;
    virtual int SectionCount() = 0;
    virtual bool Flush() = 0; // never raises: false when nothing was saved
    virtual void Reload() = 0;
    virtual bool Check() = 0;
    virtual void AddItem(const QString &Item) = 0;
    virtual void MergeFileName(const QString &FileName) = 0;
    virtual bool FindKey(const QString &Key) = 0;
    // Key without a leading "\" is a path from the root; with it, a path below the open key.
    // A key that would lie deeper than TxmlParser::MaxDepth, or would have to be made with a
    // name XML does not allow (see xmlIsName), is refused (false).
    virtual bool OpenKey(const QString &Key, bool CanCreate, int Index = -1) = 0;
    // The last step matches only an element whose attributes hold every line "name=value".
    virtual bool OpenKey(const QString &Key, const QStringList &Attrs, bool CanCreate) = 0;
    bool OpenKey(const QString &Key, const char *Attrs, bool CanCreate)
    {
        return OpenKey(Key, QString::fromUtf8(Attrs).split(QLatin1Char('\n'), Qt::SkipEmptyParts), CanCreate);
    }
    virtual IXMLNodePtr MoveKey(const QString &FromKey, const QString &ToKey) = 0;
    virtual void WriteString(const QString &Name, const QString &Value) = 0;
    virtual QString ReadString(const QString &Name, const QString &Default = QString()) = 0;
    virtual void WriteInteger(const QString &Name, int Value) = 0;
    virtual int ReadInteger(const QString &Name, int Default = 0) = 0;
    virtual void WriteBool(const QString &Name, bool Value) = 0;
    virtual bool ReadBool(const QString &Name, bool Default = false) = 0;
    virtual QRect ReadRect(const QString &Name, const QRect &Default) = 0;
    virtual void WriteRect(const QString &Name, const QRect &Value) = 0;
    virtual QPoint ReadPoint(const QString &Name, const QPoint &Default) = 0;
    virtual void WritePoint(const QString &Name, const QPoint &Value) = 0;
    virtual void WriteList(const QString &Name, const QString &Text, int MaxIndex = 0) = 0;
    virtual QString ReadList(const QString &Name) = 0;
    virtual int ReadOrdValue(const QString &Name, const QString &EnumNames, int Default) = 0;
    virtual void WriteOrdValues(const QString &Name, const QString &EnumNames, int Value) = 0;
    virtual void Sort(const QString &Arg) = 0;
};

class TXMLIni : public IXMLIni
{
public:
    // Loads FileName (a missing file gives an empty document); the open key is the root.
    explicit TXMLIni(const QString &FileName);
    // With ReadFile false the document starts empty and the file is not read; Flush replaces it.
    TXMLIni(const QString &FileName, bool ReadFile);
    // Parses Stream from its current position; Flush writes the document back there.
    explicit TXMLIni(QIODevice *Stream);
    // A second view on another store's document (its root, open key and file name).
    explicit TXMLIni(const IXMLIniPtr &XMLIni);
    // A store over an element of another document; no key is open until OpenKey.
    explicit TXMLIni(TxmlNode *Node);
    ~TXMLIni() override;

    using IXMLIni::OpenKey;

    void SetFileName(const QString &FileName) override;
    QString GetFileName() override;
    bool GetReadOnly() override;
    void SetKeyNode(const IXMLNodePtr &Node) override;
    IXMLNodePtr GetKeyNode() override;
    IXMLNodePtr GetCurrent() override;
    IXMLNodePtr GetRoot() override;
    void SetRoot(const IXMLNodePtr &Node) override;
    void SetReadOnly(bool Value) override;
    quint32 GetBookmark() override;
    void SetBookmark(quint32 Bookmark) override;
    void SectionClear() override;
    void SectionDelete() override;
    int SectionCount() override;
    bool Flush() override;
    void Reload() override;
    bool Check() override;
    void AddItem(const QString &Item) override;
    void MergeFileName(const QString &FileName) override;
    bool FindKey(const QString &Key) override;
    bool OpenKey(const QString &Key, bool CanCreate, int Index = -1) override;
    bool OpenKey(const QString &Key, const QStringList &Attrs, bool CanCreate) override;
    IXMLNodePtr MoveKey(const QString &FromKey, const QString &ToKey) override;
    void WriteString(const QString &Name, const QString &Value) override;
    QString ReadString(const QString &Name, const QString &Default = QString()) override;
    void WriteInteger(const QString &Name, int Value) override;
    int ReadInteger(const QString &Name, int Default = 0) override;
    void WriteBool(const QString &Name, bool Value) override;
    bool ReadBool(const QString &Name, bool Default = false) override;
    QRect ReadRect(const QString &Name, const QRect &Default) override;
    void WriteRect(const QString &Name, const QRect &Value) override;
    QPoint ReadPoint(const QString &Name, const QPoint &Default) override;
    void WritePoint(const QString &Name, const QPoint &Value) override;
    void WriteList(const QString &Name, const QString &Text, int MaxIndex = 0) override;
    QString ReadList(const QString &Name) override;
    int ReadOrdValue(const QString &Name, const QString &EnumNames, int Default) override;
    void WriteOrdValues(const QString &Name, const QString &EnumNames, int Value) override;
    void Sort(const QString &Arg) override;

    // The open key and the root as nodes (for code inside the program that works on nodes).
    TxmlNode *KeyTxmlNode() const { return FNode; }
    TxmlNode *RootTxmlNode() const { return FRoot; }

private:
    void LoadFile(const QString &FileName);
    void CheckKey() const;
    TxmlNode *StartNode(const QString &Key) const;
    static bool TooDeep(const TxmlNode *Start, qsizetype Steps);
    static bool ValidNames(const QList<QByteArray> &Steps);
    bool DoOpenKey(const QString &Key, bool CanCreate, int Index);
    bool IsInDocument(const TxmlNode *Node) const;

    QString FFileName;
    TxmlNode *FNode = nullptr;
    bool FReadOnly = false;
    QIODevice *FStream = nullptr;
    bool FRootDestroy = false;
    TxmlNode *FRoot = nullptr;

    std::unique_ptr<TxmlNode> FOwned; // the document this store owns (FRoot or an ancestor of it)
    IXMLIniPtr FSource;               // keeps the document of a second view alive
    qint64 FStreamPos = 0;            // where the document was read from the stream
    QHash<quint32, TxmlNode *> FBookmarks;
    quint32 FNextBookmark = 1;
};
