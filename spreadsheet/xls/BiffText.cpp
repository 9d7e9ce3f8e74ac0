#include "spreadsheet/xls/BiffText.h"

#include <iconv.h>

#include <algorithm>
#include <cerrno>

#include "spreadsheet/SpreadsheetError.h"
#include "spreadsheet/xls/BiffRecords.h"
#include "util/Tr.h"

namespace spreadsheet::xls {
namespace {

std::string IconvNameFor(std::uint16_t codePage) {
    switch (codePage) {
        case 367:
            return "ASCII";
        case 1200:
            return "UTF-16LE";
        case 10000:
        case 32768:
            return "MACINTOSH";
        case 32769:
            return "CP1252";  // Excel writes 0x8001 for Windows Latin 1
        case 65001:
            return "UTF-8";
        default:
            return "CP" + std::to_string(codePage);
    }
}

bool IconvKnows(const std::string& name) {
    iconv_t cd = iconv_open("UTF-16LE", name.c_str());
    if (cd == reinterpret_cast<iconv_t>(-1))
        return false;
    iconv_close(cd);
    return true;
}

}  // namespace

CodePageDecoder::CodePageDecoder(std::uint16_t codePage) : codePage_(codePage) {
    iconvName_ = IconvNameFor(codePage);
    if (!IconvKnows(iconvName_))
        iconvName_ = "CP1252";
}

std::u16string CodePageDecoder::Decode(std::string_view bytes) const {
    std::u16string out;
    if (bytes.empty())
        return out;
    bool ascii = true;
    for (char c : bytes)
        ascii = ascii && static_cast<unsigned char>(c) < 0x80;
    if (ascii) {
        out.reserve(bytes.size());
        for (char c : bytes)
            out.push_back(static_cast<char16_t>(c));
        return out;
    }
    iconv_t cd = iconv_open("UTF-16LE", iconvName_.c_str());
    if (cd == reinterpret_cast<iconv_t>(-1)) {
        for (char c : bytes)
            out.push_back(static_cast<unsigned char>(c));
        return out;
    }
    std::string buffer(bytes.size() * 4 + 8, '\0');
    char* in = const_cast<char*>(bytes.data());
    std::size_t inLeft = bytes.size();
    std::string produced;
    while (inLeft > 0) {
        char* outPtr = buffer.data();
        std::size_t outLeft = buffer.size();
        const std::size_t rc = iconv(cd, &in, &inLeft, &outPtr, &outLeft);
        produced.append(buffer.data(), buffer.size() - outLeft);
        if (rc == static_cast<std::size_t>(-1)) {
            if (errno == E2BIG)
                continue;
            // An invalid or cut-off sequence: one replacement character for the byte.
            produced.append("\xFD\xFF", 2);
            ++in;
            --inLeft;
            iconv(cd, nullptr, nullptr, nullptr, nullptr);
        }
    }
    iconv_close(cd);
    out.reserve(produced.size() / 2);
    for (std::size_t i = 0; i + 1 < produced.size(); i += 2) {
        out.push_back(static_cast<char16_t>(GetU16(produced, i)));
    }
    return out;
}

ContinuedReader::ContinuedReader(std::vector<std::string_view> segments)
    : segments_(std::move(segments)) {
    for (std::string_view s : segments_)
        remaining_ += s.size();
}

void ContinuedReader::Truncated() const {
    throw SpreadsheetError(
        util::Tr("xls", "damaged workbook stream: a string runs past the end of its records"));
}

void ContinuedReader::NextSegmentIfDone() {
    while (segment_ < segments_.size() && position_ >= segments_[segment_].size()) {
        ++segment_;
        position_ = 0;
    }
}

std::uint8_t ContinuedReader::U8() {
    NextSegmentIfDone();
    if (segment_ >= segments_.size())
        Truncated();
    --remaining_;
    return GetU8(segments_[segment_], position_++);
}

std::uint16_t ContinuedReader::U16() {
    const std::uint16_t lo = U8();
    return static_cast<std::uint16_t>(lo | (U8() << 8));
}

std::uint32_t ContinuedReader::U32() {
    const std::uint32_t lo = U16();
    return lo | (static_cast<std::uint32_t>(U16()) << 16);
}

void ContinuedReader::Skip(std::size_t count) {
    while (count > 0) {
        NextSegmentIfDone();
        if (segment_ >= segments_.size())
            Truncated();
        const std::size_t take = std::min(count, segments_[segment_].size() - position_);
        position_ += take;
        remaining_ -= take;
        count -= take;
    }
}

bool ContinuedReader::Chars(std::size_t cch, bool highByte, std::u16string& out) {
    while (cch > 0) {
        if (AtEnd())
            return false;
        if (position_ >= segments_[segment_].size()) {
            // Character data going on in the next CONTINUE starts with its own flag byte.
            ++segment_;
            position_ = 0;
            if (segments_[segment_].empty())
                Truncated();  // an empty CONTINUE amid the characters
            highByte = (GetU8(segments_[segment_], position_++) & 0x01) != 0;
            --remaining_;
            continue;
        }
        const std::string_view seg = segments_[segment_];
        const std::size_t unit = highByte ? 2 : 1;
        const std::size_t available = (seg.size() - position_) / unit;
        if (available == 0) {
            // Half a UTF-16 unit at a record's end: the end of a cut string, else damage.
            position_ = seg.size();
            --remaining_;
            if (AtEnd())
                return false;
            Truncated();
        }
        const std::size_t take = std::min(cch, available);
        if (highByte) {
            for (std::size_t i = 0; i < take; ++i)
                out.push_back(static_cast<char16_t>(GetU16(seg, position_ + 2 * i)));
        } else {
            for (std::size_t i = 0; i < take; ++i)
                out.push_back(static_cast<char16_t>(GetU8(seg, position_ + i)));
        }
        position_ += take * unit;
        remaining_ -= take * unit;
        cch -= take;
    }
    return true;
}

ContinuedWriter::ContinuedWriter(std::string& out, std::uint16_t id) : out_(out) {
    Begin(id);
}

void ContinuedWriter::Begin(std::uint16_t id) {
    recordStart_ = out_.size();
    AppendU16(out_, id);
    AppendU16(out_, 0);  // the length, once known
}

void ContinuedWriter::Finish() {
    PutU16At(out_, recordStart_ + 2,
             static_cast<std::uint16_t>(out_.size() - recordStart_ - kRecordHeaderSize));
}

void ContinuedWriter::Continue() {
    Finish();
    Begin(rec::kContinue);
}

void ContinuedWriter::Bytes(std::string_view data) {
    while (!data.empty()) {
        if (room() == 0)
            Continue();
        const std::size_t take = std::min(room(), data.size());
        out_.append(data.substr(0, take));
        data.remove_prefix(take);
    }
}

void ContinuedWriter::Chars(std::u16string_view text, bool compressed, std::size_t trailer) {
    const std::size_t unit = compressed ? 1 : 2;
    while (!text.empty()) {
        if (text.size() * unit + trailer <= room()) {
            AppendChars(out_, text, compressed);
            return;
        }
        // With a trailer, at least one character goes on into the record that takes it.
        const std::size_t take = std::min(room() / unit, trailer ? text.size() - 1 : text.size());
        if (take == 0) {
            Continue();
            U8(compressed ? 0 : 1);
            continue;
        }
        AppendChars(out_, text.substr(0, take), compressed);
        text.remove_prefix(take);
    }
}

RichString ReadRichString(ContinuedReader& in) {
    RichString s;
    const std::uint16_t cch = in.U16();
    const std::uint8_t flags = in.U8();
    const bool highByte = (flags & 0x01) != 0;
    const bool hasPhonetic = (flags & 0x04) != 0;
    const bool hasRuns = (flags & 0x08) != 0;
    const std::uint16_t runCount = hasRuns ? in.U16() : 0;
    const std::uint32_t phoneticSize = hasPhonetic ? in.U32() : 0;
    s.text.reserve(std::min<std::size_t>(cch, in.remaining()));
    if (!in.Chars(cch, highByte, s.text))
        return s;
    // Bounded by the data actually there.
    const std::size_t runBytes = std::size_t{runCount} * 4;
    const std::size_t wholeRuns = std::min(runBytes, in.remaining() / 4 * 4);
    s.runs.reserve(wholeRuns);
    for (std::size_t i = 0; i < wholeRuns; ++i)
        s.runs.push_back(static_cast<char>(in.U8()));
    if (wholeRuns < runBytes) {
        in.Skip(in.remaining());
        return s;
    }
    if (phoneticSize > in.remaining()) {
        in.Skip(in.remaining());
        return s;
    }
    s.phonetic.reserve(phoneticSize);
    for (std::uint32_t i = 0; i < phoneticSize; ++i)
        s.phonetic.push_back(static_cast<char>(in.U8()));
    return s;
}

std::u16string ReadUnicodeString(ContinuedReader& in, bool lengthIs16Bit) {
    const std::size_t cch = lengthIs16Bit ? in.U16() : in.U8();
    std::u16string text;
    if (cch == 0 && in.AtEnd())
        return text;  // an empty string without its flags byte
    const std::uint8_t flags = in.U8();
    text.reserve(std::min(cch, in.remaining()));
    const bool hasRuns = (flags & 0x08) != 0;
    const bool hasPhonetic = (flags & 0x04) != 0;
    if (hasRuns)
        in.U16();
    if (hasPhonetic)
        in.U32();
    in.Chars(cch, (flags & 0x01) != 0, text);
    return text;
}

bool FitsCompressed(std::u16string_view text) {
    for (char16_t c : text)
        if (c > 0xFF)
            return false;
    return true;
}

void AppendChars(std::string& out, std::u16string_view text, bool compressed) {
    if (compressed) {
        for (char16_t c : text)
            out.push_back(static_cast<char>(c));
    } else {
        for (char16_t c : text)
            AppendU16(out, c);
    }
}

}  // namespace spreadsheet::xls
