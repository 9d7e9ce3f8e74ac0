#pragma once

// A reader of the shared-string table as strict as Excel and Apache POI are: every field comes
// whole from one record, a record used up hands over to the next CONTINUE only between fields,
// and only character data goes on after a flag byte. A field cut by a record boundary fails
// with "not enough data", as those readers fail, where the lenient readers (xlrd, LibreOffice,
// ours) read on. Phonetic blocks are read field by field as [MS-XLS] ExtRst lays them out.

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "spreadsheet/xls/BiffRecords.h"

namespace xlstest {

struct StrictString {
    std::u16string text;
    std::string runs;        // 4 bytes a run
    std::string phonetic;    // the whole ExtRst
    bool tailMoved = false;  // its runs and phonetic block span more than one record
};

class StrictSstReader {
  public:
    // The SST record's data after its two counts, then each CONTINUE's data.
    explicit StrictSstReader(std::vector<std::string_view> records)
        : records_(std::move(records)) {}

    std::vector<StrictString> ReadAll(std::uint32_t count) {
        std::vector<StrictString> out;
        for (std::uint32_t i = 0; i < count; ++i) {
            where_ = "string " + std::to_string(i);
            out.push_back(ReadString());
        }
        if (pos_ != records_[index_].size() || index_ + 1 != records_.size())
            Fail("data left after the last string");
        return out;
    }

  private:
    [[noreturn]] void Fail(const std::string& why) const {
        throw std::runtime_error(where_ + ", record " + std::to_string(index_) + " at " +
                                 std::to_string(pos_) + ": " + why);
    }
    std::string_view Record() const { return records_[index_]; }
    void NextRecord() {
        if (index_ + 1 >= records_.size())
            Fail("the table ends inside a string");
        ++index_;
        pos_ = 0;
    }
    std::string_view Field(std::size_t n) {
        if (pos_ == Record().size())
            NextRecord();
        const std::size_t left = Record().size() - pos_;
        if (left < n)
            Fail("not enough data (" + std::to_string(left) + ") to read requested (" +
                 std::to_string(n) + ") bytes");
        const std::string_view f = Record().substr(pos_, n);
        pos_ += n;
        return f;
    }
    std::uint16_t U16() { return spreadsheet::xls::GetU16(Field(2), 0); }

    StrictString ReadString() {
        StrictString s;
        const std::size_t start = (pos_ == Record().size()) ? index_ + 1 : index_;
        const std::uint16_t cch = U16();
        const std::uint8_t flags = spreadsheet::xls::GetU8(Field(1), 0);
        if (flags & ~0x0D)
            Fail("unknown flags " + std::to_string(flags));
        const std::uint16_t runCount = (flags & 0x08) ? U16() : 0;
        const std::uint32_t extSize = (flags & 0x04) ? spreadsheet::xls::GetU32(Field(4), 0) : 0;
        if (index_ != start)
            Fail("the string's header is split");
        bool high = (flags & 0x01) != 0;
        for (std::size_t left = cch; left > 0;) {
            if (pos_ == Record().size()) {
                if (left == cch)
                    Fail("the first character is not in the record of the header");
                NextRecord();
                const std::uint8_t flag = spreadsheet::xls::GetU8(Record(), pos_++);
                if (flag & ~0x01)
                    Fail("a CONTINUE inside characters starts with " + std::to_string(flag));
                high = (flag & 0x01) != 0;
                continue;
            }
            const std::size_t unit = high ? 2 : 1;
            const std::size_t avail = (Record().size() - pos_) / unit;
            if (avail == 0)
                Fail("a character is cut by the record's end");
            const std::size_t take = std::min(left, avail);
            for (std::size_t i = 0; i < take; ++i)
                s.text.push_back(
                    high ? static_cast<char16_t>(spreadsheet::xls::GetU16(Record(), pos_ + 2 * i))
                         : static_cast<char16_t>(static_cast<unsigned char>(Record()[pos_ + i])));
            pos_ += take * unit;
            left -= take;
        }
        std::size_t tailFirst = 0;
        bool inTail = false;
        auto tailField = [&](std::size_t n) {
            const std::string_view f = Field(n);
            if (!inTail)
                tailFirst = index_;
            inTail = true;
            return f;
        };
        for (std::uint16_t r = 0; r < runCount; ++r) {
            const std::string_view run = tailField(4);
            s.runs.append(run);
        }
        if (extSize > 0) {
            auto u16 = [&] {
                const std::string_view f = tailField(2);
                s.phonetic.append(f);
                return spreadsheet::xls::GetU16(f, 0);
            };
            if (u16() != 1)
                Fail("the phonetic block's reserved field is not 1");
            const std::uint16_t cb = u16();
            if (std::size_t{cb} + 4 != extSize)
                Fail("the phonetic block's size " + std::to_string(cb) + " + 4 is not " +
                     std::to_string(extSize));
            u16();  // phs: font
            u16();  // phs: type, alignment
            const std::uint16_t phoneticRuns = u16();
            const std::uint16_t phoneticChars = u16();
            if (u16() != phoneticChars)
                Fail("the phonetic text's two counts differ");
            for (std::uint16_t i = 0; i < phoneticChars; ++i)
                u16();
            if ((extSize - s.phonetic.size()) % 6 != 0 ||
                (extSize - s.phonetic.size()) / 6 != std::max<std::uint16_t>(phoneticRuns, 1))
                Fail("the phonetic runs do not fill the phonetic block");
            while (s.phonetic.size() < extSize)
                u16();  // ichFirst, ichMom, cchMom
        }
        s.tailMoved = inTail && index_ != tailFirst;
        return s;
    }

    std::vector<std::string_view> records_;
    std::size_t index_ = 0;
    std::size_t pos_ = 0;
    std::string where_;
};

// A phonetic block as Excel writes it for a text typed through an input method: its reading
// `reading`, shown over the whole text of `baseLength` characters in one phonetic run.
inline std::string PhoneticBlock(std::u16string_view reading, std::uint16_t baseLength) {
    using spreadsheet::xls::AppendU16;
    std::string body;
    AppendU16(body, 0);       // phs: font index
    AppendU16(body, 0x0031);  // phs: katakana, left aligned
    AppendU16(body, 1);       // rphssub: one run
    AppendU16(body, static_cast<std::uint16_t>(reading.size()));
    AppendU16(body, static_cast<std::uint16_t>(reading.size()));
    for (char16_t c : reading)
        AppendU16(body, c);
    AppendU16(body, 0);  // the run: from the reading's first character
    AppendU16(body, 0);  // over the text from its first character
    AppendU16(body, baseLength);
    std::string block;
    AppendU16(block, 1);
    AppendU16(block, static_cast<std::uint16_t>(body.size()));
    return block + body;
}

}  // namespace xlstest
