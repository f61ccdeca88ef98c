// A looper that keeps a copy of every message it is sent, for tests that check what a control,
// a menu or a window sent to its target.
#pragma once

#include <mutex>
#include <vector>

#include "kit/app/looper.h"
#include "kit/app/message.h"

namespace testing_support {

// Keeps a copy of every message it is sent.
class MessageLog : public BLooper {
public:
    MessageLog() : BLooper("message log") {}

    void MessageReceived(BMessage* message) override {
        std::lock_guard<std::mutex> lock(fMutex);
        fMessages.push_back(*message);
    }
    std::vector<BMessage> Messages() const {
        std::lock_guard<std::mutex> lock(fMutex);
        return fMessages;
    }
    size_t Count() const {
        std::lock_guard<std::mutex> lock(fMutex);
        return fMessages.size();
    }
    std::vector<uint32> Codes() const {
        std::vector<uint32> codes;
        for (const BMessage& message : Messages()) codes.push_back(message.what);
        return codes;
    }
    std::vector<int32> Values() const {
        std::vector<int32> values;
        for (const BMessage& message : Messages())
            values.push_back(message.GetInt32("be:value", -1));
        return values;
    }

private:
    mutable std::mutex fMutex;
    std::vector<BMessage> fMessages;
};

}  // namespace testing_support
