#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

// The cryptographic primitives the encrypted formats use, all from OpenSSL's libcrypto; this
// file only adapts them to byte strings.
namespace spreadsheet::crypto {

enum class HashAlgorithm : std::uint8_t { Md5, Sha1, Sha256, Sha384, Sha512 };

// The digest length in bytes.
std::size_t HashSize(HashAlgorithm algorithm);

// A digest over several pieces, added in order.
class Hasher {
  public:
    explicit Hasher(HashAlgorithm algorithm);
    ~Hasher();
    Hasher(const Hasher&) = delete;
    Hasher& operator=(const Hasher&) = delete;

    Hasher& Add(std::string_view data);
    // The digest; the hasher then starts over.
    std::string Finish();

  private:
    struct State;
    std::unique_ptr<State> state_;
};

std::string Hash(HashAlgorithm algorithm, std::string_view first, std::string_view second = {});
std::string Hmac(HashAlgorithm algorithm, std::string_view key, std::string_view data);

// AES with a 16, 24 or 32-byte key and no padding: the data is a whole number of 16-byte
// blocks. Throws std::invalid_argument otherwise.
enum class Direction : std::uint8_t { Encrypt, Decrypt };
std::string AesCbc(Direction direction, std::string_view key, std::string_view iv,
                   std::string_view data);
std::string AesEcb(Direction direction, std::string_view key, std::string_view data);
inline constexpr std::size_t kAesBlockSize = 16;

// An RC4 key stream, applied byte by byte from its start.
class Rc4 {
  public:
    explicit Rc4(std::string_view key);
    ~Rc4();
    Rc4(const Rc4&) = delete;
    Rc4& operator=(const Rc4&) = delete;

    // XORs the next `size` bytes of the key stream into data.
    void Apply(char* data, std::size_t size);
    // Moves past `size` bytes of the key stream.
    void Skip(std::size_t size);

  private:
    struct State;
    std::unique_ptr<State> state_;
};

// Random bytes from the system's generator (for salts and new keys).
std::string RandomBytes(std::size_t size);

std::string Base64Decode(std::string_view text);  // empty for text that is not base64
std::string Base64Encode(std::string_view data);

// A password as the formats hash it: UTF-16, little-endian.
std::string PasswordUtf16Le(std::string_view utf8);

}  // namespace spreadsheet::crypto
