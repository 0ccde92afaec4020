/*
 * Tests ResolveShortcut, which reads a Windows shell link (.lnk) file and turns its target into a
 * path of this system, on link images built byte by byte. TLinkLayout names the parts a link
 * holds, and BuildLink writes them in file order through little-endian helpers, patching sizes and
 * offsets once the parts after them are known. The fixture writes each image to a file in a
 * temporary folder before resolving it. Well-formed links, targets that exist here, and truncated,
 * damaged or unreadable files are covered; every failure must give empty text.
 */
#include "core/FileUtils.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <functional>

namespace {

// Builds Windows shell shortcut (.lnk) images: header, optional item id list, link info with a
// local base path and/or a network share, and an optional relative path in the string data.
struct TLinkLayout
{
    QByteArray IdList;
    QString LocalBase;
    // These bytes are written as they are; LocalBase goes through toLatin1 instead.
    QByteArray LocalBaseAnsi; // raw 8-bit form; taken instead of LocalBase when set
    // When set, the link info uses its larger header with two Unicode offset fields.
    QString LocalBaseUnicode; // written in the Unicode fields of the link info when set
    QString Suffix;
    QString NetName;
    QString RelativePath;
    // No setter clears it, so every layout built here has link info.
    bool WithLinkInfo = true;

    // Fluent setters, so that each case names only what it uses.
    TLinkLayout &Ids(const QByteArray &V) { return IdList = V, *this; }
    TLinkLayout &Local(const QString &V) { return LocalBase = V, *this; }
    TLinkLayout &Ansi(const QByteArray &V) { return LocalBaseAnsi = V, *this; }
    TLinkLayout &Wide(const QString &V) { return LocalBaseUnicode = V, *this; }
    TLinkLayout &Suf(const QString &V) { return Suffix = V, *this; }
    TLinkLayout &Net(const QString &V) { return NetName = V, *this; }
    TLinkLayout &Rel(const QString &V) { return RelativePath = V, *this; }
};

// Little-endian: the low byte first, so 0x1234 appends 34 12.
void PutU16(QByteArray &B, quint16 V)
{
    B.append(char(V & 0xFF)).append(char(V >> 8));
}

void PutU32(QByteArray &B, quint32 V)
{
    for (int i = 0; i < 4; ++i)
        B.append(char((V >> (8 * i)) & 0xFF));
}

// Overwrites four bytes in place; Pos + 3 must already lie inside B.
void SetU32(QByteArray &B, qsizetype Pos, quint32 V)
{
    for (int i = 0; i < 4; ++i)
        B[Pos + i] = char((V >> (8 * i)) & 0xFF);
}

// Writes each UTF-16 unit of the string followed by a zero unit, so "été 日本" takes 6 units plus
// the terminator.
QByteArray Utf16z(const QString &S)
{
    QByteArray B;
    for (QChar C : S)
        PutU16(B, C.unicode());
    PutU16(B, 0);
    return B;
}

// Writes the fixed header, the optional id list, the link info, the optional relative path and the
// terminal block. The flag bits tell the reader which optional parts follow: 0x1 for the id list,
// 0x2 for the link info, 0x8 for the relative path.
QByteArray BuildLink(const TLinkLayout &S)
{
    const bool Unicode = !S.LocalBaseUnicode.isEmpty();
    quint32 Flags = 0x80; // IsUnicode string data
    if (!S.IdList.isEmpty())
        Flags |= 0x1;
    if (S.WithLinkInfo)
        Flags |= 0x2;
    if (!S.RelativePath.isEmpty())
        Flags |= 0x8;

    QByteArray B;
    PutU32(B, 0x4C);
    B.append(QByteArray::fromHex("0114020000000000C000000000000046"));
    PutU32(B, Flags);
    PutU32(B, 0x20);             // attributes
    B.append(QByteArray(24, 0)); // times
    PutU32(B, 1000);             // file size
    PutU32(B, 0);                // icon index
    PutU32(B, 1);                // show command
    B.append(QByteArray(12, 0)); // hot key, reserved
    // The fixed header must be exactly 76 bytes, so the link info of a layout without an id list
    // starts at offset 76, which the damage tests rely on.
    EXPECT_EQ(B.size(), 76);

    if (!S.IdList.isEmpty()) {
        // A 16-bit size that counts the list bytes but not itself.
        PutU16(B, quint16(S.IdList.size()));
        B.append(S.IdList);
    }
    if (S.WithLinkInfo) {
        const bool Local = !S.LocalBase.isEmpty() || !S.LocalBaseAnsi.isEmpty() || Unicode;
        const bool Net = !S.NetName.isEmpty();
        // The short header holds seven 32-bit fields, at offsets 0 through 24: total size, header
        // size, flags, and the offsets of the volume id, base path, network link and suffix. The
        // Unicode form adds the offsets at 28 and 32, giving 0x24.
        const quint32 HeaderSize = Unicode ? 0x24 : 0x1C;
        QByteArray Info(HeaderSize, 0);
        SetU32(Info, 4, HeaderSize);
        SetU32(Info, 8, (Local ? 1u : 0u) | (Net ? 2u : 0u));
        if (Local) {
            // The volume id block is 0x11 bytes: four 32-bit fields and one NUL label, 16 + 1 =
            // 17.
            SetU32(Info, 12, quint32(Info.size())); // volume id: size, drive type, serial, label offset, label
            PutU32(Info, 0x11);
            PutU32(Info, 3);
            PutU32(Info, 0x1234);
            PutU32(Info, 0x10);
            Info.append('\0');
            SetU32(Info, 16, quint32(Info.size()));
            // The base path is a NUL-terminated 8-bit string right after the volume id.
            Info.append(S.LocalBaseAnsi.isEmpty() ? S.LocalBase.toLatin1() : S.LocalBaseAnsi).append('\0');
        }
        if (Net) {
            SetU32(Info, 20, quint32(Info.size()));
            const QByteArray Name = S.NetName.toLatin1();
            // The block size counts the 0x14-byte block header, the name and its NUL; the name
            // offset field is 0x14, just past that header.
            PutU32(Info, quint32(0x14 + Name.size() + 1));
            PutU32(Info, 0);
            PutU32(Info, 0x14);
            PutU32(Info, 0);
            PutU32(Info, 0x20000);
            Info.append(Name).append('\0');
        }
        SetU32(Info, 24, quint32(Info.size()));
        // The suffix is always written, so an empty one is a single NUL.
        Info.append(S.Suffix.toLatin1()).append('\0');
        if (Unicode) {
            SetU32(Info, 28, quint32(Info.size()));
            Info.append(Utf16z(S.LocalBaseUnicode));
            SetU32(Info, 32, quint32(Info.size()));
            Info.append(Utf16z(S.Suffix));
        }
        // The total size is set last, once every part has been appended.
        SetU32(Info, 0, quint32(Info.size()));
        B.append(Info);
    }
    if (!S.RelativePath.isEmpty()) {
        // A count of UTF-16 units followed by the units, without a terminator.
        PutU16(B, quint16(S.RelativePath.size()));
        for (QChar C : S.RelativePath)
            PutU16(B, C.unicode());
    }
    PutU32(B, 0); // terminal extra data block
    return B;
}

class ShellLinkTest : public ::testing::Test
{
protected:
    QTemporaryDir Dir;

    // Truncate matters when a name is reused, so that no bytes of an earlier image remain.
    QString Resolve(const QByteArray &Image, const QString &Name = QStringLiteral("link.lnk"))
    {
        const QString Path = Dir.filePath(Name);
        QFile F(Path);
        EXPECT_TRUE(F.open(QIODevice::WriteOnly | QIODevice::Truncate));
        F.write(Image);
        F.close();
        return ResolveShortcut(Path);
    }

    // Windows form of an existing path of this system, as a link made under Wine would hold it.
    static QString WinePath(const QString &Path)
    {
        // replace works on the copy P, leaving the caller's Path unchanged.
        QString P = Path;
        return QStringLiteral("Z:") + P.replace('/', '\\');
    }
};

// The drive letter is dropped and backslashes become slashes, so "D:\Share" plus suffix
// "sub\clip.avi" gives "/Share/sub/clip.avi". The Unicode base path wins over the 8-bit one, 8-bit
// text decodes from both the Windows code page and UTF-8, a share alone becomes
// "//server/share/...", and a local path is preferred to a share.
TEST_F(ShellLinkTest, TargetsOfWellFormedLinks)
{
    const struct
    {
        const char *Name;
        TLinkLayout Layout;
        QString Expected;
    } Cases[] = {
        {"local base path", TLinkLayout().Local("C:\\Videos\\clip.avi"), "/Videos/clip.avi"},
        {"after an item id list",
         TLinkLayout()
             .Ids(QByteArray::fromHex("14001F50E04FD020EA3A6910A2D808002B30309D0000"))
             .Local("C:\\Videos\\clip.avi"),
         "/Videos/clip.avi"},
        {"base path and suffix", TLinkLayout().Local("D:\\Share").Suf("sub\\clip.avi"), "/Share/sub/clip.avi"},
        {"Unicode base path wins over the 8-bit one",
         TLinkLayout().Local("C:\\Vid?os\\?t?.mkv").Wide(QStringLiteral("C:\\Vidéos\\été 日本.mkv")),
         QStringLiteral("/Vidéos/été 日本.mkv")},
        {"8-bit text in the Windows code page", TLinkLayout().Ansi(QByteArray("C:\\Vid\xe9os\\a.avi")),
         QStringLiteral("/Vidéos/a.avi")},
        {"8-bit UTF-8 text", TLinkLayout().Ansi(QByteArray("C:\\Vid\xc3\xa9os\\a.avi")),
         QStringLiteral("/Vidéos/a.avi")},
        {"network share only", TLinkLayout().Suf("dir\\a.avi").Net("\\\\server\\share"), "//server/share/dir/a.avi"},
        {"local form preferred to the share", TLinkLayout().Local("E:\\a.avi").Net("\\\\server\\share"), "/a.avi"},
        {"drive root", TLinkLayout().Local("C:\\"), "/"},
    };
    for (const auto &C : Cases)
        EXPECT_EQ(Resolve(BuildLink(C.Layout)), C.Expected) << C.Name;
}

TEST_F(ShellLinkTest, ExistingTargetsOnThisSystem)
{
    ASSERT_TRUE(QDir(Dir.path()).mkpath("media/sub"));
    // Creates an empty file; the temporary QFile closes it at the end of the statement.
    QFile(Dir.filePath("media/clip.avi")).open(QIODevice::WriteOnly);
    const QString Clip = Dir.filePath("media/clip.avi");

    // A Windows path whose drive-less form exists here.
    EXPECT_EQ(Resolve(BuildLink(TLinkLayout().Local(WinePath(Clip)))), Clip);
    // A link copied from Windows along with its target: the relative path beside the link finds it.
    EXPECT_EQ(Resolve(BuildLink(TLinkLayout().Local("C:\\Gone\\clip.avi").Rel(".\\media\\clip.avi"))), Clip);
    // The relative path is taken from the link's own folder, so "..\clip.avi" beside
    // media/sub/up.lnk reaches media/clip.avi even though the stored local path is gone.
    EXPECT_EQ(Resolve(BuildLink(TLinkLayout().Local("C:\\Gone\\clip.avi").Rel("..\\clip.avi")),
                      QStringLiteral("media/sub/up.lnk")),
              Clip);
    // Neither exists: the converted local path is the answer.
    EXPECT_EQ(Resolve(BuildLink(TLinkLayout().Local("C:\\Gone\\clip.avi").Rel(".\\nothing.avi"))), "/Gone/clip.avi");
}

// The full image resolves, but every cut that drops any byte before the terminal block gives empty
// text, down to the empty file.
TEST_F(ShellLinkTest, TruncatedLinksGiveEmptyText)
{
    const QByteArray Full = BuildLink(TLinkLayout()
                                          .Ids(QByteArray(10, 'i'))
                                          .Local("C:\\Videos\\clip.avi")
                                          .Wide("C:\\Videos\\clip.avi")
                                          .Net("\\\\srv\\x"));
    ASSERT_EQ(Resolve(Full), "/Videos/clip.avi");
    const qsizetype LinkInfoEnd = Full.size() - 4; // everything before the terminal block is needed
    for (qsizetype Len = 0; Len < LinkInfoEnd; ++Len)
        EXPECT_EQ(Resolve(Full.left(Len)), QString()) << "cut at " << Len;
}

TEST_F(ShellLinkTest, DamagedLinksGiveEmptyText)
{
    const QByteArray Good = BuildLink(TLinkLayout().Local("C:\\Videos\\clip.avi"));
    // Good has no id list, so its link info starts right after the 76-byte header.
    const qsizetype Info = 76;
    // Copies Good and overwrites one 32-bit field, so each case damages exactly one value.
    auto Patched = [&](qsizetype Pos, quint32 Value) {
        QByteArray B = Good;
        SetU32(B, Pos, Value);
        return B;
    };
    const struct
    {
        const char *Name;
        QByteArray Image;
    } Cases[] = {
        {"empty file", QByteArray()},
        {"text file", QByteArray("[InternetShortcut]\r\nURL=http://example.invalid/\r\n")},
        {"zeros", QByteArray(300, '\0')},
        {"random bytes", QByteArray::fromHex("4c00000001140200aabbccdd5566778899").leftJustified(400, '\x7f')},
        {"wrong header size", Patched(0, 0x4D)},
        {"wrong class id", Patched(4, 0x11111111)},
        {"item id list runs past the end",
         [&] {
             // Flags 0x83 announce an id list, and the inserted size 0xFFFF claims far more bytes
             // than the file holds.
             QByteArray B = Patched(20, 0x83);
             B.insert(76, "\xff\xff", 2);
             return B;
         }()},
        {"link info larger than the file", Patched(Info, 0x7FFFFFFF)},
        {"link info smaller than its header", Patched(Info, 8)},
        {"header size larger than the link info", Patched(Info + 4, 0x1000)},
        {"base path offset outside the link info", Patched(Info + 16, 0x10000)},
        {"base path offset near 4 GiB", Patched(Info + 16, 0xFFFFFFF0)},
        {"suffix offset outside", Patched(Info + 24, 0x7FFFFFF0)},
        {"no link info and no relative path", Patched(20, 0x80)},
        {"network link offset outside",
         [&] {
             // Flags 3 announce a network block as well, whose offset then points far outside the
             // link info.
             QByteArray B = Patched(Info + 8, 3);
             SetU32(B, Info + 20, 0xFFFFFF00);
             return B;
         }()},
        {"unterminated base path",
         [&] {
             QByteArray B = Good;
             // The low byte of the link info size suffices because this link info is under 256
             // bytes. Its last byte is the suffix's NUL, and the base path starts at 0x1C + 0x11 =
             // 0x2D, so filling from there through End leaves the base path without a terminator
             // inside the link info.
             const qsizetype End = Info + qsizetype(quint8(B[Info])) - 1; // the suffix's terminator
             for (qsizetype i = Info + 0x2D; i <= End; ++i)
                 B[i] = 'A';
             B.truncate(End + 1);
             // Rewrites the size so the shortened link info stays consistent and only the missing
             // terminator is wrong.
             SetU32(B, Info, quint32(B.size() - Info));
             return B;
         }()},
    };
    for (const auto &C : Cases)
        EXPECT_EQ(Resolve(C.Image), QString()) << C.Name;
}

// Overwriting any single byte with an extreme value must never make the reader fail badly;
// the result is whatever the damaged link still says: nothing, or a path of this system that
// holds no NUL (a name cut at a NUL would open another file).
TEST_F(ShellLinkTest, SingleByteDamageIsHandled)
{
    const QByteArray Good = BuildLink(TLinkLayout()
                                          .Ids(QByteArray(6, 'i'))
                                          .Local("C:\\V\\a.avi")
                                          .Wide("C:\\V\\a.avi")
                                          .Suf("s")
                                          .Net("\\\\n\\s")
                                          .Rel(".\\a.avi"));
    // Every byte is tried with each of three values, so the number of resolves is three times the
    // image size.
    for (qsizetype i = 0; i < Good.size(); ++i) {
        for (char V : {'\0', '\xff', '\x80'}) {
            QByteArray B = Good;
            B[i] = V;
            const QString Target = Resolve(B);
            // Accepted results: empty text, or an absolute path that holds no NUL character.
            EXPECT_TRUE(Target.isEmpty() || (Target.startsWith(u'/') && !Target.contains(QChar(u'\0'))))
                << "byte " << i << " set to " << int(quint8(V)) << ": " << Target.toStdString();
        }
    }
}

TEST_F(ShellLinkTest, UnreadableFilesGiveEmptyText)
{
    // An empty name, a file that does not exist, and a folder all give empty text.
    EXPECT_EQ(ResolveShortcut(QString()), QString());
    EXPECT_EQ(ResolveShortcut(Dir.filePath("missing.lnk")), QString());
    EXPECT_EQ(ResolveShortcut(Dir.path()), QString());
}

} // namespace
