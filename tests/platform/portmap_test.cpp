/*
 * Tests the port map, which numbers serial devices as COM ports, against a fake machine built
 * under a temporary folder, plus the default roots that point at the real one. PortmapFakeTree
 * lays out a sysfs tty folder, a /dev folder and a links folder, then fills them with AddTty and
 * AddLink before each test calls ReadPortMap or DeviceForCom on those roots. Kernel entries give
 * the /dev path as both name and device, while link entries give the link's path as name and its
 * target as device. Entries come back in COM order.
 */
#include "platform/portmap/portmap.h"

#include "tests/support/scoped_env.h"
#include "tests/support/temp_folder.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <tuple>

namespace {

namespace fs = std::filesystem;
using test_support::ScopedEnv;
using ::testing::AllOf;
using ::testing::ElementsAre;
using ::testing::Field;

// A fake machine: sysfs tty folder, /dev and the links folder under one temporary directory.
class PortmapFakeTree : public ::testing::Test {
  protected:
    // Roots are brace-built in the order sys_class_tty, dev, links, which the tests below rely on
    // when they swap one root for a missing path.
    void SetUp() override {
        tree = {(top / "sys/class/tty").string(), (top / "dev").string(), (top / "links").string()};
        fs::create_directories(tree.sys_class_tty);
        fs::create_directories(tree.dev);
        fs::create_directories(tree.links);
    }

    // A sysfs entry; `hardware` adds the `device` link, `type` writes the UART type file.
    void AddTty(const std::string& name, bool hardware,
                const std::optional<std::string>& type = std::nullopt) {
        const fs::path dir = fs::path(tree.sys_class_tty) / name;
        fs::create_directories(dir);
        if (hardware) {
            // This relative target points at a path the fake tree never creates, so the
            // expectations show that the link only has to exist, not resolve.
            fs::create_directory_symlink("../../../devices/platform/serial8250", dir / "device");
        }
        if (type) {
            std::ofstream(dir / "type") << *type;
        }
    }

    void AddLink(const std::string& name, const fs::path& target) {
        fs::create_symlink(target, fs::path(tree.links) / name);
    }

    std::string Dev(const std::string& name) const { return tree.dev + "/" + name; }
    std::string Link(const std::string& name) const { return tree.links + "/" + name; }

    // Declaration order matters: top refers to folder's path, so folder must be built first.
    test_support::TempFolder folder{"portmap_test"};
    const fs::path& top = folder.path();
    portmap::Roots tree;
};

// Matches one Entry on all three fields, so a wrong name or device fails even when the COM number
// is right.
auto IsEntry(const std::string& data, const std::string& name, const std::string& device) {
    return AllOf(Field("data", &portmap::Entry::data, data),
                 Field("name", &portmap::Entry::name, name),
                 Field("device", &portmap::Entry::device, device));
}

// Each family gets a block of 32 numbers: ttyS from COM1, ttyUSB from COM33, ttyACM from COM65,
// ttyAMA from COM97. For example, ttyUSB3 gives 33 + 3 = COM36. Only ttyS entries are filtered on
// their type file; the other families are listed without one.
TEST_F(PortmapFakeTree, KernelDevicesAreNumberedByFamilyAndPlaceholdersSkipped) {
    AddTty("ttyS0", true, "4\n");  // 16550A: a real UART
    AddTty("ttyS1", true, "0\n");  // PORT_UNKNOWN placeholder
    AddTty("ttyS2", true);         // no type file: treated as no UART
    AddTty("ttyS3", true, "junk"); // unreadable type: no UART
    AddTty("ttyS4", false, "4\n"); // no hardware behind it
    AddTty("ttyS31", true, "4\n");
    AddTty("ttyUSB0", true);
    AddTty("ttyUSB3", true);
    AddTty("ttyACM1", true);
    AddTty("ttyAMA0", true);
    AddTty("tty0", false);          // virtual console
    AddTty("console", true);        // not a serial family
    AddTty("ttyXRUSB0", true);      // unknown family
    AddTty("ttySAC0", true, "4\n"); // prefix of ttyS but not a number after it
    AddTty("ttyUSB", true);
    AddTty("ttyUSBx", true);
    AddTty("ttyUSB01", true);                   // leading zero
    AddTty("ttyUSB32", true);                   // beyond the family's block
    AddTty("ttyUSB99999999999999999999", true); // would overflow
    AddTty("ttyACM-1", true);

    EXPECT_THAT(portmap::ReadPortMap(tree),
                ElementsAre(IsEntry("COM1", Dev("ttyS0"), Dev("ttyS0")),
                            IsEntry("COM32", Dev("ttyS31"), Dev("ttyS31")),
                            IsEntry("COM33", Dev("ttyUSB0"), Dev("ttyUSB0")),
                            IsEntry("COM36", Dev("ttyUSB3"), Dev("ttyUSB3")),
                            IsEntry("COM66", Dev("ttyACM1"), Dev("ttyACM1")),
                            IsEntry("COM97", Dev("ttyAMA0"), Dev("ttyAMA0"))));
}

TEST_F(PortmapFakeTree, LinksAreListedAndReplaceKernelDevicesWithTheSameNumber) {
    AddTty("ttyS0", true, "4\n");
    AddTty("ttyUSB1", true); // COM34, replaced by the link below
    AddTty("ttyUSB2", true); // COM35, kept
    AddLink("com34", "/dev/pts/7");
    AddLink("com7", "/dev/pts/3");
    // "../target" is taken against the links folder, so the expected device is top/target.
    AddLink("com255", "../target");   // relative: shown against the links folder
    AddLink("com9", top / "missing"); // dangling: still listed
    // Each of these names is rejected: no number, zero, a leading zero, uppercase, above 255, a
    // sign, overflow, trailing or leading junk.
    for (const char* bad : {"com", "com0", "comx", "com7x", "COM3", "com07", "com256", "com-1",
                            "com99999999999999999999", "xcom5"}) {
        AddLink(bad, "/dev/pts/9");
    }
    // A plain file and a folder carry valid names but are not symlinks, and neither appears in the
    // expected list.
    std::ofstream(fs::path(tree.links) / "com12") << "not a link";
    fs::create_directory(fs::path(tree.links) / "com13");

    EXPECT_THAT(portmap::ReadPortMap(tree),
                ElementsAre(IsEntry("COM1", Dev("ttyS0"), Dev("ttyS0")),
                            IsEntry("COM7", Link("com7"), "/dev/pts/3"),
                            IsEntry("COM9", Link("com9"), (top / "missing").string()),
                            IsEntry("COM34", Link("com34"), "/dev/pts/7"),
                            IsEntry("COM35", Dev("ttyUSB2"), Dev("ttyUSB2")),
                            IsEntry("COM255", Link("com255"), (top / "target").string())));
}

TEST_F(PortmapFakeTree, ALinksFolderOthersMayWriteNamesNoPorts) {
    AddLink("com7", "/dev/pts/3");
    for (const auto others : {fs::perms::group_write, fs::perms::others_write}) {
        // Each write bit is added and then removed, so every pass tests one bit alone, and the
        // final read shows the link is listed again once both are gone.
        fs::permissions(tree.links, others, fs::perm_options::add);
        EXPECT_THAT(portmap::ReadPortMap(tree), ::testing::IsEmpty()) << "planted links are listed";
        fs::permissions(tree.links, others, fs::perm_options::remove);
    }
    EXPECT_THAT(portmap::ReadPortMap(tree),
                ElementsAre(IsEntry("COM7", Link("com7"), "/dev/pts/3")));
}

TEST_F(PortmapFakeTree, DeviceForComGivesThePathToOpen) {
    AddTty("ttyS0", true, "4\n");
    AddTty("ttyS1", true, "0\n");
    AddTty("ttyACM0", true);
    AddLink("com65", "/dev/pts/4"); // replaces ttyACM0
    AddLink("com3", "/dev/pts/5");

    // COM2 is the ttyS1 placeholder, COM4 has nothing behind it, and 0, -1 and 256 fall outside
    // 1..255.
    const std::tuple<int, std::optional<std::string>> cases[] = {
        {1, Dev("ttyS0")}, {3, Link("com3")}, {65, Link("com65")}, {2, std::nullopt},
        {4, std::nullopt}, {0, std::nullopt}, {-1, std::nullopt},  {256, std::nullopt},
    };
    for (const auto& [com, expected] : cases) {
        EXPECT_EQ(portmap::DeviceForCom(com, tree), expected) << "COM" << com;
    }
}

TEST_F(PortmapFakeTree, MissingOrUnreadableRootsGiveNoEntries) {
    AddTty("ttyUSB0", true);
    AddLink("com3", "/dev/pts/5");
    const std::string absent = (top / "absent").string();
    const std::string file = (top / "file").string();
    std::ofstream(file) << "x";

    // The cases are a missing path, a regular file, and empty strings, each used for all three
    // roots.
    const portmap::Roots cases[] = {
        {absent, absent, absent},
        {file, file, file},
        {"", "", ""},
    };
    for (const auto& roots : cases) {
        EXPECT_THAT(portmap::ReadPortMap(roots), ::testing::IsEmpty()) << roots.sys_class_tty;
        EXPECT_EQ(portmap::DeviceForCom(33, roots), std::nullopt);
    }
    // One missing root does not hide the others.
    EXPECT_THAT(portmap::ReadPortMap({absent, tree.dev, tree.links}),
                ElementsAre(IsEntry("COM3", Link("com3"), "/dev/pts/5")));
    EXPECT_THAT(portmap::ReadPortMap({tree.sys_class_tty, tree.dev, absent}),
                ElementsAre(IsEntry("COM33", Dev("ttyUSB0"), Dev("ttyUSB0"))));
}

TEST(PortmapDefaultRoots, LinksFolderFollowsXdgRuntimeDir) {
    // The fallback is used both when XDG_RUNTIME_DIR is empty and when it is unset, and it is
    // keyed by the user id.
    const std::string fallback = "/tmp/serialcomm-" + std::to_string(getuid());
    const std::tuple<std::optional<std::string>, std::string> cases[] = {
        {"/run/user/1000", "/run/user/1000/serialcomm"},
        {"", fallback},
        {std::nullopt, fallback},
    };
    for (const auto& [xdg, links] : cases) {
        ScopedEnv env("XDG_RUNTIME_DIR", xdg);
        const portmap::Roots roots = portmap::DefaultRoots();
        EXPECT_EQ(roots.links, links) << xdg.value_or("(unset)");
        // Only the links root depends on the environment; the sysfs and /dev roots are fixed.
        EXPECT_EQ(roots.sys_class_tty, "/sys/class/tty");
        EXPECT_EQ(roots.dev, "/dev");
    }
}

} // namespace
