#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

// XOR obfuscation, method 1: how Excel 5.0/95 protects a workbook with a password, and what
// Excel 97-2003 still reads. The key and the verifier are 16-bit values computed from the
// password's bytes (at most 15), the data is XORed with a 16-byte array made from both.
namespace spreadsheet::crypto {

// The password as the method takes it: for each UTF-16 unit its low byte, or its high byte
// when the low one is zero; nullopt when the password is empty or longer than 15 units.
std::optional<std::string> XorPasswordBytes(std::string_view utf8);

std::uint16_t XorKeyOf(std::string_view passwordBytes);
std::uint16_t XorVerifierOf(std::string_view passwordBytes);
std::array<std::uint8_t, 16> XorArrayOf(std::string_view passwordBytes);

}  // namespace spreadsheet::crypto
