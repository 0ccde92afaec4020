#pragma once

#include "foundation/Exceptions.h"

#include <QList>
#include <QMetaObject>
#include <QMetaProperty>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <memory>

class IXMLIni;
class TFileList;

// A property lookup, conversion or assignment failed, or a conversion type name was not recognised.
class EPropertyError : public Exception
{
public:
    using Exception::Exception;
};

// The kinds of published property the reflection code distinguishes.
enum class TPropKind {
    Enumeration, // Q_ENUM type: value names as text
    Boolean,     // "True" / "False"
    Integer,     // decimal
    String,      // QString, written unchanged
    AnsiString,  // QByteArray (8-bit text); "<#0>" stands for the empty value
    Set,         // Q_FLAG type: element names joined by ","; "<empty>" for the empty set
    Class,       // QObject pointer; never persisted
    Other        // anything else, converted through QVariant
};

// The settings of one conversion run: the source files, the output folder, what to do with
// existing output files. Descendants add the target and the encoder options as Q_PROPERTYs.
//
// Published properties are the class's Q_PROPERTYs. A property declared `STORED false` is never
// persisted. The persisted list walks the class's own properties first, then each ancestor's
// (each group in declaration order), and leaves out read-only properties, properties whose name
// starts with "wizard" or "cmd", and the names listed in FIgnoreProps.
class TCustomProperties : public QObject
{
    Q_OBJECT
    Q_PROPERTY(int FileCount READ FileCount STORED false)
    Q_PROPERTY(QString Destination READ Destination WRITE SetDestination STORED false)
    Q_PROPERTY(bool NoGUI READ NoGUI WRITE SetNoGUI STORED false)
    Q_PROPERTY(bool KeepFolderStructure READ KeepFolderStructure WRITE SetKeepFolderStructure)
    Q_PROPERTY(TCheckFileMode CheckFileMode READ CheckFileMode WRITE SetCheckFileMode)
    Q_PROPERTY(bool DeleteOriginals READ DeleteOriginals WRITE SetDeleteOriginals)
    Q_PROPERTY(QString ConvertTypeCmd READ GetConvertTypeCmd WRITE SetConvertTypeStr STORED false)
    Q_PROPERTY(QString JournalFileName READ JournalFileName WRITE SetJournalFileName)

public:
    // What to do when an output file already exists (names are stored in favorites).
    enum TCheckFileMode { cfmAsk, cfmOverwrite, cfmRename, cfmSkip, cfmCancel };
    Q_ENUM(TCheckFileMode)

    Q_INVOKABLE explicit TCustomProperties(QObject *AParent = nullptr);
    ~TCustomProperties() override;

    // Set by NewProperties(..., true) for a property set made by the command-line front end.
    bool IsCreateCmd() const { return FCreateCmd; }
    void SetCreateCmd(bool AValue) { FCreateCmd = AValue; }

    // Output folder: the program's default output folder.
    virtual void InitDestination();
    virtual QString GetDefaultFolder() const;
    // Final adjustment of an output file name: inserts " (<FileNamePostfix>)" before the extension.
    virtual QString ApproveDestination(const QString &FileName) const;
    // Selects the conversion type by its text name (see GetConvertTypeCmd); raises EPropertyError
    // "Invalid convert method: <Value>" when no type has that name.
    virtual void SetConvertTypeStr(const QString &Value);
    // The current conversion type's value name without its lower-case prefix ("AVI", "_iPod").
    virtual QString GetConvertTypeCmd() const;
    // Write / read the persisted properties to / from the open key of a settings store.
    virtual void SaveToIni(IXMLIni &Ini);
    virtual void LoadFromIni(IXMLIni &Ini);
    virtual bool CanStart() const { return true; }

    // Persistence over any name/value store: Write(Name, Text) once per persisted property in list
    // order; Read(Name) returns the stored text or empty. SaveToIni / LoadFromIni use these.
    void SaveValues(const std::function<void(const QString &Name, const QString &Text)> &Write);
    void LoadValues(const std::function<QString(const QString &Name)> &Read);

    // --- reflection over published properties ---
    // All published properties: own first, then each ancestor's, each in declaration order
    // (QObject's own properties are not part of the set).
    QList<QMetaProperty> PublishedProperties() const;
    // Names of the persisted properties, in persisted order (built on first use, then kept).
    QStringList PropList();
    // Finds a published property by name, letter case ignored; false when there is none.
    bool FindProperty(const QString &Name, QMetaProperty *Prop = nullptr) const;
    static TPropKind PropKind(const QMetaProperty &Prop);
    // The value of a property in its persisted text form (enumeration value name, "True"/"False",
    // decimal, the string; "<#0>" for an empty 8-bit string, "<empty>" for an empty set).
    // Raises EPropertyError "Property <Name> does not exist".
    QString GetPropText(const QString &Name) const;
    // Assigns a text to a writable property by name, converted to its type (enumeration value name,
    // "True"/"False", decimal integer; "<#0>" / "<empty>" give the empty 8-bit string / set).
    // This is the one text-to-property path: LoadFromIni and the command line's --set use it.
    // Raises EPropertyError for an unknown or read-only property or a text that does not fit.
    void SetPropText(const QString &Name, const QString &Text);
    // The value of a property by name as a QVariant; raises EPropertyError when it does not exist.
    QVariant GetPropValue(const QString &Name) const;

    // --- properties ---
    int FileCount() const;
    QString Destination() const { return FDestination; }
    void SetDestination(const QString &AValue) { FDestination = AValue; }
    bool NoGUI() const { return FNoGUI; }
    void SetNoGUI(bool AValue) { FNoGUI = AValue; }
    bool KeepFolderStructure() const { return FKeepFolderStructure; }
    void SetKeepFolderStructure(bool AValue) { FKeepFolderStructure = AValue; }
    TCheckFileMode CheckFileMode() const { return FCheckFileMode; }
    void SetCheckFileMode(TCheckFileMode AValue) { FCheckFileMode = AValue; }
    bool DeleteOriginals() const { return FDeleteOriginals; }
    void SetDeleteOriginals(bool AValue) { FDeleteOriginals = AValue; }
    QString JournalFileName() const { return FJournalFileName; }
    void SetJournalFileName(const QString &AValue) { FJournalFileName = AValue; }

    // Not published.
    TFileList *List() const { return FList.get(); }
    QString FileNamePostfix() const { return FFileNamePostfix; }
    void SetFileNamePostfix(const QString &AValue) { FFileNamePostfix = AValue; }
    QString IgnoreProps() const { return FIgnoreProps; }

    // Extension (without dot) given to output files; the descendant sets it with the type.
    QString DefaultExt;

protected:
    // Inserts " (<Postfix>)" before FileName's extension; the postfix is trimmed and the characters
    // " * / : ? \ are replaced by "_".
    static QString InsertPostfix(const QString &FileName, const QString &Postfix);

    // Semicolon-separated names of properties that are never persisted. Must be complete before the
    // first save or load (descendants extend it in their constructor).
    QString FIgnoreProps;

private:
    bool FCreateCmd = false;
    std::unique_ptr<TFileList> FList;
    QString FDestination;
    bool FKeepFolderStructure = false;
    bool FDeleteOriginals = false;
    TCheckFileMode FCheckFileMode = cfmAsk;
    bool FNoGUI = false;
    QString FJournalFileName;
    QStringList FPropList;
    bool FPropListBuilt = false;
    QString FFileNamePostfix;
};

using TCheckFileMode = TCustomProperties::TCheckFileMode;
using enum TCustomProperties::TCheckFileMode;

// A class reference for property sets: the meta-object of a TCustomProperties descendant.
using TPropertiesClass = const QMetaObject *;

// Creates a property set through its class reference (the class's Q_INVOKABLE constructor);
// with ACreateCmd the object is marked as made for the command line. Null when the class is not
// a TCustomProperties descendant.
TCustomProperties *NewProperties(TPropertiesClass AClass, bool ACreateCmd = false, QObject *AParent = nullptr);
