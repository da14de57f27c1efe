#pragma once

// The cell where the window benchmark's key to picture is seen, in the game's window and in the
// minimal window alike: the bet's first digit, row 2, column 6, of 8 x 16 pixel cells.
inline constexpr int kCellWidth = 8;
inline constexpr int kCellHeight = 16;
inline constexpr int kEchoColumn = 6;
inline constexpr int kEchoRow = 2;
