#include "spreadsheet/crypto/XorObfuscation.h"

#include <string>

#include "util/Utf.h"

namespace spreadsheet::crypto {
namespace {

constexpr std::size_t kMaxPasswordBytes = 15;

constexpr std::array<std::uint8_t, 15> kPadding = {0xBB, 0xFF, 0xFF, 0xBA, 0xFF, 0xFF, 0xB9, 0x80,
                                                   0x00, 0xBE, 0x0F, 0x00, 0xBF, 0x0F, 0x00};

// The key's start value for each password length (1 to 15).
constexpr std::array<std::uint16_t, 15> kInitialCode = {0xE1F0, 0x1D0F, 0xCC9C, 0x84C0, 0x110C,
                                                        0x0E10, 0xF1CE, 0x313E, 0x1872, 0xE139,
                                                        0xD40F, 0x84F9, 0x280C, 0xA96A, 0x4EC3};

// The first entry of each row of the key's XOR matrix: a row holds, for the seven low bits of
// one password byte, this value and the next six steps of a 16-bit shift register with the
// feedback 0x1021. The last row belongs to the last byte of the password.
constexpr std::array<std::uint16_t, 15> kMatrixRowStart = {0xAEFC, 0x7B61, 0x4563, 0x0375, 0xD849,
                                                           0x6F45, 0xEB23, 0x47D3, 0xB861, 0x45A0,
                                                           0xAA51, 0x76B4, 0x3730, 0x3331, 0x1021};
constexpr std::size_t kBitsPerByte = 7;

constexpr std::uint16_t NextMatrixEntry(std::uint16_t value) {
    const bool carry = (value & 0x8000) != 0;
    value = static_cast<std::uint16_t>(value << 1);
    return carry ? static_cast<std::uint16_t>(value ^ 0x1021) : value;
}

constexpr std::array<std::uint16_t, 15 * kBitsPerByte> MakeMatrix() {
    std::array<std::uint16_t, 15 * kBitsPerByte> matrix{};
    for (std::size_t row = 0; row < kMatrixRowStart.size(); ++row) {
        std::uint16_t value = kMatrixRowStart[row];
        for (std::size_t bit = 0; bit < kBitsPerByte; ++bit) {
            matrix[row * kBitsPerByte + bit] = value;
            value = NextMatrixEntry(value);
        }
    }
    return matrix;
}
constexpr auto kMatrix = MakeMatrix();
static_assert(kMatrix[6] == 0x2A09 && kMatrix[104] == 0x48C4);

std::uint8_t RotateRight1(std::uint8_t value) {
    return static_cast<std::uint8_t>((value >> 1) | (value << 7));
}

}  // namespace

std::optional<std::string> XorPasswordBytes(std::string_view utf8) {
    const std::u16string wide = util::Utf8ToUtf16(utf8);
    if (wide.empty() || wide.size() > kMaxPasswordBytes)
        return std::nullopt;
    std::string bytes;
    for (char16_t unit : wide) {
        const auto low = static_cast<char>(unit & 0xFF);
        bytes.push_back(low != 0 ? low : static_cast<char>(unit >> 8));
    }
    return bytes;
}

std::uint16_t XorKeyOf(std::string_view password) {
    if (password.empty() || password.size() > kMaxPasswordBytes)
        return 0;
    std::uint16_t key = kInitialCode[password.size() - 1];
    std::size_t element = kMatrix.size() - 1;
    for (auto it = password.rbegin(); it != password.rend(); ++it) {
        auto byte = static_cast<std::uint8_t>(*it);
        for (std::size_t bit = 0; bit < kBitsPerByte; ++bit) {
            if (byte & 0x40)
                key ^= kMatrix[element];
            byte = static_cast<std::uint8_t>(byte << 1);
            --element;
        }
    }
    return key;
}

std::uint16_t XorVerifierOf(std::string_view password) {
    std::uint16_t verifier = 0;
    const auto step = [&](std::uint8_t byte) {
        const std::uint16_t high = (verifier & 0x4000) ? 1 : 0;
        verifier = static_cast<std::uint16_t>(((verifier << 1) & 0x7FFF) | high);
        verifier ^= byte;
    };
    for (auto it = password.rbegin(); it != password.rend(); ++it)
        step(static_cast<std::uint8_t>(*it));
    step(static_cast<std::uint8_t>(password.size()));
    return static_cast<std::uint16_t>(verifier ^ 0xCE4B);
}

std::array<std::uint8_t, 16> XorArrayOf(std::string_view password) {
    const std::uint16_t key = XorKeyOf(password);
    const auto high = static_cast<std::uint8_t>(key >> 8);
    const auto low = static_cast<std::uint8_t>(key & 0xFF);
    std::array<std::uint8_t, 16> array{};
    // The password's bytes, then the padding, each XORed with the key's low byte at even
    // positions and its high byte at odd ones, and rotated right by one bit.
    for (std::size_t i = 0; i < array.size(); ++i) {
        const std::uint8_t plain = i < password.size() ? static_cast<std::uint8_t>(password[i])
                                                       : kPadding[i - password.size()];
        array[i] = RotateRight1(static_cast<std::uint8_t>(plain ^ (i % 2 ? high : low)));
    }
    return array;
}

}  // namespace spreadsheet::crypto
