#pragma once

#include "core/dmProject.h"
#include "engine/cmProp.h"
#include "foundation/Exceptions.h"
#include "foundation/xml/xXML.h"
#include "foundation/xml/xXMLIni.h"
#include "project/docs/ProjectDocs.h"

#include <QString>

#include <memory>

class TFileFilter;
class TFileList;
class TVideoFileStore;
class TVideoConvertProperties;

// The class the conversion properties are made from; TVideoConvertProperties.
extern TPropertiesClass PropertiesClass;
// The one conversion properties object, owned by the project data module; null outside its
// lifetime. UI thread.
extern TVideoConvertProperties *ConvertProperties;

// The values of "desktop.xml" as read at start: an empty text or -1 means "not stored".
struct TDesktopSettings
{
    QString ConvertPath;
    int Hue = -1;     // 0..359 when a colour theme was chosen
    int Sat = -1;     // 0..240 with a theme; -1 when none or out of range
    QString Language; // interface language code, from "desktop.xml" or the read-only fallback
};

// The project data module of the video converter. On top of the services of TProjectData it
// loads and owns the description document ("XML/Video.xml" beside the program), the desktop
// settings store ("desktop.xml"), the favorites document ("favorites.xml"), the file filter,
// the conversion properties (ConvertProperties) and the file store of source files ("files").
// Created with CreateProjectData<TVideoProjectData>(), which returns its owner.
// UI thread only.
//
// Bad input never stops the program silently or loses data: a missing or damaged
// description document raises EInvalidXML with a message for the user; a damaged
// "desktop.xml" or "favorites.xml" gives the defaults, and a copy of the damaged file is kept
// beside it before it is rewritten.
class TVideoProjectData : public TProjectData
{
public:
    // Also sets ProjectName to "Video", the base name of the description document.
    TVideoProjectData();
    ~TVideoProjectData() override;

    // The top of the description document: the element holding "filter", "converters" and
    // "options".
    TxmlNode *SchemeXML() const { return FSchemeXML; }
    const IXMLIniPtr &DesktopIni() const { return FDesktopIni; }
    // The favorites document's root; its "favorites" element holds one "favorite" per entry.
    TxmlNode *FavXML() const { return FFavXML.get(); }
    const QString &FavXMLFileName() const { return FFavXMLFileName; }
    TFileFilter *Filter() const { return FFilter.get(); }
    TVideoFileStore *Store() const { return FStore.get(); }

    // Fills List with the paths of the store's rows that are neither deleted nor converted,
    // each entry carrying a heap int with its RecNo (freed by the list), then lets the list
    // find its common base folder.
    void FillList(TFileList &List);

    // Stores Props as the favorite Name (replacing the settings of a favorite of that name in
    // any letter case, which keeps its old spelling) and writes the favorites file.
    void AddFavorite(TCustomProperties &Props, const QString &Name);
    // Writes the favorites document to FavXMLFileName, replacing the file atomically. When the
    // file read at start was damaged, a copy of it is kept beside it first; when that copy
    // cannot be made nothing is written and Exception is raised. Write errors raise.
    void SaveFavXML();
    // The favorite element named Name (letter case ignored); null when there is none.
    TxmlNode *FindFavorite(const QString &Name) const;
    // The file the damaged favorites file was copied to at start (empty when none was needed);
    // the favorites then start empty.
    const QString &FavBackupFileName() const { return FFavBackupFileName; }

    // Reads the desktop settings: a stored output folder becomes ConvertPath and
    // DefaultConvertFolder; the theme and language are returned for the window to apply. The
    // language falls back to the read-only per-user setting QSettings("Tarsier", "Video")
    // "language". Values that are out of range or malformed count as not stored.
    TDesktopSettings LoadDesktopSettings();
    // Writes "Desktop" with "ConvertPath" (DefaultConvertFolder), "hue", "sat" and "language"
    // and flushes "desktop.xml". Write failures are ignored: those settings are lost.
    void SaveDesktopSettings(int Hue, int Sat, const QString &Language);

protected:
    void LoadSchemeXML() override;
    void OpenDesktopIni() override;
    void LoadFavorites() override;
    void BuildFilter() override;
    void CreateProperties() override;
    void CreateStore() override;
    void FreeDocuments() override;
    void FreeOwnedObjects() override;

private:
    std::unique_ptr<TxmlNode> FSchemeDoc; // the parsed document; FSchemeXML lies inside it
    TxmlNode *FSchemeXML = nullptr;
    IXMLIniPtr FDesktopIni;
    QString FFavXMLFileName;
    std::unique_ptr<TFileFilter> FFilter;
    std::unique_ptr<TxmlNode> FFavXML;
    std::unique_ptr<TVideoFileStore> FStore;
    bool FFavDamaged = false;
    QString FFavBackupFileName;
};
