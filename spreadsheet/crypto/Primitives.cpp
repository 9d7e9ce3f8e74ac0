// RC4 has no EVP cipher in OpenSSL 3's default provider (only in its legacy one, which may be
// absent), so the key stream comes from the low-level RC4 functions, still part of libcrypto.
#define OPENSSL_SUPPRESS_DEPRECATED

#include "spreadsheet/crypto/Primitives.h"

#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>
#include <openssl/rc4.h>

#include <algorithm>
#include <array>
#include <stdexcept>

#include "util/Utf.h"

namespace spreadsheet::crypto {
namespace {

const EVP_MD* Digest(HashAlgorithm algorithm) {
    switch (algorithm) {
        case HashAlgorithm::Md5:
            return EVP_md5();
        case HashAlgorithm::Sha1:
            return EVP_sha1();
        case HashAlgorithm::Sha256:
            return EVP_sha256();
        case HashAlgorithm::Sha384:
            return EVP_sha384();
        case HashAlgorithm::Sha512:
            return EVP_sha512();
    }
    return EVP_sha1();
}

const unsigned char* Bytes(std::string_view data) {
    return reinterpret_cast<const unsigned char*>(data.data());
}

[[noreturn]] void Fail(const char* what) {
    throw std::runtime_error(std::string("libcrypto: ") + what);
}

std::string Aes(const EVP_CIPHER* cipher, Direction direction, std::string_view key,
                std::string_view iv, std::string_view data) {
    if (data.size() % kAesBlockSize != 0)
        throw std::invalid_argument("AES data is not a whole number of blocks");
    std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> context(EVP_CIPHER_CTX_new(),
                                                                            &EVP_CIPHER_CTX_free);
    if (!context)
        Fail("no cipher context");
    if (EVP_CipherInit_ex(context.get(), cipher, nullptr, Bytes(key),
                          iv.empty() ? nullptr : Bytes(iv),
                          direction == Direction::Encrypt ? 1 : 0) != 1)
        Fail("AES set-up");
    EVP_CIPHER_CTX_set_padding(context.get(), 0);
    std::string out(data.size() + kAesBlockSize, '\0');
    int written = 0;
    int last = 0;
    if (EVP_CipherUpdate(context.get(), reinterpret_cast<unsigned char*>(out.data()), &written,
                         Bytes(data), static_cast<int>(data.size())) != 1 ||
        EVP_CipherFinal_ex(context.get(), reinterpret_cast<unsigned char*>(out.data()) + written,
                           &last) != 1)
        Fail("AES");
    out.resize(static_cast<std::size_t>(written + last));
    return out;
}

const EVP_CIPHER* AesCipher(std::size_t keySize, bool cbc) {
    switch (keySize) {
        case 16:
            return cbc ? EVP_aes_128_cbc() : EVP_aes_128_ecb();
        case 24:
            return cbc ? EVP_aes_192_cbc() : EVP_aes_192_ecb();
        case 32:
            return cbc ? EVP_aes_256_cbc() : EVP_aes_256_ecb();
        default:
            throw std::invalid_argument("an AES key is 16, 24 or 32 bytes");
    }
}

}  // namespace

std::size_t HashSize(HashAlgorithm algorithm) {
    return static_cast<std::size_t>(EVP_MD_get_size(Digest(algorithm)));
}

struct Hasher::State {
    EVP_MD_CTX* context = nullptr;
    const EVP_MD* digest = nullptr;
    ~State() { EVP_MD_CTX_free(context); }
};

Hasher::Hasher(HashAlgorithm algorithm) : state_(std::make_unique<State>()) {
    state_->context = EVP_MD_CTX_new();
    state_->digest = Digest(algorithm);
    if (!state_->context || EVP_DigestInit_ex(state_->context, state_->digest, nullptr) != 1)
        Fail("digest set-up");
}

Hasher::~Hasher() = default;

Hasher& Hasher::Add(std::string_view data) {
    if (EVP_DigestUpdate(state_->context, data.data(), data.size()) != 1)
        Fail("digest");
    return *this;
}

std::string Hasher::Finish() {
    std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
    unsigned size = 0;
    if (EVP_DigestFinal_ex(state_->context, digest.data(), &size) != 1 ||
        EVP_DigestInit_ex(state_->context, state_->digest, nullptr) != 1)
        Fail("digest");
    return std::string(reinterpret_cast<const char*>(digest.data()), size);
}

std::string Hash(HashAlgorithm algorithm, std::string_view first, std::string_view second) {
    Hasher hasher(algorithm);
    return hasher.Add(first).Add(second).Finish();
}

std::string Hmac(HashAlgorithm algorithm, std::string_view key, std::string_view data) {
    std::array<unsigned char, EVP_MAX_MD_SIZE> mac{};
    unsigned size = 0;
    if (!HMAC(Digest(algorithm), key.data(), static_cast<int>(key.size()), Bytes(data), data.size(),
              mac.data(), &size))
        Fail("HMAC");
    return std::string(reinterpret_cast<const char*>(mac.data()), size);
}

std::string AesCbc(Direction direction, std::string_view key, std::string_view iv,
                   std::string_view data) {
    if (iv.size() != kAesBlockSize)
        throw std::invalid_argument("an AES initialization vector is 16 bytes");
    return Aes(AesCipher(key.size(), true), direction, key, iv, data);
}

std::string AesEcb(Direction direction, std::string_view key, std::string_view data) {
    return Aes(AesCipher(key.size(), false), direction, key, {}, data);
}

struct Rc4::State {
    RC4_KEY key;
};

Rc4::Rc4(std::string_view key) : state_(std::make_unique<State>()) {
    RC4_set_key(&state_->key, static_cast<int>(key.size()), Bytes(key));
}

Rc4::~Rc4() = default;

void Rc4::Apply(char* data, std::size_t size) {
    auto* bytes = reinterpret_cast<unsigned char*>(data);
    RC4(&state_->key, size, bytes, bytes);
}

void Rc4::Skip(std::size_t size) {
    std::array<char, 256> scratch{};
    while (size > 0) {
        const std::size_t step = std::min(size, scratch.size());
        Apply(scratch.data(), step);
        size -= step;
    }
}

std::string RandomBytes(std::size_t size) {
    std::string out(size, '\0');
    if (RAND_bytes(reinterpret_cast<unsigned char*>(out.data()), static_cast<int>(size)) != 1)
        Fail("random bytes");
    return out;
}

std::string Base64Decode(std::string_view text) {
    std::string clean;
    clean.reserve(text.size());
    for (char c : text)
        if (c != ' ' && c != '\r' && c != '\n' && c != '\t')
            clean.push_back(c);
    if (clean.size() % 4 != 0)
        return {};
    std::string out(clean.size() / 4 * 3, '\0');
    const int size = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(out.data()), Bytes(clean),
                                     static_cast<int>(clean.size()));
    if (size < 0)
        return {};
    // EVP_DecodeBlock counts the bytes the padding stands for.
    std::size_t padding = 0;
    if (!clean.empty() && clean.back() == '=')
        padding = clean.size() >= 2 && clean[clean.size() - 2] == '=' ? 2 : 1;
    out.resize(static_cast<std::size_t>(size) - padding);
    return out;
}

std::string Base64Encode(std::string_view data) {
    std::string out((data.size() + 2) / 3 * 4 + 1, '\0');
    const int size = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()), Bytes(data),
                                     static_cast<int>(data.size()));
    out.resize(static_cast<std::size_t>(size));
    return out;
}

std::string PasswordUtf16Le(std::string_view utf8) {
    const std::u16string wide = util::Utf8ToUtf16(utf8);
    std::string out;
    out.reserve(wide.size() * 2);
    for (char16_t unit : wide) {
        out.push_back(static_cast<char>(unit & 0xFF));
        out.push_back(static_cast<char>(unit >> 8));
    }
    return out;
}

}  // namespace spreadsheet::crypto
