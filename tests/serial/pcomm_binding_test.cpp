/*
 * Tests serial::PcommBinding, which loads the PCOMM library lazily through a LibraryLoader and
 * forwards each sio_ call to the library function of the same name. FakeLoader hands out a handle
 * only for chosen paths and maps names to test functions that log their arguments into the
 * fixture's list. The binding tries the candidate paths in order on first use and looks up each
 * function only when it is first called. On a failed load or lookup, it reports once through the
 * fatal callback and then returns kUnavailable from later calls. LibraryCandidates supplies the
 * two paths, one below the program folder and one from the root.
 */
#include "platform/pcomm/sio.h"
#include "serial/pcomm_binding.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// The result that calls return once loading has failed; tests compare against it rather than a
// literal.
constexpr int kUnavailable = serial::PcommBinding::kUnavailable;

// What the stand-in library functions were called with.
std::vector<std::string>* g_library_calls = nullptr;

// The library functions are plain SIO_CALL function pointers that cannot capture, so they log
// through this global. Calls made while it is null, outside a test, are dropped.
void Called(const std::string& what) {
    if (g_library_calls != nullptr) {
        g_library_calls->push_back(what);
    }
}

int SIO_CALL LibOpen(int port) {
    Called("sio_open " + std::to_string(port));
    return 0;
}
int SIO_CALL LibIoctl(int port, int baud, int mode) {
    Called("sio_ioctl " + std::to_string(port) + " " + std::to_string(baud) + " " +
           std::to_string(mode));
    // Each function returns its own number, so a test can tell that a result came from the right
    // function and was passed back unchanged.
    return 11;
}
int SIO_CALL LibTimeouts(int port, int total, int interval) {
    Called("sio_SetReadTimeouts " + std::to_string(port) + " " + std::to_string(total) + " " +
           std::to_string(interval));
    return 12;
}
int SIO_CALL LibIqueue(int port) {
    Called("sio_iqueue " + std::to_string(port));
    return 13;
}
int SIO_CALL LibRead(int port, char* buf, int len) {
    Called("sio_read " + std::to_string(port) + " " + std::to_string(len));
    // Puts one byte in the buffer and reports one byte read; the test checks it through in[0].
    buf[0] = 'r';
    return 1;
}
int SIO_CALL LibWrite(int port, char* buf, int len) {
    // The written bytes go into the log as text, so the test sees exactly what reached the
    // library.
    Called("sio_write " + std::to_string(port) + " " + std::string(buf, static_cast<size_t>(len)));
    return len;
}
int SIO_CALL LibClose(int port) {
    Called("sio_close " + std::to_string(port));
    return 14;
}

// Casts a function pointer to void*, the form a symbol lookup returns; the binding must cast it
// back to the matching signature.
template <typename Fn> void* Address(Fn* fn) {
    return reinterpret_cast<void*>(fn);
}

class FakeLoader : public serial::LibraryLoader {
  public:
    void* Open(const std::filesystem::path& path) override {
        opened.push_back(path.string());
        // Any non-null pointer serves as the handle. Only listed paths open, so an empty files set
        // makes every path fail.
        return files.contains(path.string()) ? &handle_ : nullptr;
    }
    void* Symbol(void* library, const char* name) override {
        // Checks that symbols are looked up in the handle Open returned.
        EXPECT_EQ(library, &handle_);
        looked_up.push_back(name);
        // missing is checked before the export table, so it can hide a function the table has.
        if (missing.contains(name)) {
            return nullptr;
        }
        const auto it = exports_.find(name);
        return it == exports_.end() ? nullptr : it->second;
    }

    std::set<std::string> files;   // paths that hold the library
    std::set<std::string> missing; // functions the library lacks
    std::vector<std::string> opened;
    std::vector<std::string> looked_up;

  private:
    int handle_ = 0;
    std::map<std::string, void*> exports_{
        {"sio_open", Address(&LibOpen)},
        {"sio_ioctl", Address(&LibIoctl)},
        {"sio_SetReadTimeouts", Address(&LibTimeouts)},
        {"sio_iqueue", Address(&LibIqueue)},
        {"sio_read", Address(&LibRead)},
        {"sio_write", Address(&LibWrite)},
        {"sio_close", Address(&LibClose)},
    };
};

class PcommBinding : public ::testing::Test {
  protected:
    // Points the logging global at this test's list and clears it afterwards, so no function
    // writes into a destroyed fixture.
    void SetUp() override { g_library_calls = &library_calls; }
    void TearDown() override { g_library_calls = nullptr; }

    const std::string first = "/opt/x/DLL/PCOMM.DLL";
    const std::string second = "/DLL/PCOMM.DLL";
    FakeLoader loader;
    std::vector<std::string> fatal;
    std::vector<std::string> library_calls;
    // The fatal callback records messages instead of stopping, so the tests can count how often a
    // failure is reported.
    serial::PcommBinding pcomm{
        loader, {first, second}, [this](const std::string& message) { fatal.push_back(message); }};
};

TEST(LibraryCandidates, BelowTheProgramFolderThenFromTheRoot) {
    const std::vector<std::filesystem::path> expected{"/opt/x/DLL/PCOMM.DLL", "/DLL/PCOMM.DLL"};
    // A trailing slash on the folder gives the same paths, with no doubled separator.
    EXPECT_EQ(serial::LibraryCandidates("/opt/x"), expected);
    EXPECT_EQ(serial::LibraryCandidates("/opt/x/"), expected);
}

TEST_F(PcommBinding, NothingIsLoadedBeforeTheFirstCall) {
    EXPECT_THAT(loader.opened, IsEmpty());
    EXPECT_THAT(loader.looked_up, IsEmpty());
}

TEST_F(PcommBinding, FunctionsAreLookedUpOneByOneAtFirstUse) {
    // Only the first candidate exists, so loading stops there.
    loader.files = {first};
    EXPECT_EQ(pcomm.sio_open(3), 0);
    EXPECT_THAT(loader.opened, ElementsAre(first));
    EXPECT_THAT(loader.looked_up, ElementsAre("sio_open"));
    pcomm.sio_open(4);
    char data[] = "ab";
    pcomm.sio_write(4, data, 2);
    // The library opens once, and a function already found is not looked up again, even for a
    // second sio_open.
    EXPECT_THAT(loader.opened, ElementsAre(first));
    EXPECT_THAT(loader.looked_up, ElementsAre("sio_open", "sio_write"));
    EXPECT_THAT(fatal, IsEmpty());
}

TEST_F(PcommBinding, EveryCallReachesTheLibraryWithItsArgumentsAndResult) {
    loader.files = {second}; // found at the second place
    char out[] = "xyz";
    char in[4] = {};
    EXPECT_EQ(pcomm.sio_open(7), 0);
    EXPECT_EQ(pcomm.sio_ioctl(7, 12, 3), 11);
    EXPECT_EQ(pcomm.sio_SetReadTimeouts(7, 1000, 0), 12);
    EXPECT_EQ(pcomm.sio_iqueue(7), 13);
    EXPECT_EQ(pcomm.sio_read(7, in, 4), 1);
    EXPECT_EQ(in[0], 'r');
    EXPECT_EQ(pcomm.sio_write(7, out, 3), 3);
    EXPECT_EQ(pcomm.sio_close(7), 14);
    EXPECT_THAT(library_calls,
                ElementsAre("sio_open 7", "sio_ioctl 7 12 3", "sio_SetReadTimeouts 7 1000 0",
                            "sio_iqueue 7", "sio_read 7 4", "sio_write 7 xyz", "sio_close 7"));
    // The first path is tried and fails before the second one opens.
    EXPECT_THAT(loader.opened, ElementsAre(first, second));
    EXPECT_THAT(fatal, IsEmpty());
}

TEST_F(PcommBinding, MissingLibraryIsReportedOnceNamingBothPlaces) {
    // With no listed files both paths fail, and the message names the relative library path and
    // each path tried.
    EXPECT_EQ(pcomm.sio_open(3), kUnavailable);
    EXPECT_THAT(fatal, ElementsAre("Cannot load sio_open from DLL/PCOMM.DLL (tried "
                                   "/opt/x/DLL/PCOMM.DLL, /DLL/PCOMM.DLL)"));
    EXPECT_THAT(loader.opened, ElementsAre(first, second));

    // A poll tick under the open box must not stack a second box or ask again.
    char data[] = "a";
    EXPECT_EQ(pcomm.sio_iqueue(3), kUnavailable);
    EXPECT_EQ(pcomm.sio_write(3, data, 1), kUnavailable);
    EXPECT_EQ(pcomm.sio_open(3), kUnavailable);
    EXPECT_EQ(pcomm.sio_close(3), kUnavailable);
    EXPECT_EQ(fatal.size(), 1u);
    EXPECT_EQ(loader.opened.size(), 2u);
    // No lookups at all: after the load fails, the binding neither opens the files again nor asks
    // for symbols.
    EXPECT_THAT(loader.looked_up, IsEmpty());
    EXPECT_THAT(library_calls, IsEmpty());
}

TEST_F(PcommBinding, MissingFunctionIsReportedOnceNamingItAndTheLoadedFile) {
    loader.files = {first, second};
    loader.missing = {"sio_iqueue"};
    EXPECT_EQ(pcomm.sio_open(3), 0);
    // The library loaded from the first path, so the message lists only that path.
    EXPECT_EQ(pcomm.sio_iqueue(3), kUnavailable);
    EXPECT_THAT(
        fatal,
        ElementsAre("Cannot load sio_iqueue from DLL/PCOMM.DLL (tried /opt/x/DLL/PCOMM.DLL)"));

    EXPECT_EQ(pcomm.sio_iqueue(3), kUnavailable);
    EXPECT_EQ(pcomm.sio_close(3), kUnavailable);
    // Once a function is missing, these calls fail too, including sio_close and the already found
    // sio_open; only the first sio_open reached the library.
    EXPECT_EQ(pcomm.sio_open(3), kUnavailable);
    EXPECT_EQ(fatal.size(), 1u);
    EXPECT_THAT(loader.opened, ElementsAre(first));
    // sio_close was never looked up, because the failure state answers before any lookup.
    EXPECT_THAT(loader.looked_up, ElementsAre("sio_open", "sio_iqueue"));
    EXPECT_THAT(library_calls, ElementsAre("sio_open 3"));
}

} // namespace
