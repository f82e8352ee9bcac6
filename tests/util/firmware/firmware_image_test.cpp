// Image files: the path chosen by the name's first character, the sizes each receiver takes,
// the complement, and what an image with no receiver does.
#include <gtest/gtest.h>

#include "recording_host.h"
#include "sim/isp/isp_target.h"
#include "test_support.h"
#include "util/firmware/firmware_image.h"
#include "util/firmware/update.h"
#include "util/serial/device_name.h"

namespace zev::firmware {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Only the first character of the file name counts, not of its folders: "/images/1/ZEV1.ZEF"
// starts with "Z" and has no kind, though it sits in folder "1".
TEST(FirmwareImage, KindComesFromTheNamesFirstCharacter) {
    EXPECT_EQ(imageKind("1ZEV.ZEF"), ImageKind::Zev1);
    EXPECT_EQ(imageKind("/images/2/2A.ZEF"), ImageKind::ZevA);
    EXPECT_EQ(imageKind("/images/2/3A.ZEF"), ImageKind::None);
    EXPECT_EQ(imageKind("/images/1/ZEV1.ZEF"), ImageKind::None);
}

TEST(FirmwareImage, SizesAreCheckedAndBytesComplemented) {
    struct Case {
        const char* name;
        std::size_t fileSize;
        // Each case writes a file of fileSize bytes; cases with imageSize 0 expect loadImage to
        // throw InvalidImage.
        std::size_t imageSize;  // 0: refused
    };
    const Case cases[] = {
        {"1A.ZEF", 8192, 8192},   {"1A.ZEF", 9000, 8192},   // the rest is ignored
        {"1A.ZEF", 8191, 0},      {"2A.ZEF", 1000, 15360},  // padded with erased bytes
        {"2A.ZEF", 15360, 15360}, {"2A.ZEF", 15361, 0},     // would run into the loader
        {"2A.ZEF", 0, 0},
    };
    const auto dir = zev::test::scratchDir();
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.name << " of " << c.fileSize << " bytes");
        Bytes file(c.fileSize);
        for (std::size_t i = 0; i < file.size(); ++i) {
            // The truncated multiple of 7 gives varied bytes, so a complement or offset error
            // shows: i = 40 gives 280, stored as 24.
            file[i] = static_cast<std::uint8_t>(i * 7);
        }
        zev::test::writeBytes(dir / c.name, file);
        if (c.imageSize == 0) {
            EXPECT_THROW(loadImage(dir / c.name, imageKind(c.name)), InvalidImage);
            continue;
        }
        const Bytes image = loadImage(dir / c.name, imageKind(c.name));
        ASSERT_EQ(image.size(), c.imageSize);
        for (std::size_t i = 0; i < image.size(); ++i) {
            // Bytes inside the file come back complemented (24 becomes 231); bytes past its end
            // must be 0xFF.
            const auto expected = i < file.size() ? static_cast<std::uint8_t>(~file[i]) : 0xFF;
            ASSERT_EQ(image[i], expected) << "at " << i;
        }
    }
    // A missing file must also throw, as something catchable as std::runtime_error.
    EXPECT_THROW(loadImage(dir / "1MISSING.ZEF", ImageKind::Zev1), std::runtime_error);
}

// Refused or ignored images touch no port.
TEST(FirmwareImage, ImagesWithoutAReceiverOrTooShortTouchNoPort) {
    const auto dir = zev::test::scratchDir();
    // 3A.ZEF has a usable size but no kind; 1A.ZEF has a ZEV-1 kind but only 100 of the 8192 bytes
    // needed.
    zev::test::writeBytes(dir / "3A.ZEF", Bytes(8192));
    zev::test::writeBytes(dir / "1A.ZEF", Bytes(100));
    sim::IspTarget target;
    const auto serial = serial::makeSystemPort();
    const UpdatePorts ports{.parallel = target, .serial = *serial, .serialDevice = "/dev/null"};

    test::RecordingHost ignored;
    // With no receiver, the update ends silently: no status and no beep.
    EXPECT_EQ(installImage(dir / "3A.ZEF", ports, ignored), Outcome::NotAnImage);
    EXPECT_TRUE(ignored.statuses.empty());
    EXPECT_EQ(ignored.beeps, 0);

    test::RecordingHost refused;
    // A refused image reports once and beeps once.
    EXPECT_EQ(installImage(dir / "1A.ZEF", ports, refused), Outcome::InvalidImage);
    EXPECT_EQ(refused.statuses, std::vector<std::string>{"Arquivo inválido !!!"});
    EXPECT_EQ(refused.beeps, 1);
    // No clock or reset pulse means neither image started the parallel-port path.
    EXPECT_EQ(target.clockPulses() + target.resetPulses(), 0u);
}

}  // namespace
}  // namespace zev::firmware
