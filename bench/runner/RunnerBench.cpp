// Throughput of the console runner: a program prints 50 MB of short progress-like lines, read
// through the runner in 255-byte pieces (callback and collecting forms), next to the same
// program writing the same bytes to /dev/null. Run by hand: bench_runner [megabytes].
#include "runner/ConsoleOutput.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include <chrono>
#include <cstdio>

namespace {

// Counts what ExecConsole hands to its callback. Chars adds up the length of each piece and Pieces
// counts the calls. The process id is ignored, the bool is never touched, and each call returns 0.
class TCounter : public IConsoleCallback
{
public:
    void SetProcessID(qint64) override {}
    int MyCallbackFunction(const QString &UserData, bool &) override
    {
        // These are QString characters, which main compares with the file's size in bytes. The
        // generated lines are plain ASCII, so each byte should become one character.
        Chars += UserData.size();
        ++Pieces;
        return 0;
    }
    qint64 Chars = 0;
    qint64 Pieces = 0;
};

// Wall time of one call of Fn, measured with the steady clock.
template <typename F> double Seconds(F &&Fn)
{
    const auto Start = std::chrono::steady_clock::now();
    Fn();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - Start).count();
}

// Builds the arguments for /bin/sh -c Script, with "sh" as $0 and File as $1. The scripts quote
// "$1", so the path never becomes part of the script's text.
QStringList Sh(const QString &Script, const QString &File)
{
    return {QStringLiteral("/bin/sh"), QStringLiteral("-c"), Script, QStringLiteral("sh"), File};
}

void Report(const char *What, double Bytes, double Sec)
{
    std::printf("%-52s %8.3f s %9.1f MB/s\n", What, Sec, Bytes / Sec / 1e6);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication App(argc, argv);
    const qint64 Megabytes = argc > 1 ? QByteArray(argv[1]).toLongLong() : 50;
    // Decimal megabytes: the default of 50 gives a target of 50,000,000 bytes.
    const qint64 Target = Megabytes * 1000 * 1000;

    QTemporaryDir Tmp;
    const QString Data = Tmp.filePath(QStringLiteral("lines.txt"));
    {
        QFile F(Data);
        if (!F.open(QIODevice::WriteOnly))
            return 1;
        QByteArray Block;
        // Adds whole lines until the block holds at least 1 MiB. Numbers in the lines grow with I,
        // so later lines are longer.
        for (int I = 0; Block.size() < (1 << 20); ++I)
            Block += "frame= " + QByteArray::number(I) +
                     " fps= 25 q=2.0 size= 1024kB time=00:00:" + QByteArray::number(I % 60) +
                     ".00 bitrate= 512.0kbits/s\n";
        // Writes whole blocks until Written reaches Target, so the file is at least Target in
        // size. With a block just over 1,048,576 bytes, 50 MB takes 48 blocks. Bytes below is
        // taken from the file's real size for this reason.
        for (qint64 Written = 0; Written < Target; Written += Block.size())
            F.write(Block);
    }
    const double Bytes = static_cast<double>(QFile(Data).size());
    std::printf("%.1f MB of %s lines\n", Bytes / 1e6, "~80-byte");

    for (int Round = 0; Round < 2; ++Round) {
        std::printf("round %d\n", Round + 1);
        Report("cat > /dev/null (baseline)", Bytes,
               Seconds([&] { ExecConsole(QString(), Sh(QStringLiteral("cat \"$1\" >/dev/null"), Data), nullptr); }));
        TCounter C;
        Report("cat through runner, callback per piece", Bytes,
               Seconds([&] { ExecConsole(QString(), Sh(QStringLiteral("cat \"$1\""), Data), &C); }));
        // Every byte should reach the callback. A smaller count means part of the output never
        // arrived.
        if (C.Chars != static_cast<qint64>(Bytes))
            std::printf("  LOST OUTPUT: %lld of %.0f\n", static_cast<long long>(C.Chars), Bytes);
        std::printf("  %lld pieces, %.1f bytes each\n", static_cast<long long>(C.Pieces), Bytes / C.Pieces);
        QString Out;
        Report("cat through runner, collected", Bytes,
               Seconds([&] { GetConsoleOutput(Out, QString(), Sh(QStringLiteral("cat \"$1\""), Data), nullptr); }));
        Report("cat | dd bs=255 > /dev/null (255-byte pipe reads)", Bytes, Seconds([&] {
                   ExecConsole(QString(), Sh(QStringLiteral("cat \"$1\" | dd bs=255 of=/dev/null 2>/dev/null"), Data),
                               nullptr);
               }));
        Report("grep --line-buffered > /dev/null (one write a line)", Bytes, Seconds([&] {
                   ExecConsole(QString(), Sh(QStringLiteral("grep --line-buffered '' \"$1\" >/dev/null"), Data),
                               nullptr);
               }));
        Report("grep --line-buffered | cat > /dev/null (same, one pipe)", Bytes, Seconds([&] {
                   ExecConsole(QString(), Sh(QStringLiteral("grep --line-buffered '' \"$1\" | cat >/dev/null"), Data),
                               nullptr);
               }));
        TCounter L;
        Report("grep --line-buffered through runner, callback", Bytes, Seconds([&] {
                   ExecConsole(QString(), Sh(QStringLiteral("grep --line-buffered '' \"$1\""), Data), &L);
               }));
        std::printf("  %lld pieces, %.1f bytes each\n", static_cast<long long>(L.Pieces), Bytes / L.Pieces);
    }
    return 0;
}
