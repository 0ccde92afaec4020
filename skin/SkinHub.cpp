/*
 * Sends theme and language changes out from the hub: the Qt signal first, then a bus message only
 * when a bus exists. Supplies theme colours that fall back to the untinted table while
 * GlobalColors is null.
 */
#include "skin/SkinHub.h"

#include "core/BusSubjects.h"
#include "core/MessageBusIntf.h"
#include "skin/SkinFonts.h"

TSkinHub &TSkinHub::Instance()
{
    // A function-local static: built on the first call and kept until the process ends.
    static TSkinHub Hub;
    return Hub;
}

void TSkinHub::AnnounceColors()
{
    emit colorsChanged();
    if (MessageBus)
        MessageBus->Publish(BusSubject::ColorChanged);
}

void TSkinHub::AnnounceLanguage(const QString &Code)
{
    emit languageChanged();
    if (MessageBus)
        MessageBus->Publish(BusSubject::LanguageChange, Code);
}

QColor ThemeColor(TGlobalColorIndex Entry)
{
    return GlobalColors ? GlobalColors->GetByIndex(Entry) : TGlobalColors::BaseColor(Entry);
}

QColor SkinWindowColor()
{
    return GlobalColors ? GlobalColors->WindowColor() : QColor::fromRgba(TGlobalColors::BaseWindowColor);
}

QFont SkinFont(int PixelSize, bool Semibold)
{
    return SkinFont(Semibold ? QStringLiteral("Myriad Pro Semibold") : QStringLiteral("Myriad Pro"), PixelSize);
}
