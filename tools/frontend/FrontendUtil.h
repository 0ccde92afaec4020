#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Small text helpers shared by the two encoder front ends. Everything works on UTF-8 bytes and
// formats numbers with "." as the decimal separator, whatever the process locale.
namespace frontend {

using TArgs = std::vector<std::string>;

std::string ToLower(std::string_view Text);
bool StartsWith(std::string_view Text, std::string_view Prefix);
bool EndsWith(std::string_view Text, std::string_view Suffix);
std::vector<std::string> Split(std::string_view Text, char Delimiter);

// The extension of a path's last component, lower case, without the dot ("" when none).
std::string FileExtension(std::string_view Path);

// A whole decimal number (optional sign); nothing when Text is not one.
std::optional<long long> ParseInt(std::string_view Text);
// A decimal number with "." (a "," is taken as the separator too); nothing when Text is not one.
std::optional<double> ParseNumber(std::string_view Text);
// A number in C notation without trailing zeros: 1.5, 0.25, 3.
std::string FormatNumber(double Value, int Decimals = 6);

// A frame size "WxH" from any text of two numbers separated by non-digits ("800:480",
// "800\u0445480", "640x480"); nothing for names such as "qcif" or malformed text.
std::optional<std::pair<int, int>> ParseFrameSize(std::string_view Text);

// The abbreviations ffmpeg knows for frame sizes, resolved ("qcif" -> 176x144).
std::optional<std::pair<int, int>> NamedFrameSize(std::string_view Name);

// 64-bit FNV-1a of Text, as 16 hex digits: stable names derived from paths.
std::string HashName(std::string_view Text);

// Absolute form of Path (relative to the current folder), without touching the file system otherwise.
std::string AbsolutePath(const std::string &Path);

} // namespace frontend
