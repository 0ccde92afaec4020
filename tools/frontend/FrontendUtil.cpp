/*
 * Text helpers for the encoder front ends: ASCII case folding, prefix and suffix tests, splitting,
 * extraction of extensions, strict number parsing and formatting, frame sizes, name hashes and
 * absolute paths. The parsers return nothing rather than a partial value, and numbers go through
 * std::from_chars and std::to_chars, which ignore the process locale.
 */
#include "tools/frontend/FrontendUtil.h"

#include <charconv>
#include <cstdio>
#include <unistd.h>

namespace frontend {

std::string ToLower(std::string_view Text)
{
    std::string Result(Text);
    // Only ASCII letters are folded; the bytes of multibyte UTF-8 characters are left unchanged.
    for (char &C : Result)
        if (C >= 'A' && C <= 'Z')
            C = char(C - 'A' + 'a');
    return Result;
}

bool StartsWith(std::string_view Text, std::string_view Prefix)
{
    // substr clamps to the text's length, so a prefix longer than Text simply compares unequal.
    return Text.substr(0, Prefix.size()) == Prefix;
}

bool EndsWith(std::string_view Text, std::string_view Suffix)
{
    return Text.size() >= Suffix.size() && Text.substr(Text.size() - Suffix.size()) == Suffix;
}

std::vector<std::string> Split(std::string_view Text, char Delimiter)
{
    std::vector<std::string> Parts;
    size_t Start = 0;
    // Every delimiter starts a new part: "" gives one empty part, "a::b" gives "a", "", "b", and a
    // trailing delimiter adds an empty last part.
    while (true) {
        const size_t Pos = Text.find(Delimiter, Start);
        Parts.emplace_back(Text.substr(Start, Pos == std::string_view::npos ? std::string_view::npos : Pos - Start));
        if (Pos == std::string_view::npos)
            break;
        Start = Pos + 1;
    }
    return Parts;
}

std::string FileExtension(std::string_view Path)
{
    const size_t Slash = Path.find_last_of('/');
    const std::string_view Name = Slash == std::string_view::npos ? Path : Path.substr(Slash + 1);
    const size_t Dot = Name.find_last_of('.');
    // A name whose only dot is its first character (".profile") has no extension; "clip.tar.GZ"
    // gives "gz".
    if (Dot == std::string_view::npos || Dot == 0)
        return {};
    return ToLower(Name.substr(Dot + 1));
}

std::optional<long long> ParseInt(std::string_view Text)
{
    // std::from_chars refuses a leading '+', so it is dropped here; a lone "+" becomes empty and
    // is refused below.
    if (!Text.empty() && Text.front() == '+')
        Text.remove_prefix(1);
    long long Value = 0;
    const auto [End, Error] = std::from_chars(Text.data(), Text.data() + Text.size(), Value);
    // The whole text must be consumed ("12abc" is refused), and a value outside long long reports
    // result_out_of_range.
    if (Text.empty() || Error != std::errc() || End != Text.data() + Text.size())
        return std::nullopt;
    return Value;
}

std::optional<double> ParseNumber(std::string_view Text)
{
    std::string Copy(Text);
    // A comma counts as the decimal point, so "2,5" reads as 2.5.
    for (char &C : Copy)
        if (C == ',')
            C = '.';
    if (!Copy.empty() && Copy.front() == '+')
        Copy.erase(0, 1);
    double Value = 0;
    const auto [End, Error] = std::from_chars(Copy.data(), Copy.data() + Copy.size(), Value);
    if (Copy.empty() || Error != std::errc() || End != Copy.data() + Copy.size())
        return std::nullopt;
    return Value;
}

std::string FormatNumber(double Value, int Decimals)
{
    char Buffer[64];
    // Fixed notation with Decimals digits: 1.5 with 6 decimals is "1.500000", which the loop below
    // trims to "1.5", and 3 becomes "3".
    const auto [End, Error] = std::to_chars(Buffer, Buffer + sizeof Buffer, Value, std::chars_format::fixed, Decimals);
    if (Error != std::errc())
        return "0";
    std::string Text(Buffer, End);
    // Without this check the zeros of a whole number printed without a point ("100" with 0
    // decimals) would be stripped.
    if (Text.find('.') != std::string::npos) {
        while (Text.back() == '0')
            Text.pop_back();
        if (Text.back() == '.')
            Text.pop_back();
    }
    // A tiny negative value such as -0.0000001 prints as "-0.000000" and is trimmed to "-0", shown
    // as "0".
    if (Text == "-0")
        Text = "0";
    return Text;
}

std::optional<std::pair<int, int>> ParseFrameSize(std::string_view Text)
{
    size_t Pos = 0;
    auto ReadDigits = [&](int &Out) {
        const size_t Start = Pos;
        while (Pos < Text.size() && Text[Pos] >= '0' && Text[Pos] <= '9')
            ++Pos;
        // At most six digits, so std::stoi cannot overflow an int.
        if (Pos == Start || Pos - Start > 6)
            return false;
        Out = std::stoi(std::string(Text.substr(Start, Pos - Start)));
        return true;
    };
    int Width = 0, Height = 0;
    if (!ReadDigits(Width))
        return std::nullopt;
    const size_t SepStart = Pos;
    while (Pos < Text.size() && !(Text[Pos] >= '0' && Text[Pos] <= '9'))
        ++Pos;
    // A separator of at most a few bytes (one UTF-8 character such as the Cyrillic "х").
    if (Pos == SepStart || Pos - SepStart > 4 || !ReadDigits(Height) || Pos != Text.size())
        return std::nullopt;
    return std::make_pair(Width, Height);
}

std::optional<std::pair<int, int>> NamedFrameSize(std::string_view Name)
{
    struct TNamed
    {
        const char *Name;
        int Width, Height;
    };
    static const TNamed Names[] = {
        {"ntsc", 720, 480},    {"pal", 720, 576},  {"qntsc", 352, 240},     {"qpal", 352, 288},   {"sntsc", 640, 480},
        {"spal", 768, 576},    {"film", 352, 240}, {"ntsc-film", 352, 240}, {"sqcif", 128, 96},   {"qcif", 176, 144},
        {"cif", 352, 288},     {"4cif", 704, 576}, {"16cif", 1408, 1152},   {"qqvga", 160, 120},  {"qvga", 320, 240},
        {"vga", 640, 480},     {"svga", 800, 600}, {"xga", 1024, 768},      {"uxga", 1600, 1200}, {"qxga", 2048, 1536},
        {"sxga", 1280, 1024},  {"wvga", 852, 480}, {"wxga", 1366, 768},     {"hd480", 852, 480},  {"hd720", 1280, 720},
        {"hd1080", 1920, 1080}};
    // The match ignores case: "QCIF" gives 176x144.
    const std::string Lower = ToLower(Name);
    for (const TNamed &N : Names)
        if (Lower == N.Name)
            return std::make_pair(N.Width, N.Height);
    return std::nullopt;
}

std::string HashName(std::string_view Text)
{
    // The FNV-1a 64-bit offset basis; the multiplication below wraps modulo 2^64, which unsigned
    // arithmetic defines.
    unsigned long long Hash = 1469598103934665603ULL;
    for (unsigned char C : Text) {
        Hash ^= C;
        Hash *= 1099511628211ULL;
    }
    char Buffer[17];
    // Sixteen hex digits and the terminating NUL fill the 17-byte buffer exactly.
    std::snprintf(Buffer, sizeof Buffer, "%016llx", Hash);
    return Buffer;
}

std::string AbsolutePath(const std::string &Path)
{
    // Empty and absolute paths come back unchanged; no "." or ".." is resolved, so "./a" becomes
    // "<cwd>/./a".
    if (Path.empty() || Path.front() == '/')
        return Path;
    char Buffer[4096];
    // When the current folder cannot be read (for one, longer than the buffer), the relative path
    // is returned as given.
    if (!getcwd(Buffer, sizeof Buffer))
        return Path;
    return std::string(Buffer) + "/" + Path;
}

} // namespace frontend
