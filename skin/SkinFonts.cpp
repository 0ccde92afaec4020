/*
 * Registers the two built-in font files from the program's resources once per process and hands
 * out fonts by the layouts' family names. One function-local state records whether registration
 * ran, whether it worked, and the family names to use. Both SkinFontFamily and SkinFont trigger
 * registration, so callers need no fixed call order.
 */
#include "skin/SkinFonts.h"

#include <QFile>
#include <QFontDatabase>
#include <QStringList>

namespace {

struct TSkinFontState
{
    bool Done = false;
    bool Ok = false;
    // These defaults stay in use for any face that fails to register.
    QString Regular = QStringLiteral("Open Sans");
    QString Semibold = QStringLiteral("Open Sans");
};

TSkinFontState &State()
{
    static TSkinFontState S;
    return S;
}

// Registers one font from the program's resources; the family it registered, or empty.
QString AddFont(const QString &ResourcePath)
{
    QFile F(ResourcePath);
    if (!F.open(QIODevice::ReadOnly))
        return {};
    // The font is registered from the bytes read from the resource, not from a file path.
    const int Id = QFontDatabase::addApplicationFontFromData(F.readAll());
    if (Id < 0)
        return {};
    const QStringList Families = QFontDatabase::applicationFontFamilies(Id);
    return Families.isEmpty() ? QString() : Families.first();
}

} // namespace

bool RegisterSkinFonts()
{
    TSkinFontState &S = State();
    if (S.Done)
        return S.Ok;
    // Done is set before registering, so a failed registration is not retried on later calls.
    S.Done = true;
    const QString Regular = AddFont(QStringLiteral(":/fonts/OpenSans-Regular.ttf"));
    const QString Semibold = AddFont(QStringLiteral(":/fonts/OpenSans-Semibold.ttf"));
    if (!Regular.isEmpty())
        S.Regular = Regular;
    if (!Semibold.isEmpty())
        S.Semibold = Semibold;
    // Ok needs both faces. One success still updates that face's family.
    S.Ok = !Regular.isEmpty() && !Semibold.isEmpty();
    return S.Ok;
}

QString SkinFontFamily()
{
    RegisterSkinFonts();
    return State().Regular;
}

QFont SkinFont(const QString &Family, int PixelSize)
{
    RegisterSkinFonts();
    // The "bold" test also matches "Semibold" in any case, so "Myriad Pro Semibold" picks the
    // semibold face.
    const bool Semi = Family.contains(QLatin1String("semibold"), Qt::CaseInsensitive) ||
                      Family.contains(QLatin1String("bold"), Qt::CaseInsensitive);
    QFont F(Semi ? State().Semibold : State().Regular);
    F.setStyleHint(QFont::SansSerif);
    // A size of zero or less falls back to 13 pixels.
    F.setPixelSize(PixelSize > 0 ? PixelSize : 13);
    F.setWeight(Semi ? QFont::DemiBold : QFont::Normal);
    return F;
}
