#pragma once

#include <QRect>

#include <algorithm>

// Geometry of the picture buttons in the panels of the formats frame. Everything is computed
// from the panel's known width, never from a widget that has not been laid out yet.
namespace FormatLayout {

constexpr int ButtonSize = 68;
constexpr int RowHeight = 76;
constexpr int FirstTop = 28;    // below the caption label
constexpr int ColumnWidth = 76; // for the number of columns
constexpr int GapUnit = 72;     // for the gap

// Columns of buttons; 0 when the panel is narrower than one column.
constexpr int Columns(int Width)
{
    return Width / ColumnWidth;
}

// Horizontal gap before each button: the rest of the width shared out, at least 4.
constexpr int Gap(int Width)
{
    return std::max(4, (Width % GapUnit) / (Width / GapUnit + 1));
}

// Bounds of button Index (from 0) in a panel of Width with Cols columns (at least 1).
constexpr QRect ButtonRect(int Index, int Width, int Cols)
{
    const int G = Gap(Width);
    return QRect(G + (Index % Cols) * (G + ButtonSize), (Index / Cols) * RowHeight + FirstTop, ButtonSize, ButtonSize);
}

// Height of a panel holding Count buttons in Cols columns: one row's height (112) for none.
constexpr int PanelHeight(int Count, int Cols)
{
    return (std::max(0, Count - 1) / Cols) * RowHeight + 112;
}

} // namespace FormatLayout
