// The feature-access statistics file: emptied by the first user, sorted
// "name: count" lines at the end, and a name from a device that cannot
// leave the log folder.
#include "GenICamTestSupport.h"
#include "TestSupport.h"
#include "os/Folders.h"
#include "propstore/PropClient.h"
#include "zkGenTL/Consumer/FeatureStatisticsFile.h"

#include <gtest/gtest.h>

#include <dirent.h>

namespace {

namespace prop = zk::prop;

// Creates the folder as well, since the tests put files into it before any statistics object
// exists.
std::string LogFolder() {
    const std::string folder = zkos::DataDirectory() + "/Logs";
    zkos::CreateDirectories(folder);
    return folder;
}

TEST(FeatureStatisticsFile, TheFirstUserEmptiesTheFileAndTheLastLinesAreSorted) {
    const std::string path = LogFolder() + "/statistics.first.txt";
    // Leftovers from an earlier run, which the first user has to remove.
    zktest::WriteFile(path, "old: 3\n");
    {
        // The inner scope matters: the counts reach the file when the object is destroyed, so it
        // must be gone before the contents are checked.
        zk::FeatureStatisticsFile file("statistics.first.txt");
        EXPECT_EQ(file.GetPath(), path);
        EXPECT_EQ(zktest::ReadFile(path), "") << "no other user: emptied";
        // Reset enters a name with the count 0, which is how a feature that was never written
        // still gets a line.
        file.Reset("Width");
        file.Count("Gain");
        file.Count("Gain");
        file.Count("ExposureTime");
    }
    // Width was entered first and comes last: the order is by name, not by first use.
    EXPECT_EQ(zktest::ReadFile(path), "ExposureTime: 1\nGain: 2\nWidth: 0\n");
}

TEST(FeatureStatisticsFile, ALaterUserAppends) {
    const std::string path = LogFolder() + "/statistics.shared.txt";
    zktest::WriteFile(path, "kept: 1\n");
    // This user stays open to the end of the test, so the second one opens a file that is already
    // in use.
    zk::FeatureStatisticsFile first("statistics.shared.txt");
    first.Count("A");
    {
        zk::FeatureStatisticsFile second("statistics.shared.txt");
        second.Count("B");
    }
    // The count of A is still held by the first object and is not in the file yet. Only the second
    // has been destroyed and has added its line.
    EXPECT_EQ(zktest::ReadFile(path), "B: 1\n") << "the first user emptied it, the second did not";
}

TEST(FeatureStatisticsFile, ADeviceNameCannotLeaveTheLogFolder) {
    const std::string folder = LogFolder();
    {
        // The literal holds two slashes and one backslash. Each becomes "@" while the dots stay,
        // so "/../x\y" turns into "@..@x@y" and remains a plain file name.
        zk::FeatureStatisticsFile file("statistics.../../x\\y.txt");
        EXPECT_EQ(file.GetPath(), folder + "/statistics...@..@x@y.txt");
        file.Count("A");
    }
    EXPECT_EQ(zktest::ReadFile(folder + "/statistics...@..@x@y.txt"), "A: 1\n");
    // There is no separator to replace here, so this name needs a rule of its own; the empty path
    // stands for no file.
    zk::FeatureStatisticsFile dots("..");
    EXPECT_EQ(dots.GetPath(), "") << "a name of dots only would be a folder";
}

TEST(FeatureStatisticsFile, TheCameraCountsTheWritesThatReachedANode) {
    const std::string path = LogFolder() + "/statistics.camera.txt";
    {
        // No log writer is given; the second argument names the statistics file, and the inner
        // scope ends the camera so that its counts are written.
        zkgenicamtest::FixtureCamera camera(nullptr, "statistics.camera.txt");
        zkgenicamtest::TestList list;
        const uint32_t method = zkgenicamtest::CreateChangedMethod(list.handle(), *camera.adapter);
        // The last argument names categories to leave out. Their features are not published and so
        // get no line, not even one with a zero.
        camera.adapter->CreateFeatureTree(list.handle(), method, false,
                                          {"DeviceInformation", "AcquisitionControl",
                                           "CounterAndTimerControl", "ChunkDataControl", "LUTControl"});
        const uint32_t width = prop::Find(list.handle(), "Width");
        prop::WriteInt64(width, 800);
        prop::WriteInt64(width, 800); // unchanged: not counted
        // Together with the first 800 and the refused 817 below, this makes the three counted
        // writes; 816 is 51 steps of 16, while 817 is off the grid.
        prop::WriteInt64(width, 816);
        try {
            prop::WriteInt64(width, 817); // refused by the node, but attempted
        } catch (const prop::Error&) {
        }
        prop::WriteInt(prop::Find(list.handle(), "ReverseX"), 1);
    }
    const std::string text = zktest::ReadFile(path);
    // The leading line break keeps the search from matching a longer name that ends in Width.
    EXPECT_NE(text.find("\nWidth: 3\n"), std::string::npos) << text;
    EXPECT_NE(text.find("ReverseX: 1\n"), std::string::npos) << text;
    // A published feature that no one wrote is listed with 0.
    EXPECT_NE(text.find("PixelFormat: 0\n"), std::string::npos) << text;
    EXPECT_EQ(text.find("DeviceUserID"), std::string::npos) << "left out of this tree";
}

} // namespace
