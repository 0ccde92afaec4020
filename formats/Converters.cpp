/*
 * Finds the converters section of the description and its groups by name, and checks every convert
 * value before anything is built from them. ValidateConverters reaches each group through
 * ConvertersNode and ConverterGroup, tries each value on one scratch property set, and turns any
 * refusal into an EInvalidXML naming the group.
 */
#include "formats/Converters.h"

#include "engine/VideoProp.h"
#include "foundation/xml/xXML.h"
#include "project/dmVideo.h"

TxmlNode *ConvertersNode(const TxmlNode *Scheme)
{
    // A null Scheme is treated like a scheme without the section, so both end in the same
    // EInvalidXML.
    TxmlNode *Node = Scheme ? Scheme->FindNode("converters") : nullptr;
    if (!Node)
        throw EInvalidXML(QStringLiteral("Can not find converters description"));
    return Node;
}

TxmlNode *ConverterGroup(const TxmlNode *Converters, const QString &GroupName)
{
    for (TxmlNode *Group : Converters->List("group"))
        if (Group->Values("name").compare(GroupName, Qt::CaseInsensitive) == 0)
            return Group;
    return nullptr;
}

void ValidateConverters(const TxmlNode *Scheme)
{
    const TxmlNode *Converters = ConvertersNode(Scheme);
    // One scratch set serves every value; only whether SetConvertTypeStr throws matters, and what
    // it keeps is dropped with the local.
    TVideoConvertProperties Scratch;
    for (const QString &Group : {QStringLiteral("Formats"), QStringLiteral("Today"), QStringLiteral("Devices")}) {
        const TxmlNode *Node = ConverterGroup(Converters, Group);
        if (!Node) {
            if (Group == QLatin1String("Today"))
                continue; // a description without today's devices is whole
            throw EInvalidXML(QStringLiteral("Can not find converter group ") + Group);
        }
        for (const TxmlNode *Convert : Node->List("convert")) {
            try {
                Scratch.SetConvertTypeStr(Convert->Values("value"));
            } catch (const Exception &E) {
                throw EInvalidXML(QStringLiteral("Converter group %1: %2").arg(Group, E.Message()));
            }
        }
    }
}
