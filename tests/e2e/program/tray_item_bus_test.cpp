// The program's StatusNotifierItem as any client of the bus sees it, through busctl: its process
// started as a user starts it, in a desktop whose panel (lxqt-panel, on a private session bus)
// hosts it. The item's properties, its picture's sizes, the menu exported at its Menu path (the
// tray menu's items and marks), a choice made through the bus doing what the tray menu's does,
// and the errors a client gets for what the menu does not have.
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "tests/e2e/program/program_e2e.h"

namespace e2e {
namespace {

constexpr char kItemNamePrefix[] = "org.kde.StatusNotifierItem-";
constexpr char kItemPath[] = "/StatusNotifierItem";
constexpr char kItemInterface[] = "org.kde.StatusNotifierItem";
constexpr char kMenuPath[] = "/MenuBar";
constexpr char kMenuInterface[] = "com.canonical.dbusmenu";

// One item of the exported menu as GetLayout gives it.
struct Entry {
    int id = -1;
    std::string label, type, toggle_type;
    int toggle_state = -1;  // -1: not sent
    bool operator==(const Entry&) const = default;
};
void PrintTo(const Entry& entry, std::ostream* out) {
    *out << "{" << entry.id << " \"" << entry.label << "\" " << entry.type << " "
         << entry.toggle_type << " " << entry.toggle_state << "}";
}

class ProgramTrayItemBus : public testing::Test {
protected:
    void SetUp() override {
        std::string why = XSession::Unavailable();
        if (!why.empty()) GTEST_SKIP() << why;
        session_ = XSession::Start({.tray_panel = TrayPanel::kLxqtPanel}, &why);
        ASSERT_TRUE(session_) << why;
        ASSERT_FALSE(session_->bus_address().empty());
        CommandResult added = RunSpyglint(*session_, {"--deskbar"});
        ASSERT_EQ(added.status, 0) << added.err;
        ASSERT_TRUE(WaitFor([&] {
            for (const std::string& name : session_->BusNames())
                if (name.starts_with(kItemNamePrefix)) item_ = name;
            return !item_.empty();
        }));
    }

    // busctl on the session's bus with `args`.
    CommandResult Busctl(std::vector<std::string> args) {
        // "--": the arguments may begin with "-" (GetLayout's depth, -1).
        std::vector<std::string> argv = {"busctl", "--address=" + session_->bus_address(), "--"};
        argv.insert(argv.end(), args.begin(), args.end());
        return session_->Run(argv);
    }
    std::string Property(const char* name) {
        CommandResult result = Busctl({"get-property", item_, kItemPath, kItemInterface, name});
        EXPECT_EQ(result.status, 0) << name << ": " << result.err;
        return result.out;
    }

    // The layout's revision and its root's children, from busctl's reply to GetLayout
    // (u(ia{sv}av): revision, then the root, whose children are variants of the same shape).
    std::vector<Entry> Layout(unsigned* revision = nullptr) {
        CommandResult result =
            Busctl({"call", item_, kMenuPath, kMenuInterface, "GetLayout", "iias", "0", "-1", "0"});
        EXPECT_EQ(result.status, 0) << result.err;
        std::smatch match;
        std::string rest = result.out;
        if (revision && std::regex_search(rest, match, std::regex(R"(^u\(ia\{sv\}av\) (\d+))")))
            *revision = unsigned(std::stoul(match[1]));
        std::vector<Entry> entries;
        // Each child, after the root's: " (ia{sv}av) <id> <count> <name> <type> <value> ... 0".
        const std::regex child(
            R"( \(ia\{sv\}av\) (\d+) \d+ ((?:"[^"]*" [sib] (?:"[^"]*"|\S+) ?)*))");
        const std::regex property(R"x("([^"]*)" ([sib]) ("[^"]*"|\S+))x");
        for (auto it = std::sregex_iterator(rest.begin(), rest.end(), child);
             it != std::sregex_iterator(); ++it) {
            Entry entry;
            entry.id = std::stoi((*it)[1]);
            const std::string properties = (*it)[2];
            for (auto p = std::sregex_iterator(properties.begin(), properties.end(), property);
                 p != std::sregex_iterator(); ++p) {
                const std::string name = (*p)[1];
                std::string value = (*p)[3];
                if (value.size() >= 2 && value.front() == '"')
                    value = value.substr(1, value.size() - 2);
                if (name == "label") entry.label = value;
                if (name == "type") entry.type = value;
                if (name == "toggle-type") entry.toggle_type = value;
                if (name == "toggle-state") entry.toggle_state = std::stoi(value);
            }
            entries.push_back(entry);
        }
        EXPECT_FALSE(entries.empty()) << result.out;
        return entries;
    }

    CommandResult Click(int id) {
        return Busctl({"call", item_, kMenuPath, kMenuInterface, "Event", "isvu",
                       std::to_string(id), "clicked", "s", "", "0"});
    }

    std::unique_ptr<XSession> session_;
    std::string item_;
};

TEST_F(ProgramTrayItemBus, ThePropertiesAreTheItemsAndThePictureComesInTheHostsSizes) {
    EXPECT_EQ(Property("Id"), "s \"Spyglint\"\n");
    EXPECT_EQ(Property("Title"), "s \"Spyglint\"\n");
    EXPECT_EQ(Property("Category"), "s \"ApplicationStatus\"\n");
    EXPECT_EQ(Property("Status"), "s \"Active\"\n");
    EXPECT_EQ(Property("ItemIsMenu"), "b false\n");
    EXPECT_EQ(Property("Menu"), "o \"/MenuBar\"\n");

    // a(iiay) <count> then, for each picture, <width> <height> <bytes> and the bytes.
    const std::string pixmaps = Property("IconPixmap");
    std::vector<std::string> sizes;
    std::string rest = pixmaps.substr(pixmaps.find(' ') + 1);  // past the signature
    std::istringstream in(rest);
    int count = 0;
    in >> count;
    for (int i = 0; i < count && in; i++) {
        int width = 0, height = 0, bytes = 0;
        in >> width >> height >> bytes;
        EXPECT_EQ(bytes, width * height * 4) << width << "x" << height;
        for (int b = 0; b < bytes && in; b++) {
            int byte;
            in >> byte;
        }
        sizes.push_back(std::to_string(width) + "x" + std::to_string(height));
    }
    EXPECT_EQ(sizes,
              (std::vector<std::string>{"17x16", "16x16", "22x22", "24x24", "32x32", "48x48"}));
}

TEST_F(ProgramTrayItemBus, TheMenuIsTheTrayMenuAndAChoiceThroughTheBusIsMade) {
    unsigned before = 0;
    const std::vector<Entry> magnifier = {{1, "Use Eyedropper", "", "radio", 0},
                                          {2, "Use Mag", "", "radio", 1},
                                          {3, "", "separator", "", -1},
                                          {4, "Settings...", "", "", -1},
                                          {5, "Remove from tray", "", "", -1}};
    EXPECT_EQ(Layout(&before), magnifier);

    // "Use Eyedropper": the marks move, the revision goes up, and the next click on the icon
    // wakes the eyedropper.
    ASSERT_EQ(Click(1).status, 0);
    std::vector<Entry> eyedropper = magnifier;
    eyedropper[0].toggle_state = 1;
    eyedropper[1].toggle_state = 0;
    unsigned after = 0;
    EXPECT_TRUE(WaitFor([&] { return Layout(&after) == eyedropper; }))
        << ::testing::PrintToString(Layout());
    EXPECT_GT(after, before);
    ASSERT_EQ(Busctl({"call", item_, kItemPath, kItemInterface, "Activate", "ii", "0", "0"}).status,
              0);
    EXPECT_TRUE(Shown(*session_, "Eyedropper"));

    // "Settings...": the settings window, which takes the focus though the bus brings no time of
    // the user's input.
    ASSERT_EQ(Click(4).status, 0);
    ASSERT_TRUE(Shown(*session_, "Settings"));
    XProbe& probe = session_->probe();
    EXPECT_TRUE(WaitFor([&] { return probe.InputFocus() == probe.FindWindowByName("Settings"); }))
        << probe.InputFocus();

    // What the menu does not have is an error, and changes nothing.
    CommandResult unknown = Click(42);
    EXPECT_NE(unknown.status, 0);
    EXPECT_NE(unknown.err.find("42"), std::string::npos) << unknown.err;
    EXPECT_NE(Busctl({"call", item_, kMenuPath, kMenuInterface, "Event", "s", "clicked"}).status,
              0);
    EXPECT_EQ(Layout(), eyedropper);
}

}  // namespace
}  // namespace e2e
