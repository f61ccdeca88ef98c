// BTranslationUtils: reading picture files into bitmaps.
#pragma once

class BBitmap;

class BTranslationUtils {
public:
    // Decodes the picture file at `path` (PNG) into a new B_RGBA32 bitmap that the caller owns
    // and deletes. Null for a missing, unreadable, truncated, corrupt or absurdly large file.
    // `roster` is accepted for the kit's signature and not used.
    static BBitmap* GetBitmapFile(const char* path, void* roster = nullptr);
};
