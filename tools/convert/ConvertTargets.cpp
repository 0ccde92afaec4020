/*
 * Builds the target lists of the command line from the engine's conversion types. ListedTargets
 * walks every value of the enum in declaration order, skips the device type and the types
 * IsListedTarget rejects, and records each type's command text, whether a registered task converts
 * it and whether it takes web addresses. TargetLine formats one entry; TargetListText prints only
 * the convertible entries, then the numbered device table.
 */
#include "tools/convert/ConvertTargets.h"

#include "engine/ConvMan.h"

#include <QMetaEnum>

namespace {

// Targets no run can make (ripping needs a DVD drive the program does not read): not offered.
bool AlwaysFails(TVideoConvertType Type)
{
    return Type == vctRipDVD;
}

} // namespace

bool IsListedTarget(TVideoConvertType Type)
{
    return !AlwaysFails(Type);
}

std::vector<TListedTarget> ListedTargets()
{
    std::vector<TListedTarget> Targets;
    const QMetaEnum Types = QMetaEnum::fromType<TVideoConvertType>();
    // One properties object is reused: SetConvertType switches it to each type before its command
    // text and web flag are read.
    TVideoConvertProperties Prop;
    for (int I = 0; I < Types.keyCount(); ++I) {
        const auto Type = static_cast<TVideoConvertType>(Types.value(I));
        if (Type == vctDevice || !IsListedTarget(Type))
            continue;
        Prop.SetConvertType(Type);
        Targets.push_back(
            {Type, Prop.GetConvertTypeCmd(), ConverterManager().FindTask(Type) != nullptr, Prop.IsWebTarget()});
    }
    return Targets;
}

QString TargetLine(const TListedTarget &Target)
{
    QString Line = QStringLiteral("  ") + Target.Name;
    if (!Target.HasTask)
        Line += QStringLiteral(" (no converter)");
    else if (Target.Web)
        Line += QStringLiteral(" (web addresses)");
    return Line + u'\n';
}

QString TargetListText()
{
    QString Text = QStringLiteral("Targets:\n");
    // Only what a run can make is offered.
    for (const TListedTarget &Target : ListedTargets())
        if (Target.HasTask)
            Text += TargetLine(Target);
    Text += QStringLiteral("Devices:\n");
    for (int I = 0; I < TVideoConvertProperties::DeviceCount; ++I) {
        const TDeviceInfo &Device = TVideoConvertProperties::Devices[I];
        // leftJustified pads "  dev:3" (7 characters) to 9, so device names start in the same
        // column for indexes below 100.
        Text += QStringLiteral("  dev:%1").arg(I).leftJustified(9) + QString::fromUtf8(Device.Name) +
                QStringLiteral(" (") + QString::fromLatin1(Device.Ext) + QStringLiteral(")\n");
    }
    return Text;
}
