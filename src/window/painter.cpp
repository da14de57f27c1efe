#include "window/painter.h"

#include <SDL.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>

#include "render/picture.h"
#include "window/layout.h"

namespace vellora::window {

namespace {

// A block of the picture's pixels, from x0, y0 up to (not including) x1, y1.
struct PixelBlock {
  int x0 = 0;
  int y0 = 0;
  int x1 = kPictureWidth;
  int y1 = kPictureHeight;
};

PixelBlock pixelsOf(const CellBlock* cells) {
  if (cells == nullptr) {
    return {};
  }
  return {(cells->first_column - 1) * kGlyphWidth, (cells->first_row - 1) * kGlyphHeight,
          cells->last_column * kGlyphWidth, cells->last_row * kGlyphHeight};
}

using Colours = std::array<Uint32, 16>;

// The colours of the palette as `format` stores them.
Colours mapPalette(const SDL_PixelFormat* format) {
  Colours mapped{};
  for (std::size_t i = 0; i < mapped.size(); ++i) {
    const std::uint32_t rgb = kPalette[i];
    mapped[i] = SDL_MapRGB(format, static_cast<Uint8>(rgb >> 16), static_cast<Uint8>(rgb >> 8),
                           static_cast<Uint8>(rgb));
  }
  return mapped;
}

// ---- The window's own surface ----

// A block of the picture, taken a line at a time straight into the surface (the surface is the only
// copy of the picture that is kept), scaled. Returns the part of the surface it covered.
template <class PixelType>
SDL_Rect paintRows(const ScreenSnapshot& screen, const Colours& colours, SDL_Surface* surface,
                   const PictureLayout& layout, const PixelBlock& block) {
  const int scale = layout.scale;
  // The part of the scaled block that lies inside the surface.
  const int first_x = std::max(block.x0 * scale, -layout.x);
  const int last_x = std::min(block.x1 * scale, surface->w - layout.x);
  const int first_y = std::max(block.y0 * scale, -layout.y);
  const int last_y = std::min(block.y1 * scale, surface->h - layout.y);
  if (first_x >= last_x || first_y >= last_y) {
    return {0, 0, 0, 0};
  }
  auto* pixels = static_cast<std::uint8_t*>(surface->pixels);
  PictureLine line;
  for (int y = first_y; y < last_y; ++y) {
    auto* row =
        reinterpret_cast<PixelType*>(pixels + static_cast<std::ptrdiff_t>(layout.y + y) * surface->pitch) +
        layout.x;
    if (y > first_y && y % scale != 0) {
      // The same picture row as the line above.
      std::memcpy(
          row + first_x,
          reinterpret_cast<PixelType*>(reinterpret_cast<std::uint8_t*>(row) - surface->pitch) + first_x,
          static_cast<std::size_t>(last_x - first_x) * sizeof(PixelType));
      continue;
    }
    renderLine(screen, y / scale, line);
    const std::uint8_t* source = line.data();
    if (scale == 1) {
      for (int x = first_x; x < last_x; ++x) {
        row[x] = static_cast<PixelType>(colours[source[x] & 15]);
      }
      continue;
    }
    // Each picture pixel `scale` times, without a division per window pixel; the first one may be
    // cut by the surface's edge.
    PixelType* out = row + first_x;
    PixelType* const end = row + last_x;
    int source_x = first_x / scale;
    std::ptrdiff_t repeat = scale - first_x % scale;
    while (out < end) {
      const auto colour = static_cast<PixelType>(colours[source[source_x++] & 15]);
      for (std::ptrdiff_t i = std::min(repeat, end - out); i > 0; --i) {
        *out++ = colour;
      }
      repeat = scale;
    }
  }
  return {layout.x + first_x, layout.y + first_y, last_x - first_x, last_y - first_y};
}

// Any other pixel size, one scaled pixel at a time: slow, but such displays are rare.
SDL_Rect paintRects(const ScreenSnapshot& screen, const Colours& colours, SDL_Surface* surface,
                    const PictureLayout& layout, const PixelBlock& block) {
  PictureLine line;
  for (int y = block.y0; y < block.y1; ++y) {
    renderLine(screen, y, line);
    for (int x = block.x0; x < block.x1; ++x) {
      const SDL_Rect rect{layout.x + x * layout.scale, layout.y + y * layout.scale, layout.scale,
                          layout.scale};
      SDL_FillRect(surface, &rect, colours[line[static_cast<std::size_t>(x)] & 15]);
    }
  }
  const SDL_Rect covered{layout.x + block.x0 * layout.scale, layout.y + block.y0 * layout.scale,
                         (block.x1 - block.x0) * layout.scale, (block.y1 - block.y0) * layout.scale};
  const SDL_Rect all{0, 0, surface->w, surface->h};
  SDL_Rect inside{0, 0, 0, 0};
  SDL_IntersectRect(&covered, &all, &inside);
  return inside;
}

// The surface around the scaled picture, which the picture's own pixels leave alone.
void fillAround(SDL_Surface* surface, const PictureLayout& layout, Uint32 colour) {
  const int width = kPictureWidth * layout.scale;
  const int height = kPictureHeight * layout.scale;
  const int below = layout.y + height;
  const int right = layout.x + width;
  const std::array<SDL_Rect, 4> around{{{0, 0, surface->w, layout.y},
                                        {0, below, surface->w, surface->h - below},
                                        {0, layout.y, layout.x, height},
                                        {right, layout.y, surface->w - right, height}}};
  for (const SDL_Rect& rect : around) {
    if (rect.w > 0 && rect.h > 0) {
      SDL_FillRect(surface, &rect, colour);
    }
  }
}

class SurfacePainter final : public Painter {
 public:
  explicit SurfacePainter(SDL_Window* window) : window_(window) {}

 protected:
  void paint(const CellBlock* cells) override {
    SDL_Surface* surface = SDL_GetWindowSurface(window_);
    if (surface == nullptr) {
      return;
    }
    if (surface->format->format != colours_format_) {
      colours_ = mapPalette(surface->format);
      colours_format_ = surface->format->format;
    }
    // A block alone goes only into the surface that holds the rest of the picture: a resized
    // window's new surface is painted whole.
    const bool whole = cells == nullptr || surface != painted_ || surface->w != painted_width_ ||
                       surface->h != painted_height_;
    const PictureLayout layout = layoutIn(surface->w, surface->h);
    const int bytes_per_pixel = surface->format->BytesPerPixel;
    const bool by_rows = bytes_per_pixel == 4 || bytes_per_pixel == 2;
    // Each pixel is written once: the picture's rows cover their part.
    if (whole) {
      if (screen() && by_rows) {
        fillAround(surface, layout, colours_[0]);
      } else {
        SDL_FillRect(surface, nullptr, colours_[0]);
      }
    }
    SDL_Rect changed{0, 0, 0, 0};
    bool drawn = true;
    if (screen()) {
      const PixelBlock block = pixelsOf(whole ? nullptr : cells);
      if (!by_rows) {
        changed = paintRects(*screen(), colours_, surface, layout, block);
      } else if (!SDL_MUSTLOCK(surface) || SDL_LockSurface(surface) == 0) {
        changed = bytes_per_pixel == 4 ? paintRows<Uint32>(*screen(), colours_, surface, layout, block)
                                       : paintRows<Uint16>(*screen(), colours_, surface, layout, block);
        if (SDL_MUSTLOCK(surface)) {
          SDL_UnlockSurface(surface);
        }
      } else {
        drawn = false;
      }
    }
    // A surface that could not be drawn on is not taken for painted: the next screen paints it whole.
    if (!drawn) {
      painted_ = nullptr;
    }
    if (whole) {
      SDL_UpdateWindowSurface(window_);
      if (drawn) {
        painted_ = surface;
        painted_width_ = surface->w;
        painted_height_ = surface->h;
      }
    } else if (changed.w > 0 && changed.h > 0) {
      SDL_UpdateWindowSurfaceRects(window_, &changed, 1);
    }
  }

 private:
  SDL_Window* const window_;
  const SDL_Surface* painted_ = nullptr;
  int painted_width_ = 0;
  int painted_height_ = 0;
  Uint32 colours_format_ = SDL_PIXELFORMAT_UNKNOWN;
  Colours colours_{};
};

// ---- An SDL renderer ----

class RendererPainter final : public Painter {
 public:
  RendererPainter(SDL_Renderer* renderer, SDL_Texture* texture) : renderer_(renderer), texture_(texture) {
    for (std::size_t i = 0; i < colours_.size(); ++i) {
      colours_[i] = 0xFF000000u | kPalette[i];
    }
  }
  ~RendererPainter() override {
    SDL_DestroyTexture(texture_);
    SDL_DestroyRenderer(renderer_);
  }
  RendererPainter(const RendererPainter&) = delete;
  RendererPainter& operator=(const RendererPainter&) = delete;

 protected:
  void paint(const CellBlock* cells) override {
    if (!screen()) {
      loaded_ = false;
    } else if (!loaded_ || cells != nullptr) {
      // The texture keeps the picture: only what changed goes into it.
      // A texture that could not be locked is loaded whole next time.
      loaded_ = load(*screen(), pixelsOf(loaded_ ? cells : nullptr));
    }
    // Every frame is drawn whole: what a renderer shows after a present is not kept.
    int width = 0;
    int height = 0;
    SDL_GetRendererOutputSize(renderer_, &width, &height);
    const PictureLayout layout = layoutIn(width, height);
    SDL_SetRenderDrawColor(renderer_, 0, 0, 0, SDL_ALPHA_OPAQUE);
    SDL_RenderClear(renderer_);
    if (screen()) {
      const SDL_Rect where{layout.x, layout.y, kPictureWidth * layout.scale, kPictureHeight * layout.scale};
      SDL_RenderCopy(renderer_, texture_, nullptr, &where);
    }
    SDL_RenderPresent(renderer_);
  }

 private:
  // False when the texture cannot be locked, and nothing is loaded.
  bool load(const ScreenSnapshot& screen, const PixelBlock& block) {
    const SDL_Rect rect{block.x0, block.y0, block.x1 - block.x0, block.y1 - block.y0};
    void* pixels = nullptr;
    int pitch = 0;
    if (SDL_LockTexture(texture_, &rect, &pixels, &pitch) != 0) {
      return false;
    }
    PictureLine line;
    for (int y = block.y0; y < block.y1; ++y) {
      renderLine(screen, y, line);
      auto* row = reinterpret_cast<std::uint32_t*>(static_cast<std::uint8_t*>(pixels) +
                                                   static_cast<std::ptrdiff_t>(y - block.y0) * pitch);
      for (int x = block.x0; x < block.x1; ++x) {
        row[x - block.x0] = colours_[line[static_cast<std::size_t>(x)] & 15];
      }
    }
    SDL_UnlockTexture(texture_);
    return true;
  }

  SDL_Renderer* const renderer_;
  SDL_Texture* const texture_;  // the 640 x 480 picture, in ARGB8888
  bool loaded_ = false;         // the texture holds the screen
  std::array<std::uint32_t, 16> colours_{};
};

}  // namespace

std::unique_ptr<Painter> Painter::forWindow(SDL_Window* window) {
  if (SDL_GetWindowSurface(window) != nullptr) {
    return std::make_unique<SurfacePainter>(window);
  }
  SDL_Renderer* renderer = SDL_CreateRenderer(window, -1, 0);
  if (renderer == nullptr) {
    return nullptr;
  }
  SDL_Texture* texture = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING,
                                           kPictureWidth, kPictureHeight);
  if (texture == nullptr) {
    SDL_DestroyRenderer(renderer);
    return nullptr;
  }
  SDL_SetTextureBlendMode(texture, SDL_BLENDMODE_NONE);
  SDL_SetTextureScaleMode(texture, SDL_ScaleModeNearest);
  return std::make_unique<RendererPainter>(renderer, texture);
}

void Painter::show(const ScreenSnapshot& screen) {
  if (!screen_) {
    screen_ = screen;
    paint(nullptr);
    return;
  }
  const std::optional<CellBlock> changed = changedCells(*screen_, screen);
  screen_ = screen;
  if (changed) {
    paint(&*changed);
  }
}

void Painter::blank() {
  screen_.reset();
  paint(nullptr);
}

}  // namespace vellora::window
