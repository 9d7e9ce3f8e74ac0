#pragma once

// What the reader and the writer of compound files share: the format's fixed numbers, how
// entry names are ordered, and how a damaged file is refused. Only spreadsheet/cfb/ includes it.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace spreadsheet::cfb::format {

inline constexpr std::string_view kSignature{"\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8};

inline constexpr std::size_t kHeaderFieldsSize = 512;  // the header's fields; a v4 sector pads it
inline constexpr std::size_t kHeaderDifatCount = 109;  // FAT sector numbers held in the header
inline constexpr std::size_t kHeaderDifatOffset = 76;
inline constexpr std::size_t kDirectoryEntrySize = 128;
inline constexpr std::size_t kMaxNameUnits = 31;  // plus the terminating null: 64 bytes
inline constexpr std::uint32_t kMiniStreamCutoff = 4096;
inline constexpr std::uint32_t kMiniSectorSize = 64;
inline constexpr std::uint16_t kMiniSectorShift = 6;
inline constexpr std::uint16_t kByteOrderMark = 0xFFFE;
inline constexpr std::uint16_t kMinorVersion = 0x003E;
inline constexpr std::size_t kMaxStorageDepth = 256;

inline constexpr std::uint32_t kMaxRegularSector = 0xFFFFFFFA;
inline constexpr std::uint32_t kDifatSector = 0xFFFFFFFC;
inline constexpr std::uint32_t kFatSector = 0xFFFFFFFD;
inline constexpr std::uint32_t kEndOfChain = 0xFFFFFFFE;
inline constexpr std::uint32_t kFreeSector = 0xFFFFFFFF;
inline constexpr std::uint32_t kNoStream = 0xFFFFFFFF;

enum ObjectType : std::uint8_t {
    kUnallocated = 0,
    kStorageObject = 1,
    kStreamObject = 2,
    kRootStorageObject = 5,
};
enum Color : std::uint8_t { kRed = 0, kBlack = 1 };

// Throws SpreadsheetError "damaged compound file: <reason>".
[[noreturn]] void Fail(const std::string& reason);
std::string SectorText(std::uint32_t sector);

// Names compare as the format orders them: shorter first, then by the simple upper case of
// each UTF-16 unit. Negative, zero or positive.
int CompareNames(std::u16string_view a, std::u16string_view b);

}  // namespace spreadsheet::cfb::format
