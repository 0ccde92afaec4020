#pragma once

#include <QObject>
#include <QString>

#include <atomic>
#include <memory>
#include <thread>

// Asking the vendor's web site whether a newer version exists. The site names the newest version
// and its download address in "ver.xml" at its root:
//   <videoconverter><version>1.0.0.13</version><distr_path>https://...</distr_path></videoconverter>

// The vendor's web site ("https://host", no trailing slash), from the build setting
// TV_VENDOR_SITE; the environment variable of the same name overrides it. Empty: no site, so no
// check can be made and no page opened.
QString VendorSite();
// The program's own version (dot-separated decimal numbers).
QString ProgramVersion();

// True when Remote names a later version than Local. The parts of both at "." are compared as
// numbers from the first (a part that is not a decimal number, or missing in Local, counts as 0);
// the first difference decides, and Remote running out of parts means "not newer".
bool IsNewerVersion(const QString &Remote, const QString &Local);

// The address offered for downloading: the product page (the vendor's site) until a check found
// a usable download address. UI thread.
QString DownloadURL();
void SetDownloadURL(const QString &URL);

// True for an address the browser may be given: absolute http or https with a host, nothing
// that the desktop's opener would run or read locally.
bool IsWebAddress(const QString &URL);

struct TVersionAnswer
{
    enum TOutcome { voFailed, voUpToDate, voNewer };
    TOutcome Outcome = voFailed;
    QString Version;   // the version the site names; empty when the check failed
    QString DistrPath; // the download address, only when it is a web address
    QString Error;     // why the check failed, for the log
};

// Reads the body of "ver.xml": the version and the download address (dropped unless it is a web
// address). Outcome is voFailed when the body is not the expected document; otherwise it is
// decided against Local.
TVersionAnswer ParseVersionFile(const QByteArray &Body, const QString &Local);

// The whole exchange, blocking: at most MaxVersionFileBytes of body and TimeLimitMs in total
// (connecting, waiting and reading together). Cancel, when set, stops it early. Any thread.
TVersionAnswer FetchVersion(const QString &Site, const QString &Local, int TimeLimitMs,
                            const std::atomic<bool> *Cancel = nullptr);

constexpr qsizetype MaxVersionFileBytes = 64 * 1024;

// One check run on its own thread. Start returns at once; Finished arrives on the owner's
// (UI) thread. Destroying the object stops a running check and waits for its thread, which ends
// within a fraction of a second of being told; Finished is then never sent.
class TVersionCheck : public QObject
{
    Q_OBJECT
public:
    explicit TVersionCheck(QObject *Parent = nullptr);
    ~TVersionCheck() override;

    // The total time limit of checks started from now on (tests shorten it).
    static int TimeLimitMs();
    static void SetTimeLimitMs(int Ms);

    // Starts a check of the current vendor site; false while one is still running.
    bool Start();
    bool Running() const noexcept { return FRunning; }

signals:
    void Finished(const TVersionAnswer &Answer);

private:
    void Join();

    std::thread FThread;
    std::shared_ptr<std::atomic<bool>> FCancel;
    bool FRunning = false;
};

Q_DECLARE_METATYPE(TVersionAnswer)
