// Picture files for the program's views: decoding is the PNG codec's.
#include "kit/translation/translation_utils.h"

#include "kit/graphics/bitmap.h"
#include "kit/translation/png_codec.h"

using kit::PngCodec;

BBitmap* BTranslationUtils::GetBitmapFile(const char* path, void* /*roster*/) {
    return PngCodec::DecodeFile(path).release();
}
