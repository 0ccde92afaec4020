/*
 * Sets up and tears down the project data module. DataModuleCreate fills the folder globals,
 * creates the bus, the timers and the named values, points their globals at them, and runs the
 * start-up hooks in a fixed order. DataModuleDestroy acts only after a creation has begun: it runs
 * the documents hook, clears and frees the services, then runs the owned-objects hook. FireURL
 * tries the shell, then two browser commands, before reporting an error.
 */
#include "core/dmProject.h"

#include "core/FileUtils.h"
#include "core/MessageBus.h"
#include "core/PersistentStorage.h"
#include "core/Timers.h"
#include "foundation/Exceptions.h"

#include <QDebug>
#include <QProcess>

QString AppKeyName = QStringLiteral("TarsierVideoConverter");
QString ProjectName;
QString XMLFolder;
QString UserDataFolder;
QString DefaultConvertFolder;

TProjectData *ProjectData = nullptr;

namespace {

QString PlatformUserDataFolder()
{
    return IncludeTrailingSlash(GetAppDataFolder()) + QStringLiteral("TarsierSoft/") + AppKeyName + QLatin1Char('/');
}

} // namespace

QString UserSettingsFolder()
{
    // UserDataFolder is empty only before the first DataModuleCreate; it is not cleared on
    // destruction.
    return UserDataFolder.isEmpty() ? PlatformUserDataFolder() : UserDataFolder;
}

TProjectData::TProjectData() = default;

TProjectData::~TProjectData()
{
    // Normally DataModuleDestroy has run already; this only guarantees that no global is left
    // pointing at the freed services.
    FreeServices();
    if (ProjectData == this)
        ProjectData = nullptr;
}

IMessageBus *TProjectData::Bus() const
{
    return FBus.get();
}

ITimers *TProjectData::TimerList() const
{
    return FTimers.get();
}

IPersistentStorage *TProjectData::Storage() const
{
    return FStorage.get();
}

void TProjectData::DataModuleCreate(void *Sender)
{
    Q_UNUSED(Sender);
    // FCreated is set before any step can throw, so a failed creation still lets DataModuleDestroy
    // free what was made, as CreateProjectData's deleter does.
    FCreated = true;
    XMLFolder = GetAppFolder() + QStringLiteral("XML/");
    UserDataFolder = PlatformUserDataFolder();
    // Critical-error dialogs of the system do not exist here; errors reach the calling code anyway.

    FBus = std::make_unique<TMessageBus>();
    // Each global is set as soon as its service exists, so every later start-up hook can use it.
    MessageBus = FBus.get();
    FTimers = std::make_unique<TTimers>();
    Timers = FTimers.get();
    FStorage = std::make_unique<TPersistentStorage>();
    PersistentStorage = FStorage.get();

    if (ProjectName.isEmpty())
        ProjectName = AppKeyName;
    // This fails only when AppKeyName is empty too.
    if (ProjectName.isEmpty())
        throw Exception(QStringLiteral("Assertion failure"));

    LoadSchemeXML();
    ForceFolder(UserDataFolder);
    OpenDesktopIni();
    LoadFavorites();
    // ProjectData points at this module only from here on, so the hooks before this line must not
    // rely on it.
    ProjectData = this;
    BuildFilter();
    CreateProperties();

    CreateStore();
    FConvertPath = GetKnownFolder(kfVideos);
    DefaultConvertFolder = FConvertPath;
    // "LastSourceFolder" starts as the output folder, for example the user's videos folder.
    FStorage->Declare(QStringLiteral("LastSourceFolder"), FConvertPath);
}

void TProjectData::DataModuleDestroy(void *Sender)
{
    Q_UNUSED(Sender);
    // A second call, or a call with no creation, does nothing.
    if (!FCreated)
        return;
    FCreated = false;
    FreeDocuments();
    FreeServices();
    FreeOwnedObjects();
    if (ProjectData == this)
        ProjectData = nullptr;
}

void TProjectData::FreeServices()
{
    // The globals are cleared before the objects they point at are freed.
    if (MessageBus == FBus.get())
        MessageBus = nullptr;
    if (Timers == FTimers.get())
        Timers = nullptr;
    if (PersistentStorage == FStorage.get())
        PersistentStorage = nullptr;
    // Resetting the timers runs TTimers' destructor, which kills any armed Qt timers.
    FBus.reset();
    FTimers.reset();
    FStorage.reset();
}

void TProjectData::FireURL(const QString &URL)
{
    try {
        ShellOpen(URL);
        return;
    } catch (const Exception &) {
        // Fall through to a browser started directly.
    }
    // Each command is tried in turn; startDetached returns false when the program cannot start, so
    // the loop moves on.
    for (const char *Browser : {"sensible-browser", "x-www-browser"})
        if (QProcess::startDetached(QString::fromLatin1(Browser), {URL}))
            return;
    const QString Text = QStringLiteral("Can not start Internet browser");
    // Without a handler, the message and the URL go to the warning log.
    if (OnShowError)
        OnShowError(Text, URL);
    else
        qWarning().noquote() << Text << URL;
}

void FreeProjectData(TProjectData *Module)
{
    if (!Module)
        return;
    // The module passes itself as Sender, as CreateProjectData does.
    Module->DataModuleDestroy(Module);
    delete Module;
}
