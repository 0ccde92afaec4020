#pragma once

#include <QString>

#include <atomic>
#include <mutex>

// Run-time binding of the system MediaInfo library (libmediainfo) through its C interface.
//
// The library is optional: when it cannot be loaded, or lacks one of the entry points used here,
// every wrapper answers 0 or an empty text and callers treat files as having no information.
// The load is attempted once per binding, by whichever thread first needs it; that first use is
// safe when several threads arrive together. After that the wrappers may be called from any
// thread, each thread with its own handles (a handle is never shared between threads).
class TMediaInfoLib
{
public:
    // SoName is what dlopen() is given; the process-wide binding uses "libmediainfo.so.0".
    explicit TMediaInfoLib(const QString &SoName);
    // Unloads the library when it was loaded.
    ~TMediaInfoLib();

    TMediaInfoLib(const TMediaInfoLib &) = delete;
    TMediaInfoLib &operator=(const TMediaInfoLib &) = delete;

    // Loads the library on first use; true when it and all six entry points are present.
    bool Available();
    // How many times loading was attempted (at most 1 for the life of the binding).
    int LoadAttempts() const;
    const QString &SoName() const { return FSoName; }

    // A new reader handle, or nullptr when the library is unavailable.
    void *New();
    // Opens a file on the handle; nonzero on success, 0 on failure or without the library.
    size_t Open(void *Handle, const QString &FileName);
    // The text report of the opened file ("Inform" with the reserved argument 0).
    QString Inform(void *Handle);
    // Sets an option; Handle nullptr sets a library-wide option. Returns the library's answer.
    QString Option(void *Handle, const QString &Name, const QString &Value);
    void Close(void *Handle);
    void Delete(void *Handle);

private:
    void Load();

    using TNew = void *(*)();
    using TOpen = size_t (*)(void *, const wchar_t *);
    using TInform = const wchar_t *(*)(void *, size_t);
    using TOption = const wchar_t *(*)(void *, const wchar_t *, const wchar_t *);
    using TClose = void (*)(void *);
    using TDelete = void (*)(void *);

    QString FSoName;
    std::once_flag FOnce;
    std::atomic<int> FLoadAttempts{0};
    void *FModule = nullptr;
    TNew FNew = nullptr;
    TOpen FOpen = nullptr;
    TInform FInform = nullptr;
    TOption FOption = nullptr;
    TClose FClose = nullptr;
    TDelete FDelete = nullptr;
};

// The process-wide binding of "libmediainfo.so.0". It stays loaded until the process ends
// (background threads may still be inside the library while static objects are destroyed).
TMediaInfoLib &MediaInfoLib();
