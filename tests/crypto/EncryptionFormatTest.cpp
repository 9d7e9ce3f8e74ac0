// The ciphers' own rules: XOR obfuscation's key, verifier and byte order, agile encryption in
// every cipher and hash it allows, and damaged or unknown encryption records.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QLocale>
#include <map>

#include "spreadsheet/SpreadsheetError.h"
#include "spreadsheet/application/WorkbookFile.h"
#include "spreadsheet/cfb/CompoundFile.h"
#include "spreadsheet/crypto/BiffEncryption.h"
#include "spreadsheet/crypto/PackageEncryption.h"
#include "spreadsheet/crypto/Passwords.h"
#include "spreadsheet/crypto/Primitives.h"
#include "spreadsheet/crypto/XorObfuscation.h"
#include "tests/support/Process.h"
#include "tests/support/TestFiles.h"
#include "tests/xls/BiffBuilder.h"
#include "util/Env.h"

namespace {

using namespace spreadsheet::crypto;
using spreadsheet::LoadWorkbookFromBytes;
using spreadsheet::SpreadsheetError;
using ::testing::HasSubstr;

const std::string kData = EXCELMERGE_SOURCE_DIR "/tests/data/crypto/";

// The 16-bit password hash of sheet protection is XOR obfuscation's verifier; "password" hashes
// to 0x83AF in every office application.
TEST(XorObfuscation, VerifierIsTheKnownPasswordHash) {
    EXPECT_EQ(XorVerifierOf("password"), 0x83AF);
    EXPECT_EQ(XorPasswordBytes("0123456789abcdef"), std::nullopt);  // 16: too long
    EXPECT_EQ(XorPasswordBytes(""), std::nullopt);
    EXPECT_EQ(XorPasswordBytes("\xE4\xB8\x80"), std::string("\x4E"));  // U+4E00: its high byte
}

// A BIFF8 workbook stream with a FILEPASS record of the given data and two cells.
std::string StreamWithFilePass(const std::string& filePassData) {
    using namespace xlstest;
    auto globals = StandardXfs();
    globals.insert(globals.begin(), Rec(rec::kFilePass, filePassData));
    return BuildStream(
        globals,
        {{u"S", {Number(0, 0, 42.5), Rec(rec::kLabel, CellHead(1, 0, 15) + UStr(u"obfuscated"))}}});
}

// Wraps a workbook stream into a compound file (the container of a real .xls workbook).
std::string XlsFile(const std::string& stream) {
    auto file = spreadsheet::cfb::CompoundFile::Parse(
        testsupport::ReadWholeFile(EXCELMERGE_SOURCE_DIR "/tests/corpus/blank.xls"));
    return file.Serialize({{"Workbook", stream}});
}

// XOR obfuscation as Excel 97-2003 writes it with the default password: what we encrypt we read
// back, and so does LibreOffice.
TEST(XorObfuscation, EncryptedStreamReadsBackHereAndInLibreOffice) {
    const auto password = *XorPasswordBytes(kDefaultPassword);
    std::string data;
    data +=
        xlstest::U16(0) + xlstest::U16(XorKeyOf(password)) + xlstest::U16(XorVerifierOf(password));
    const std::string plain = StreamWithFilePass(data);
    auto cipher = BiffCipher::FromFilePass("t.xls", data, false);
    ASSERT_EQ(cipher.method(), BiffMethod::Xor);
    EXPECT_FALSE(cipher.TryPassword("wrong"));
    ASSERT_TRUE(cipher.TryPassword(kDefaultPassword));
    std::string encrypted = plain;
    cipher.Encrypt(encrypted);
    EXPECT_NE(encrypted, plain);
    std::string decrypted = encrypted;
    cipher.Decrypt(decrypted);
    EXPECT_EQ(decrypted, plain);

    const std::string file = XlsFile(encrypted);
    auto book = LoadWorkbookFromBytes("t.xls", file);
    const spreadsheet::Cell* label = book->worksheet(0).Find(2, 1);
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->type, spreadsheet::CellType::Text);
    ASSERT_NE(book->worksheet(0).Find(1, 1), nullptr);
    EXPECT_EQ(book->worksheet(0).Find(1, 1)->number, 42.5);

    if (!testsupport::HaveProgram("soffice"))
        GTEST_SKIP() << "no LibreOffice";
    testsupport::TemporaryDirectory dir;
    testsupport::WriteWholeFile(dir.File("xor.xls"), file);
    std::string error;
    const std::string csv =
        testsupport::ConvertWithLibreOffice(dir.File("xor.xls"), "csv", dir.File("out"), &error);
    ASSERT_FALSE(csv.empty()) << error;
    EXPECT_THAT(testsupport::ReadWholeFile(csv), HasSubstr("obfuscated"));
}

// An agile EncryptionInfo for `password`, made the way the format describes, with few hashing
// rounds so the test runs fast.
std::string AgileInfo(const std::string& password, int keyBits, HashAlgorithm hash,
                      const std::string& hashName) {
    constexpr std::uint32_t kSpinCount = 1000;
    const std::size_t hashSize = HashSize(hash);
    const std::string salt = RandomBytes(16);
    const std::string secret = RandomBytes(static_cast<std::size_t>(keyBits / 8));
    std::string h = Hash(hash, salt, PasswordUtf16Le(password));
    for (std::uint32_t i = 0; i < kSpinCount; ++i)
        h = Hash(hash, xlstest::U32(i), h);
    const auto key = [&](std::string_view block) {
        std::string k = Hash(hash, h, block);
        k.resize(static_cast<std::size_t>(keyBits / 8), '\x36');
        return k;
    };
    const auto pad = [](std::string v) {
        v.resize((v.size() + 15) / 16 * 16, '\0');
        return v;
    };
    const std::string verifierInput = RandomBytes(16);
    const std::string input =
        AesCbc(Direction::Encrypt, key("\xfe\xa7\xd2\x76\x3b\x4b\x9e\x79"), salt, verifierInput);
    const std::string value = AesCbc(Direction::Encrypt, key("\xd7\xaa\x0f\x6d\x30\x61\x34\x4e"),
                                     salt, pad(Hash(hash, verifierInput)));
    const std::string keyValue =
        AesCbc(Direction::Encrypt, key("\x14\x6e\x0b\xe7\xab\xac\xd0\xd6"), salt, pad(secret));
    const std::string common = " blockSize=\"16\" keyBits=\"" + std::to_string(keyBits) +
                               "\" hashSize=\"" + std::to_string(hashSize) +
                               "\" cipherAlgorithm=\"AES\" cipherChaining=\"ChainingModeCBC\" "
                               "hashAlgorithm=\"" +
                               hashName + "\"";
    const std::string xml =
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n"
        "<encryption xmlns=\"http://schemas.microsoft.com/office/2006/encryption\" "
        "xmlns:p=\"http://schemas.microsoft.com/office/2006/keyEncryptor/password\">"
        "<keyData saltSize=\"16\"" +
        common + " saltValue=\"" + Base64Encode(RandomBytes(16)) +
        "\"/><dataIntegrity encryptedHmacKey=\"\" encryptedHmacValue=\"\"/><keyEncryptors>"
        "<keyEncryptor uri=\"http://schemas.microsoft.com/office/2006/keyEncryptor/password\">"
        "<p:encryptedKey spinCount=\"" +
        std::to_string(kSpinCount) + "\" saltSize=\"16\"" + common + " saltValue=\"" +
        Base64Encode(salt) + "\" encryptedVerifierHashInput=\"" + Base64Encode(input) +
        "\" encryptedVerifierHashValue=\"" + Base64Encode(value) + "\" encryptedKeyValue=\"" +
        Base64Encode(keyValue) + "\"/></keyEncryptor></keyEncryptors></encryption>";
    return std::string("\x04\x00\x04\x00\x40\x00\x00\x00", 8) + xml;
}

// The compound file of an encrypted package (POI's, with its data spaces) with other streams.
std::string EncryptedFile(const std::map<std::string, std::string>& streams) {
    auto file = spreadsheet::cfb::CompoundFile::Parse(
        testsupport::ReadWholeFile(kData + "poi-standard-default.xlsx"));
    return file.Serialize(streams);
}

struct AgileCase {
    int keyBits;
    HashAlgorithm hash;
    const char* hashName;
};

class AgileEncryption : public ::testing::TestWithParam<AgileCase> {};

// Agile encryption of every key size and hash opens, and a save writes it so that
// msoffcrypto-tool decrypts it (checking the HMAC's place too) and openpyxl reads the cell.
TEST_P(AgileEncryption, OpensAndSavesWhatOtherReadersDecrypt) {
    const AgileCase& c = GetParam();
    const std::string package =
        testsupport::ReadWholeFile(EXCELMERGE_SOURCE_DIR "/tests/corpus/blank.xlsx");
    auto cipher = PackageCipher::FromEncryptionInfo(
        "t.xlsx", AgileInfo("secret", c.keyBits, c.hash, c.hashName));
    ASSERT_TRUE(cipher.TryPassword("secret"));
    EXPECT_FALSE(cipher.TryPassword("Secret"));
    ASSERT_TRUE(cipher.TryPassword("secret"));
    PackageCipher::Streams streams = cipher.Encrypt(package);
    // The streams carry a new salt: they decrypt with their own information.
    auto saved = PackageCipher::FromEncryptionInfo("t.xlsx", streams.encryptionInfo);
    ASSERT_TRUE(saved.TryPassword("secret"));
    EXPECT_TRUE(saved.Decrypt("t.xlsx", streams.encryptedPackage) == package);

    testsupport::TemporaryDirectory dir;
    const std::string path = dir.File("agile.xlsx");
    testsupport::WriteWholeFile(path,
                                EncryptedFile({{"EncryptionInfo", streams.encryptionInfo},
                                               {"EncryptedPackage", streams.encryptedPackage}}));
    PasswordKeeper keeper({"secret"});
    auto book = LoadWorkbookFromBytes(path, testsupport::ReadWholeFile(path), &keeper);
    auto& sheet = book->worksheet(0);
    spreadsheet::Cell& cell = sheet.Write(3, 2, 0);
    cell.type = spreadsheet::CellType::Number;
    cell.number = 7.25;
    book->Save(util::Env::Default());

    const auto check = testsupport::RunProgram(
        "/usr/bin/python3", {"-c",
                             "import io, sys, msoffcrypto, openpyxl\n"
                             "f = msoffcrypto.OfficeFile(open(sys.argv[1], 'rb'))\n"
                             "f.load_key(password='secret')\n"
                             "out = io.BytesIO()\n"
                             "f.decrypt(out, verify_integrity=sys.argv[2] == 'verify')\n"
                             "print(openpyxl.load_workbook(out).worksheets[0]['B3'].value)\n",
                             // msoffcrypto-tool compares the HMAC with its block padding: it checks
                             // hashes of whole blocks only.
                             path, HashSize(c.hash) % 16 == 0 ? "verify" : "no"});
    if (check.exitCode != 0 && check.errors.find("No module") != std::string::npos)
        GTEST_SKIP() << check.errors;
    EXPECT_EQ(check.exitCode, 0) << check.errors;
    EXPECT_EQ(check.output, "7.25\n");
}

INSTANTIATE_TEST_SUITE_P(KeysAndHashes, AgileEncryption,
                         ::testing::Values(AgileCase{128, HashAlgorithm::Sha1, "SHA1"},
                                           AgileCase{128, HashAlgorithm::Sha256, "SHA256"},
                                           AgileCase{256, HashAlgorithm::Sha384, "SHA384"},
                                           AgileCase{256, HashAlgorithm::Sha512, "SHA512"}),
                         [](const auto& info) {
                             return std::to_string(info.param.keyBits) + "_" + info.param.hashName;
                         });

// Damaged and unknown encryption: each gives its reason, none a crash or a long wait.
TEST(DamagedEncryption, GivesItsReason) {
    const std::string standardInfo =
        spreadsheet::cfb::CompoundFile::Parse(
            testsupport::ReadWholeFile(kData + "poi-standard-default.xlsx"))
            .ReadStream("EncryptionInfo");
    const std::string agile = AgileInfo("x", 128, HashAlgorithm::Sha1, "SHA1");
    const auto replaced = [](std::string text, const std::string& from, const std::string& to) {
        text.replace(text.find(from), from.size(), to);
        return text;
    };
    std::string standardWrongKey = standardInfo;
    standardWrongKey[12 + 16] = 0x20;  // a 288-bit AES key
    struct Case {
        const char* name;
        std::string file;
        const char* reason;
    };
    const std::string package8 = std::string("\x10\x00\x00\x00\x00\x00\x00\x00", 8);
    const std::vector<Case> cases = {
        {"short information", EncryptedFile({{"EncryptionInfo", "\x04\x00"}}), "too short"},
        {"extensible encryption",
         EncryptedFile(
             {{"EncryptionInfo", std::string("\x03\x00\x03\x00", 4) + standardInfo.substr(4)}}),
         "extensible encryption"},
        {"no XML", EncryptedFile({{"EncryptionInfo", agile.substr(0, 8) + "<encryption"}}),
         "not well formed"},
        {"absurd spin count",
         EncryptedFile({{"EncryptionInfo",
                         replaced(agile, "spinCount=\"1000\"", "spinCount=\"4000000000\"")}}),
         "hashing rounds"},
        {"unknown cipher", EncryptedFile({{"EncryptionInfo", replaced(agile, "AES", "DES")}}),
         "cannot open"},
        {"odd key size", EncryptedFile({{"EncryptionInfo", standardWrongKey}}), "cannot open"},
        {"package size beyond its data",
         EncryptedFile({{"EncryptedPackage", package8 + std::string(8, 'x')}}), "holds 8"},
        {"empty package", EncryptedFile({{"EncryptedPackage", ""}}), "too short"},
        {"package size near its type's limit",
         EncryptedFile({{"EncryptedPackage", std::string("\xf8\xff\xff\xff\xff\xff\xff\xff", 8) +
                                                 std::string(16, 'x')}}),
         "holds 16"},
        {"unknown FILEPASS type",
         XlsFile(StreamWithFilePass(xlstest::U16(2) + std::string(52, '\0'))), "unknown method"},
        {"unknown RC4 version",
         XlsFile(StreamWithFilePass(xlstest::U16(1) + xlstest::U16(9) + xlstest::U16(9))),
         "unknown method"},
        {"short RC4 record",
         XlsFile(StreamWithFilePass(xlstest::U16(1) + xlstest::U16(1) + xlstest::U16(1) + "salt")),
         "too short"},
        {"CryptoAPI header beyond the record",
         XlsFile(StreamWithFilePass(xlstest::U16(1) + xlstest::U16(4) + xlstest::U16(2) +
                                    xlstest::U32(0) + xlstest::U32(0xFFFFFF00))),
         "header's size"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            LoadWorkbookFromBytes("bad", c.file);
            ADD_FAILURE() << "opened";
        } catch (const SpreadsheetError& e) {
            EXPECT_THAT(e.what(), HasSubstr(c.reason));
        }
    }
}

}  // namespace
