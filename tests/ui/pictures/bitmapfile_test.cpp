// SPDX-License-Identifier: GPL-3.0-or-later
// The embedded bitmaps as files: 8 bits per pixel with a palette, as the
// picture controls expect them, not whatever depth a writer might prefer.

#include <QFile>

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace {

// Reads each embedded bitmap from Qt resources as raw bytes and checks its BMP header fields, so
// no image decoder can hide the stored depth. The two readers assemble little-endian numbers and
// go through unsigned char, since a signed byte of 0x80 or more would spread ones into the higher
// bits. The parameterised test runs once per listed resource.
std::uint32_t le32(const QByteArray& d, int at)
{
    return static_cast<std::uint32_t>(static_cast<unsigned char>(d[at])) |
           static_cast<std::uint32_t>(static_cast<unsigned char>(d[at + 1])) << 8 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(d[at + 2])) << 16 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(d[at + 3])) << 24;
}

std::uint16_t le16(const QByteArray& d, int at)
{
    return static_cast<std::uint16_t>(static_cast<unsigned char>(d[at]) |
                                      static_cast<unsigned char>(d[at + 1]) << 8);
}

struct BitmapCase {
    const char* name;
    const char* resource;
    int width;
    int height;
};

void PrintTo(const BitmapCase& c, std::ostream* os) { *os << c.resource; }

class EmbeddedBitmap : public ::testing::TestWithParam<BitmapCase> {};

TEST_P(EmbeddedBitmap, IsAnUncompressed8BitPaletteBmp)
{
    const BitmapCase& c = GetParam();
    QFile file(QString::fromLatin1(c.resource));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << c.resource;
    const QByteArray d = file.readAll();
    // The two headers take 14 + 40 bytes. Stopping here on a shorter file keeps the fixed offsets
    // below, the last at 46, within the data.
    ASSERT_GE(d.size(), 54);
    EXPECT_EQ(d.left(2), QByteArray("BM"));
    const std::uint32_t pixelsAt = le32(d, 10);
    EXPECT_GE(le32(d, 14), 40u) << "info header size";
    EXPECT_EQ(static_cast<std::int32_t>(le32(d, 18)), c.width);
    // A BMP height may be negative, meaning rows stored top-down, so only its size is compared.
    EXPECT_EQ(std::abs(static_cast<std::int32_t>(le32(d, 22))), c.height);
    EXPECT_EQ(le16(d, 26), 1) << "planes";
    EXPECT_EQ(le16(d, 28), 8) << "bits per pixel";
    EXPECT_EQ(le32(d, 30), 0u) << "compression";
    // A stored count of 0 stands for the full 256 colours; with a 40-byte info header the pixels
    // then start at 14 + 40 + 1024 = 1078 or later.
    const std::uint32_t colours = le32(d, 46) == 0 ? 256 : le32(d, 46);
    EXPECT_LE(colours, 256u);
    EXPECT_GE(pixelsAt, 14 + le32(d, 14) + 4 * colours) << "the palette precedes the pixels";
    // Rows are padded to a multiple of 4 bytes: width 206 takes 208, width 200 stays 200.
    const std::uint32_t stride = (static_cast<std::uint32_t>(c.width) + 3) & ~3u;
    EXPECT_GE(static_cast<std::uint32_t>(d.size()), pixelsAt + stride * static_cast<std::uint32_t>(c.height));
}

INSTANTIATE_TEST_SUITE_P(Pictures, EmbeddedBitmap,
                         ::testing::Values(BitmapCase{"dial", ":/pictures/dial.bmp", 206, 199},
                                           BitmapCase{"headstock", ":/pictures/headstock.bmp", 200, 160}),
                         [](const ::testing::TestParamInfo<BitmapCase>& p) { return std::string(p.param.name); });

}  // namespace
