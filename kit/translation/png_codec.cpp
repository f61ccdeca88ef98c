// PNG through libpng's classic interface. libpng reports errors by longjmp, so the two
// functions that call setjmp keep every resource in plain (volatile) pointers that their
// error path frees, and hold no object whose destructor a longjmp would skip.
#include "kit/translation/png_codec.h"

#include <png.h>

#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "kit/graphics/bitmap.h"

namespace kit {

namespace {

// Files larger than this are not read: no valid picture within the side limit needs it.
constexpr size_t kMaxFileBytes = size_t(256) << 20;

// A read cursor over the caller's bytes, which are not copied. offset never passes length, so the
// subtraction in read_bytes cannot wrap.
struct ReadSource {
    const uint8* data;
    size_t length;
    size_t offset;
};

struct WriteSink {
    std::vector<uint8>* out;
};

// libpng requires that an error handler not return. This one jumps to the setjmp of the running
// decode or encode and drops the message; decode's own png_error calls take the same path.
[[noreturn]] void on_error(png_structp png, png_const_charp) { longjmp(png_jmpbuf(png), 1); }

// Replaces libpng's default, which prints to stderr; work continues after a warning.
void on_warning(png_structp, png_const_charp) {}

void read_bytes(png_structp png, png_bytep out, size_t count) {
    auto* source = static_cast<ReadSource*>(png_get_io_ptr(png));
    // With 100 bytes, offset 90 and a request for 20, only 10 remain and decoding fails before
    // anything is copied.
    if (source->length - source->offset < count) png_error(png, "truncated");
    std::memcpy(out, source->data + source->offset, count);
    source->offset += count;
}

void write_bytes(png_structp png, png_bytep data, size_t count) {
    auto* sink = static_cast<WriteSink*>(png_get_io_ptr(png));
    sink->out->insert(sink->out->end(), data, data + count);
}

// The output is in memory, so there is nothing to flush. Passing null instead would select
// libpng's default, which treats the io pointer as a FILE*.
void flush_bytes(png_structp) {}

BBitmap* decode(const void* data, size_t length) {
    // Turns away non-PNG data before libpng allocates anything. The check consumes nothing: source
    // starts at offset 0, and libpng reads the signature again.
    if (!data || length < 8 || png_sig_cmp(static_cast<png_const_bytep>(data), 0, 8) != 0)
        return nullptr;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, on_error, on_warning);
    if (!png) return nullptr;
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        return nullptr;
    }
    ReadSource source = {static_cast<const uint8*>(data), length, 0};
    // Both pointers are assigned after setjmp. Without volatile their values would be
    // indeterminate after a longjmp, and the error path could free garbage.
    BBitmap* volatile bitmap = nullptr;
    png_bytep* volatile rows = nullptr;
    // Reached again on any libpng error below. Pointers not yet assigned are still null, which
    // delete and free accept.
    if (setjmp(png_jmpbuf(png))) {
        delete bitmap;
        std::free(rows);
        png_destroy_read_struct(&png, &info, nullptr);
        return nullptr;
    }
    png_set_read_fn(png, &source, read_bytes);
    png_set_user_limits(png, PngCodec::kMaxPngSide, PngCodec::kMaxPngSide);
    // Caps the memory libpng may allocate for one chunk at 64 MiB, so a small compressed chunk
    // cannot expand without limit.
    png_set_chunk_malloc_max(png, 64 << 20);
    png_read_info(png, info);

    png_uint_32 width = 0, height = 0;
    int depth = 0, type = 0, interlace = 0;
    png_get_IHDR(png, info, &width, &height, &depth, &type, &interlace, nullptr, nullptr);
    // The pixel total matters besides the sides: 16384 by 16384 passes the side limit, but its
    // 268435456 pixels exceed the 33554432 allowed.
    if (width == 0 || height == 0 || width > PngCodec::kMaxPngSide ||
        height > PngCodec::kMaxPngSide || uint64(width) * height > PngCodec::kMaxPngPixels)
        png_error(png, "size");

    // Every colour type ends as 8-bit blue, green, red, alpha.
    bool transparency = png_get_valid(png, info, PNG_INFO_tRNS) != 0;
    if (type == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(png);
    if (type == PNG_COLOR_TYPE_GRAY && depth < 8) png_set_expand_gray_1_2_4_to_8(png);
    if (transparency) png_set_tRNS_to_alpha(png);
    if (depth == 16) png_set_strip_16(png);
    if (type == PNG_COLOR_TYPE_GRAY || type == PNG_COLOR_TYPE_GRAY_ALPHA) png_set_gray_to_rgb(png);
    // Pictures with neither an alpha channel nor tRNS get a fourth byte of 0xff, fully opaque.
    if (!(type & PNG_COLOR_MASK_ALPHA) && !transparency)
        png_set_filler(png, 0xff, PNG_FILLER_AFTER);
    png_set_bgr(png);
    png_set_interlace_handling(png);
    // Applies the transformations requested above, so they must all come first; from here info
    // describes the output rows, not the file's.
    png_read_update_info(png, info);
    // Guards the row writes below: a picture 100 pixels wide must come out at exactly 400 bytes a
    // row.
    if (png_get_rowbytes(png, info) != size_t(width) * 4) png_error(png, "layout");

    // The rectangle's edges are inclusive, so a width of 640 gives a right edge of 639.
    bitmap = new BBitmap(BRect(0, 0, float(width - 1), float(height - 1)), B_RGBA32);
    if (!bitmap->IsValid()) png_error(png, "memory");
    rows = static_cast<png_bytep*>(std::malloc(sizeof(png_bytep) * height));
    if (!rows) png_error(png, "memory");
    uint8* bits = static_cast<uint8*>(bitmap->Bits());
    // Rows are placed by the bitmap's own stride, which may be larger than width * 4.
    for (png_uint_32 y = 0; y < height; y++) rows[y] = bits + size_t(y) * bitmap->BytesPerRow();
    png_read_image(png, rows);
    // Reads on to the end of the PNG stream, so damage after the last pixel row also gives null.
    png_read_end(png, nullptr);

    BBitmap* result = bitmap;
    std::free(rows);
    png_destroy_read_struct(&png, &info, nullptr);
    return result;
}

status_t encode(const BBitmap& bitmap, std::vector<uint8>* out) {
    bool alpha = bitmap.ColorSpace() == B_RGBA32;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, on_error, on_warning);
    if (!png) return B_NO_MEMORY;
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        return B_NO_MEMORY;
    }
    WriteSink sink = {out};
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return B_ERROR;
    }
    png_set_write_fn(png, &sink, write_bytes, flush_bytes);
    png_set_IHDR(png, info, png_uint_32(bitmap.Width()), png_uint_32(bitmap.Height()), 8,
                 alpha ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    // Requested after the header is written: the file is declared as RGB or RGBA, while the rows
    // handed over are blue, green, red and a fourth byte.
    png_set_bgr(png);
    if (!alpha) png_set_filler(png, 0, PNG_FILLER_AFTER);  // drops the unused fourth byte
    const uint8* bits = static_cast<const uint8*>(bitmap.Bits());
    // libpng transforms its own copy of each row, so the bitmap keeps its bytes.
    for (int32 y = 0; y < bitmap.Height(); y++)
        png_write_row(png, const_cast<png_bytep>(bits + size_t(y) * bitmap.BytesPerRow()));
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return B_OK;
}

status_t status_of_errno(int error) {
    switch (error) {
        case ENOENT:
            return B_ENTRY_NOT_FOUND;
        case EACCES:
        case EPERM:
            return B_PERMISSION_DENIED;
        case ENOSPC:
            return B_DEVICE_FULL;
        case ENOTDIR:
            return B_NOT_A_DIRECTORY;
        default:
            return B_IO_ERROR;
    }
}

}  // namespace

std::unique_ptr<BBitmap> PngCodec::DecodeMemory(const void* data, size_t length) {
    return std::unique_ptr<BBitmap>(decode(data, length));
}

std::unique_ptr<BBitmap> PngCodec::DecodeFile(const char* path) {
    if (!path) return nullptr;
    FILE* file = std::fopen(path, "rb");
    if (!file) return nullptr;
    std::vector<uint8> data;
    uint8 chunk[65536];
    size_t got;
    bool tooLarge = false;
    while ((got = std::fread(chunk, 1, sizeof chunk, file)) > 0) {
        if (data.size() + got > kMaxFileBytes) {
            tooLarge = true;
            break;
        }
        data.insert(data.end(), chunk, chunk + got);
    }
    // fread returns 0 both at the end of the file and on an error; only ferror tells them apart.
    bool failed = std::ferror(file) != 0;
    std::fclose(file);
    if (failed || tooLarge) return nullptr;
    return DecodeMemory(data.data(), data.size());
}

status_t PngCodec::EncodeMemory(const BBitmap& bitmap, std::vector<uint8>* out) {
    if (!out || !bitmap.IsValid() ||
        (bitmap.ColorSpace() != B_RGB32 && bitmap.ColorSpace() != B_RGBA32))
        return B_BAD_VALUE;
    out->clear();
    status_t status = encode(bitmap, out);
    // An error midway leaves part of a picture in the vector, so it is emptied and callers never
    // see a fragment.
    if (status != B_OK) out->clear();
    return status;
}

status_t PngCodec::EncodeFile(const BBitmap& bitmap, const char* path) {
    if (!path || !*path) return B_BAD_VALUE;
    // Encoding finishes in memory first, so a bitmap that cannot be encoded touches no file.
    std::vector<uint8> data;
    status_t status = EncodeMemory(bitmap, &data);
    if (status != B_OK) return status;

    // Sharing the target's directory keeps the later rename on one file system, where it replaces
    // an existing file in a single step.
    std::string temporary = std::string(path) + ".XXXXXX";
    int fd = mkstemp(temporary.data());
    if (fd < 0) return status_of_errno(errno);
    size_t written = 0;
    while (written < data.size()) {
        ssize_t n = ::write(fd, data.data() + written, data.size() - written);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            // A write that returns 0 sets no errno, so it is reported as a full device.
            status = status_of_errno(n < 0 ? errno : ENOSPC);
            break;
        }
        written += size_t(n);
    }
    // close can report a delayed write error; it counts only if nothing failed earlier.
    if (::close(fd) != 0 && status == B_OK) status = status_of_errno(errno);
    // mkstemp makes the file private; a picture is for anyone the umask allows.
    if (status == B_OK) {
        // umask can be read only by setting it, so the old value is put straight back. With 022
        // the file gets 0666 & ~022 = 0644.
        mode_t mask = umask(0);
        umask(mask);
        chmod(temporary.c_str(), 0666 & ~mask);
    }
    if (status == B_OK && std::rename(temporary.c_str(), path) != 0)
        status = status_of_errno(errno);
    if (status != B_OK) ::unlink(temporary.c_str());
    return status;
}

}  // namespace kit
