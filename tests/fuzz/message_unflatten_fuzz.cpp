// Feeds arbitrary bytes to BMessage's reader (built without its checksum comparison). Whatever it
// accepts must be exactly what Flatten writes for the result, must read back again, and must read
// the same way from a stream; anything else must be refused without a crash, an over-read or a
// runaway allocation.
#include <cstdlib>
#include <cstring>
#include <vector>

#include "kit/app/message.h"
#include "kit/support/data_io.h"

namespace {

void check(bool condition) {
    if (!condition) abort();
}

// Reads every item, and every nested message, as a caller would.
void walk(const BMessage& message) {
    const char* name;
    type_code type;
    int32 count;
    for (int32 i = 0; message.GetInfo(B_ANY_TYPE, i, &name, &type, &count) == B_OK; i++) {
        for (int32 j = 0; j < count; j++) {
            const void* data;
            ssize_t size;
            check(message.FindData(name, type, j, &data, &size) == B_OK);
            if (type == B_MESSAGE_TYPE) {
                BMessage nested;
                check(message.FindMessage(name, j, &nested) == B_OK);
                walk(nested);
            }
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const char* bytes = reinterpret_cast<const char*>(data);
    BMessage message;
    bool accepted = message.Unflatten(bytes, ssize_t(size)) == B_OK;

    // A stream read stops after the announced length, so it may also accept input with bytes
    // after a message; on exactly one message it must agree.
    BMessage fromStream;
    BMemoryIO stream(data, size);
    bool streamAccepted = fromStream.Unflatten(&stream) == B_OK;
    if (streamAccepted && stream.Position() == int64(size)) check(accepted);
    if (accepted) check(streamAccepted);
    if (!accepted) {
        check(message.IsEmpty());
        return 0;
    }

    walk(message);
    std::vector<char> again(size_t(message.FlattenedSize()));
    check(message.Flatten(again.data(), ssize_t(again.size())) == B_OK);
    // The fuzzer's reader does not compare checksums (see message_format.cpp), so the input's
    // outer checksum (bytes 12 to 15) may differ; nested messages are kept as they came.
    constexpr size_t kChecksumAt = 12;
    check(again.size() == size && memcmp(again.data(), data, kChecksumAt) == 0 &&
          memcmp(again.data() + kChecksumAt + 4, data + kChecksumAt + 4, size - kChecksumAt - 4) ==
              0);
    BMessage reread;
    check(reread.Unflatten(again.data(), ssize_t(again.size())) == B_OK);
    check(reread.what == message.what &&
          reread.CountNames(B_ANY_TYPE) == message.CountNames(B_ANY_TYPE));
    return 0;
}
