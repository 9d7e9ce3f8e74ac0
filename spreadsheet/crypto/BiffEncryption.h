#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// The encryption of an .xls workbook stream, which its FILEPASS record describes: XOR
// obfuscation (method 1), RC4 with an MD5 key, or RC4 with a CryptoAPI (SHA-1) key. Record
// headers stay in the clear, and so do the records a reader needs before it has the key (BOF,
// FILEPASS, INTERFACEHDR, the revision and lock records) and a BOUNDSHEET's stream position.
namespace spreadsheet::crypto {

enum class BiffMethod : std::uint8_t { Xor, Rc4, Rc4CryptoApi };

// Where the FILEPASS record of a workbook stream is (its data), when the stream has one: it
// comes among the globals' first records, before any sheet.
struct FilePassRecord {
    std::size_t offset = 0;  // of the record header
    std::string_view data;
};
std::optional<FilePassRecord> FindFilePass(std::string_view stream);

class BiffCipher {
  public:
    // Reads the FILEPASS data (BIFF5's holds only the XOR key and verifier). Throws
    // SpreadsheetError, naming `path`, for an unknown method or a damaged record.
    static BiffCipher FromFilePass(const std::string& path, std::string_view data, bool biff5);

    BiffMethod method() const { return method_; }
    // "RC4 CryptoAPI (40-bit key)" and the like, for reasons and the notes.
    std::string MethodName() const;

    // True when the password opens the workbook; the cipher then keeps the key derived from it
    // (never the password).
    bool TryPassword(const std::string& password);

    // Decrypts, or encrypts, a whole workbook stream in place (an opened password first).
    // Throws SpreadsheetError when the records run past the stream's end.
    void Decrypt(std::string& stream) const { Apply(stream, true); }
    void Encrypt(std::string& stream) const { Apply(stream, false); }

  private:
    void Apply(std::string& stream, bool decrypt) const;
    std::string BlockKey(std::uint32_t block) const;

    BiffMethod method_ = BiffMethod::Rc4;
    std::string salt_;
    std::string encryptedVerifier_;
    std::string encryptedVerifierHash_;
    std::uint32_t keyBits_ = 128;  // RC4 CryptoAPI
    std::uint16_t xorKey_ = 0;
    std::uint16_t xorVerifier_ = 0;
    // After TryPassword: what each block's key is made from (the truncated MD5, the SHA-1 of
    // salt and password), or the XOR array.
    std::string keyBase_;
    std::array<std::uint8_t, 16> xorArray_{};
    bool opened_ = false;
};

}  // namespace spreadsheet::crypto
