/*
 * Asks the vendor site for ver.xml over libcurl and decides whether it names a newer version.
 * FetchVersion limits protocols, redirects, time and body size, collects the body through
 * WriteBody, and aborts through Progress once the cancel flag is set. ParseVersionFile then reads
 * version and distr_path, and IsNewerVersion decides the outcome. TVersionCheck runs FetchVersion
 * on its own std::thread, with a fresh shared cancel flag for each check, and posts the answer
 * back to its own thread, where Finished is emitted. The download address and the time limit live
 * in file-scope globals.
 */
#include "main/VersionCheck.h"

#include "foundation/xml/xXML.h"

#include <QByteArray>
#include <QMetaObject>
#include <QRegularExpression>
#include <QStringList>
#include <QUrl>

#include <curl/curl.h>

#include <chrono>
#include <exception>

#ifndef TV_VENDOR_SITE
#define TV_VENDOR_SITE ""
#endif
#ifndef TV_FILE_VERSION
#define TV_FILE_VERSION "1.0.0"
#endif

namespace {

// Set by SetDownloadURL. Until then DownloadURL falls back to VendorSite; once set, even an empty
// URL is returned as it is.
QString GDownloadURL;
bool GDownloadURLSet = false;
// Atomic so that any thread may read or set it. Start copies the value once, so a change affects
// only later checks.
std::atomic<int> GTimeLimitMs{10000};

// State shared with libcurl's callbacks through their user pointer. It lives on FetchVersion's
// stack for the whole transfer.
struct TTransfer
{
    QByteArray Body;
    bool TooLarge = false;
    const std::atomic<bool> *Cancel = nullptr;
};

size_t WriteBody(char *Data, size_t Size, size_t Count, void *User)
{
    auto *T = static_cast<TTransfer *>(User);
    const size_t Bytes = Size * Count;
    // The running total is checked before appending, so Body never exceeds MaxVersionFileBytes.
    // Returning fewer bytes than were given makes libcurl fail the transfer, and TooLarge tells
    // FetchVersion why.
    if (T->Body.size() + qsizetype(Bytes) > MaxVersionFileBytes) {
        T->TooLarge = true;
        return 0; // aborts the transfer
    }
    T->Body.append(Data, qsizetype(Bytes));
    return Bytes;
}

int Progress(void *User, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
{
    const auto *T = static_cast<const TTransfer *>(User);
    // A non-zero return makes libcurl abort the transfer. Without a cancel flag it never aborts.
    return T->Cancel && T->Cancel->load() ? 1 : 0;
}

TVersionAnswer Failed(const QString &Why)
{
    TVersionAnswer A;
    A.Error = Why;
    return A;
}

} // namespace

QString VendorSite()
{
    // The environment variable wins even when it is set but empty; in that case there is no site.
    QString Site = qEnvironmentVariableIsSet("TV_VENDOR_SITE") ? qEnvironmentVariable("TV_VENDOR_SITE")
                                                               : QString::fromUtf8(TV_VENDOR_SITE);
    Site = Site.trimmed();
    while (Site.endsWith(QLatin1Char('/')))
        Site.chop(1);
    return IsWebAddress(Site) ? Site : QString();
}

QString ProgramVersion()
{
    return QStringLiteral(TV_FILE_VERSION);
}

bool IsNewerVersion(const QString &Remote, const QString &Local)
{
    const QStringList R = Remote.split(QLatin1Char('.'));
    const QStringList L = Local.split(QLatin1Char('.'));
    const auto Number = [](const QString &Part) {
        bool Ok = false;
        const qlonglong N = Part.toLongLong(&Ok);
        return Ok && N >= 0 ? N : 0;
    };
    // Only Remote's parts drive the loop. Remote "1.2" against Local "1.2.5" compares 1=1 and 2=2,
    // then returns false. "1.2.1" against "1.2" compares the missing third part as 0 and returns
    // true. A part such as "x" or "-3" counts as 0.
    for (qsizetype I = 0; I < R.size(); ++I) {
        const qlonglong A = Number(R[I]);
        const qlonglong B = I < L.size() ? Number(L[I]) : 0;
        if (A != B)
            return A > B;
    }
    return false;
}

QString DownloadURL()
{
    return GDownloadURLSet ? GDownloadURL : VendorSite();
}

void SetDownloadURL(const QString &URL)
{
    GDownloadURL = URL;
    GDownloadURLSet = true;
}

bool IsWebAddress(const QString &URL)
{
    // Any whitespace or control character anywhere refuses the address before it is parsed.
    for (const QChar C : URL)
        if (C.isSpace() || C.category() == QChar::Other_Control)
            return false;
    const QUrl Url(URL, QUrl::StrictMode);
    // Requires strict parsing, an absolute address and a non-empty host; after that, only http and
    // https pass, in any letter case.
    if (!Url.isValid() || Url.isRelative() || Url.host().isEmpty())
        return false;
    const QString Scheme = Url.scheme().toLower();
    return Scheme == QLatin1String("http") || Scheme == QLatin1String("https");
}

TVersionAnswer ParseVersionFile(const QByteArray &Body, const QString &Local)
{
    TxmlNode Root;
    try {
        // A parse error thrown as a std::exception becomes a failed answer that carries the
        // parser's message.
        Root.LoadFromString(Body);
    } catch (const std::exception &E) {
        return Failed(QStringLiteral("ver.xml is not XML: ") + QString::fromUtf8(E.what()));
    }
    const TxmlNode *Top = Root.FindNode("videoconverter");
    const TxmlNode *Version = Top ? Top->FindNode("version") : nullptr;
    TVersionAnswer A;
    if (Version)
        A.Version = QString::fromUtf8(Version->Value()).trimmed();
    static const QRegularExpression Dotted(QStringLiteral("^[0-9]+(\\.[0-9]+)*$"));
    if (A.Version.isEmpty() || !Dotted.match(A.Version).hasMatch())
        return Failed(QStringLiteral("ver.xml names no version"));
    // A distr_path that is not a web address is dropped, and the answer still succeeds without it.
    if (const TxmlNode *Path = Top->FindNode("distr_path")) {
        const QString Address = QString::fromUtf8(Path->Value()).trimmed();
        if (IsWebAddress(Address))
            A.DistrPath = Address;
    }
    A.Outcome = IsNewerVersion(A.Version, Local) ? TVersionAnswer::voNewer : TVersionAnswer::voUpToDate;
    return A;
}

TVersionAnswer FetchVersion(const QString &Site, const QString &Local, int TimeLimitMs, const std::atomic<bool> *Cancel)
{
    if (Site.isEmpty())
        return Failed(QStringLiteral("no vendor site is set"));
    CURL *Curl = curl_easy_init();
    if (!Curl)
        return Failed(QStringLiteral("libcurl could not start"));
    TTransfer T;
    T.Cancel = Cancel;
    char ErrorText[CURL_ERROR_SIZE] = {};
    // The file is looked for at the site's root, joined to the site with one slash.
    const QByteArray Url = (Site + QStringLiteral("/ver.xml")).toUtf8();
    curl_easy_setopt(Curl, CURLOPT_URL, Url.constData());
    // Only http and https are allowed, both for the first request and for each of up to five
    // redirects.
    curl_easy_setopt(Curl, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(Curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(Curl, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(Curl, CURLOPT_MAXREDIRS, 5L);
    // NOSIGNAL keeps libcurl from using signals for its timeouts, as this runs on a thread other
    // than the main one.
    curl_easy_setopt(Curl, CURLOPT_NOSIGNAL, 1L);
    // The same limit bounds the connect phase and the whole transfer, so TimeLimitMs is the
    // longest total wait.
    curl_easy_setopt(Curl, CURLOPT_TIMEOUT_MS, long(TimeLimitMs));
    curl_easy_setopt(Curl, CURLOPT_CONNECTTIMEOUT_MS, long(TimeLimitMs));
    // libcurl refuses a body whose announced size is too large. WriteBody enforces the same limit
    // while data arrives, which covers bodies of unannounced size.
    curl_easy_setopt(Curl, CURLOPT_MAXFILESIZE_LARGE, curl_off_t(MaxVersionFileBytes));
    curl_easy_setopt(Curl, CURLOPT_WRITEFUNCTION, WriteBody);
    curl_easy_setopt(Curl, CURLOPT_WRITEDATA, &T);
    // Progress callbacks are off by default in libcurl. Turning them on is what lets the cancel
    // flag be polled during the transfer.
    curl_easy_setopt(Curl, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(Curl, CURLOPT_XFERINFOFUNCTION, Progress);
    curl_easy_setopt(Curl, CURLOPT_XFERINFODATA, &T);
    curl_easy_setopt(Curl, CURLOPT_ERRORBUFFER, ErrorText);
    const CURLcode Code = curl_easy_perform(Curl);
    long Status = 0;
    // The response code is read before cleanup, since the handle is gone afterwards.
    curl_easy_getinfo(Curl, CURLINFO_RESPONSE_CODE, &Status);
    curl_easy_cleanup(Curl);
    // Size errors are reported first, because an abort by WriteBody otherwise shows up only as a
    // generic write error.
    if (T.TooLarge || Code == CURLE_FILESIZE_EXCEEDED)
        return Failed(QStringLiteral("ver.xml is larger than %1 bytes").arg(MaxVersionFileBytes));
    if (Code != CURLE_OK)
        return Failed(QString::fromUtf8(*ErrorText ? ErrorText : curl_easy_strerror(Code)));
    // A completed transfer with an HTTP error status, such as 404, is still a failure.
    if (Status >= 400)
        return Failed(QStringLiteral("HTTP status %1").arg(Status));
    return ParseVersionFile(T.Body, Local);
}

// ---------------------------------------------------------------------------------------------

TVersionCheck::TVersionCheck(QObject *Parent) : QObject(Parent)
{
    // Registration lets TVersionAnswer be passed through queued connections to Finished.
    qRegisterMetaType<TVersionAnswer>();
}

TVersionCheck::~TVersionCheck()
{
    // Sets the current check's cancel flag and waits for its thread. A cancelled thread posts
    // nothing, so Finished is not sent.
    Join();
}

int TVersionCheck::TimeLimitMs()
{
    return GTimeLimitMs.load();
}

void TVersionCheck::SetTimeLimitMs(int Ms)
{
    GTimeLimitMs.store(Ms);
}

void TVersionCheck::Join()
{
    if (FCancel)
        FCancel->store(true);
    if (FThread.joinable())
        FThread.join();
}

bool TVersionCheck::Start()
{
    // FRunning is cleared only on the owner's thread, when the answer is delivered, so a second
    // Start before then is refused.
    if (FRunning)
        return false;
    if (FThread.joinable())
        FThread.join(); // the previous check has handed its answer over already
    FRunning = true;
    // Each check gets its own flag. The thread holds a shared copy, so the flag outlives a later
    // Start that replaces FCancel.
    FCancel = std::make_shared<std::atomic<bool>>(false);
    // Site, version and limit are read here, on the calling thread, and copied into the thread's
    // lambda.
    const QString Site = VendorSite();
    const QString Local = ProgramVersion();
    const int Limit = TimeLimitMs();
    FThread = std::thread([this, Cancel = FCancel, Site, Local, Limit] {
        TVersionAnswer Answer;
        try {
            // FetchVersion reports its failures in the answer; the catch turns any std::exception
            // it lets through into a failed answer as well.
            Answer = FetchVersion(Site, Local, Limit, Cancel.get());
        } catch (const std::exception &E) {
            Answer = Failed(QString::fromUtf8(E.what()));
        }
        // A cancelled check posts nothing back.
        if (Cancel->load())
            return;
        // The owner waits for this thread before it goes, so it is alive here; the queued call
        // is dropped with the object when it is destroyed before the call is delivered.
        QMetaObject::invokeMethod(
            this,
            [this, Answer] {
                FRunning = false;
                emit Finished(Answer);
            },
            Qt::QueuedConnection);
    });
    return true;
}
