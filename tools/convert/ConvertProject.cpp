#include "tools/convert/ConvertProject.h"

#include "core/FileUtils.h"
#include "core/dmVideo.h"
#include "engine/ConvMan.h"
#include "engine/VideoProp.h"
#include "files/VideoFileStore.h"
#include "tools/convert/ConvertCli.h"

#include <QDir>
#include <QFileInfo>
#include <QImageWriter>
#include <QMetaEnum>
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
        Root = LoadDescription(SchemeFile, &Top);
    } catch (const Exception &E) {
        return QStringLiteral("(%1)\n").arg(E.Message()) + TargetListText();
    }
    TxmlNode *Converters = Top->FindNode("converters");
    QString Text;
    QSet<QString> Listed;
    TVideoConvertProperties Prop;
    for (const char *GroupName : {"formats", "devices"}) {
        TxmlNode *Group = Converters ? Converters->FindNodeByAttr("group", "name", GroupName) : nullptr;
        if (!Group)
            continue;
        Text += qstrcmp(GroupName, "formats") == 0 ? QStringLiteral("Formats:\n") : QStringLiteral("Devices:\n");
        for (const TxmlNode *Convert : Group->List("convert")) {
            const QString Value = Convert->Values("value");
            QString Caption = Convert->Values("name");
            try {
                Prop.SetConvertTypeStr(Value);
                Listed.insert(Prop.GetConvertTypeCmd().toLower());
                if (Prop.ConvertType() == vctDevice)
                    Caption += QStringLiteral(" (") + Prop.DefaultExt + QLatin1Char(')');
            } catch (const Exception &) {
                Caption += QStringLiteral(" (not a target)");
            }
            Text += QStringLiteral("  ") + Value.leftJustified(10) + Caption + QLatin1Char('\n');
        }
    }
    // What the engine converts to besides the offered buttons.
    QString Others;
    const QMetaEnum Types = QMetaEnum::fromType<TVideoConvertType>();
    for (int I = 0; I < Types.keyCount(); ++I) {
        const auto Type = static_cast<TVideoConvertType>(Types.value(I));
        if (Type == vctDevice || !ConverterManager().FindTask(Type))
            continue;
        Prop.SetConvertType(Type);
        if (Listed.contains(Prop.GetConvertTypeCmd().toLower()))
            continue;
        Others += QStringLiteral("  ") + Prop.GetConvertTypeCmd();
        if (Type == vctYouTube || Type == vctWebVideo)
            Others += QStringLiteral(" (web addresses)");
        Others += QLatin1Char('\n');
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
    if (!Favorite)
        throw EUsageError(
            QStringLiteral("No favorite named \"%1\" in %2").arg(Name, QDir::toNativeSeparators(FileName)));
    try {
        ApplyFavorite(Favorite, Prop);
    } catch (const Exception &E) {
        throw EUsageError(QStringLiteral("Favorite \"%1\": %2").arg(Name, E.Message()));
    }
}

int WriteThumbnail(const QString &File, const QString &Out, QString *Error)
{
    const QImage Frame = QFileInfo(File).isFile() ? GrabSourceFrame(File) : QImage();
    if (Frame.isNull()) {
        if (Error)
            *Error = QStringLiteral("No picture could be taken from %1").arg(File);
        return 1;
    }
    QImageWriter Writer(Out, "png");
    if (!Writer.write(MakeThumbnail(Frame))) {
        if (Error)
            *Error = QStringLiteral("Can not write %1: %2").arg(Out, Writer.errorString());
        return 1;
    }
    return 0;
}
