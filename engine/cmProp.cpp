/*
 * Implements the base property set: Q_PROPERTY values are turned into text and back through Qt's
 * meta-object system, saved to and loaded from a name/value store, and used to pick the conversion
 * type by name and to add a postfix to output names. SaveValues and LoadValues walk PropList,
 * which is built once from PublishedProperties, and go through GetPropText or SetPropText. Those
 * find the property with FindProperty, sort it with PropKind and convert it by kind. Enumerations
 * and flags are read and written as raw integers of the type's width by OrdinalOf and
 * OrdinalVariant. Every failed lookup or conversion raises EPropertyError.
 */
#include "engine/cmProp.h"

#include "core/FileUtils.h"
#include "core/dmProject.h"
#include "files/FileList.h"
#include "foundation/xml/xXMLIni.h"

#include <QMetaEnum>
#include <QSet>

#include <bit>
#include <cstring>

namespace {

// The message for every rejected text in SetPropText; it quotes the text as given, before
// trimming.
QString InvalidValue(const QMetaProperty &Prop, const QString &Text)
{
    return QStringLiteral("Invalid value \"%1\" for property %2").arg(Text, QString::fromLatin1(Prop.name()));
}

// The integer held by a variant of an enumeration or flags type (or any integer type).
qint64 OrdinalOf(const QVariant &Value)
{
    const QMetaType Type = Value.metaType();
    const void *Data = Value.constData();
    // Reads the stored integer by the type's width, sign-extended, so an 8-bit value with all bits
    // set gives -1; widths other than 1, 2, 4 and 8 fall back to toLongLong.
    switch (Type.sizeOf()) {
    case 1:
        return *static_cast<const qint8 *>(Data);
    case 2:
        return *static_cast<const qint16 *>(Data);
    case 4:
        return *static_cast<const qint32 *>(Data);
    case 8:
        return *static_cast<const qint64 *>(Data);
    default:
        return Value.toLongLong();
    }
}

// A variant of the property's enumeration or flags type holding Ordinal.
QVariant OrdinalVariant(const QMetaProperty &Prop, qint64 Ordinal)
{
    const QMetaType Type = Prop.metaType();
    // Ordinal is narrowed by truncation to the type's width, so bits above the width are lost; any
    // width other than 1, 2 or 4 is written as 8 bytes.
    switch (Type.sizeOf()) {
    case 1: {
        const qint8 V = static_cast<qint8>(Ordinal);
        return QVariant(Type, &V);
    }
    case 2: {
        const qint16 V = static_cast<qint16>(Ordinal);
        return QVariant(Type, &V);
    }
    case 4: {
        const qint32 V = static_cast<qint32>(Ordinal);
        return QVariant(Type, &V);
    }
    default: {
        const qint64 V = Ordinal;
        return QVariant(Type, &V);
    }
    }
}

// Index of the enumeration key Name (letter case ignored), or -1.
int FindKey(const QMetaEnum &Enum, const QString &Name)
{
    // Linear search; with two keys that differ only in letter case, the first one declared wins.
    for (int i = 0; i < Enum.keyCount(); ++i) {
        if (Name.compare(QLatin1String(Enum.key(i)), Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

// The type name without its lower-case prefix: every leading character is dropped while it differs
// from its upper-case form ("vctAVI" -> "AVI", "vct_iPod" -> "_iPod", "vct3GP" -> "3GP").
QString StripLowerPrefix(const QString &Name)
{
    // A name that starts with an upper-case letter or a digit comes back whole, and an
    // all-lower-case name comes back empty.
    int i = 0;
    while (i < Name.size() && Name[i] != Name[i].toUpper())
        ++i;
    return Name.mid(i);
}

} // namespace

TCustomProperties::TCustomProperties(QObject *AParent)
    : QObject(AParent), FIgnoreProps(QStringLiteral("converttype;")), FList(std::make_unique<TFileList>())
{
}

TCustomProperties::~TCustomProperties() = default;

int TCustomProperties::FileCount() const
{
    return FList->Count();
}

void TCustomProperties::InitDestination()
{
    FDestination = GetDefaultFolder();
}

QString TCustomProperties::GetDefaultFolder() const
{
    // Empty when no project data exists.
    return ProjectData ? ProjectData->ConvertPath() : QString();
}

QString TCustomProperties::InsertPostfix(const QString &FileName, const QString &Postfix)
{
    QString Clean = Postfix.trimmed();
    for (QChar &C : Clean) {
        if (C == u'"' || C == u'*' || C == u'/' || C == u':' || C == u'?' || C == u'\\')
            C = u'_';
    }
    // The extension starts at the last "." of the name part (after the last folder delimiter).
    const int Delim = int(ExtractFolderEx(FileName).size()) - 1;
    // A dot inside the folder part does not count: for "C:/v.d/clip" with postfix "a:b" the result
    // is "C:/v.d/clip (a_b)". For "C:/v/clip.avi" it is "C:/v/clip (a_b).avi".
    int Dot = FileName.lastIndexOf(u'.');
    if (Dot <= Delim)
        Dot = FileName.size();
    return FileName.left(Dot) + QStringLiteral(" (") + Clean + QStringLiteral(")") + FileName.mid(Dot);
}

QString TCustomProperties::ApproveDestination(const QString &FileName) const
{
    // The emptiness test is made on the text as given: a postfix of blanks still inserts " ()".
    if (FFileNamePostfix.isEmpty())
        return FileName;
    return InsertPostfix(FileName, FFileNamePostfix);
}

void TCustomProperties::SetConvertTypeStr(const QString &Value)
{
    QMetaProperty Prop;
    // Returns quietly, without an error, when the class has no ConvertType enumeration.
    if (!FindProperty(QStringLiteral("ConvertType"), &Prop) || PropKind(Prop) != TPropKind::Enumeration)
        return;
    const QMetaEnum Enum = Prop.enumerator();
    // Only the input loses its underscores, the key names keep theirs: "_iPod" becomes "ipod",
    // which ends "vct_ipod" and so matches. An empty text never matches and raises the error.
    const QString S = QString(Value).remove(u'_').toLower();

    // The first type whose name ends with the text, without the text occurring earlier in the
    // name. "dvd" therefore selects vctHomeDVD, the first of the DVD types; names that already
    // stored favorites and description entries rely on. A text longer than every name matches
    // nothing.
    int Found = -1;
    for (int i = 0; i < Enum.keyCount() && Found < 0; ++i) {
        const QString N = QString::fromLatin1(Enum.key(i)).toLower();
        // indexOf gives the first occurrence, so the key matches only when that first occurrence
        // is at the end: "dvd" at position 7 of the 10-character "vcthomedvd" matches (7 = 10 -
        // 3).
        const int Pos = N.indexOf(S);
        if (!S.isEmpty() && Pos >= 0 && Pos == N.size() - S.size())
            Found = i;
    }
    if (Found < 0)
        throw EPropertyError(QStringLiteral("Invalid convert method: ") + Value);
    // Writes the ordinal directly; SetPropText is not involved.
    Prop.write(this, OrdinalVariant(Prop, Enum.value(Found)));
}

QString TCustomProperties::GetConvertTypeCmd() const
{
    QMetaProperty Prop;
    if (!FindProperty(QStringLiteral("ConvertType"), &Prop) || PropKind(Prop) != TPropKind::Enumeration)
        return QString();
    // A value with no key gives an empty text.
    const char *Key = Prop.enumerator().valueToKey(static_cast<int>(OrdinalOf(Prop.read(this))));
    return Key ? StripLowerPrefix(QString::fromLatin1(Key)) : QString();
}

void TCustomProperties::SaveToIni(IXMLIni &Ini)
{
    SaveValues([&Ini](const QString &Name, const QString &Text) { Ini.WriteString(Name, Text); });
}

void TCustomProperties::LoadFromIni(IXMLIni &Ini)
{
    LoadValues([&Ini](const QString &Name) { return Ini.ReadString(Name, QString()); });
}

void TCustomProperties::SaveValues(const std::function<void(const QString &, const QString &)> &Write)
{
    for (const QString &Name : PropList())
        Write(Name, GetPropText(Name));
}

void TCustomProperties::LoadValues(const std::function<QString(const QString &)> &Read)
{
    for (const QString &Name : PropList()) {
        const QString Text = Read(Name);
        // An empty stored text leaves the property as it is.
        if (Text.isEmpty())
            continue;
        QMetaProperty Prop;
        // The names come from PublishedProperties, so the lookup finds each one.
        FindProperty(Name, &Prop);
        // Class properties are skipped even when a text is stored for them. Any EPropertyError
        // from SetPropText stops the loop, so later properties keep their values.
        if (PropKind(Prop) == TPropKind::Class)
            continue;
        SetPropText(Name, Text);
    }
}

QList<QMetaProperty> TCustomProperties::PublishedProperties() const
{
    QList<QMetaProperty> Result;
    for (const QMetaObject *Class = metaObject(); Class && Class != &QObject::staticMetaObject;
         Class = Class->superClass()) {
        // propertyOffset limits each class to its own properties, so no inherited property appears
        // twice.
        for (int i = Class->propertyOffset(); i < Class->propertyCount(); ++i)
            Result << Class->property(i);
    }
    return Result;
}

QStringList TCustomProperties::PropList()
{
    // After the first call the cached list is returned, so later changes to FIgnoreProps have no
    // effect.
    if (FPropListBuilt)
        return FPropList;
    QSet<QString> Ignore;
    for (const QString &Name : FIgnoreProps.split(u';', Qt::SkipEmptyParts))
        Ignore.insert(Name.trimmed().toCaseFolded());
    for (const QMetaProperty &Prop : PublishedProperties()) {
        const QString Name = QString::fromLatin1(Prop.name());
        if (Name.startsWith(QLatin1String("wizard"), Qt::CaseInsensitive) ||
            Name.startsWith(QLatin1String("cmd"), Qt::CaseInsensitive))
            continue;
        if (!Prop.isWritable() || !Prop.isStored() || Ignore.contains(Name.toCaseFolded()))
            continue;
        FPropList << Name;
    }
    FPropListBuilt = true;
    return FPropList;
}

bool TCustomProperties::FindProperty(const QString &Name, QMetaProperty *Prop) const
{
    for (const QMetaProperty &P : PublishedProperties()) {
        // The first match in PublishedProperties order is returned, so a descendant's property
        // hides an ancestor's whose name differs only in letter case.
        if (Name.compare(QLatin1String(P.name()), Qt::CaseInsensitive) == 0) {
            if (Prop)
                *Prop = P;
            return true;
        }
    }
    return false;
}

TPropKind TCustomProperties::PropKind(const QMetaProperty &Prop)
{
    // Flags are tested first, so a Q_FLAG property is classed as a Set and not as an Enumeration.
    if (Prop.isFlagType())
        return TPropKind::Set;
    if (Prop.isEnumType())
        return TPropKind::Enumeration;
    const QMetaType Type = Prop.metaType();
    switch (Type.id()) {
    case QMetaType::Bool:
        return TPropKind::Boolean;
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::SChar:
    case QMetaType::UChar:
        return TPropKind::Integer;
    case QMetaType::QString:
        return TPropKind::String;
    case QMetaType::QByteArray:
        return TPropKind::AnsiString;
    default:
        break;
    }
    // A QObject pointer becomes Class, which is never persisted and which SetPropText rejects.
    if (Type.flags() & QMetaType::PointerToQObject)
        return TPropKind::Class;
    return TPropKind::Other;
}

QVariant TCustomProperties::GetPropValue(const QString &Name) const
{
    QMetaProperty Prop;
    if (!FindProperty(Name, &Prop))
        throw EPropertyError(QStringLiteral("Property %1 does not exist").arg(Name));
    return Prop.read(this);
}

QString TCustomProperties::GetPropText(const QString &Name) const
{
    QMetaProperty Prop;
    if (!FindProperty(Name, &Prop))
        throw EPropertyError(QStringLiteral("Property %1 does not exist").arg(Name));
    const QVariant Value = Prop.read(this);
    switch (PropKind(Prop)) {
    case TPropKind::Set: {
        const QMetaEnum Enum = Prop.enumerator();
        const qint64 Bits = OrdinalOf(Value);
        QStringList Names;
        for (int i = 0; i < Enum.keyCount(); ++i) {
            // Only keys with a single bit are listed, and composite keys are skipped. With A=1,
            // B=2 and AB=3, the value 3 is written as "A,B". Masks are 32-bit, so higher bits are
            // never named.
            const quint32 Mask = static_cast<quint32>(Enum.value(i));
            if (std::popcount(Mask) == 1 && (Bits & Mask))
                Names << QString::fromLatin1(Enum.key(i));
        }
        return Names.isEmpty() ? QStringLiteral("<empty>") : Names.join(u',');
    }
    case TPropKind::Enumeration: {
        const qint64 Ordinal = OrdinalOf(Value);
        const char *Key = Prop.enumerator().valueToKey(static_cast<int>(Ordinal));
        // A value with no key is written as its number.
        return Key ? QString::fromLatin1(Key) : QString::number(Ordinal);
    }
    case TPropKind::Boolean:
        return Value.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    case TPropKind::Integer:
        return QString::number(Value.toLongLong());
    case TPropKind::String:
        return Value.toString();
    case TPropKind::AnsiString: {
        const QByteArray Bytes = Value.toByteArray();
        return Bytes.isEmpty() ? QStringLiteral("<#0>") : QString::fromUtf8(Bytes);
    }
    case TPropKind::Class:
        return QString();
    case TPropKind::Other:
        break;
    }
    return Value.toString();
}

void TCustomProperties::SetPropText(const QString &Name, const QString &Text)
{
    QMetaProperty Prop;
    if (!FindProperty(Name, &Prop))
        throw EPropertyError(QStringLiteral("Property %1 does not exist").arg(Name));
    if (!Prop.isWritable())
        throw EPropertyError(QStringLiteral("Property %1 is read-only").arg(QLatin1String(Prop.name())));

    QVariant Value;
    switch (PropKind(Prop)) {
    case TPropKind::Set: {
        qint64 Bits = 0;
        // "<empty>" is compared exactly, without trimming. A list that is empty after its brackets
        // are stripped also gives the empty set.
        if (Text != QLatin1String("<empty>")) {
            QString List = Text.trimmed();
            // Accepts an optional pair of brackets and matches names without regard to case: "[a,
            // B]" with A=1 and B=2 gives 3. One unknown name rejects the whole text.
            if (List.startsWith(u'[') && List.endsWith(u']'))
                List = List.mid(1, List.size() - 2);
            const QMetaEnum Enum = Prop.enumerator();
            for (const QString &Item : List.split(u',', Qt::SkipEmptyParts)) {
                const int Key = FindKey(Enum, Item.trimmed());
                if (Key < 0)
                    throw EPropertyError(InvalidValue(Prop, Text));
                Bits |= Enum.value(Key);
            }
        }
        Value = OrdinalVariant(Prop, Bits);
        break;
    }
    case TPropKind::Enumeration: {
        const QMetaEnum Enum = Prop.enumerator();
        const int Key = FindKey(Enum, Text.trimmed());
        if (Key < 0)
            throw EPropertyError(InvalidValue(Prop, Text));
        Value = OrdinalVariant(Prop, Enum.value(Key));
        break;
    }
    case TPropKind::Boolean: {
        const QString T = Text.trimmed();
        // Only True or False in any letter case; "1" and "0" are rejected.
        if (T.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0)
            Value = true;
        else if (T.compare(QLatin1String("False"), Qt::CaseInsensitive) == 0)
            Value = false;
        else
            throw EPropertyError(InvalidValue(Prop, Text));
        break;
    }
    case TPropKind::Integer: {
        bool Ok = false;
        const qint64 Number = Text.trimmed().toLongLong(&Ok, 10);
        if (!Ok)
            throw EPropertyError(InvalidValue(Prop, Text));
        Value = Number;
        // Range check: for an unsigned-char property, "300" either fails to convert or reads back
        // as something other than 300, and the text is rejected.
        if (!Value.convert(Prop.metaType()) || Value.toLongLong() != Number)
            throw EPropertyError(InvalidValue(Prop, Text));
        break;
    }
    case TPropKind::String:
        Value = Text;
        break;
    case TPropKind::AnsiString:
        // Only the exact text "<#0>" gives the empty value; other text is stored as UTF-8 bytes.
        Value = Text == QLatin1String("<#0>") ? QByteArray() : Text.toUtf8();
        break;
    case TPropKind::Class:
        throw EPropertyError(InvalidValue(Prop, Text));
    case TPropKind::Other:
        Value = Text;
        if (!Value.convert(Prop.metaType()))
            throw EPropertyError(InvalidValue(Prop, Text));
        break;
    }
    // A write that the property's setter refuses is also reported as an invalid value.
    if (!Prop.write(this, Value))
        throw EPropertyError(InvalidValue(Prop, Text));
}

TCustomProperties *NewProperties(TPropertiesClass AClass, bool ACreateCmd, QObject *AParent)
{
    // Null for a null class or one that does not descend from TCustomProperties.
    if (!AClass || !AClass->inherits(&TCustomProperties::staticMetaObject))
        return nullptr;
    // newInstance needs a Q_INVOKABLE constructor that takes a QObject pointer; without one the
    // result is null and SetCreateCmd is skipped.
    auto *Result = qobject_cast<TCustomProperties *>(AClass->newInstance(Q_ARG(QObject *, AParent)));
    if (Result)
        Result->SetCreateCmd(ACreateCmd);
    return Result;
}
