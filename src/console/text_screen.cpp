// Placeholder until the screen model lands.
#include "console/text_screen.h"

#include <stdexcept>

namespace vellora {
// Being noreturn, this lets the functions below that return a string end in a call to it without a
// return statement.
[[noreturn]] static void todo() { throw std::logic_error("text screen not built yet"); }
TextScreen::TextScreen() = default;
// Sets the used_ flag and draws nothing; no other function in this file changes a member.
void TextScreen::initScreen() { used_ = true; }
void TextScreen::clearScreen() {}
void TextScreen::setColor(int, std::source_location) {}
void TextScreen::locate(int, int, std::source_location) {}
void TextScreen::tabTo(int) {}
void TextScreen::printText(std::string_view, PrintEnding) {}
void TextScreen::newLine() {}
void TextScreen::putChar(std::uint8_t) {}
void TextScreen::putGlyph(std::uint8_t) {}
void TextScreen::setCursor(int, int) {}
void TextScreen::showCursor(bool) {}
void TextScreen::hideCursor() {}
void TextScreen::setFunctionKeyLine(bool) {}
void TextScreen::drawFunctionKeyRow() {}
// Throws std::logic_error on every call, whatever the row, so a caller never receives a string.
std::string TextScreen::rowText(int) const { todo(); }
std::string TextScreen::toString() const { todo(); }
}  // namespace vellora
