#pragma once

#include "core/MessageBusIntf.h"
#include "core/PersistentStorage.h"
#include "core/Timers.h"

#include <QString>

#include <functional>
#include <memory>

class TMessageBus;
class TTimers;
class TPersistentStorage;

// Process-wide values, plain globals (read and written on the UI thread only).
extern QString AppKeyName;           // "TarsierVideoConverter": names the per-user folder
extern QString ProjectName;          // "Video" once the video module is initialised; description base name
extern QString XMLFolder;            // program folder + "XML/", set when the project data is created
extern QString UserDataFolder;       // settings folder + "TarsierSoft/" + AppKeyName + "/", same time
extern QString DefaultConvertFolder; // the output folder saved at exit; changed by the path option page

// The per-user folder of "desktop.xml" and "favorites.xml", with a trailing "/": UserDataFolder
// while the project data exists, else the same folder worked out from the platform's settings
// folder (for tools that read the user's settings without starting the program).
QString UserSettingsFolder();

// The project data module: owns the message bus, the timers and the named values and publishes
// them through the globals MessageBus, Timers and PersistentStorage for exactly its lifetime;
// holds the output folder. One instance exists, reached through ProjectData.
//
// Life cycle: construct, then DataModuleCreate() (CreateProjectData does both); at shutdown
// DataModuleDestroy() then delete (FreeProjectData does both). DataModuleCreate runs the
// start-up steps in order and calls the protected hooks at their places, so a derived module
// adds its documents, filter, properties and file store by overriding the hooks.
class TProjectData
{
public:
    TProjectData();
    virtual ~TProjectData();
    TProjectData(const TProjectData &) = delete;
    TProjectData &operator=(const TProjectData &) = delete;

    virtual void DataModuleCreate(void *Sender);
    virtual void DataModuleDestroy(void *Sender);

    // Opens a web address in the user's browser; never throws. When no browser can be started it
    // reports "Can not start Internet browser" through OnShowError.
    void FireURL(const QString &URL);

    const QString &ConvertPath() const { return FConvertPath; }
    void SetConvertPath(const QString &Value) { FConvertPath = Value; }

    IMessageBus *Bus() const;
    ITimers *TimerList() const;
    IPersistentStorage *Storage() const;

    // Shows an error to the user: SourceText is the English text (to be translated when shown),
    // Detail is appended after a line break. Set by the window layer; without it the text goes
    // to the debug output.
    std::function<void(const QString &SourceText, const QString &Detail)> OnShowError;

protected:
    // Start-up hooks, in the order DataModuleCreate calls them (services and folders exist):
    virtual void LoadSchemeXML() {}    // before the per-user folder is created
    virtual void OpenDesktopIni() {}   // after the per-user folder is created
    virtual void LoadFavorites() {}    //
    virtual void BuildFilter() {}      // after ProjectData is set
    virtual void CreateProperties() {} //
    virtual void CreateStore() {}      // then the output folder and "LastSourceFolder" are set
    // Shutdown hooks, in the order DataModuleDestroy calls them:
    virtual void FreeDocuments() {}    // while the services still exist
    virtual void FreeOwnedObjects() {} // after the service globals are cleared and the services freed

    QString FConvertPath;

private:
    void FreeServices();

    std::unique_ptr<TTimers> FTimers;
    std::unique_ptr<TMessageBus> FBus;
    std::unique_ptr<TPersistentStorage> FStorage;
    bool FCreated = false;
};

// The one project data module; set during its creation, null before and after.
extern TProjectData *ProjectData;

// Runs the module's destruction handler and frees it.
void FreeProjectData(TProjectData *Module);

// Owns a project data module: freeing it runs FreeProjectData (the destruction handler first).
struct TProjectDataFree
{
    void operator()(TProjectData *Module) const { FreeProjectData(Module); }
};
template <class T> using TProjectDataPtr = std::unique_ptr<T, TProjectDataFree>;

// Makes a module of class T and runs its creation; on failure the module is torn down and freed
// and the exception propagates.
template <class T> TProjectDataPtr<T> CreateProjectData()
{
    TProjectDataPtr<T> Module(new T());
    Module->DataModuleCreate(Module.get());
    return Module;
}
