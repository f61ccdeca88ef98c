// Writes the message fuzzer's seed corpus: a few valid flattened messages of the kinds the program
// stores and sends, one a file, into the folder named on the command line.
#include <sys/stat.h>
#include <cstdio>
#include <string>
#include <vector>

#include "kit/app/message.h"
#include "kit/app/messenger.h"
#include "kit/storage/path.h"

namespace {

// Built with no argument, so its what code stays 0. Each name holds one item, and together they
// cover bool, rect, double and a flattened BPath.
BMessage settings_message() {
    BMessage m;
    BPath path("/usr/local/lib/spyglint");
    (void)m.AddBool("eye_hex", false);
    (void)m.AddBool("eye_click_to_quit", true);
    (void)m.AddBool("mag_click_to_quit", false);
    (void)m.AddRect("mag_window", BRect(0, 0, 30, 30));
    (void)m.AddDouble("mag_level", 3.0);
    (void)m.AddFlat("spyglint_app_path", &path, 1);
    return m;
}

BMessage mixed_message() {
    BMessage m('mixd');
    // Three items under each name make the arrays longer than one. The loop values also reach
    // edges: the strings are empty, "bbbbb" and ten c's, the int32 items start at -1, and the last
    // int64, 2 << 40, does not fit in 32 bits.
    for (int32 i = 0; i < 3; i++) {
        (void)m.AddInt8("int8", int8(i));
        (void)m.AddInt16("int16", int16(i * 1000));
        (void)m.AddInt32("int32", i - 1);
        (void)m.AddInt64("int64", int64(i) << 40);
        (void)m.AddFloat("float", float(i) / 3);
        (void)m.AddString("string", std::string(size_t(i) * 5, 'a' + char(i)).c_str());
        (void)m.AddPoint("point", BPoint(float(i), -float(i)));
        (void)m.AddColor("color", make_color(uint8(i), 2, 3));
    }
    (void)m.AddMessenger("messenger", BMessenger());
    (void)m.AddPointer("pointer", nullptr);
    (void)m.AddData("raw", 'tRAW', "\x00\x01\x02", 3, false);
    return m;
}

BMessage nested_message() {
    BMessage inner('innr');
    (void)inner.AddString("class", "TrayView");
    // The same inner message goes in twice, so the outer message is three levels deep and has a
    // message field with two items.
    BMessage middle('midl');
    (void)middle.AddMessage("inner", &inner);
    (void)middle.AddMessage("inner", &inner);
    BMessage outer('outr');
    (void)outer.AddMessage("middle", &middle);
    (void)outer.AddInt32("be:value", 1);
    return outer;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        fprintf(stderr, "usage: %s corpus-folder\n", argv[0]);
        return 2;
    }
    // The result is not looked at: a folder that already exists is fine, and one that could not be
    // made shows up when fopen fails below.
    mkdir(argv[1], 0755);
    // The position here becomes the number in the file name: the empty message is seed-0 and the
    // nested one seed-4.
    const BMessage seeds[] = {BMessage(), BMessage('kqrq'), settings_message(), mixed_message(),
                              nested_message()};
    int index = 0;
    for (const BMessage& seed : seeds) {
        // The whole buffer is written out, so it has to be exactly the flattened size; spare bytes
        // would end up in the seed after the message.
        std::vector<char> bytes(size_t(seed.FlattenedSize()));
        if (seed.Flatten(bytes.data(), ssize_t(bytes.size())) != B_OK) return 1;
        std::string file = std::string(argv[1]) + "/seed-" + std::to_string(index++);
        FILE* out = fopen(file.c_str(), "wb");
        if (out == nullptr) {
            perror(file.c_str());
            return 1;
        }
        bool written = fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size();
        // fclose comes first in the condition so that the file is closed after a short write too.
        // Its own result counts because buffered bytes may reach the disk only then.
        if (fclose(out) != 0 || !written) {
            perror(file.c_str());
            return 1;
        }
    }
    return 0;
}
