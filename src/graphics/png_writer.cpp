/*
 * Encodes SDL surfaces as PNG and saves the GL screen through the same path. take_screenshot reads
 * the frame into a surface, turns it upright and calls save_png, which has write_png encode into a
 * string in memory and writes the file once that has succeeded. write_png prepares the row table
 * and hands over to write_image, where libpng reports errors by jumping back to a setjmp point.
 * Failures come back as -1, and 0 means success.
 */
#include "graphics/png_writer.hpp"

#include <GL/glew.h>

#include <png.h>
#include <stdlib.h>
#include <zlib.h>

#include <cstring>
#include <vector>

#include "foundation/diagnostics.hpp"
#include "foundation/filesystem.hpp"
#include "foundation/preferences.hpp"
#include "graphics/graphics_hooks.hpp"

namespace graphics {

namespace {

// A short write (a full disk) ends the image with libpng's error, so it is not reported as written.
void write_block(png_structp png, png_bytep data, png_size_t length) {
    // The stream is the pointer given to png_set_write_fn. An item size of 1 makes the result a
    // byte count that can be compared with length. png_error does not return: it jumps to the
    // setjmp in write_image.
    SDL_RWops* stream = static_cast<SDL_RWops*>(png_get_io_ptr(png));
    if (SDL_RWwrite(stream, data, 1, int(length)) != int(length)) png_error(png, "short write");
}

bool has_mask(const SDL_PixelFormat* f, Uint32 r, Uint32 g, Uint32 b, Uint32 a) {
    return f->Rmask == r && f->Gmask == g && f->Bmask == b && f->Amask == a;
}

// Rows that libpng can take as they are: bytes R, G, B or R, G, B, A.
bool png_byte_order(const SDL_PixelFormat* f) {
    return (f->BytesPerPixel == 3 && has_mask(f, 0xff, 0xff00, 0xff0000, 0)) ||
           (f->BytesPerPixel == 4 && has_mask(f, 0xff, 0xff00, 0xff0000, 0xff000000));
}

// A copy in PNG byte order, alpha copied rather than blended; null with the reason set.
SDL_Surface* png_order_copy(SDL_Surface* surf) {
    const bool alpha = surf->format->Amask != 0;
    SDL_Surface* temp = SDL_CreateRGBSurface(SDL_SWSURFACE, surf->w, surf->h, alpha ? 32 : 24, 0xff,
                                             0xff00, 0xff0000, alpha ? 0xff000000 : 0);
    if (!temp) {
        SDL_SetError("Couldn't allocate temp surface");
        return nullptr;
    }
    // With SDL_SRCALPHA set, the blit would blend into the empty copy and leave its alpha
    // untouched. Turning the flag off makes it copy the four channels as they are.
    const Uint32 saved_flags = surf->flags & SDL_SRCALPHA;
    const Uint8 saved_alpha = surf->format->alpha;
    if (saved_flags) SDL_SetAlpha(surf, 0, 255);
    SDL_Rect area = {0, 0, Uint16(surf->w), Uint16(surf->h)};
    if (SDL_BlitSurface(surf, &area, temp, nullptr) != 0) {
        SDL_FreeSurface(temp);
        SDL_SetError("Couldn't blit surface to temp surface");
        return nullptr;
    }
    // The surface belongs to the caller, so its blending is put back after the copy.
    if (saved_flags) SDL_SetAlpha(surf, saved_flags, saved_alpha);
    return temp;
}

// The libpng part; its own function so that nothing with a destructor lives across setjmp.
int write_image(SDL_RWops* stream, SDL_Surface* surf, int level, png_bytep* rows) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (!png) {
        SDL_SetError("Couldn't allocate memory for PNG file");
        return -1;
    }
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        SDL_SetError("Couldn't allocate image information for PNG file");
        return -1;
    }
    // Assigned after setjmp and read after a jump back, so they must be volatile or their values
    // would be indeterminate there. Null means not allocated yet, which free accepts.
    png_colorp volatile palette = nullptr;
    png_bytep volatile transparency = nullptr;
    SDL_Surface* volatile temp = nullptr;
    // Returns 0 on the first pass; a libpng error later comes back here with another value. The
    // rows are left alone because write_png owns them.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        free(palette);
        free(transparency);
        if (temp) SDL_FreeSurface(temp);
        SDL_SetError("Unknown error writing PNG");
        return -1;
    }
    png_set_write_fn(png, stream, write_block, nullptr);

    // Filters help the compressor alone, so they are switched off when nothing is compressed.
    if (level == 0) png_set_filter(png, 0, PNG_FILTER_NONE);
    png_set_compression_level(png, level);

    SDL_Surface* source = surf;
    if (surf->format->BitsPerPixel == 8) {
        png_set_IHDR(png, info, surf->w, surf->h, 8, PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE,
                     PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
        const SDL_Palette* pal = surf->format->palette;
        const int ncolors = pal ? pal->ncolors : 0;
        // Asks for at least one entry, since malloc(0) may return null and would look like a lack
        // of memory.
        palette = static_cast<png_colorp>(malloc(sizeof(png_color) * (ncolors ? ncolors : 1)));
        if (!palette) {
            png_destroy_write_struct(&png, &info);
            SDL_SetError("Couldn't create memory for palette");
            return -1;
        }
        for (int i = 0; i < ncolors; ++i) {
            palette[i].red = pal->colors[i].r;
            palette[i].green = pal->colors[i].g;
            palette[i].blue = pal->colors[i].b;
        }
        png_set_PLTE(png, info, palette, ncolors);
        if (surf->flags & SDL_SRCCOLORKEY) {
            // The table gives alpha by palette index and may stop early, later indexes being
            // opaque. A colour key of 5 needs 6 entries: five of 255, then 0.
            const int entries = int(surf->format->colorkey) + 1;
            transparency = static_cast<png_bytep>(malloc(entries));
            if (!transparency) {
                png_destroy_write_struct(&png, &info);
                free(palette);
                SDL_SetError("Couldn't create memory for palette transparency");
                return -1;
            }
            for (int i = 0; i < entries; ++i)
                transparency[i] = 255;
            transparency[entries - 1] = 0;
            png_set_tRNS(png, info, transparency, entries, nullptr);
        }
    } else {
        const bool alpha = surf->format->Amask != 0;
        png_set_IHDR(png, info, surf->w, surf->h, 8,
                     alpha ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                     PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
        if (!png_byte_order(surf->format)) {
            temp = png_order_copy(surf);
            if (!temp) {
                png_destroy_write_struct(&png, &info);
                return -1;
            }
            source = temp;
        }
    }
    // Rows step by the pitch, which can exceed the width in bytes because of padding. They are
    // filled after the choice of source, since they may have to point into the copy.
    for (int i = 0; i < surf->h; ++i) {
        rows[i] = static_cast<png_bytep>(source->pixels) + i * source->pitch;
    }

    // The header, palette and transparency have to be set before this call writes them; the pixels
    // and the end of the image follow in that order.
    png_write_info(png, info);
    const bool lock = SDL_MUSTLOCK(source);
    if (lock) SDL_LockSurface(source);
    png_write_image(png, rows);
    if (lock) SDL_UnlockSurface(source);
    png_write_end(png, nullptr);

    png_destroy_write_struct(&png, &info);
    free(palette);
    free(transparency);
    if (temp) SDL_FreeSurface(temp);
    return 0;
}

}  // namespace

// Allocates the row table outside write_image, so that one free covers both success and a jump out
// of libpng. A null stream or surface gives -1, and a height of 0 still allocates one entry.
int write_png(SDL_RWops* stream, SDL_Surface* surf, int compression) {
    if (!stream || !surf) return -1;
    png_bytep* rows = static_cast<png_bytep*>(malloc(sizeof(png_bytep) * (surf->h ? surf->h : 1)));
    if (!rows) {
        SDL_SetError("Couldn't allocate memory for rowpointers");
        return -1;
    }
    // 12 becomes 9, -1 becomes zlib's default, and 0 to 9 pass unchanged.
    const int level = compression > 9 ? 9 : compression < 0 ? Z_DEFAULT_COMPRESSION : compression;
    const int result = write_image(stream, surf, level, rows);
    free(rows);
    return result;
}

namespace {

// A stream that appends what is written to a text; reading and seeking are not offered.
int append_block(SDL_RWops* stream, const void* data, int size, int count) {
    static_cast<std::string*>(stream->hidden.unknown.data1)
        ->append(static_cast<const char*>(data), size_t(size) * size_t(count));
    return count;
}

int refuse_seek(SDL_RWops*, int, int) {
    return -1;
}

int refuse_read(SDL_RWops*, void*, int, int) {
    return -1;
}

// Run by SDL_RWclose. It frees the stream and leaves the string to its owner.
int free_stream(SDL_RWops* stream) {
    SDL_FreeRW(stream);
    return 0;
}

}  // namespace

// Encodes in memory first, so a failed encoding does not touch the path. The string must outlive
// the stream, whose callback appends to it, and the stream is closed on success and failure alike.
int save_png(const std::string& path, SDL_Surface* surf, int compression) {
    std::string image;
    SDL_RWops* stream = SDL_AllocRW();
    if (!stream) return -1;
    stream->seek = refuse_seek;
    stream->read = refuse_read;
    stream->write = append_block;
    stream->close = free_stream;
    stream->hidden.unknown.data1 = &image;
    const int result = write_png(stream, surf, compression);
    SDL_RWclose(stream);
    // Written whole under a temporary name beside the path and renamed over it, so a failure
    // never leaves a partial file.
    if (result != 0 || !sys::write_file(path, image)) return -1;
    return 0;
}

namespace {

// GL returns the bottom row first.
void flip_rows(SDL_Surface* s) {
    std::vector<Uint8> row(s->pitch);
    Uint8* pixels = static_cast<Uint8*>(s->pixels);
    // Swaps row pairs from the outside in. With 5 rows, 0 and 4 swap, then 1 and 3, and the middle
    // one stays.
    for (int i = 0; i < s->h / 2; ++i) {
        Uint8* top = pixels + i * s->pitch;
        Uint8* bottom = pixels + (s->h - 1 - i) * s->pitch;
        std::memcpy(row.data(), top, s->pitch);
        std::memcpy(top, bottom, s->pitch);
        std::memcpy(bottom, row.data(), s->pitch);
    }
}

// True when the statistics server took the file.
bool upload_screenshot(const std::string& path) {
    // The hook may be unset, which counts as a failed upload. The file is read back from disk, so
    // it must have been saved first.
    bool (*upload)(const std::string&, const std::string&) = get_graphics_hooks().upload_stats;
    return upload && upload(sys::read_file(path), "upload-screenshot");
}

}  // namespace

// Needs a current GL context that still holds the frame. The result tells whether the file was
// saved; a failed upload is logged but does not change it.
int take_screenshot(const std::string& path, int compression) {
    const int w = preferences::actual_screen_width();
    const int h = preferences::actual_screen_height();
    SDL_Surface* s = SDL_CreateRGBSurface(SDL_SWSURFACE, w, h, 24, 0xff, 0xff00, 0xff0000, 0);
    if (!s) {
        diagnostics::out() << "FAILED TO SAVE SCREENSHOT\n";
        return -1;
    }
    // GL's default pack alignment of 4 matches the surface's row pitch.
    glReadPixels(0, 0, w, h, GL_RGB, GL_UNSIGNED_BYTE, s->pixels);
    flip_rows(s);
    const int result = save_png(path, s, compression);
    SDL_FreeSurface(s);
    if (result != 0) {
        diagnostics::out() << "FAILED TO SAVE SCREENSHOT\n";
    } else if (!preferences::send_stats() || preferences::stats_server().empty()) {
        diagnostics::out() << "SAVED SCREENSHOT TO " << path << "\n";
    } else {
        diagnostics::out() << "SAVED SCREENSHOT TO " << path << ", UPLOADING...\n";
        diagnostics::out() << (upload_screenshot(path) ? "UPLOADED SCREENSHOT\n"
                                                       : "FAILED TO UPLOAD SCREENSHOT\n");
    }
    return result;
}

}  // namespace graphics
