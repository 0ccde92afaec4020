/*
 * Builds the --list-targets text from the description XML's converter groups, in document order.
 * After them come the engine's other targets and the "dev:N" devices that no button already names.
 * If the description cannot be loaded, the error in parentheses is placed before the fixed
 * TargetListText. The file also applies a favorite, looked up by name in the user's favorites.xml,
 * to the properties.
 */
#include "tools/convert/ConvertProject.h"

#include "core/FileUtils.h"
#include "core/dmProject.h"
#include "engine/VideoProp.h"
#include "project/docs/ProjectDocs.h"
#include "tools/convert/ConvertTargets.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>

QString DescriptionFileName()
{
    return GetAppFolder() + QStringLiteral("XML/Video.xml");
}

QString ListTargetsText(const QString &SchemeFile)
{
    TxmlNode *Top = nullptr;
    std::unique_ptr<TxmlNode> Root;
    try {
        // LoadDescription returns the tree in Root and sets Top through the pointer.
        Root = LoadDescription(SchemeFile, &Top);
    } catch (const Exception &E) {
        return QStringLiteral("(%1)\n").arg(E.Message()) + TargetListText();
    }
    // With no "converters" node the loop sees an empty list, so only the "Other targets" part can
    // appear.
    TxmlNode *Converters = Top->FindNode("converters");
    QString Text;
    QSet<QString> Listed;
    TVideoConvertProperties Prop;
    // Every group of buttons in the document's order; the two first ones by their usual names.
    for (const TxmlNode *Group : Converters ? Converters->List("group") : TxmlNodeList()) {
        const QString GroupName = Group->Values("name");
        QString Heading = GroupName == u"formats"   ? QStringLiteral("Formats")
                          : GroupName == u"devices" ? QStringLiteral("Devices")
                                                    : GroupName;
        // Only the first letter is raised, so "audio" becomes "Audio"; an empty group name gives a
        // bare ":" heading.
        if (!Heading.isEmpty())
            Heading[0] = Heading[0].toUpper();
        Text += Heading + QStringLiteral(":\n");
        for (const TxmlNode *Convert : Group->List("convert")) {
            const QString Value = Convert->Values("value");
            QString Caption = Convert->Values("name");
            try {
                // One Prop is reused for every button. A value that is not a target throws and is
                // marked in its caption. Listed keeps the lower-cased command name so the later
                // loops skip it whatever its case.
                Prop.SetConvertTypeStr(Value);
                Listed.insert(Prop.GetConvertTypeCmd().toLower());
                if (Prop.ConvertType() == vctDevice)
                    Caption += QStringLiteral(" (") + Prop.DefaultExt + QLatin1Char(')');
            } catch (const Exception &) {
                Caption += QStringLiteral(" (not a target)");
            }
            // The value is padded to 10 columns, so "AVI" is followed by seven spaces; a longer
            // value is not cut.
            Text += QStringLiteral("  ") + Value.leftJustified(10) + Caption + QLatin1Char('\n');
        }
    }
    // What the engine converts to besides the offered buttons.
    QString Others;
    for (const TListedTarget &Target : ListedTargets())
        if (Target.HasTask && !Listed.contains(Target.Name.toLower()))
            Others += TargetLine(Target);
    // Each device number from 0 to DeviceCount-1 is checked as "dev:N" against the command names
    // the buttons produced.
    for (int I = 0; I < TVideoConvertProperties::DeviceCount; ++I) {
        const QString Value = QStringLiteral("dev:%1").arg(I);
        if (!Listed.contains(Value))
            Others += QStringLiteral("  ") + Value.leftJustified(10) +
                      QString::fromLatin1(TVideoConvertProperties::Devices[I].Name) + QStringLiteral(" (") +
                      QLatin1String(TVideoConvertProperties::Devices[I].Ext) + QStringLiteral(")\n");
    }
    if (!Others.isEmpty())
        Text += QStringLiteral("Other targets:\n") + Others;
    return Text;
}

void ApplyNamedFavorite(const QString &Name, TVideoConvertProperties &Prop)
{
    const QString FileName = UserSettingsFolder() + QStringLiteral("favorites.xml");
    const std::unique_ptr<TxmlNode> Favorites = xmlLoadFromFile(FileName);
    TxmlNode *Favorite = FindFavorite(Favorites.get(), Name);
    // Applying the favorite can fail as well: that error is raised again as an EUsageError
    // prefixed with the favorite's name.
    if (!Favorite)
        throw EUsageError(
            QStringLiteral("No favorite named \"%1\" in %2").arg(Name, QDir::toNativeSeparators(FileName)));
    try {
        ApplyFavorite(Favorite, Prop);
    } catch (const Exception &E) {
        throw EUsageError(QStringLiteral("Favorite \"%1\": %2").arg(Name, E.Message()));
    }
}
