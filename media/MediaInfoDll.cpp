#include "media/MediaInfoDll.h"

#include <dlfcn.h>

#include <mutex>
#include <string>

namespace {

std::wstring ToWide(const QString &Text)
{
    return Text.toStdWString();
}

QString FromWide(const wchar_t *Text)
{
    return Text ? QString::fromWCharArray(Text) : QString();
}

// The library answers a library-wide option (handle 0) in one shared buffer that it writes
// without a lock, so option calls from several threads are made one at a time and the answer is
// copied before the next call.
std::mutex OptionLock;

} // namespace

TMediaInfoLib::TMediaInfoLib(const QString &SoName) : FSoName(SoName) {}

TMediaInfoLib::~TMediaInfoLib()
{
    if (FModule)
        dlclose(FModule);
}

void TMediaInfoLib::Load()
{
    ++FLoadAttempts;
    void *Module = dlopen(FSoName.toLocal8Bit().constData(), RTLD_NOW | RTLD_LOCAL);
    if (!Module)
        return;
    // The wide ("MediaInfo_") entry points take and return wchar_t texts, so no 8-bit character
    // set option is involved.
    auto New = reinterpret_cast<TNew>(dlsym(Module, "MediaInfo_New"));
    auto Close = reinterpret_cast<TClose>(dlsym(Module, "MediaInfo_Close"));
    auto Delete = reinterpret_cast<TDelete>(dlsym(Module, "MediaInfo_Delete"));
    auto Open = reinterpret_cast<TOpen>(dlsym(Module, "MediaInfo_Open"));
    auto Inform = reinterpret_cast<TInform>(dlsym(Module, "MediaInfo_Inform"));
    auto Option = reinterpret_cast<TOption>(dlsym(Module, "MediaInfo_Option"));
    if (!New || !Close || !Delete || !Open || !Inform || !Option) {
        dlclose(Module);
        return;
    }
    FNew = New;
    FClose = Close;
    FDelete = Delete;
    FOpen = Open;
    FInform = Inform;
    FOption = Option;
    FModule = Module;
}

bool TMediaInfoLib::Available()
{
    std::call_once(FOnce, [this] { Load(); });
    return FModule != nullptr;
}

int TMediaInfoLib::LoadAttempts() const
{
    return FLoadAttempts;
}

void *TMediaInfoLib::New()
{
    return Available() ? FNew() : nullptr;
}

size_t TMediaInfoLib::Open(void *Handle, const QString &FileName)
{
    if (!Available() || !Handle)
        return 0;
    const std::wstring Name = ToWide(FileName);
    return FOpen(Handle, Name.c_str());
}

QString TMediaInfoLib::Inform(void *Handle)
{
    if (!Available() || !Handle)
        return QString();
    // The text belongs to the library and is valid until the next call on this handle.
    return FromWide(FInform(Handle, 0));
}

QString TMediaInfoLib::Option(void *Handle, const QString &Name, const QString &Value)
{
    if (!Available())
        return QString();
    const std::wstring WName = ToWide(Name);
    const std::wstring WValue = ToWide(Value);
    std::lock_guard<std::mutex> Guard(OptionLock);
    return FromWide(FOption(Handle, WName.c_str(), WValue.c_str()));
}

void TMediaInfoLib::Close(void *Handle)
{
    if (Available() && Handle)
        FClose(Handle);
}

void TMediaInfoLib::Delete(void *Handle)
{
    if (Available() && Handle)
        FDelete(Handle);
}

TMediaInfoLib &MediaInfoLib()
{
    // Never destroyed: unloading the library while the process ends could pull its code from
    // under a background thread that is still reading a file.
    static TMediaInfoLib *Lib = new TMediaInfoLib(QStringLiteral("libmediainfo.so.0"));
    return *Lib;
}
