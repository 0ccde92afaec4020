#include "project/dmVideo.h"

#include "core/FileUtils.h"
#include "engine/VideoProp.h"
#include "files/FileList.h"
#include "videostore/VideoFileStore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSettings>
#include <QXmlStreamReader>

TPropertiesClass PropertiesClass = &TVideoConvertProperties::staticMetaObject;
TVideoConvertProperties *ConvertProperties = nullptr;

namespace {

// A language code as the catalogues name them ("de", "pt_BR", "sr@latin"); anything else
// (which would end up in a catalogue path) is ignored.
QString CheckedLanguage(const QString &Code)
{
    static const QRegularExpression Valid(
        QStringLiteral("^[A-Za-z]{2,3}([_-][A-Za-z0-9]{2,8})*(@[A-Za-z0-9]{1,16})?$"));
    const QString Trimmed = Code.trimmed();
    return Valid.match(Trimmed).hasMatch() ? Trimmed : QString();
}

// Settings files larger than these are not read but treated as damaged: "desktop.xml" holds
// four values, and even hundreds of favorites stay far below the limit.
// The theme saturation on the colour picker's scale (the dialog starts at full saturation, 240).
constexpr int MaxSat = 240;

constexpr qint64 MaxDesktopFileSize = 1 << 20;
constexpr qint64 MaxFavoritesFileSize = 16 << 20;

enum class TSettingsFile { Missing, Sound, Damaged, Special };

// Whether a settings file can be read: only a regular file is opened (a pipe or device named
// like it would block the start), and only up to MaxSize bytes are taken. Text receives the
// content of a sound file.
TSettingsFile ReadSettingsFile(const QString &FileName, qint64 MaxSize, QByteArray *Text)
{
    const QFileInfo Info(FileName);
    if (!Info.exists() && !Info.isSymLink())
        return TSettingsFile::Missing;
    if (!Info.isFile())
        return Info.exists() ? TSettingsFile::Special : TSettingsFile::Damaged;
    if (Info.size() > MaxSize)
        return TSettingsFile::Damaged;
    QFile File(FileName);
    if (!File.open(QIODevice::ReadOnly))
        return TSettingsFile::Damaged;
    *Text = File.read(MaxSize + 1);
    if (Text->size() > MaxSize || !XmlDefect(*Text).isEmpty())
        return TSettingsFile::Damaged;
    return TSettingsFile::Sound;
}

// Copies a damaged settings file to a free name beside it ("favorites.xml.damaged",
// "favorites.xml.damaged0", ...). Returns the copy's name, empty when no copy could be made.
QString KeepDamagedCopy(const QString &FileName)
{
    if (!QFileInfo(FileName).isFile())
        return QString(); // copying a pipe or device would block
    const QString Copy = GetUniqueFileName(FileName + QStringLiteral(".damaged"));
    return QFile::copy(FileName, Copy) ? Copy : QString();
}

} // namespace

// ---- TVideoProjectData ----

TVideoProjectData::TVideoProjectData()
{
    ProjectName = QStringLiteral("Video");
}

TVideoProjectData::~TVideoProjectData() = default;

void TVideoProjectData::LoadSchemeXML()
{
    FSchemeDoc = LoadDescription(XMLFolder + ProjectName + QStringLiteral(".xml"), &FSchemeXML);
}

void TVideoProjectData::OpenDesktopIni()
{
    const QString FileName = UserDataFolder + QStringLiteral("desktop.xml");
    QByteArray Text;
    const TSettingsFile State = ReadSettingsFile(FileName, MaxDesktopFileSize, &Text);
    // A damaged file gives the defaults. It is rewritten at exit, so a copy of it is kept first;
    // when no copy can be made (a full disk), or the name is not a regular file at all, the
    // store is read only and the file stays as it is.
    auto Ini = std::make_shared<TXMLIni>(FileName, false);
    if (State == TSettingsFile::Sound)
        Ini->RootTxmlNode()->LoadFromString(Text);
    else if (State == TSettingsFile::Special ||
             (State == TSettingsFile::Damaged && KeepDamagedCopy(FileName).isEmpty()))
        Ini->SetReadOnly(true);
    FDesktopIni = Ini;
}

void TVideoProjectData::LoadFavorites()
{
    FFavXMLFileName = UserDataFolder + QStringLiteral("favorites.xml");
    FFavDamaged = false;
    FFavBackupFileName.clear();
    QByteArray Text;
    switch (ReadSettingsFile(FFavXMLFileName, MaxFavoritesFileSize, &Text)) {
    case TSettingsFile::Missing:
        break;
    case TSettingsFile::Sound:
        FFavXML = xmlLoadFromString(Text);
        break;
    case TSettingsFile::Damaged:
        // Nothing of it is taken: half a favorite would be a button that selects nothing. It is
        // set aside as a copy and the favorites start afresh at once, so the next start finds a
        // sound file and the user hears of it once. When no copy can be made the file stays as
        // it is and is never overwritten.
        FFavBackupFileName = KeepDamagedCopy(FFavXMLFileName);
        FFavDamaged = FFavBackupFileName.isEmpty();
        break;
    case TSettingsFile::Special:
        FFavDamaged = true;
        break;
    }
    if (!FFavXML)
        FFavXML = std::make_unique<TxmlNode>();
    if (FFavXML->Count() == 0)
        FFavXML->Add("favorites");
    if (!FFavBackupFileName.isEmpty()) {
        try {
            FFavXML->SaveToFile(FFavXMLFileName);
        } catch (...) {
            FFavDamaged = true; // the damaged file is still there; the copy exists too
        }
    }
}

void TVideoProjectData::BuildFilter()
{
    FFilter = std::make_unique<TFileFilter>(FilterExtensions(FSchemeXML));
}

void TVideoProjectData::CreateProperties()
{
    TCustomProperties *Props = NewProperties(PropertiesClass);
    ConvertProperties = qobject_cast<TVideoConvertProperties *>(Props);
    if (!ConvertProperties) {
        delete Props;
        throw Exception(QStringLiteral("Assertion failure"));
    }
}

void TVideoProjectData::CreateStore()
{
    FStore = std::make_unique<TVideoFileStore>(QStringLiteral("files"));
}

void TVideoProjectData::FreeDocuments()
{
    FSchemeXML = nullptr;
    FSchemeDoc.reset();
    FDesktopIni.reset(); // not flushed: changes after the close are not saved
    FFavXML.reset();
}

void TVideoProjectData::FreeOwnedObjects()
{
    delete ConvertProperties;
    ConvertProperties = nullptr;
    FStore.reset();
    FFilter.reset();
}

void TVideoProjectData::FillList(TFileList &List)
{
    List.Clear();
    TVideoFileStore *S = FStore.get();
    TMemData *Table = S->Data();
    const int PathCol = S->fieldFilePath()->Index();
    const int DeletedCol = S->fieldIsDeleted()->Index();
    const int ConvertedCol = S->fieldIsConverted()->Index();
    for (int RecNo = 1; RecNo <= Table->RecordCount(); ++RecNo) {
        if (Table->CellValue(RecNo, DeletedCol).toBool() || Table->CellValue(RecNo, ConvertedCol).toBool())
            continue;
        List.Add(Table->CellValue(RecNo, PathCol).toString(), RecNo);
    }
    List.FindBasePath();
}

TxmlNode *TVideoProjectData::FindFavorite(const QString &Name) const
{
    return ::FindFavorite(FFavXML.get(), Name);
}

void TVideoProjectData::AddFavorite(TCustomProperties &Props, const QString &Name)
{
    TxmlNode *Favorites = FFavXML->FindNode("favorites");
    if (!Favorites)
        Favorites = FFavXML->Add("favorites");
    TxmlNode *Favorite = FindFavorite(Name);
    if (Favorite) {
        while (Favorite->Count() > 0)
            Favorite->Delete(0);
    } else {
        Favorite = Favorites->Add("favorite");
        Favorite->SetValues("name", Name);
    }
    auto Ini = std::make_shared<TXMLIni>(Favorite);
    if (!Ini->OpenKey(QStringLiteral("properties"), true))
        throw Exception(QStringLiteral("Can not save favorite ") + Name);
    Props.SaveToIni(*Ini);
    SaveFavXML();
}

void TVideoProjectData::SaveFavXML()
{
    if (FFavDamaged && QFileInfo::exists(FFavXMLFileName)) {
        FFavBackupFileName = KeepDamagedCopy(FFavXMLFileName);
        if (FFavBackupFileName.isEmpty())
            throw Exception(QStringLiteral("Can not keep a copy of the damaged favorites file ") +
                            QDir::toNativeSeparators(FFavXMLFileName));
    }
    FFavXML->SaveToFile(FFavXMLFileName);
    FFavDamaged = false;
}

TDesktopSettings TVideoProjectData::LoadDesktopSettings()
{
    TDesktopSettings S;
    if (FDesktopIni && FDesktopIni->OpenKey(QStringLiteral("Desktop"), false)) {
        const QString Path = FDesktopIni->ReadString(QStringLiteral("ConvertPath"), QString());
        // Only an absolute folder: a relative one would follow the current folder.
        if (!Path.isEmpty() && QDir::isAbsolutePath(Path)) {
            FConvertPath = Path;
            DefaultConvertFolder = Path;
            S.ConvertPath = Path;
        }
        const int Hue = FDesktopIni->ReadInteger(QStringLiteral("hue"), -1);
        const int Sat = FDesktopIni->ReadInteger(QStringLiteral("sat"), -1);
        if (Hue >= 0 && Hue <= 359) {
            S.Hue = Hue;
            S.Sat = Sat >= 0 && Sat <= MaxSat ? Sat : -1;
        }
        S.Language = CheckedLanguage(FDesktopIni->ReadString(QStringLiteral("language"), QString()));
    }
    if (S.Language.isEmpty()) {
        // Read only: the program never writes this setting.
        const QSettings Fallback(QStringLiteral("Tarsier"), QStringLiteral("Video"));
        S.Language = CheckedLanguage(Fallback.value(QStringLiteral("language")).toString());
    }
    return S;
}

void TVideoProjectData::SaveDesktopSettings(int Hue, int Sat, const QString &Language)
{
    if (!FDesktopIni)
        return;
    if (FDesktopIni->OpenKey(QStringLiteral("Desktop"), true)) {
        FDesktopIni->WriteString(QStringLiteral("ConvertPath"), DefaultConvertFolder);
        FDesktopIni->WriteInteger(QStringLiteral("hue"), Hue);
        FDesktopIni->WriteInteger(QStringLiteral("sat"), Sat);
        FDesktopIni->WriteString(QStringLiteral("language"), Language);
    }
    FDesktopIni->Flush(); // a failed write loses this run's settings, nothing more
}
