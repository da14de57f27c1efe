#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "screen/text_screen.h"
#include "terminal/palette.h"

namespace vellora::terminal {

class TerminalSession;

// Shows the screen model's cells on the terminal: each colour as the terminal's nearest, each code page
// 437 code as its Unicode glyph (or an ASCII stand-in where the locale cannot show it), and the
// typing cursor as the terminal's own cursor or, without a cursor-style capability, as the cell
// under it drawn reversed (overwrite) or underlined (insert). Between whole redraws only the cells
// that changed are handed to the terminal library, which then works out the least output.
class Painter {
 public:
  explicit Painter(TerminalSession& session) : session_(session) {}

  // Once the session is open: colours (the theme's own 16 with `theme_colors`, else the fixed
  // 256-colour ones where the terminal has them), the cursor style (whose reset joins the session's
  // undo) and the glyphs the locale can show.
  void open(bool theme_colors);
  // Draws `screen` (blank when null) and flushes it to the terminal.
  void draw(const ScreenSnapshot* screen);
  // The terminal no longer shows what was last drawn (a window change, the size notice): the next
  // draw clears it and draws every cell.
  void invalidate() { stale_ = true; }
  bool stale() const { return stale_; }
  // Hides the terminal's cursor while something else is shown in the screen's place.
  void hideCursor();

 private:
  // What one cell was last drawn as; `kNotDrawn` in `code` matches nothing.
  struct Drawn {
    std::uint16_t code = 0;
    std::uint8_t color = 0;
    std::uint8_t attrs = 0;  // one of kPlain, kReversed, kUnderlined
    friend bool operator==(const Drawn&, const Drawn&) = default;
  };
  static constexpr std::uint16_t kNotDrawn = 0x100;
  static constexpr std::uint8_t kPlain = 0;
  static constexpr std::uint8_t kReversed = 1;
  static constexpr std::uint8_t kUnderlined = 2;

  void setUpColors(bool theme_colors);
  void setUpCursorStyle();
  void prepareGlyphs();
  void drawCells(const ScreenSnapshot& screen);
  void putCell(int row, int column, Drawn cell);
  void showTypingCursor(const ScreenSnapshot* screen);

  TerminalSession& session_;
  ColorMode color_mode_ = ColorMode::none;
  // Per code: the wide character to show, or none when the ASCII stand-in must do.
  std::array<wchar_t, 256> glyphs_{};
  std::array<bool, 256> ascii_only_{};

  // The typing cursor as the terminal's own cursor, shaped as a block (overwrite) or an underline
  // (insert) by the terminal's cursor-style capability.
  const char* cursor_style_ = nullptr;
  int cursor_shape_ = 0;  // the shape last set, 0 when the terminal's own is in force
  std::string pending_cursor_style_;
  bool cursor_visible_ = false;

  bool stale_ = true;
  std::array<Drawn, TextScreen::kRows * TextScreen::kColumns> drawn_{};
  // The cells last drawn and the row that showed a drawn cursor (0: none): a row that is the
  // same as then is skipped without looking at its cells one by one.
  std::array<Cell, TextScreen::kRows * TextScreen::kColumns> last_cells_{};
  bool last_cells_valid_ = false;
  int last_cursor_row_ = 0;
};

}  // namespace vellora::terminal
