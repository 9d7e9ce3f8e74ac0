#include "spreadsheet/crypto/PackageEncryption.h"

#include <pugixml.hpp>

#include <algorithm>
#include <cstring>
#include <optional>
#include <sstream>

#include "spreadsheet/SpreadsheetError.h"
#include "util/Coding.h"
#include "util/Tr.h"

namespace spreadsheet::crypto {
namespace {

using util::GetU16;
using util::GetU32;

// The EncryptionInfo stream's version: 4.4 is agile; 2.2, 3.2 and 4.2 standard; x.3 extensible.
constexpr std::uint16_t kAgileVersion = 4;
constexpr std::uint16_t kStandardMinor = 2;
constexpr std::size_t kVersionSize = 8;  // the version and the flags (reserved for agile)
constexpr std::uint32_t kFlagCryptoApi = 0x04;
constexpr std::uint32_t kFlagAes = 0x20;
constexpr std::uint32_t kAlgorithmAes128 = 0x660E;
constexpr std::uint32_t kAlgorithmAes192 = 0x660F;
constexpr std::uint32_t kAlgorithmAes256 = 0x6610;
constexpr std::uint32_t kAlgorithmSha1 = 0x8004;
constexpr std::size_t kHeaderAlgorithm = 8;
constexpr std::size_t kHeaderHashAlgorithm = 12;
constexpr std::size_t kHeaderKeySize = 16;
constexpr std::size_t kHeaderFixedSize = 32;
constexpr std::size_t kSaltSize = 16;
constexpr std::size_t kSha1Size = 20;
constexpr int kStandardSpinCount = 50000;

constexpr std::size_t kPackageSizeField = 8;
constexpr std::size_t kAgileSegmentSize = 4096;
// Office takes up to ten million hashing rounds; more would make each password try a hang.
constexpr std::uint32_t kMaxSpinCount = 10'000'000;
constexpr std::size_t kMaxSaltSize = 64;

// The block keys agile encryption hashes into each key and initialization vector.
constexpr std::string_view kVerifierInputBlock("\xfe\xa7\xd2\x76\x3b\x4b\x9e\x79", 8);
constexpr std::string_view kVerifierValueBlock("\xd7\xaa\x0f\x6d\x30\x61\x34\x4e", 8);
constexpr std::string_view kKeyValueBlock("\x14\x6e\x0b\xe7\xab\xac\xd0\xd6", 8);
constexpr std::string_view kHmacKeyBlock("\x5f\xb2\xad\x01\x0c\xb9\xe1\xf6", 8);
constexpr std::string_view kHmacValueBlock("\xa0\x67\x7f\x02\xb2\x2c\x84\x33", 8);

constexpr char kPasswordEncryptorUri[] =
    "http://schemas.microsoft.com/office/2006/keyEncryptor/password";

[[noreturn]] void Damaged(const std::string& path, const util::TrText& why) {
    throw SpreadsheetError(
        util::Tr("crypto", "%1: damaged encryption information: %2").Arg(path).Arg(why));
}

[[noreturn]] void Unknown(const std::string& path, const std::string& method) {
    throw SpreadsheetError(
        util::Tr("crypto",
                 "%1: the workbook is encrypted with a method this application cannot "
                 "open (%2)")
            .Arg(path)
            .Arg(method));
}

std::string U32Bytes(std::uint32_t value) {
    std::string out;
    util::AppendU32(out, value);
    return out;
}

// Cut to `size` bytes, or filled up with 0x36 bytes.
std::string Fit(std::string value, std::size_t size) {
    value.resize(size, '\x36');
    return value;
}

std::string PadToBlock(std::string value) {
    value.resize((value.size() + kAesBlockSize - 1) / kAesBlockSize * kAesBlockSize, '\0');
    return value;
}

std::optional<HashAlgorithm> HashNamed(std::string_view name) {
    std::string plain;
    for (char c : name)
        if (c != '-')
            plain.push_back(static_cast<char>(std::toupper(static_cast<unsigned char>(c))));
    if (plain == "SHA1")
        return HashAlgorithm::Sha1;
    if (plain == "SHA256")
        return HashAlgorithm::Sha256;
    if (plain == "SHA384")
        return HashAlgorithm::Sha384;
    if (plain == "SHA512")
        return HashAlgorithm::Sha512;
    return std::nullopt;
}

std::string HashName(HashAlgorithm hash) {
    switch (hash) {
        case HashAlgorithm::Md5:
            return "MD5";
        case HashAlgorithm::Sha1:
            return "SHA1";
        case HashAlgorithm::Sha256:
            return "SHA256";
        case HashAlgorithm::Sha384:
            return "SHA384";
        case HashAlgorithm::Sha512:
            return "SHA512";
    }
    return {};
}

std::uint64_t NumberAttribute(const pugi::xml_node& node, const char* name) {
    const char* text = node.attribute(name).value();
    std::uint64_t value = 0;
    int digits = 0;
    for (; *text >= '0' && *text <= '9' && digits < 12; ++text, ++digits)
        value = value * 10 + static_cast<std::uint64_t>(*text - '0');
    return *text == '\0' && digits > 0 ? value : 0;
}

}  // namespace

PackageCipher PackageCipher::FromEncryptionInfo(const std::string& path, std::string_view info) {
    if (info.size() < kVersionSize)
        Damaged(path, util::Tr("crypto", "the stream is too short"));
    PackageCipher cipher;
    cipher.info_ = std::string(info);
    const std::uint16_t major = GetU16(info, 0);
    const std::uint16_t minor = GetU16(info, 2);
    if (major == kAgileVersion && minor == kAgileVersion) {
        cipher.method_ = PackageMethod::Agile;
        cipher.xml_ = std::string(info.substr(kVersionSize));
        pugi::xml_document document;
        if (!document.load_buffer(cipher.xml_.data(), cipher.xml_.size(),
                                  pugi::parse_default | pugi::parse_declaration))
            Damaged(path, util::Tr("crypto", "its XML is not well formed"));
        const pugi::xml_node root = document.child("encryption");
        const pugi::xml_node keyData = root.child("keyData");
        pugi::xml_node encryptedKey;
        for (pugi::xml_node encryptor : root.child("keyEncryptors").children("keyEncryptor"))
            if (std::string_view(encryptor.attribute("uri").value()) == kPasswordEncryptorUri)
                encryptedKey = encryptor.first_child();
        if (!keyData)
            Damaged(path, util::Tr("crypto", "it has no keyData element"));
        if (!encryptedKey)
            Unknown(path, "agile encryption without a password");
        const auto read = [&](const pugi::xml_node& node, AgileParameters& into) {
            const std::string cipherName = node.attribute("cipherAlgorithm").value();
            const std::string chaining = node.attribute("cipherChaining").value();
            const std::optional<HashAlgorithm> hash =
                HashNamed(node.attribute("hashAlgorithm").value());
            into.keyBits = static_cast<std::uint32_t>(NumberAttribute(node, "keyBits"));
            into.blockSize = NumberAttribute(node, "blockSize");
            if (cipherName != "AES" || chaining != "ChainingModeCBC" || !hash ||
                (into.keyBits != 128 && into.keyBits != 192 && into.keyBits != 256) ||
                into.blockSize != kAesBlockSize)
                Unknown(path, "agile encryption, " + cipherName + " " + chaining + " " +
                                  node.attribute("hashAlgorithm").value());
            into.hash = *hash;
            into.hashSize = HashSize(*hash);
            into.salt = Base64Decode(node.attribute("saltValue").value());
            if (into.salt.empty() || into.salt.size() > kMaxSaltSize ||
                NumberAttribute(node, "hashSize") != into.hashSize)
                Damaged(path, util::Tr("crypto", "its salt or hash size is wrong"));
        };
        read(keyData, cipher.data_);
        read(encryptedKey, cipher.password_);
        cipher.spinCount_ = static_cast<std::uint32_t>(
            std::min<std::uint64_t>(NumberAttribute(encryptedKey, "spinCount"), ~0u));
        if (cipher.spinCount_ > kMaxSpinCount)
            Damaged(
                path,
                util::Tr("crypto", "its key takes more than %1 hashing rounds").Arg(kMaxSpinCount));
        cipher.encryptedVerifierHashInput_ =
            Base64Decode(encryptedKey.attribute("encryptedVerifierHashInput").value());
        cipher.encryptedVerifierHashValue_ =
            Base64Decode(encryptedKey.attribute("encryptedVerifierHashValue").value());
        cipher.encryptedKeyValue_ =
            Base64Decode(encryptedKey.attribute("encryptedKeyValue").value());
        const auto wholeBlocks = [](const std::string& value, std::size_t least) {
            return value.size() >= least && value.size() % kAesBlockSize == 0;
        };
        if (!wholeBlocks(cipher.encryptedVerifierHashInput_, cipher.password_.salt.size()) ||
            !wholeBlocks(cipher.encryptedVerifierHashValue_, cipher.password_.hashSize) ||
            !wholeBlocks(cipher.encryptedKeyValue_, cipher.data_.keyBits / 8))
            Damaged(path, util::Tr("crypto", "the password verifier is damaged"));
        return cipher;
    }
    if (minor != kStandardMinor || major < 2 || major > 4) {
        Unknown(path, minor == 3
                          ? "extensible encryption"
                          : "version " + std::to_string(major) + "." + std::to_string(minor));
    }
    const std::uint32_t flags = GetU32(info, 4);
    if (info.size() < kVersionSize + 4)
        Damaged(path, util::Tr("crypto", "the stream is too short"));
    const std::uint32_t headerSize = GetU32(info, kVersionSize);
    std::size_t at = kVersionSize + 4;
    if (headerSize < kHeaderFixedSize || headerSize > info.size() - at)
        Damaged(path, util::Tr("crypto", "the encryption header's size is wrong"));
    const std::string_view header = info.substr(at, headerSize);
    at += headerSize;
    const std::uint32_t algorithm = GetU32(header, kHeaderAlgorithm);
    const std::uint32_t hash = GetU32(header, kHeaderHashAlgorithm);
    const std::uint32_t keyBits = GetU32(header, kHeaderKeySize);
    const std::uint32_t expectedBits = algorithm == kAlgorithmAes128   ? 128
                                       : algorithm == kAlgorithmAes192 ? 192
                                       : algorithm == kAlgorithmAes256 ? 256
                                                                       : 0;
    if (!(flags & kFlagCryptoApi) || !(flags & kFlagAes) || expectedBits == 0 ||
        keyBits != expectedBits || (hash != 0 && hash != kAlgorithmSha1))
        Unknown(path, "standard encryption, algorithm " + std::to_string(algorithm) + ", " +
                          std::to_string(keyBits) + "-bit key");
    const std::size_t verifierHashStored = 32;  // SHA-1's 20 bytes, padded to AES blocks
    if (info.size() < at + 4 + kSaltSize + kAesBlockSize + 4 + verifierHashStored ||
        GetU32(info, at) != kSaltSize ||
        GetU32(info, at + 4 + kSaltSize + kAesBlockSize) != kSha1Size)
        Damaged(path, util::Tr("crypto", "the password verifier is damaged"));
    cipher.method_ = PackageMethod::Standard;
    cipher.keyBits_ = keyBits;
    cipher.salt_ = std::string(info.substr(at + 4, kSaltSize));
    cipher.encryptedVerifier_ = std::string(info.substr(at + 4 + kSaltSize, kAesBlockSize));
    cipher.encryptedVerifierHash_ =
        std::string(info.substr(at + 4 + kSaltSize + kAesBlockSize + 4, verifierHashStored));
    return cipher;
}

std::string PackageCipher::MethodName() const {
    if (method_ == PackageMethod::Standard)
        return "standard encryption (AES-" + std::to_string(keyBits_) + ", SHA1)";
    return "agile encryption (AES-" + std::to_string(data_.keyBits) + ", " + HashName(data_.hash) +
           ")";
}

bool PackageCipher::TryPassword(const std::string& password) {
    const std::string wide = PasswordUtf16Le(password);
    opened_ = false;
    key_.clear();
    if (method_ == PackageMethod::Standard) {
        std::string h = Hash(HashAlgorithm::Sha1, salt_, wide);
        Hasher hasher(HashAlgorithm::Sha1);
        for (int i = 0; i < kStandardSpinCount; ++i)
            h = hasher.Add(U32Bytes(static_cast<std::uint32_t>(i))).Add(h).Finish();
        const std::string final = Hash(HashAlgorithm::Sha1, h, U32Bytes(0));
        std::string inner(64, '\x36');
        std::string outer(64, '\x5c');
        for (std::size_t i = 0; i < final.size(); ++i) {
            inner[i] = static_cast<char>(inner[i] ^ final[i]);
            outer[i] = static_cast<char>(outer[i] ^ final[i]);
        }
        const std::string key =
            (Hash(HashAlgorithm::Sha1, inner) + Hash(HashAlgorithm::Sha1, outer))
                .substr(0, keyBits_ / 8);
        const std::string verifier = AesEcb(Direction::Decrypt, key, encryptedVerifier_);
        const std::string verifierHash = AesEcb(Direction::Decrypt, key, encryptedVerifierHash_);
        if (Hash(HashAlgorithm::Sha1, verifier) != verifierHash.substr(0, kSha1Size))
            return false;
        key_ = key;
        opened_ = true;
        return true;
    }
    const AgileParameters& p = password_;
    std::string h = Hash(p.hash, p.salt, wide);
    Hasher hasher(p.hash);
    for (std::uint32_t i = 0; i < spinCount_; ++i)
        h = hasher.Add(U32Bytes(i)).Add(h).Finish();
    const auto keyFor = [&](std::string_view block) {
        return Fit(Hash(p.hash, h, block), p.keyBits / 8);
    };
    const std::string iv = Fit(p.salt, p.blockSize);
    const std::string input =
        AesCbc(Direction::Decrypt, keyFor(kVerifierInputBlock), iv, encryptedVerifierHashInput_)
            .substr(0, p.salt.size());
    const std::string expected =
        AesCbc(Direction::Decrypt, keyFor(kVerifierValueBlock), iv, encryptedVerifierHashValue_)
            .substr(0, p.hashSize);
    if (Hash(p.hash, input) != expected)
        return false;
    key_ = AesCbc(Direction::Decrypt, keyFor(kKeyValueBlock), iv, encryptedKeyValue_)
               .substr(0, data_.keyBits / 8);
    opened_ = true;
    return true;
}

std::string PackageCipher::AgileIv(std::string_view blockKey) const {
    return Fit(Hash(data_.hash, data_.salt, blockKey), data_.blockSize);
}

std::string PackageCipher::Decrypt(const std::string& path,
                                   std::string_view encryptedPackage) const {
    if (!opened_)
        throw SpreadsheetError(util::Tr("crypto", "the workbook's password is not known"));
    if (encryptedPackage.size() < kPackageSizeField)
        Damaged(path, util::Tr("crypto", "the encrypted package is too short"));
    const std::uint64_t size = util::GetU64(encryptedPackage, 0);
    const std::string_view data = encryptedPackage.substr(kPackageSizeField);
    // Some writers pad the data beyond its last block; none stores less than the size.
    // Compared before rounding up, so that no size near the type's limit wraps around.
    if (size == 0 || size > data.size() ||
        (size + kAesBlockSize - 1) / kAesBlockSize * kAesBlockSize > data.size()) {
        Damaged(path, util::Tr("crypto",
                               "the encrypted package says it holds %1 bytes, but "
                               "holds %2")
                          .Arg(size)
                          .Arg(data.size()));
    }
    const std::size_t needed = (size + kAesBlockSize - 1) / kAesBlockSize * kAesBlockSize;
    if (method_ == PackageMethod::Standard) {
        std::string plain = AesEcb(Direction::Decrypt, key_, data.substr(0, needed));
        plain.resize(size);
        return plain;
    }
    std::string plain;
    plain.reserve(needed);
    for (std::uint32_t segment = 0; plain.size() < size; ++segment) {
        const std::size_t from = std::size_t{segment} * kAgileSegmentSize;
        const std::size_t length = std::min<std::size_t>(kAgileSegmentSize, needed - from);
        plain +=
            AesCbc(Direction::Decrypt, key_, AgileIv(U32Bytes(segment)), data.substr(from, length));
    }
    plain.resize(size);
    return plain;
}

PackageCipher::Streams PackageCipher::Encrypt(std::string_view package) const {
    if (!opened_)
        throw SpreadsheetError(util::Tr("crypto", "the workbook's password is not known"));
    Streams out;
    util::AppendU64(out.encryptedPackage, package.size());
    if (method_ == PackageMethod::Standard) {
        out.encryptedPackage += AesEcb(Direction::Encrypt, key_, PadToBlock(std::string(package)));
        out.encryptionInfo = info_;
        return out;
    }
    PackageCipher fresh = *this;
    fresh.data_.salt = RandomBytes(data_.salt.size());
    for (std::uint32_t segment = 0; std::size_t{segment} * kAgileSegmentSize < package.size();
         ++segment) {
        const std::string_view piece =
            package.substr(std::size_t{segment} * kAgileSegmentSize, kAgileSegmentSize);
        out.encryptedPackage += AesCbc(Direction::Encrypt, key_, fresh.AgileIv(U32Bytes(segment)),
                                       PadToBlock(std::string(piece)));
    }
    // The integrity check: an HMAC of the whole stream under a new key, both encrypted.
    const std::string hmacKey = RandomBytes(data_.hashSize);
    const std::string hmac = Hmac(data_.hash, hmacKey, out.encryptedPackage);
    const std::string encryptedHmacKey =
        AesCbc(Direction::Encrypt, key_, fresh.AgileIv(kHmacKeyBlock), PadToBlock(hmacKey));
    const std::string encryptedHmacValue =
        AesCbc(Direction::Encrypt, key_, fresh.AgileIv(kHmacValueBlock), PadToBlock(hmac));

    pugi::xml_document document;
    document.load_buffer(xml_.data(), xml_.size(), pugi::parse_default | pugi::parse_declaration);
    pugi::xml_node root = document.child("encryption");
    pugi::xml_node keyData = root.child("keyData");
    const auto set = [](pugi::xml_node node, const char* name, const std::string& value) {
        pugi::xml_attribute attribute = node.attribute(name);
        if (!attribute)
            attribute = node.append_attribute(name);
        attribute.set_value(value.c_str());
    };
    set(keyData, "saltValue", Base64Encode(fresh.data_.salt));
    pugi::xml_node integrity = root.child("dataIntegrity");
    if (!integrity)
        integrity = root.insert_child_after("dataIntegrity", keyData);
    set(integrity, "encryptedHmacKey", Base64Encode(encryptedHmacKey));
    set(integrity, "encryptedHmacValue", Base64Encode(encryptedHmacValue));
    std::ostringstream xml;
    document.save(xml, "", pugi::format_raw | pugi::format_no_declaration, pugi::encoding_utf8);
    out.encryptionInfo = info_.substr(0, kVersionSize) + xml.str();
    return out;
}

}  // namespace spreadsheet::crypto
