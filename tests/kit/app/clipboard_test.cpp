#include "kit/app/clipboard.h"

#include <gtest/gtest.h>

#include "kit/app/clipboard_backend.h"
#include "kit/app/message.h"

using kit::ClipboardBackend;
using kit::set_clipboard_backend;

namespace {

TEST(ClipboardTest, CommittedDataIsWhatTheNextLockSees) {
    BClipboard* clipboard = be_clipboard;
    ASSERT_EQ(clipboard, be_clipboard.operator->()) << "one system clipboard";
    EXPECT_EQ(clipboard->Data(), nullptr) << "no data without the lock";
    EXPECT_EQ(clipboard->Commit(), B_NOT_ALLOWED);

    ASSERT_TRUE(clipboard->Lock());
    ASSERT_EQ(clipboard->Clear(), B_OK);
    ASSERT_EQ(clipboard->Data()->AddString("text/plain", "1a2b3c"), B_OK);
    ASSERT_EQ(clipboard->Commit(), B_OK);
    ASSERT_EQ(clipboard->Data()->AddString("text/plain", "never committed"), B_OK);
    clipboard->Unlock();

    ASSERT_TRUE(be_clipboard->Lock());
    BMessage* data = be_clipboard->Data();
    EXPECT_EQ(data->GetString("text/plain", ""), std::string("1a2b3c"));
    EXPECT_EQ(data->GetString("text/plain", 1, nullptr), nullptr) << "uncommitted changes are lost";
    be_clipboard->Unlock();
}

// Counts what the clipboard asks of it and hands out a fixed content.
class FakeBackend : public ClipboardBackend {
public:
    // The test gives the backend away in a unique_ptr, so the counts go through pointers to the
    // test's own locals, which must outlive the backend.
    FakeBackend(int* stores, int* loads) : fStores(stores), fLoads(loads) {}
    status_t Store(const BMessage& data) override {
        ++*fStores;
        fStored = data;
        return B_OK;
    }
    status_t Load(BMessage* data) override {
        ++*fLoads;
        data->MakeEmpty();
        return data->AddString("text/plain", "from the system");
    }

private:
    int* fStores;
    int* fLoads;
    BMessage fStored;
};

TEST(ClipboardTest, AnInstalledBackendIsTheStore) {
    int stores = 0, loads = 0;
    set_clipboard_backend(std::make_unique<FakeBackend>(&stores, &loads));

    ASSERT_TRUE(be_clipboard->Lock());
    ASSERT_TRUE(be_clipboard->Lock());  // nested: loads once
    // Loading waits for the first Data() call. The nested lock needs an Unlock of its own at the
    // end.
    EXPECT_EQ(loads, 0) << "locking alone waits on no other program";
    EXPECT_EQ(be_clipboard->Data()->GetString("text/plain", ""), std::string("from the system"));
    EXPECT_EQ(loads, 1);
    ASSERT_EQ(be_clipboard->Data()->AddString("text/plain", "mine"), B_OK);
    // Revert drops "mine", which stood at index 1 behind the loaded text at index 0.
    ASSERT_EQ(be_clipboard->Revert(), B_OK);
    EXPECT_EQ(be_clipboard->Data()->GetString("text/plain", 1, nullptr), nullptr);
    ASSERT_EQ(be_clipboard->Commit(), B_OK);
    EXPECT_EQ(stores, 1);
    be_clipboard->Unlock();
    be_clipboard->Unlock();

    set_clipboard_backend(nullptr);
}

TEST(ClipboardTest, ACopyThatClearsFirstNeverLoads) {
    int stores = 0, loads = 0;
    set_clipboard_backend(std::make_unique<FakeBackend>(&stores, &loads));
    ASSERT_TRUE(be_clipboard->Lock());
    // Clear makes the old content irrelevant, so it is never fetched: Load stays at 0 calls and
    // Commit makes the single Store.
    ASSERT_EQ(be_clipboard->Clear(), B_OK);
    ASSERT_EQ(be_clipboard->Data()->AddString("text/plain", "1a2b3c"), B_OK);
    ASSERT_EQ(be_clipboard->Commit(), B_OK);
    be_clipboard->Unlock();
    EXPECT_EQ(loads, 0);
    EXPECT_EQ(stores, 1);
    set_clipboard_backend(nullptr);
}

}  // namespace
