#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "spreadsheet/xls/BiffRecords.h"

namespace spreadsheet::xls {

// Decodes 8-bit text of a BIFF5 workbook in its CODEPAGE (936, 932, 950, 1252, ...). Bytes the
// code page cannot decode become U+FFFD.
class CodePageDecoder {
  public:
    explicit CodePageDecoder(std::uint16_t codePage = 1252);
    std::u16string Decode(std::string_view bytes) const;
    std::uint16_t codePage() const { return codePage_; }

  private:
    std::uint16_t codePage_;
    std::string iconvName_;
};

// Reads data that goes on across CONTINUE records: the record's data followed by the data of
// each CONTINUE. Plain reads step over record boundaries; character data re-reads the
// compression flag at the start of each CONTINUE, as BIFF8 strings require.
class ContinuedReader {
  public:
    explicit ContinuedReader(std::vector<std::string_view> segments);

    bool AtEnd() const { return remaining_ == 0; }
    std::size_t remaining() const { return remaining_; }
    std::uint8_t U8();
    std::uint16_t U16();
    std::uint32_t U32();
    void Skip(std::size_t count);
    // cch characters, 8-bit (Latin-1) or UTF-16 as the flag says, appended to out. Where the
    // data ends first, the characters that are there are kept and it gives false: other readers
    // read such a string as far as it goes.
    bool Chars(std::size_t cch, bool highByte, std::u16string& out);
    // Position of the next byte: which segment and where in it.
    std::size_t segment() const { return segment_; }
    std::size_t position() const { return position_; }

  private:
    void NextSegmentIfDone();
    [[noreturn]] void Truncated() const;

    std::vector<std::string_view> segments_;
    std::size_t segment_ = 0;
    std::size_t position_ = 0;
    std::size_t remaining_ = 0;  // bytes not yet read, in every segment
};

// Writes a record whose data goes on in CONTINUE records, the mirror of ContinuedReader: each
// record holds at most kMaxRecordData bytes, and the caller says what must not be split.
class ContinuedWriter {
  public:
    // Begins a record `id` at the end of `out`.
    ContinuedWriter(std::string& out, std::uint16_t id);

    // Starts a CONTINUE record unless `bytes` more fit in the current record.
    void KeepTogether(std::size_t bytes) {
        if (room() < bytes)
            Continue();
    }
    // Appends, in the current record (KeepTogether first where a field must not split).
    void U8(std::uint8_t v) { AppendU8(out_, v); }
    void U16(std::uint16_t v) { AppendU16(out_, v); }
    void U32(std::uint32_t v) { AppendU32(out_, v); }
    // Appends data that may split anywhere.
    void Bytes(std::string_view data);
    // Appends characters compressed (low bytes) or as UTF-16LE, split between characters; a
    // CONTINUE that goes on with them starts with the compression flag. `trailer` bytes that
    // follow the characters are kept in the record of the last ones: the split comes earlier
    // where needed (the caller makes sure that 1 + a character + trailer fit in one record, and
    // that at least two characters are left when they do not all fit here).
    void Chars(std::u16string_view text, bool compressed, std::size_t trailer = 0);
    // Bytes left in the current record.
    std::size_t room() const { return kMaxRecordData - (offsetInRecord() - kRecordHeaderSize); }
    // Sets the length of the last record.
    void Finish();

    // Where the next byte goes: in the stream, and from the start of its record's header.
    std::size_t position() const { return out_.size(); }
    std::size_t offsetInRecord() const { return out_.size() - recordStart_; }

  private:
    void Begin(std::uint16_t id);
    void Continue();

    std::string& out_;
    std::size_t recordStart_ = 0;
};

// A BIFF8 unicode string with its formatting runs and phonetic block kept as bytes, so it can
// be written back.
struct RichString {
    std::u16string text;
    std::string runs;      // 4 bytes per formatting run
    std::string phonetic;  // the Far East phonetic block
};

// Reads an XLUnicodeRichExtendedString (the SST's form). A string cut off by the end of the
// data keeps its characters that are there and its whole formatting runs; a phonetic block cut
// off is dropped, since its own sizes would no longer hold.
RichString ReadRichString(ContinuedReader& in);
// Reads an XLUnicodeString (cch 16-bit, flags, characters) as LABEL and STRING hold it, as far
// as the data goes.
std::u16string ReadUnicodeString(ContinuedReader& in, bool lengthIs16Bit = true);

// True when every code unit fits in one byte, so the string can be stored compressed.
bool FitsCompressed(std::u16string_view text);
// Appends the characters of text compressed (low bytes) or as UTF-16LE.
void AppendChars(std::string& out, std::u16string_view text, bool compressed);

}  // namespace spreadsheet::xls
