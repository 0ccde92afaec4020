// Adds 10,000 files to a file store in one batch and reports the time to the last appended row,
// the time until a trivial information level has been applied to every row, the time of a
// snapshot copy, and the peak resident memory. Run by hand:
//   bench_filestore [count]
#include "core/BusSubjects.h"
#include "core/MessageBus.h"
#include "files/FileStore.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <sys/resource.h>

#include <cstdio>

namespace {

long PeakRssKb()
{
    rusage Usage{};
    getrusage(RUSAGE_SELF, &Usage);
    return Usage.ru_maxrss;
}

struct TNoInfo : TInfoObject
{
};

// A store whose information level does nothing but hand back an empty object, so the
// figures show the store's own costs: rows, index, messages and the result round trip.
class TBenchStore : public TFileStore
{
public:
    using TFileStore::TFileStore;
    ~TBenchStore() override { StopInfoTasks(); }
    std::unique_ptr<TInfoObject> LoadInfo(const QString &, int) override { return std::make_unique<TNoInfo>(); }
    void ApplyInfo(TInfoObject *, int) override {}
};

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication App(argc, argv);
    const int Count = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 10000;

    TMessageBus Bus;
    MessageBus = &Bus;
    int Updates = 0;
    Bus.Subscribe(
        BusSubject::FilesFileUpdate,
        TMessageBusClientEvent(&Updates, [&Updates](void *, const QString &, const QVariant &) { ++Updates; }));

    QTemporaryDir Dir;
    QStringList Paths;
    Paths.reserve(Count);
    for (int i = 0; i < Count; ++i) {
        const QString Path = Dir.path() + QStringLiteral("/clip %1.avi").arg(i, 5, 10, QLatin1Char('0'));
        QFile F(Path);
        if (!F.open(QIODevice::WriteOnly))
            return 1;
        F.write("0123456789");
        Paths << Path;
    }
    const long RssBefore = PeakRssKb();

    TBenchStore Store(QStringLiteral("files"));
    Store.Data(); // build the table outside the timing
    QElapsedTimer T;
    T.start();
    Store.BeginUpdate();
    for (const QString &P : Paths)
        Store.AddFile(nullptr, P);
    const qint64 AppendNs = T.nsecsElapsed();
    Store.EndUpdate(true);
    const qint64 EndUpdateNs = T.nsecsElapsed();

    QDeadlineTimer Deadline(120000);
    while (Updates < Count && !Deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    const qint64 LoadedNs = T.nsecsElapsed();
    const long RssAfterAdd = PeakRssKb();

    // Adding the same paths again: N index look-ups, no new rows.
    T.restart();
    Store.BeginUpdate();
    for (const QString &P : Paths)
        Store.AddFile(nullptr, P);
    Store.EndUpdate(false);
    const qint64 AgainNs = T.nsecsElapsed();

    TBenchStore Temp(QStringLiteral("Temp"));
    Temp.Data();
    T.restart();
    Temp.CopyFrom(Store);
    const qint64 CopyNs = T.nsecsElapsed();

    std::printf("rows                         %d (table %d)\n", Count, Store.Data()->RecordCount());
    std::printf("append to last row           %.1f ms\n", AppendNs / 1e6);
    std::printf("EndUpdate (work sent)        %.1f ms\n", (EndUpdateNs - AppendNs) / 1e6);
    std::printf("all rows loaded (1 level)    %.1f ms (%d updates)\n", LoadedNs / 1e6, Updates);
    std::printf("same paths again             %.1f ms\n", AgainNs / 1e6);
    std::printf("snapshot copy                %.1f ms\n", CopyNs / 1e6);
    std::printf("peak RSS before / after add  %ld / %ld KB (+%ld KB)\n", RssBefore, RssAfterAdd,
                RssAfterAdd - RssBefore);
    MessageBus = nullptr;
    return Updates == Count ? 0 : 2;
}
