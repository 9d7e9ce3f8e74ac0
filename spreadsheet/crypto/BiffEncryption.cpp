#include "spreadsheet/crypto/BiffEncryption.h"

#include <algorithm>

#include "spreadsheet/SpreadsheetError.h"
#include "spreadsheet/crypto/Primitives.h"
#include "spreadsheet/crypto/XorObfuscation.h"
#include "util/Coding.h"
#include "util/Tr.h"

namespace spreadsheet::crypto {
namespace {

using util::GetU16;
using util::GetU32;

constexpr std::size_t kHeaderSize = 4;
constexpr std::uint16_t kBof = 0x0809;
constexpr std::uint16_t kEof = 0x000A;
constexpr std::uint16_t kFilePass = 0x002F;
constexpr std::uint16_t kInterfaceHdr = 0x00E1;
constexpr std::uint16_t kRrdHead = 0x0138;
constexpr std::uint16_t kUsrExcl = 0x0194;
constexpr std::uint16_t kFileLock = 0x0195;
constexpr std::uint16_t kRrdInfo = 0x0196;
constexpr std::uint16_t kBoundSheet = 0x0085;
constexpr std::size_t kBoundSheetPositionSize = 4;

constexpr std::uint16_t kXorType = 0x0000;
constexpr std::uint16_t kRc4Type = 0x0001;
constexpr std::size_t kRc4BlockSize = 1024;  // the key changes every 1024 bytes of the stream
constexpr std::size_t kSaltSize = 16;
constexpr std::size_t kMd5VerifierHashSize = 16;
constexpr std::size_t kSha1VerifierHashSize = 20;
constexpr std::uint32_t kAlgorithmRc4 = 0x6801;
constexpr std::uint32_t kAlgorithmSha1 = 0x8004;
// The field offsets of a CryptoAPI EncryptionHeader.
constexpr std::size_t kHeaderAlgorithm = 8;
constexpr std::size_t kHeaderHashAlgorithm = 12;
constexpr std::size_t kHeaderKeySize = 16;
constexpr std::size_t kHeaderFixedSize = 32;

bool StaysClear(std::uint16_t id) {
    return id == kBof || id == kFilePass || id == kInterfaceHdr || id == kRrdHead ||
           id == kUsrExcl || id == kFileLock || id == kRrdInfo;
}

[[noreturn]] void Damaged(const std::string& path, const util::TrText& why) {
    throw SpreadsheetError(
        util::Tr("crypto", "%1: damaged encryption record (FILEPASS): %2").Arg(path).Arg(why));
}

std::string U32Bytes(std::uint32_t value) {
    std::string out;
    util::AppendU32(out, value);
    return out;
}

std::uint8_t RotateLeft(std::uint8_t value, int bits) {
    return static_cast<std::uint8_t>((value << bits) | (value >> (8 - bits)));
}

}  // namespace

std::optional<FilePassRecord> FindFilePass(std::string_view stream) {
    std::size_t offset = 0;
    // FILEPASS follows the globals' BOF at once; a few records are allowed before it, and a
    // stream that ends its globals first has none.
    for (int records = 0; records < 64 && offset + kHeaderSize <= stream.size(); ++records) {
        const std::uint16_t id = GetU16(stream, offset);
        const std::size_t size = GetU16(stream, offset + 2);
        if (offset + kHeaderSize + size > stream.size())
            return std::nullopt;
        if (id == kFilePass)
            return FilePassRecord{offset, stream.substr(offset + kHeaderSize, size)};
        if (id == kEof || (id == kBof && records > 0))
            return std::nullopt;
        offset += kHeaderSize + size;
    }
    return std::nullopt;
}

BiffCipher BiffCipher::FromFilePass(const std::string& path, std::string_view data, bool biff5) {
    BiffCipher cipher;
    if (biff5 || (data.size() >= 2 && GetU16(data, 0) == kXorType)) {
        const std::size_t at = biff5 ? 0 : 2;
        if (data.size() < at + 4)
            Damaged(path, util::Tr("crypto", "the record is too short"));
        cipher.method_ = BiffMethod::Xor;
        cipher.xorKey_ = GetU16(data, at);
        cipher.xorVerifier_ = GetU16(data, at + 2);
        return cipher;
    }
    if (data.size() < 6)
        Damaged(path, util::Tr("crypto", "the record is too short"));
    const std::uint16_t type = GetU16(data, 0);
    if (type != kRc4Type) {
        throw SpreadsheetError(
            util::Tr("crypto", "%1: the workbook is encrypted with an unknown method (%2)")
                .Arg(path)
                .Arg(type));
    }
    const std::uint16_t major = GetU16(data, 2);
    const std::uint16_t minor = GetU16(data, 4);
    std::size_t at = 6;
    if (major == 1 && minor == 1) {
        if (data.size() < at + kSaltSize + 2 * kMd5VerifierHashSize)
            Damaged(path, util::Tr("crypto", "the record is too short"));
        cipher.method_ = BiffMethod::Rc4;
        cipher.salt_ = data.substr(at, kSaltSize);
        cipher.encryptedVerifier_ = data.substr(at + kSaltSize, kMd5VerifierHashSize);
        cipher.encryptedVerifierHash_ =
            data.substr(at + kSaltSize + kMd5VerifierHashSize, kMd5VerifierHashSize);
        return cipher;
    }
    if (!(major >= 2 && major <= 4 && minor == 2)) {
        throw SpreadsheetError(
            util::Tr("crypto", "%1: the workbook is encrypted with an unknown method (RC4 %2.%3)")
                .Arg(path)
                .Arg(major)
                .Arg(minor));
    }
    // Flags, the header's size, the EncryptionHeader, then the EncryptionVerifier.
    if (data.size() < at + 8)
        Damaged(path, util::Tr("crypto", "the record is too short"));
    const std::uint32_t headerSize = GetU32(data, at + 4);
    at += 8;
    if (headerSize < kHeaderFixedSize || headerSize > data.size() - at)
        Damaged(path, util::Tr("crypto", "the encryption header's size is wrong"));
    const std::string_view header = data.substr(at, headerSize);
    at += headerSize;
    const std::uint32_t algorithm = GetU32(header, kHeaderAlgorithm);
    const std::uint32_t hashAlgorithm = GetU32(header, kHeaderHashAlgorithm);
    std::uint32_t keyBits = GetU32(header, kHeaderKeySize);
    if (keyBits == 0)
        keyBits = 40;
    if ((algorithm != 0 && algorithm != kAlgorithmRc4) ||
        (hashAlgorithm != 0 && hashAlgorithm != kAlgorithmSha1) || keyBits < 40 || keyBits > 128 ||
        keyBits % 8 != 0) {
        throw SpreadsheetError(util::Tr("crypto",
                                        "%1: the workbook is encrypted with an unknown method "
                                        "(algorithm %2, hash %3, %4-bit key)")
                                   .Arg(path)
                                   .Arg(algorithm)
                                   .Arg(hashAlgorithm)
                                   .Arg(keyBits));
    }
    if (data.size() < at + 4 + kSaltSize + kMd5VerifierHashSize + 4 + kSha1VerifierHashSize ||
        GetU32(data, at) != kSaltSize)
        Damaged(path, util::Tr("crypto", "the password verifier is damaged"));
    at += 4;
    cipher.method_ = BiffMethod::Rc4CryptoApi;
    cipher.keyBits_ = keyBits;
    cipher.salt_ = data.substr(at, kSaltSize);
    cipher.encryptedVerifier_ = data.substr(at + kSaltSize, kMd5VerifierHashSize);
    at += kSaltSize + kMd5VerifierHashSize;
    if (GetU32(data, at) != kSha1VerifierHashSize)
        Damaged(path, util::Tr("crypto", "the password verifier is damaged"));
    cipher.encryptedVerifierHash_ = data.substr(at + 4, kSha1VerifierHashSize);
    return cipher;
}

std::string BiffCipher::MethodName() const {
    switch (method_) {
        case BiffMethod::Xor:
            return "XOR obfuscation";
        case BiffMethod::Rc4:
            return "RC4";
        case BiffMethod::Rc4CryptoApi:
            return "RC4 CryptoAPI (" + std::to_string(keyBits_) + "-bit key)";
    }
    return {};
}

std::string BiffCipher::BlockKey(std::uint32_t block) const {
    if (method_ == BiffMethod::Rc4)
        return Hash(HashAlgorithm::Md5, keyBase_, U32Bytes(block));
    std::string key = Hash(HashAlgorithm::Sha1, keyBase_, U32Bytes(block));
    key.resize(keyBits_ / 8);
    // A 40-bit key is used as a 128-bit one whose other bytes are zero.
    if (keyBits_ == 40)
        key.resize(16, '\0');
    return key;
}

bool BiffCipher::TryPassword(const std::string& password) {
    if (method_ == BiffMethod::Xor) {
        const std::optional<std::string> bytes = XorPasswordBytes(password);
        if (!bytes || XorKeyOf(*bytes) != xorKey_ || XorVerifierOf(*bytes) != xorVerifier_)
            return false;
        xorArray_ = XorArrayOf(*bytes);
        opened_ = true;
        return true;
    }
    const std::string wide = PasswordUtf16Le(password);
    if (method_ == BiffMethod::Rc4) {
        const std::string first = Hash(HashAlgorithm::Md5, wide).substr(0, 5);
        std::string repeated;
        for (int i = 0; i < 16; ++i)
            repeated.append(first).append(salt_);
        keyBase_ = Hash(HashAlgorithm::Md5, repeated).substr(0, 5);
    } else {
        keyBase_ = Hash(HashAlgorithm::Sha1, salt_, wide);
    }
    Rc4 rc4(BlockKey(0));
    std::string verifier = encryptedVerifier_;
    std::string verifierHash = encryptedVerifierHash_;
    rc4.Apply(verifier.data(), verifier.size());
    rc4.Apply(verifierHash.data(), verifierHash.size());
    const HashAlgorithm hash =
        method_ == BiffMethod::Rc4 ? HashAlgorithm::Md5 : HashAlgorithm::Sha1;
    opened_ = Hash(hash, verifier) == verifierHash;
    if (!opened_)
        keyBase_.clear();
    return opened_;
}

void BiffCipher::Apply(std::string& stream, bool decrypt) const {
    if (!opened_)
        throw SpreadsheetError(util::Tr("crypto", "the workbook's password is not known"));
    // The RC4 key stream runs over the whole stream, headers and clear records included, and
    // starts again with the next block's key every 1024 bytes.
    std::optional<Rc4> rc4;
    std::size_t rc4Block = 0;
    std::size_t keyPosition = 0;  // stream position the key stream stands at
    const auto applyRc4 = [&](std::size_t from, std::size_t to) {
        while (from < to) {
            const std::size_t block = from / kRc4BlockSize;
            if (!rc4 || rc4Block != block) {
                rc4.emplace(BlockKey(static_cast<std::uint32_t>(block)));
                rc4Block = block;
                keyPosition = block * kRc4BlockSize;
            }
            rc4->Skip(from - keyPosition);
            const std::size_t end = std::min(to, (block + 1) * kRc4BlockSize);
            rc4->Apply(stream.data() + from, end - from);
            keyPosition = end;
            from = end;
        }
    };
    // XOR obfuscation: the array's index for a byte is its stream position plus its record's
    // size, modulo 16.
    const auto applyXor = [&](std::size_t from, std::size_t to, std::size_t recordSize) {
        for (std::size_t at = from; at < to; ++at) {
            const std::uint8_t key = xorArray_[(at + recordSize) % xorArray_.size()];
            auto byte = static_cast<std::uint8_t>(stream[at]);
            // Encrypting rotates a byte left by five bits, then XORs it.
            byte = decrypt ? RotateLeft(static_cast<std::uint8_t>(byte ^ key), 3)
                           : static_cast<std::uint8_t>(RotateLeft(byte, 5) ^ key);
            stream[at] = static_cast<char>(byte);
        }
    };
    std::size_t offset = 0;
    while (offset + kHeaderSize <= stream.size()) {
        const std::uint16_t id = GetU16(stream, offset);
        const std::size_t size = GetU16(stream, offset + 2);
        std::size_t from = offset + kHeaderSize;
        const std::size_t to = from + size;
        if (to > stream.size())
            throw SpreadsheetError(
                util::Tr("crypto", "an encrypted record runs past the end of the workbook"));
        if (id == kBoundSheet)
            from = std::min(to, from + kBoundSheetPositionSize);
        if (!StaysClear(id) && from < to) {
            if (method_ == BiffMethod::Xor)
                applyXor(from, to, size);
            else
                applyRc4(from, to);
        }
        offset = to;
    }
}

}  // namespace spreadsheet::crypto
