#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "spreadsheet/crypto/Primitives.h"

// The encryption of an Office Open XML package (.xlsx), which then lives in a compound file as
// two streams: "EncryptionInfo" (how it is encrypted, and a password verifier) and
// "EncryptedPackage" (the package's size and its bytes, encrypted). Standard encryption (AES in
// ECB mode, a SHA-1 key) and agile encryption (AES-128/192/256 in CBC mode, SHA-1 or SHA-2
// keys, an HMAC over the encrypted data) are read and written.
namespace spreadsheet::crypto {

enum class PackageMethod : std::uint8_t { Standard, Agile };

class PackageCipher {
  public:
    // Reads the EncryptionInfo stream. Throws SpreadsheetError, naming `path`, for an unknown
    // method (extensible encryption, a certificate only, another cipher) or a damaged stream.
    static PackageCipher FromEncryptionInfo(const std::string& path, std::string_view info);

    PackageMethod method() const { return method_; }
    // "agile encryption (AES-256, SHA512)" and the like, for reasons and the notes.
    std::string MethodName() const;

    // True when the password opens the package; the cipher keeps the key (never the password).
    bool TryPassword(const std::string& password);

    // The package from the EncryptedPackage stream. Throws SpreadsheetError when its size is
    // damaged.
    std::string Decrypt(const std::string& path, std::string_view encryptedPackage) const;

    // The two streams of the package encrypted again with the same method and key: agile
    // encryption takes a new salt for its data and a new integrity key.
    struct Streams {
        std::string encryptionInfo;
        std::string encryptedPackage;
    };
    Streams Encrypt(std::string_view package) const;

  private:
    std::string AgileIv(std::string_view blockKey) const;

    PackageMethod method_ = PackageMethod::Standard;
    std::string info_;  // the EncryptionInfo stream as read
    std::string key_;   // once opened: the AES key of the data
    bool opened_ = false;

    // Standard encryption.
    std::string salt_;
    std::string encryptedVerifier_;
    std::string encryptedVerifierHash_;
    std::uint32_t keyBits_ = 128;

    // Agile encryption: the data's parameters (keyData) and the password's key encryptor.
    struct AgileParameters {
        HashAlgorithm hash = HashAlgorithm::Sha1;
        std::size_t hashSize = 20;
        std::size_t blockSize = 16;
        std::uint32_t keyBits = 128;
        std::string salt;
    };
    AgileParameters data_;
    AgileParameters password_;
    std::uint32_t spinCount_ = 0;
    std::string encryptedVerifierHashInput_;
    std::string encryptedVerifierHashValue_;
    std::string encryptedKeyValue_;
    std::string xml_;  // the agile EncryptionInfo's XML, to be written back with new values
};

}  // namespace spreadsheet::crypto
