#include <gtest/gtest.h>

#include <functional>

#include "spreadsheet/SpreadsheetError.h"
#include "spreadsheet/cfb/CompoundFile.h"
#include "tests/cfb/GsfCompoundFile.h"
#include "tests/cfb/TreeHelpers.h"

namespace cfbtest {
namespace {

using spreadsheet::SpreadsheetError;
using spreadsheet::cfb::CompoundFile;

constexpr std::size_t kSector = 512;

std::uint32_t U32(const std::string& b, std::size_t at) {
    return static_cast<std::uint32_t>(static_cast<unsigned char>(b[at])) |
           static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 1])) << 8 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 2])) << 16 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 3])) << 24;
}
void Put32(std::string& b, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i)
        b[at + i] = static_cast<char>(v >> (8 * i));
}
void Put16(std::string& b, std::size_t at, std::uint16_t v) {
    b[at] = static_cast<char>(v);
    b[at + 1] = static_cast<char>(v >> 8);
}

// A small version-3 file whose structures the cases below damage one at a time: a
// 5000-byte "Workbook" in ordinary sectors and a 100-byte "Small" in the mini stream.
struct Fixture {
    std::string bytes;

    Fixture() {
        CompoundFile file;
        file.root().children = {Stream("Workbook", Pattern(5000)), Stream("Small", Pattern(100))};
        bytes = file.Serialize({});
    }
    static std::size_t SectorAt(std::uint32_t s) { return kSector + s * kSector; }
    std::size_t Dir(std::uint32_t id) const { return SectorAt(U32(bytes, 48)) + id * 128; }
    std::uint32_t IdOf(const std::string& name) const {
        for (std::uint32_t id = 0; id < 4; ++id) {
            std::string n;
            for (std::size_t k = 0; k < 10; ++k)
                n.push_back(bytes[Dir(id) + 2 * k]);
            if (n.substr(0, name.size() + 1) == name + '\0')
                return id;
        }
        return 0xFFFFFFFF;
    }
    std::size_t Fat(std::uint32_t s) const { return SectorAt(U32(bytes, 76)) + 4 * s; }
    std::size_t MiniFat(std::uint32_t s) const { return SectorAt(U32(bytes, 60)) + 4 * s; }
    std::uint32_t Start(const std::string& name) const { return U32(bytes, Dir(IdOf(name)) + 116); }
    std::uint32_t RootChild() const { return U32(bytes, Dir(0) + 76); }
};

struct DamageCase {
    const char* name;
    std::function<void(Fixture&)> damage;
    const char* reason;  // part of the error's text
};

class DamagedFile : public ::testing::TestWithParam<DamageCase> {};

// Damage to the file's structure refuses the file; damage to one stream's chain refuses that
// stream, when it is read and when a save would have to copy it, with the same reason.
TEST_P(DamagedFile, IsRefusedWithAReason) {
    Fixture f;
    ASSERT_NO_THROW(CompoundFile::Parse(f.bytes));
    GetParam().damage(f);
    const auto expectReason = [](const SpreadsheetError& e) {
        EXPECT_NE(std::string(e.what()).find(GetParam().reason), std::string::npos) << e.what();
    };
    CompoundFile file;
    try {
        file = CompoundFile::Parse(f.bytes);
    } catch (const SpreadsheetError& e) {
        expectReason(e);
        return;
    }
    try {
        for (const char* name : {"Workbook", "Small"})
            (void)file.ReadStream(name);
        FAIL() << "a damaged stream was read";
    } catch (const SpreadsheetError& e) {
        expectReason(e);
    }
    try {
        (void)file.Serialize({});
        FAIL() << "a damaged stream was saved";
    } catch (const SpreadsheetError& e) {
        expectReason(e);
    }
}

const DamageCase kDamageCases[] = {
    {"BadSignature", [](Fixture& f) { f.bytes[3] = 'x'; }, "signature"},
    {"Version3With4096ByteSectors", [](Fixture& f) { Put16(f.bytes, 30, 12); }, "sector shift"},
    {"UnknownVersion", [](Fixture& f) { Put16(f.bytes, 26, 5); }, "version 5"},
    {"MiniSectorsNot64Bytes", [](Fixture& f) { Put16(f.bytes, 32, 7); }, "mini sector"},
    {"NoFatSector", [](Fixture& f) { Put32(f.bytes, 44, 0); }, "no FAT"},
    {"MoreFatSectorsThanTheFileHolds", [](Fixture& f) { Put32(f.bytes, 44, 1000000); },
     "FAT sectors in a file of"},
    {"FatSectorPastTheEnd", [](Fixture& f) { Put32(f.bytes, 76, 777); }, "past the end"},
    {"DirectoryStartPastTheEnd", [](Fixture& f) { Put32(f.bytes, 48, 9999); }, "past the end"},
    {"FatChainLoops",
     [](Fixture& f) {
         std::uint32_t s = f.Start("Workbook");
         Put32(f.bytes, f.Fat(s + 3), s + 1);
     },
     "loops"},
    {"FatChainPointsPastTheEnd",
     [](Fixture& f) { Put32(f.bytes, f.Fat(f.Start("Workbook") + 2), 5000); }, "past the end"},
    {"ChainShorterThanTheStream",
     [](Fixture& f) { Put32(f.bytes, f.Fat(f.Start("Workbook") + 2), 0xFFFFFFFE); }, "ends after"},
    {"TwoStreamsShareSectors",
     // The mini stream's chain starts inside the Workbook stream's.
     [](Fixture& f) { Put32(f.bytes, f.Dir(0) + 116, f.Start("Workbook")); }, "already uses"},
    {"StreamStartPastTheEnd",
     [](Fixture& f) { Put32(f.bytes, f.Dir(f.IdOf("Workbook")) + 116, 0x7FFFFFF); },
     "past the end"},
    {"StreamSizeBeyondTheFile",
     [](Fixture& f) { Put32(f.bytes, f.Dir(f.IdOf("Workbook")) + 120, 1u << 30); },
     "more than the file"},
    {"MiniStreamSizeBeyondTheFile", [](Fixture& f) { Put32(f.bytes, f.Dir(0) + 120, 0x7FFFFFFF); },
     "more than the file"},
    {"MiniSectorPastTheMiniStream",
     [](Fixture& f) { Put32(f.bytes, f.Dir(f.IdOf("Small")) + 116, 500); }, "past the mini stream"},
    {"MiniChainLoops",
     [](Fixture& f) {
         std::uint32_t s = f.Start("Small");
         Put32(f.bytes, f.MiniFat(s), s);
     },
     "loops"},
    {"SmallStreamLargerThanTheMiniStream",
     [](Fixture& f) { Put32(f.bytes, f.Dir(f.IdOf("Small")) + 120, 4000); },
     "more than the mini stream"},
    {"DirectoryCycle", [](Fixture& f) { Put32(f.bytes, f.Dir(f.RootChild()) + 72, f.RootChild()); },
     "cycle"},
    {"ChildPointsBackToTheRoot", [](Fixture& f) { Put32(f.bytes, f.Dir(f.RootChild()) + 68, 0); },
     "cycle"},
    {"LinkPastTheDirectory", [](Fixture& f) { Put32(f.bytes, f.Dir(f.RootChild()) + 68, 1000); },
     "past the directory"},
    {"FirstEntryNotTheRoot", [](Fixture& f) { f.bytes[f.Dir(0) + 66] = 1; }, "not the root"},
    {"OddNameLength", [](Fixture& f) { Put16(f.bytes, f.Dir(f.IdOf("Small")) + 64, 7); },
     "name length"},
    {"NameLongerThanTheField", [](Fixture& f) { Put16(f.bytes, f.Dir(f.IdOf("Small")) + 64, 66); },
     "name length"},
    {"UnknownObjectType", [](Fixture& f) { f.bytes[f.Dir(f.IdOf("Small")) + 66] = 3; },
     "object type 3"},
};

INSTANTIATE_TEST_SUITE_P(Cases, DamagedFile, ::testing::ValuesIn(kDamageCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A damaged stream that a reader does not need leaves the others readable, and a save that
// replaces it writes a sound file; one that would copy it refuses and names it.
TEST(DamagedStream, LeavesTheOtherStreamsReadable) {
    Fixture f;
    Put32(f.bytes, f.Dir(f.IdOf("Small")) + 116, 500);  // past the mini stream
    const CompoundFile file = CompoundFile::Parse(f.bytes);
    EXPECT_EQ(file.ReadStream("Workbook"), Pattern(5000));
    try {
        (void)file.Serialize({{"Workbook", "new"}});
        FAIL() << "a damaged stream was dropped by a save";
    } catch (const SpreadsheetError& e) {
        EXPECT_NE(std::string(e.what()).find("\"Small\""), std::string::npos) << e.what();
    }
    const CompoundFile saved = CompoundFile::Parse(file.Serialize({{"Small", "mended"}}));
    EXPECT_EQ(saved.ReadStream("Small"), "mended");
    EXPECT_EQ(saved.ReadStream("Workbook"), Pattern(5000));
}

// Damage that other readers read through is read through here too, and a save gives a sound
// file with every stream as it was: with no stream under the cutoff, nothing lives in the mini
// stream, so neither it nor the mini FAT is read; the byte-order mark can only say
// little-endian, so a damaged one is ignored.
TEST(TolerableDamage, AMiniStreamThatNoStreamUsesIsNotRead) {
    CompoundFile made;
    made.root().kind = Entry::Kind::Storage;
    made.root().children = {Stream("Workbook", Pattern(5000)), Stream("Empty", "")};
    const std::string good = made.Serialize({});
    const std::size_t rootEntry = kSector + U32(good, 48) * kSector;  // directory entry 0
    const std::uint32_t workbook = [&] {  // the Workbook stream's first sector
        for (std::size_t id = 1; id < 4; ++id)
            if (good[rootEntry + id * 128] == 'W')
                return U32(good, rootEntry + id * 128 + 116);
        return 0xFFFFFFFFu;
    }();
    ASSERT_NE(workbook, 0xFFFFFFFFu);
    const struct {
        const char* what;
        std::function<void(std::string&)> damage;
    } cases[] = {
        {"an empty mini stream beside a mini FAT in the Workbook's first sector",
         [&](std::string& b) {
             Put32(b, 60, workbook);
             Put32(b, 64, 1);
         }},
        {"a mini FAT past the end of the file",
         [&](std::string& b) {
             Put32(b, 60, 9999);
             Put32(b, 64, 1);
         }},
        {"a damaged byte-order mark", [&](std::string& b) { Put16(b, 28, 0xFEFF); }},
        {"a mini stream declared over the Workbook's sectors",
         [&](std::string& b) {
             Put32(b, rootEntry + 116, workbook);
             Put32(b, rootEntry + 120, 640);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::string bytes = good;
        c.damage(bytes);
        CompoundFile file;
        ASSERT_NO_THROW(file = CompoundFile::Parse(bytes));
        ExpectSameTree(made.root(), file.root());
        Entry seenByGsf;
        std::string error;
        ASSERT_TRUE(ReadWithGsf(file.Serialize({}), &seenByGsf, &error)) << error;
        ExpectSameTree(made.root(), seenByGsf, Compare{.metadata = false});
    }
}

TEST(TruncatedFile, IsRefusedOrReadWhole) {
    // Cut anywhere, a file either fails with a reason or still gives every stream whole (a cut
    // inside unused space at the end loses nothing).
    Fixture f;
    for (std::size_t size = 0; size < f.bytes.size(); size += 61) {
        SCOPED_TRACE(size);
        try {
            CompoundFile file = CompoundFile::Parse(std::string_view(f.bytes).substr(0, size));
            EXPECT_EQ(file.ReadStream("Workbook"), Pattern(5000));
            EXPECT_EQ(file.ReadStream("Small"), Pattern(100));
        } catch (const SpreadsheetError&) {
        }
    }
    for (std::size_t size : {0, 8, 100, 511})
        EXPECT_THROW(CompoundFile::Parse(std::string_view(f.bytes).substr(0, size)),
                     SpreadsheetError);
    // Half the file has lost most of the Workbook stream.
    EXPECT_THROW(CompoundFile::Parse(std::string_view(f.bytes).substr(0, f.bytes.size() / 2)),
                 SpreadsheetError);
}

TEST(DamagedDifat, ALoopingDifatChainIsRefused) {
    CompoundFile file;
    file.root().children = {Stream("Workbook", Pattern(8u << 20))};
    std::string bytes = file.Serialize({});
    const std::uint32_t difat = U32(bytes, 68);
    ASSERT_NE(difat, 0xFFFFFFFEu);
    // The DIFAT sector names itself as the next one, and the header wants one more FAT sector
    // than it holds, so a reader that trusts the chain goes round for ever.
    Put32(bytes, kSector + difat * kSector + kSector - 4, difat);
    Put32(bytes, 44, U32(bytes, 44) + 127);
    EXPECT_THROW(CompoundFile::Parse(bytes), SpreadsheetError);
    // Cut off before its DIFAT sector.
    EXPECT_THROW(CompoundFile::Parse(std::string_view(bytes).substr(0, kSector + difat * kSector)),
                 SpreadsheetError);
}

TEST(HostileFile, StoragesNestedBeyondTheLimitAreRefused) {
    CompoundFile file;
    Entry* level = &file.root();
    for (int depth = 0; depth < 300; ++depth) {
        level->children.push_back(Storage("s", {}));
        level = &level->children.back();
    }
    EXPECT_THROW(CompoundFile::Parse(file.Serialize({})), SpreadsheetError);
}

}  // namespace
}  // namespace cfbtest
